// Taking a new page into an editor that holds one: the blocks the new page still holds keep their
// inputs, and what the editor shows, stores and remembers is that of a freshly built page.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using block_editor::EditorEvent;
using ui_test::EditorHarness;

// The entity of each block's input, in page order.
std::vector<gui::EntityId> input_ids(EditorHarness& h) {
  std::vector<gui::EntityId> ids;
  for (size_t i = 0; i < h.block_count(); ++i) ids.push_back(h.editor().state(i).entity_id());
  return ids;
}

// Every block has exactly one input, which shows the block's text, styles and placement.
void expect_inputs_follow_the_page(EditorHarness& h) {
  const BlockEditor& editor = h.editor();
  ASSERT_EQ(editor.inputs.size(), h.block_count());
  std::set<std::string> ids;
  for (size_t i = 0; i < h.block_count(); ++i) {
    SCOPED_TRACE(i);
    const blocks::Block& block = h.block(i);
    EXPECT_TRUE(ids.insert(block.id).second) << "ids are unique";
    const auto& input = editor.state(i).read(h.app());
    EXPECT_EQ(input.value(), block.text());
    EXPECT_EQ(input.placeholder_text(), i + 1 == h.block_count() ? block_editor::kPlaceholder : "");
    EXPECT_EQ(input.selection_range(), (input::Range{0, 0}));
    if (!block.kind.is<blocks::Kind::Code>()) {
      EXPECT_EQ(input.inline_highlights().size(), block_editor::inline_styles(block).size());
      EXPECT_EQ(input.inline_font_ranges(), block_editor::inline_fonts(block));
    }
  }
}

// The editor's page after a reload against reading the new page whole: the same value, and block for
// block the same kinds, texts, marks, gaps and kept sources, each with its input.
void expect_read_as_the_whole_page(EditorHarness& h, const std::string& page) {
  ASSERT_EQ(h.value(), page);
  const blocks::Document whole = blocks::Document::parse(page);
  const blocks::Document& held = h.editor().document;
  ASSERT_EQ(held.blocks.size(), whole.blocks.size());
  EXPECT_EQ(held.trailing, whole.trailing);
  for (size_t i = 0; i < whole.blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(held.blocks[i].kind, whole.blocks[i].kind);
    EXPECT_EQ(held.blocks[i].text(), whole.blocks[i].text());
    EXPECT_EQ(held.blocks[i].spans(), whole.blocks[i].spans());
    EXPECT_EQ(held.blocks[i].gap, whole.blocks[i].gap);
    EXPECT_EQ(held.blocks[i].source(), whole.blocks[i].source());
  }
  expect_inputs_follow_the_page(h);
}

