// Keys typed into the focused block input: Markdown shortcuts, the slash trigger, Enter, Backspace at the
// start, Delete at the end, and Up and Down across blocks, each checked against the page's Markdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using ui_test::EditorHarness;

// One trigger typed into an empty paragraph, with the kind it has to produce and the Markdown the
// page then has.
struct ShortcutCase {
  std::string typed;
  blocks::Kind kind;
  std::string markdown;  // after typing "x" into the converted block
  bool pasted = false;   // arrives in one replacement: typed, its "- " would make a bullet first
};

TEST(BlockEditorKeysTest, EachShortcutConvertsAnEmptyParagraphAndClearsItsTrigger) {
  const std::vector<ShortcutCase> cases{
      {"# ", blocks::Kind::Heading{1}, "# x"},
      {"## ", blocks::Kind::Heading{2}, "## x"},
      {"### ", blocks::Kind::Heading{3}, "### x"},
      {"- ", blocks::Kind::Bullet{}, "- x"},
      {"* ", blocks::Kind::Bullet{}, "- x"},
      {"1. ", blocks::Kind::Numbered{1}, "1. x"},
      {"> ", blocks::Kind::Quote{}, "> x"},
      {"[] ", blocks::Kind::Task{false}, "- [ ] x"},
      {"- [ ] ", blocks::Kind::Task{false}, "- [ ] x", true},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new editor for each case, so the undo count below starts from zero.
    EditorHarness h;
    h.activate(0, 0);
    if (c.pasted) {
      // As an input method commits it: one replacement at the caret.
      h.with([&](BlockEditor& e, gui::Window& w, auto& c2) {
        e.state(0).update(c2.app(), [&](input::state::InputState& s, auto& icx) {
          s.replace_text_in_range(std::nullopt, c.typed, w, icx);
        });
      });
    } else {
      h.type(c.typed);
    }
    ASSERT_EQ(h.block_count(), 1u);
    EXPECT_EQ(h.block(0).kind, c.kind);
    EXPECT_EQ(h.block(0).text(), "");
    EXPECT_EQ(h.input_text(0), "");
    EXPECT_EQ(h.caret(), 0u);
    EXPECT_TRUE(h.input_focused(0));
    // One step per typed character and one for the conversion.
    EXPECT_EQ(h.editor().undo.size(), (c.pasted ? 1 : c.typed.size()) + 1);
    h.type("x");
    // Checks the written form too, which can differ from what was typed: a bullet made with "* "
    // is saved with "- ".
    EXPECT_EQ(h.value(), c.markdown);
  }
}

