// Taking a new page into an editor that holds one: the blocks the new page still holds keep their
// inputs, and what the editor shows, stores and remembers is that of a freshly built page.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