TEST(BlockEditorReloadTest, BlocksThePageStillHoldsKeepTheirInputsAndTheValueIsTheNewPage) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    // For each block of `after`, whether it keeps the input of a block of `before`.
    std::vector<bool> kept;
  };
  const std::vector<Case> cases = {
      {"one paragraph changed between kept ones",
       "# Título\n\nalfa\n\nbeta\n\n- um\n- dois\n",
       "# Título\n\nalfa mudada\n\nbeta\n\n- um\n- dois\n",
       {true, false, true, true, true}},
      {"a block added at the end takes the placeholder from the kept last one",
       "alfa\n\nbeta",
       "alfa\n\nbeta\n\ngama",
       {true, true, false}},
      {"the last block removed: the kept one before it shows the placeholder",
       "alfa\n\nbeta\n\ngama",
       "alfa\n\nbeta",
       {true, true}},
      {"same text, another kind or other marks: new inputs",
       "alfa\n\nbeta\n\ngama",
       "# alfa\n\n**beta**\n\ngama",
       {false, false, true}},
      {"repeated blocks each keep one input, in order",
       "- x\n- x\n- x",
       "- x\n- y\n- x\n- x\n- x",
       {true, false, true, true, false}},
      {"moved blocks keep theirs",
       "alfa\n\nbeta\n\n```js\nlet a\n```",
       "```js\nlet a\n```\n\nbeta\n\nalfa",
       {true, true, true}},
      {"gaps and kept Markdown may differ",
       "alfa\n\n\n\nbeta  \n",
       "alfa\nbeta\n\n- alfa\n\n\nbeta",
       {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorHarness h(c.before);
    std::vector<gui::EntityId> before;
    for (const auto& [id, record] : h.editor().inputs) before.push_back(record.input.entity_id());
    h.activate(0, 0);
    h.type("z");
    h.key("backspace");
    ASSERT_EQ(h.value(), c.before);
    h.events().clear();
    // Nothing is focused when the new page comes, as when the window reloads a page it shows.
    h.window().blur();

    h.set_value(c.after);
    EXPECT_EQ(h.value(), c.after);
    EXPECT_TRUE(h.editor().undo.empty());
    EXPECT_TRUE(h.editor().redo.empty());
    EXPECT_FALSE(h.editor().active);
    EXPECT_TRUE(h.events().empty());
    const std::vector<gui::EntityId> after = input_ids(h);
    ASSERT_EQ(after.size(), c.kept.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(std::count(before.begin(), before.end(), after[i]) == 1, c.kept[i]) << "block " << i;
    expect_inputs_follow_the_page(h);
    // The page reads back as a page read afresh, and edits as one.
    EXPECT_EQ(h.editor().document.markdown(), blocks::Document::parse(c.after).markdown());
  }
}

TEST(BlockEditorReloadTest, AnInputInUseIsNotTakenOverAndAKeptInputStartsWithTheCaretAtTheStart) {
  EditorHarness h("alfa\n\nbeta\n\ngama");
  const std::vector<gui::EntityId> before = input_ids(h);
  // The caret in the first block (focused) and a caret left in the third (no longer focused).
  h.editor().state(2).update(h.app(), [&](auto& input, auto& c) { input.set_byte_selection(2, 2, c); });
  h.activate(0, 3);
  ASSERT_TRUE(h.input_focused(0));

  h.set_value("alfa\n\nbeta\n\ngama");
  const std::vector<gui::EntityId> after = input_ids(h);
  EXPECT_NE(after[0], before[0]) << "the focused input goes with its block, as every input once did";
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(h.input_focused(i)) << i;
  expect_inputs_follow_the_page(h);

  // Typing after a click goes into the kept block and is one undo step of the new page.
  h.activate(2, 4);
  h.type("s");
  EXPECT_EQ(h.value(), "alfa\n\nbeta\n\ngamas");
  ASSERT_EQ(h.editor().undo.size(), 1u);
  h.key("cmd-z");
  EXPECT_EQ(h.value(), "alfa\n\nbeta\n\ngama");
}

// Pieces of Markdown that end or reach across blank lines in every way the reader knows.
const std::vector<std::string>& snippets() {
  static const std::vector<std::string> all = {
      "Um parágrafo com **negrito**, *itálico* e `código`.",
      "Duas linhas\nde um parágrafo",
      "# Título",
      "Setext\n======",
      "---",
      "- um\n- dois\n- [ ] tarefa",
      "- solto\n\n- itens",
      "1. primeiro\n2. segundo",
      "3. começa no três",
      "- item\n\n  com parágrafo",
      "> citação\ncontinuada",
      "> citação\n\n> outra",
      "```js\nlet a = 1;\n\nlet b;\n```",
      "~~~~\ntil\n~~~\nainda\n~~~~",
      "```\nfence aberta",
      "    código recuado\n\n    mais",
      "<div>\nhtml\n\n</div>",
      "<!-- comentário\n\nlongo -->",
      "<pre>\npre\n\n</pre>",
      "| a | b |\n|---|---|\n| 1 | 2 |",
      "[link](https://example.com) e <https://auto.link>",
      "texto\n---",
      "  recuado dois",
      "linha com espaço final  \nquebra",
      "- a\n    - aninhado",
      "",
      "[ref]: https://example.com",
      "Usa [ref] e [^nota]",
      "[^nota]: uma nota",
  };
  return all;
}

std::string page_from(const std::vector<size_t>& parts, const std::vector<std::string>& gaps) {
  std::string page;
  for (size_t i = 0; i < parts.size(); ++i) page += (i ? gaps[i % gaps.size()] : "") + snippets()[parts[i]];
  return page;
}

TEST(BlockEditorReloadTest, ANewPageReadsAsTheWholePageReadAfresh) {
  // Random pages and random edits of them: the page the editor holds after the second is block for
  // block the one a reading of the whole text gives, whatever it could keep of the first.
  std::mt19937 random(20261216);
  const std::vector<std::string> gaps = {"\n\n", "\n", "\n\n\n", "\n  \n", "\n\n"};
  EditorHarness h;
  size_t kept_total = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<size_t> parts(2 + random() % 12);
    for (size_t& part : parts) part = random() % (snippets().size() - 3);  // no definitions, mostly
    if (random() % 10 == 0) parts.push_back(snippets().size() - 3 + random() % 3);
    const std::string before = page_from(parts, gaps) + (random() % 2 ? "\n" : "");
    for (int edit = random() % 3; edit >= 0; --edit) {
      const size_t at = random() % parts.size();
      switch (random() % 4) {
        case 0:
          parts[at] = random() % snippets().size();
          break;
        case 1:
          parts.insert(parts.begin() + at, random() % snippets().size());
          break;
        case 2:
          if (parts.size() > 1) parts.erase(parts.begin() + at);
          break;
        default:
          std::swap(parts[at], parts[random() % parts.size()]);
      }
    }
    const std::string after = page_from(parts, gaps) + (random() % 2 ? "\n" : "");
    SCOPED_TRACE(testing::Message() << "before:\n" << before << "\nafter:\n" << after);
    h.set_value(before);
    if (round % 4 == 3) {
      // A block removed in the editor: the page no longer is what it was read from.
      h.activate(random() % h.block_count(), 0);
      h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.remove(w, c); });
      h.window().blur();
    }
    std::set<gui::EntityId> old_inputs;
    for (const auto& [id, record] : h.editor().inputs) old_inputs.insert(record.input.entity_id());
    h.set_value(after);

    expect_read_as_the_whole_page(h, after);
    for (size_t i = 0; i < h.block_count(); ++i)
      kept_total += old_inputs.contains(h.editor().state(i).entity_id());
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(kept_total, 300u) << "most unchanged blocks keep their inputs";
}

}  // namespace