TEST(BlockEditorKeysTest, ATriggerInFrontOfTextOrInAnotherKindDoesNotConvert) {
  EditorHarness h("abc\n\n## Title");
  h.activate(0, 0);
  // With "abc" behind the caret the trigger stays plain text and the paragraph keeps its kind.
  h.type("# ");
  EXPECT_TRUE(h.block(0).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(h.block(0).text(), "# abc");
  h.activate(1, 0);
  // A heading does not convert even when the trigger is typed at its very start.
  h.type("- ");
  EXPECT_EQ(h.block(1).kind, (blocks::Kind{blocks::Kind::Heading{2}}));
  // The typed marks are text, so they are written with a backslash. Without it, "# abc" would read
  // back as a heading.
  EXPECT_EQ(h.value(), "\\# abc\n\n## \\- Title");
}

// Enter is pressed in one block with the selection from start to end, which is a plain caret when
// both are equal. The counts blocks and caret_block are checked right after Enter, markdown only
// after typed_after has been typed.
struct EnterCase {
  std::string name;
  std::string page;
  size_t block;
  size_t start;
  size_t end;
  std::string typed_after;  // typed into the block the caret lands in
  std::string markdown;
  size_t blocks;
  size_t caret_block;
};

TEST(BlockEditorKeysTest, EnterSplitsContinuesListsAndEndsThem) {
  // A split inside text moves what follows the selection into the new block: "abcdef" with 1 to 4
  // selected loses "bcd" and becomes "a" and "ef". Enter in an empty bullet adds no block but
  // turns the bullet into a paragraph, so that case stays at two blocks.
  const std::vector<EnterCase> cases{
      {"paragraph middle", "abcd", 0, 2, 2, "", "ab\n\ncd", 2, 1},
      {"paragraph end", "abcd", 0, 4, 4, "e", "abcd\n\ne", 2, 1},
      {"selection dropped", "abcdef", 0, 1, 4, "", "a\n\nef", 2, 1},
      {"bullet end", "- one", 0, 5, 5, "two", "- one\n- two", 2, 1},
      {"empty bullet ends the list", "- one\n-", 1, 0, 0, "p", "- one\n\np", 2, 1},
      {"heading middle", "## Title", 0, 2, 2, "", "## Ti\n\ntle", 2, 1},
      {"numbered continues", "3. three", 0, 8, 8, "x", "3. three\n4. x", 2, 1},
      {"checked task continues unchecked", "- [x] done", 0, 4, 4, "y", "- [x] done\n- [ ] y", 2, 1},
      // The new item stands at the column of an indented one, so the items after it stay in the list.
      {"indented bullet keeps its column", "  * one\n  * twothree\n  * four", 1, 3, 3, "",
       "  * one\n  - two\n  - three\n  * four", 4, 2},
      {"first indented task keeps its column", "  - [ ] ab\n  - [ ] c", 0, 1, 1, "",
       "  - [ ] a\n  - [ ] b\n  - [ ] c", 3, 1},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h(c.page);
    h.activate(c.block, c.start);
    // activate is given a single offset, so a case with a range widens the selection here before
    // the key is pressed.
    if (c.end != c.start) {
      h.editor().state(c.block).update(h.app(),
                                       [&](auto& s, auto& cx) { s.set_byte_selection(c.start, c.end, cx); });
      h.settle();
    }
    h.key("enter");
    EXPECT_EQ(h.block_count(), c.blocks);
    EXPECT_EQ(h.active_index(), c.caret_block);
    EXPECT_EQ(h.caret(), 0u);
    EXPECT_TRUE(h.input_focused(c.caret_block));
    // Dropping the selection and splitting count as one step, so one undo takes back the whole
    // Enter.
    EXPECT_EQ(h.editor().undo.size(), 1u);
    h.type(c.typed_after);
    EXPECT_EQ(h.value(), c.markdown);
  }
}

TEST(BlockEditorKeysTest, EnterTwiceInAQuoteEndsIt) {
  EditorHarness h("> q");
  h.activate(0, 1);
  // The first Enter, at the end of "q", continues the quote with an empty block.
  h.key("enter");
  ASSERT_EQ(h.block_count(), 2u);
  EXPECT_TRUE(h.block(1).kind.is<blocks::Kind::Quote>());
  // The second Enter finds that block empty and turns it into a paragraph in place, so the page
  // still has two blocks. It is recorded as a step of its own.
  h.key("enter");
  ASSERT_EQ(h.block_count(), 2u);
  EXPECT_TRUE(h.block(1).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_EQ(h.caret(), 0u);
  EXPECT_EQ(h.editor().undo.size(), 2u);
  h.type("p");
  EXPECT_EQ(h.value(), "> q\n\np");
}

TEST(BlockEditorKeysTest, EnterInCodeAndSourceBlocksInsertsALineBreak) {
  EditorHarness h("```\nabcd\n```\n\n<div>raw</div>");
  ASSERT_TRUE(h.block(0).kind.is<blocks::Kind::Code>());
  ASSERT_TRUE(h.block(1).kind.is<blocks::Kind::Source>());
  h.activate(0, 1);
  // Selects "bc" in "abcd". Enter replaces it with the line break, giving "a\nd" with the caret at
  // 2, behind the break.
  h.editor().state(0).update(h.app(), [&](auto& s, auto& cx) { s.set_byte_selection(1, 3, cx); });
  h.settle();
  h.key("enter");
  EXPECT_EQ(h.block(0).text(), "a\nd");
  EXPECT_EQ(h.caret(), 2u);
  // Offset 5 is right behind "<div>", so the break lands between the tag and "raw".
  h.activate(1, 5);
  h.key("enter");
  EXPECT_EQ(h.block(1).text(), "<div>\nraw</div>");
  EXPECT_EQ(h.block_count(), 2u);
  // Each line break was recorded as an ordinary edit.
  EXPECT_EQ(h.editor().undo.size(), 2u);
  EXPECT_EQ(h.value(), "```\na\nd\n```\n\n<div>\nraw</div>");
}

// One press of Backspace or Delete at the edge of a block. Both tests below use it, and active and
// caret tell where the caret is expected afterwards.
struct EdgeCase {
  std::string name;
  std::string page;
  size_t block;
  std::string markdown;
  size_t active;
  size_t caret;
  size_t steps;  // undo steps recorded
};

TEST(BlockEditorKeysTest, BackspaceAtTheStartConvertsOrMerges) {
  // A block turned into a paragraph gets the caret at the end of its text, hence 3 for "abc"
  // although the key was pressed at 0. A merge puts it at the join, 2 behind "ab". Some cases keep
  // their Markdown yet expect one step, such as the paragraph after a divider, while the first
  // paragraph and the code block expect none.
  const std::vector<EdgeCase> cases{
      {"heading", "# abc", 0, "abc", 0, 3, 1},
      {"bullet", "- abc", 0, "abc", 0, 3, 1},
      {"numbered", "4. abc", 0, "abc", 0, 3, 1},
      {"task", "- [x] abc", 0, "abc", 0, 3, 1},
      {"quote", "> abc", 0, "abc", 0, 3, 1},
      {"divider", "x\n\n---", 1, "x\n\n", 1, 0, 1},
      {"paragraph merges", "ab\n\n*cd*", 1, "ab*cd*", 0, 2, 1},
      {"first paragraph", "abc", 0, "abc", 0, 0, 0},
      {"after a divider", "---\n\nabc", 1, "---\n\nabc", 1, 0, 1},
      {"source after a paragraph", "ab\n\n<div>x</div>", 1, "ab\n\n<div>x</div>", 1, 0, 1},
      {"code", "ab\n\n```\ncode\n```", 1, "ab\n\n```\ncode\n```", 1, 0, 0},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h(c.page);
    h.activate(c.block, 0);
    h.key("backspace");
    EXPECT_EQ(h.value(), c.markdown);
    EXPECT_EQ(h.active_index(), c.active);
    EXPECT_EQ(h.caret(), c.caret);
    EXPECT_EQ(h.editor().undo.size(), c.steps);
    EXPECT_TRUE(h.input_focused(c.active));
  }
}

TEST(BlockEditorKeysTest, DeleteAtTheEndJoinsTheNextBlock) {
  // The next block's text joins the active one, whose kind wins: "# ab" and "cd" become one
  // heading. The caret stays at the join, so it is 2 throughout.
  const std::vector<EdgeCase> cases{
      {"paragraphs", "ab\n\ncd", 0, "abcd", 0, 2, 1},
      {"heading keeps its kind", "# ab\n\ncd", 0, "# abcd", 0, 2, 1},
      {"last block", "ab\n\ncd", 1, "ab\n\ncd", 1, 2, 0},
      {"before a divider", "ab\n\n---", 0, "ab\n\n---", 0, 2, 1},
      {"code", "```\nab\n```\n\ncd", 0, "```\nab\n```\n\ncd", 0, 2, 0},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h(c.page);
    // The text's size is the offset behind its last character, where Delete has nothing left to
    // remove inside the block.
    h.activate(c.block, h.block(c.block).text().size());
    h.key("delete");
    EXPECT_EQ(h.value(), c.markdown);
    EXPECT_EQ(h.active_index(), c.active);
    EXPECT_EQ(h.caret(), c.caret);
    EXPECT_EQ(h.editor().undo.size(), c.steps);
  }
}

TEST(BlockEditorKeysTest, UpAtTheStartAndDownAtTheEndMoveBetweenBlocksAndStopAtTheEdges) {
  struct Move {
    size_t block;
    size_t offset;
    std::string key;
    size_t to_block;
    size_t to_offset;
  };
  // Up from the start of "cde" lands at the end of "ab", offset 2, and Down from its end lands at
  // the start of "f". On the first and last block the caret stays where it is.
  const std::vector<Move> moves{
      {1, 0, "up", 0, 2},
      {0, 0, "up", 0, 0},
      {1, 3, "down", 2, 0},
      {2, 1, "down", 2, 1},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.key + " from " + std::to_string(m.block));
    EditorHarness h("ab\n\ncde\n\nf");
    h.activate(m.block, m.offset);
    h.key(m.key);
    EXPECT_EQ(h.active_index(), m.to_block);
    EXPECT_EQ(h.caret(), m.to_offset);
    EXPECT_TRUE(h.input_focused(m.to_block));
    // Moving the caret is no edit, so it must leave neither an undo step nor a change in the text.
    EXPECT_TRUE(h.editor().undo.empty());
    EXPECT_EQ(h.value(), "ab\n\ncde\n\nf");
  }
}

TEST(BlockEditorKeysTest, TheSlashOpensTheMenuStateFiltersAndCloses) {
  EditorHarness h;
  h.activate(0, 0);
  h.type("/");
  EXPECT_TRUE(h.editor().slash_open);
  EXPECT_TRUE(h.editor().slash_menu.read(h.app()).is_open());
  // The letters behind the slash filter the kinds and also stand in the block's text until a kind
  // is chosen.
  h.type("lis");
  EXPECT_EQ(h.editor().filtered_kinds().size(), 3u);  // both lists and the checklist

  // Enter chooses the menu's highlighted entry instead of splitting: the first match.
  h.key("enter");
  EXPECT_EQ(h.block_count(), 1u);
  EXPECT_TRUE(h.block(0).kind.is<blocks::Kind::Bullet>());

  // The chosen kind clears the slash and its query.
  EXPECT_FALSE(h.editor().slash_open);
  EXPECT_FALSE(h.editor().slash_menu.read(h.app()).is_open());
  EXPECT_EQ(h.block(0).text(), "");
  EXPECT_EQ(h.value(), "- ");

  // A line break, deleting the slash or another kind closes it.
  EditorHarness g;
  g.activate(0, 0);
  g.type("/");
  // Shift-Enter adds a line break without choosing an entry, and a slash followed by a break no
  // longer counts as a query.
  g.key("shift-enter");
  EXPECT_EQ(g.block(0).text(), "/\n");
  EXPECT_FALSE(g.editor().slash_open);
  // Removing the break leaves "/" alone again, which reopens the menu; the next Backspace removes
  // the slash itself.
  g.key("backspace");
  EXPECT_TRUE(g.editor().slash_open);
  g.key("backspace");
  EXPECT_FALSE(g.editor().slash_open);
  EXPECT_FALSE(g.editor().slash_menu.read(g.app()).is_open());

  EditorHarness q("# Title");
  q.activate(0, 0);
  // A slash typed at the front of a heading stays plain text and opens no menu.
  q.type("/");
  EXPECT_FALSE(q.editor().slash_open);
  EXPECT_EQ(q.value(), "# /Title");
}

TEST(BlockEditorKeysTest, ConvertingABlockWithTextToADividerMovesTheTextIntoAParagraphAfterIt) {
  EditorHarness h("before\n\n**ab**c\n\nafter");
  // The id is taken before the conversion to show that it stays with the divider, while the text
  // moves into a new block behind it.
  const std::string id = h.block(1).id;
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(id, w, c); });
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Divider{}, w, c); });
  ASSERT_EQ(h.block_count(), 4u);
  EXPECT_TRUE(h.block(1).kind.is<blocks::Kind::Divider>());
  EXPECT_EQ(h.block(1).text(), "");
  EXPECT_TRUE(h.block(2).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(h.block(2).text(), "abc");
  // The moved text keeps its inline marks: text() reads "abc", but the page still writes
  // "**ab**c".
  EXPECT_EQ(h.value(), "before\n\n---\n\n**ab**c\n\nafter");
  // The block stays selected as a whole, and one undo gives the page back.
  EXPECT_EQ(h.editor().selected, id);
  EXPECT_EQ(h.editor().undo.size(), 1u);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(h.value(), "before\n\n**ab**c\n\nafter");

  // An empty block simply becomes a divider.
  EditorHarness g("x\n\n");
  // Without an id the new block goes to the end of the page and becomes active, so convert acts on
  // it and not on "x".
  g.with([](BlockEditor& e, gui::Window& w, auto& c) { e.add_after(std::nullopt, w, c); });
  g.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Divider{}, w, c); });
  EXPECT_EQ(g.block_count(), 2u);
  EXPECT_TRUE(g.block(1).kind.is<blocks::Kind::Divider>());
}

