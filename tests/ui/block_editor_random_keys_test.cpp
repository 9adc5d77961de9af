// Random runs of keys, typed text and the menus' and toolbar's operations on pages of every kind, with
// what must hold after every step: one input per block holding the block's text, the page's Markdown
// as the whole page writes it, the slash menu listing what its query matches, and undoing every step
// giving back the loaded page and redoing them the last one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using tarvic_ui::menu::ItemKind;
using tarvic_ui::menu::Menu;
using ui_test::EditorHarness;

// The labels of the slash menu's entries that can be chosen.
std::vector<std::string> slash_entries(EditorHarness& h) {
  std::vector<std::string> out;
  for (const auto& item : h.editor().slash_menu.read(h.app()).items()) {
    if (item.variant.kind == ItemKind::Normal) out.push_back(item.label);
  }
  return out;
}

// One random step; what it did is added to `trace`.
void random_step(EditorHarness& h, std::mt19937& random, std::string& trace) {
  static const std::vector<std::string> keys{
      "enter", "shift-enter", "backspace",   "delete",        "up",    "down", "left",
      "right", "cmd-z",       "cmd-shift-z", "home",          "end",   "tab",  "shift-tab",
      "cmd-a", "shift-left",  "shift-right", "alt-backspace", "escape"};
  static const std::vector<std::string> texts{"a",  "b", " ", "#", "# ", "- ", "1. ", "> ",   "[] ", "/",
                                              "/l", "ç", "*", "-", "[",  "]",  "x y", "/tít", "## "};
  const auto& types = block_editor::block_types();
  const bool selected = h.editor().selected.has_value();
  switch (random() % 20) {
    case 0: {
      const size_t type = random() % types.size();
      trace += "{convert " + std::string(types[type].label) + "}";
      h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.convert(types[type].kind, w, c); });
      return;
    }
    case 1: {
      const size_t block = random() % h.block_count();
      trace += "{select " + std::to_string(block) + "}";
      h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
        e.select_block(e.document.blocks[block].id, w, c);
      });
      return;
    }
    case 2: {
      const size_t block = random() % h.block_count();
      const size_t offset = random() % 4;
      trace += "{click " + std::to_string(block) + ":" + std::to_string(offset) + "}";
      h.activate(block, offset);
      return;
    }
    case 3:
      trace += "{add}";
      h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.add_after(e.active, w, c); });
      return;
    case 4:
      // The block toolbar's delete and its menu, which it shows for a block selected as a whole.
      if (!selected) break;
      if (random() % 2) {
        trace += "{remove}";
        h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.remove(w, c); });
      } else {
        const size_t row = random() % types.size();
        trace += "{type menu " + std::to_string(row) + "}";
        h.with([&](BlockEditor& e, gui::Window&, auto& c) {
          e.type_menu.update(c.app(), [&](Menu& m, auto& mcx) {
            m.set_open(true, mcx);
            m.activate(row, mcx);
          });
        });
      }
      return;
    default:
      break;
  }
  if (random() % 2) {
    const std::string& key = keys[random() % keys.size()];
    trace += "[" + key + "]";
    h.key(key);
  } else {
    const std::string& text = texts[random() % texts.size()];
    trace += text;
    h.type(text);
  }
}

TEST(BlockEditorRandomKeysTest, EveryStepKeepsInputsPageAndSlashMenuInStepAndUndoesAndRedoes) {
  const std::vector<std::string> pages{"", "one\n\ntwo",
                                       "# T\n\n- a\n- b\n\n> q\n\n```\nc\n```\n\n---\n\nend",
                                       "1. x\n2. y\n\n<div>raw</div>\n\n- [x] done"};
  for (unsigned seed = 1; seed <= 100; ++seed) {
    std::mt19937 random(seed);
    const std::string& page = pages[random() % pages.size()];
    EditorHarness h(page);
    h.activate(random() % h.block_count(), 0);
    std::string trace;
    bool dropped_steps = false;
    for (int step = 0; step < 100; ++step) {
      random_step(h, random, trace);
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + trace);
      const BlockEditor& e = h.editor();
      ASSERT_EQ(e.inputs.size(), e.document.blocks.size());
      for (size_t i = 0; i < e.document.blocks.size(); ++i) {
        ASSERT_TRUE(e.inputs.contains(e.document.blocks[i].id));
        ASSERT_EQ(h.input_text(i), e.document.blocks[i].text()) << "block " << i;
      }
      ASSERT_EQ(h.value(), e.document.markdown());
      if (e.slash_open) {
        ASSERT_TRUE(e.slash_menu.read(h.app()).is_open());
        const auto index = e.active_index();
        ASSERT_TRUE(index);
        ASSERT_TRUE(e.document.blocks[*index].kind.is<blocks::Kind::Paragraph>());
        std::vector<std::string> matches;
        for (const auto& [label, kind] : e.filtered_kinds()) matches.emplace_back(label);
        matches.emplace_back("Fechar menu");
        ASSERT_EQ(slash_entries(h), matches);
      }
      if (e.undo.size() >= block_editor::kUndoLimit) dropped_steps = true;
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + trace);
    const std::string last = h.value();
    const size_t steps = h.editor().undo.size();
    for (size_t i = 0; i < steps; ++i)
      h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
    if (!dropped_steps) {
      EXPECT_EQ(h.value(), page);
    }
    for (size_t i = 0; i < steps; ++i)
      h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(true, w, c); });
    EXPECT_EQ(h.value(), last);
  }
}

}  // namespace