TEST(BlockEditorReloadTest, APageChangedInOnePlaceReadsAsTheWholePageAndKeepsTheInputsAroundIt) {
  // Long pages changed a few bytes at a time, anywhere: inside a block, in a gap, across a blank
  // line, at either end, a block removed whole. Only the part around the change is read again, and
  // that must never show: the page is the one a reading of the whole text gives, and every block
  // outside the part read again keeps its input.
  std::mt19937 random(1612);
  const std::vector<std::string> gaps = {"\n\n", "\n", "\n\n\n", "\n  \n", "\n\n"};
  const std::string alphabet = "\n\n\n  #*-`>x1.[]~_|";
  EditorHarness h;
  size_t kept_total = 0, blocks_total = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<size_t> parts(20 + random() % 20);
    for (size_t& part : parts) part = random() % (snippets().size() - 3);
    const std::string before = page_from(parts, gaps) + (random() % 2 ? "\n" : "");
    std::string after = before;
    if (round % 5 == 0) {
      // One part removed with the gap after it.
      const size_t at = random() % (parts.size() - 1);
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(at));
      after = page_from(parts, gaps);
    }
    // Edits that keep the text valid UTF-8: never inside a character.
    const auto inside_character = [&](size_t i) {
      return i < after.size() && (static_cast<unsigned char>(after[i]) & 0xC0) == 0x80;
    };
    for (int edit = random() % 3; edit >= 0; --edit) {
      size_t at = random() % (after.size() + 1);
      while (inside_character(at)) ++at;
      if (random() % 2 || at == after.size()) {
        after.insert(at, 1, alphabet[random() % alphabet.size()]);
      } else {
        size_t to = std::min(after.size(), at + 1 + random() % 4);
        while (inside_character(to)) ++to;
        after.erase(at, to - at);
      }
    }
    SCOPED_TRACE(testing::Message() << "before:\n" << before << "\nafter:\n" << after);
    h.set_value(before);
    std::set<gui::EntityId> old_inputs;
    for (const auto& [id, record] : h.editor().inputs) old_inputs.insert(record.input.entity_id());
    h.set_value(after);

    expect_read_as_the_whole_page(h, after);
    for (size_t i = 0; i < h.block_count(); ++i)
      kept_total += old_inputs.contains(h.editor().state(i).entity_id());
    blocks_total += h.block_count();
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(kept_total, blocks_total * 3 / 4) << "a change in one place leaves most inputs where they were";
}

TEST(BlockEditorReloadTest, APageWhoseMarkupTheReaderBoundsReadsAsTheWholePage) {
  // The reader keeps some runs of markup from the parser: a dense run over its floor, any dense run
  // once the page's dense runs pass their budget, and whether a run counts depends on what came before
  // it. Changes before such runs, or that make one, still give the page a whole reading gives.
  std::string dense;
  for (int i = 0; i < 250; ++i) dense += "**a** ";
  dense.pop_back();
  std::string over_the_floor;
  for (int i = 0; i < 300; ++i) over_the_floor += "**a** ";
  over_the_floor.pop_back();
  const auto page = [&](const std::string& first, size_t dense_runs, const std::string& last) {
    std::string text = first + "\n\n";
    for (size_t i = 0; i < dense_runs; ++i) text += dense + "\n\n";
    return text + last + "\n";
  };
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"the first dense run made plain: the last one is no longer past the budget", page(dense, 16, dense),
       page("plain", 16, dense)},
      {"a dense run made at the start: the last one is past the budget", page("plain", 16, dense),
       page(dense, 16, dense)},
      {"a run over its floor made in the middle", page("plain", 2, "fim"), page("plain", 2, over_the_floor)},
      {"a fence opened before a heavy run", page("plain", 2, over_the_floor),
       page("```a`b", 2, over_the_floor)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorHarness h(c.before);
    // Twice: the second time the page is read again from what the first left.
    for (const std::string& text : {c.after, c.before}) {
      h.set_value(text);
      ASSERT_EQ(h.value(), text);
      const blocks::Document whole = blocks::Document::parse(text);
      const blocks::Document& held = h.editor().document;
      ASSERT_EQ(held.blocks.size(), whole.blocks.size());
      for (size_t i = 0; i < whole.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(held.blocks[i].kind, whole.blocks[i].kind);
        EXPECT_EQ(held.blocks[i].text(), whole.blocks[i].text());
        EXPECT_EQ(held.blocks[i].spans(), whole.blocks[i].spans());
        EXPECT_EQ(held.blocks[i].source(), whole.blocks[i].source());
      }
    }
  }
}