TEST(BlockEditorKeysTest, TypingOrEnterOverASelectionAcrossBlocksReplacesIt) {
  for (const auto& [typed, markdown] :
       std::vector<std::pair<std::string, std::string>>{{"X", "aXef"}, {"\n", "a\nef"}}) {
    SCOPED_TRACE(markdown);
    EditorHarness h("abc\n\ndef\n\nghi");
    h.activate(0, 1);
    h.with([](BlockEditor& e, auto&, auto& c) { e.apply_text_selection({{0, 1}, {1, 1}}, c); });
    EXPECT_EQ(h.editor().state(0).read(h.app()).selection_range(), (input::Range{1, 3}));
    EXPECT_EQ(h.editor().state(1).read(h.app()).selection_range(), (input::Range{0, 1}));
    if (typed == "\n") {
      h.key("enter");
    } else {
      h.type(typed);
    }
    ASSERT_EQ(h.block_count(), 2u);
    EXPECT_EQ(h.block(0).text(), markdown);
    EXPECT_FALSE(h.editor().text_selection);
    // Both replacements are one character long, so the caret stands at 2 either way, right before
    // "ef".
    EXPECT_EQ(h.caret(), 2u);
    // Removing the selection, joining the blocks and inserting the character make one step
    // together.
    EXPECT_EQ(h.editor().undo.size(), 1u);
  }
}

TEST(BlockEditorKeysTest, RemoveAndAddAfter) {
  EditorHarness h("only");
  // Nothing is active: nothing happens and nothing is recorded.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.remove(w, c); });
  EXPECT_EQ(h.value(), "only");
  EXPECT_TRUE(h.editor().undo.empty());
  h.activate(0, 0);
  // Removing the only block leaves an empty paragraph in its place, so the page still has a block
  // to type into.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.remove(w, c); });
  ASSERT_EQ(h.block_count(), 1u);
  EXPECT_TRUE(h.block(0).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(h.value(), "");

  EditorHarness g("a\n\nb");
  const std::string first = g.block(0).id;
  g.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.add_after(first, w, c); });
  ASSERT_EQ(g.block_count(), 3u);
  EXPECT_EQ(g.active_index(), 1u);
  EXPECT_TRUE(g.input_focused(1));
  g.type("new");
  EXPECT_EQ(g.value(), "a\n\nnew\n\nb");
  // An unknown id is handled like a missing one: the block is added at the end, index 3 behind
  // "a", "new" and "b".
  g.with([](BlockEditor& e, gui::Window& w, auto& c) { e.add_after("no such block", w, c); });
  EXPECT_EQ(g.active_index(), 3u);
}

}  // namespace

// Keys pressed faster than frames come: the second Enter reaches the item the first one made, and ends
// the list there, and the text typed next lands in the paragraph.
TEST(BlockEditorKeysTest, TwoEntersBeforeAFrameEndTheQuoteOrTaskAndTheTextFollowsInAParagraph) {
  for (const std::string page : {"> quote", "- [ ] task"}) {
    SCOPED_TRACE(page);
    EditorHarness h(page);
    h.activate(0, h.block(0).text().size());
    // Sends the key straight to the window without settling afterwards, so the next key arrives
    // before the editor has caught up. Enter carries no text, while "x" passes its character as
    // well.
    auto key = [&](std::string name, std::optional<std::string> text = std::nullopt) {
      gui::Keystroke k;
      k.key = std::move(name);
      k.key_char = std::move(text);
      h.window().dispatch_event(gui::KeyDownEvent{k, false});
    };
    key("enter");
    key("enter");
    key("x", "x");
    // The first settle after all three keys: whatever the Enters changed had to take effect
    // without it.
    h.settle();
    // Two blocks and not three: the second Enter converted the empty item the first one made. Had
    // it reached the old input instead, it would have split the first block again.
    ASSERT_EQ(h.block_count(), 2u);
    EXPECT_TRUE(h.block(1).kind.is<blocks::Kind::Paragraph>());
    EXPECT_EQ(h.block(1).text(), "x");
    EXPECT_EQ(h.active_index(), 1u);
  }
}

// A block turned into a divider keeps its hidden input focused: what is typed there becomes a paragraph
// that shows and stores it.
TEST(BlockEditorKeysTest, TextTypedIntoADividerTurnsItIntoAParagraphHoldingTheText) {
  EditorHarness h("first");
  h.activate(0, 5);
  h.key("enter");
  h.type("/div");
  // Enter chooses an entry only while the menu is open; otherwise it would split the block and the
  // checks below would mean nothing.
  ASSERT_TRUE(h.editor().slash_open);
  h.key("enter");
  ASSERT_EQ(h.block_count(), 2u);
  ASSERT_TRUE(h.block(1).kind.is<blocks::Kind::Divider>());
  EXPECT_EQ(h.value(), "first\n\n---");
  // The first character turns the divider into a paragraph, and the others follow as ordinary
  // typing into the same input.
  h.type("Line two");
  ASSERT_EQ(h.block_count(), 2u);
  EXPECT_TRUE(h.block(1).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(h.block(1).text(), "Line two");
  // The stored text and the input's text are compared separately, since the conversion could lose
  // or double the first character in one of them.
  EXPECT_EQ(h.input_text(1), "Line two");
  EXPECT_TRUE(h.input_focused(1));
  EXPECT_EQ(h.value(), "first\n\nLine two");
}
