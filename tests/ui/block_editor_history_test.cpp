// Undo and redo over the whole page through the input's keys, and the sharing of unchanged blocks
// between the recorded pages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using block_editor::EditorEvent;
using block_editor::SharedDocument;
using ui_test::EditorHarness;

TEST(BlockEditorHistoryTest, TypedCharactersUndoOneAtATimeWithTheCaretAfterEach) {
  EditorHarness h;
  h.activate(0, 0);
  h.type("abc");
  // Each typed character records a step of its own, so the three undos in the loop below use up
  // the whole stack.
  ASSERT_EQ(h.editor().undo.size(), 3u);
  struct Step {
    std::string text;
    size_t caret;
  };
  // The caret each step recorded is the one after its character, clamped to the restored text.
  for (const Step& step : std::vector<Step>{{"ab", 2}, {"a", 1}, {"", 0}}) {
    // Clearing first makes the count below cover this one undo, which has to emit Changed exactly
    // once.
    h.events().clear();
    h.key("cmd-z");
    EXPECT_EQ(h.value(), step.text);
    EXPECT_EQ(h.input_text(0), step.text);
    EXPECT_EQ(h.caret(), step.caret);
    EXPECT_TRUE(h.input_focused(0));
    EXPECT_EQ(h.count(EditorEvent::Changed), 1u);
  }
  // Nothing left: nothing happens and nothing is emitted.
  h.events().clear();
  h.key("cmd-z");
  EXPECT_EQ(h.value(), "");
  EXPECT_EQ(h.count(EditorEvent::Changed), 0u);

  for (const Step& step : std::vector<Step>{{"a", 1}, {"ab", 2}, {"abc", 3}}) {
    h.key("cmd-shift-z");
    EXPECT_EQ(h.value(), step.text);
    EXPECT_EQ(h.caret(), step.caret);
  }
  h.events().clear();
  h.key("cmd-shift-z");
  EXPECT_EQ(h.value(), "abc");
  EXPECT_TRUE(h.events().empty());
}

TEST(BlockEditorHistoryTest, AShortcutUndoesItsConversionThenItsCharacters) {
  EditorHarness h;
  h.activate(0, 0);
  h.type("# ");
  ASSERT_EQ(h.block(0).kind, (blocks::Kind{blocks::Kind::Heading{1}}));
  const std::string id = h.block(0).id;
  struct Step {
    blocks::Kind kind;
    std::string text;
  };
  // Typing "# " records three pages: "" before the "#", "#" before the space, and "" before the
  // conversion. The trigger is cleared before that last page is recorded, so the first undo shows
  // an empty paragraph and not "# ".
  const std::vector<Step> undone{
      {blocks::Kind::Paragraph{}, ""}, {blocks::Kind::Paragraph{}, "#"}, {blocks::Kind::Paragraph{}, ""}};
  for (const Step& step : undone) {
    h.key("cmd-z");
    EXPECT_EQ(h.block(0).kind, step.kind);
    EXPECT_EQ(h.block(0).text(), step.text);
    EXPECT_EQ(h.block(0).id, id);  // the same block and so the same input
  }
  // Three redos match the three undos, which leaves an empty heading, so the "T" typed next gives
  // "# T".
  h.key("cmd-shift-z");
  h.key("cmd-shift-z");
  h.key("cmd-shift-z");
  EXPECT_EQ(h.block(0).kind, (blocks::Kind{blocks::Kind::Heading{1}}));
  h.type("T");
  EXPECT_EQ(h.value(), "# T");
  // A new step emptied the redo stack.
  EXPECT_TRUE(h.editor().redo.empty());
  h.key("cmd-shift-z");
  EXPECT_EQ(h.value(), "# T");
}

TEST(BlockEditorHistoryTest, UndoBringsBackSplitBlocksAndTheirInputs) {
  EditorHarness h("alpha\n\n- one");
  // Enter at offset 2 splits "alpha" into "al" and "pha", which moves the bullet from index 1 to
  // 2. The second Enter, at the end of "one", adds an empty bullet.
  h.activate(0, 2);
  h.key("enter");
  h.activate(2, 3);
  h.key("enter");
  ASSERT_EQ(h.block_count(), 4u);
  EXPECT_EQ(h.value(), "al\n\npha\n\n- one\n- ");
  h.key("cmd-z");
  EXPECT_EQ(h.value(), "al\n\npha\n\n- one");
  // Undo puts the caret back where it stood before the undone Enter: behind "one" in block 2.
  EXPECT_EQ(h.active_index(), 2u);
  EXPECT_EQ(h.caret(), 3u);
  h.key("cmd-z");
  EXPECT_EQ(h.value(), "alpha\n\n- one");
  // The set of inputs follows the blocks in both directions: two for the original page, three
  // again after the redo.
  EXPECT_EQ(h.editor().inputs.size(), 2u);
  EXPECT_EQ(h.active_index(), 0u);
  EXPECT_EQ(h.caret(), 2u);
  h.key("cmd-shift-z");
  EXPECT_EQ(h.value(), "al\n\npha\n\n- one");
  EXPECT_EQ(h.editor().inputs.size(), 3u);
}

// The 101 characters would make 101 steps. The oldest one, the empty page, falls off, so the undos
// end at "a" and cannot reach "".
TEST(BlockEditorHistoryTest, OnlyTheLastHundredStepsAreKept) {
  EditorHarness h;
  h.activate(0, 0);
  const std::string typed(101, 'a');
  h.type(typed);
  EXPECT_EQ(h.editor().undo.size(), 100u);
  // One press more than there are steps: the last finds an empty stack and adds nothing to redo,
  // which stays at 100.
  for (int i = 0; i < 101; ++i) h.key("cmd-z");
  EXPECT_EQ(h.value(), "a");
  EXPECT_EQ(h.editor().redo.size(), 100u);
}

TEST(BlockEditorHistoryTest, UndoRestoresAWholeBlockSelectionAndASelectionAcrossBlocks) {
  EditorHarness h("abc\n\ndef");
  const std::string id = h.block(1).id;
  h.activate(0, 0);
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(id, w, c); });
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Quote{}, w, c); });
  // Moving the caret to block 0 shows that the selection after the undo comes from the recorded
  // step and not from the state the editor was left in.
  h.activate(0, 0);  // somewhere else meanwhile
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_TRUE(h.block(1).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(h.editor().selected, id);
  // A block selected as a whole puts the focus on the editor itself, so neither input may hold it.
  EXPECT_TRUE(h.editor().focus_handle.is_focused(h.window()));
  EXPECT_FALSE(h.input_focused(0));
  EXPECT_FALSE(h.input_focused(1));

  EditorHarness g("abc\n\ndef\n\nghi");
  g.activate(0, 1);
  // Runs from offset 1 of block 0 to offset 1 of block 1. Typing "X" drops "bc" and "d" and joins
  // the rest as "aXef".
  const block_editor::TextSelection across{{0, 1}, {1, 1}};
  g.with([&](BlockEditor& e, auto&, auto& c) { e.apply_text_selection(across, c); });
  g.type("X");
  ASSERT_EQ(g.value(), "aXef\n\nghi");
  g.key("cmd-z");
  EXPECT_EQ(g.value(), "abc\n\ndef\n\nghi");
  EXPECT_EQ(g.editor().text_selection, across);
  // Each input shows its own part of the restored selection: "bc" is 1 to 3 in the first block,
  // "d" is 0 to 1 in the second.
  EXPECT_EQ(g.editor().state(0).read(g.app()).selection_range(), (input::Range{1, 3}));
  EXPECT_EQ(g.editor().state(1).read(g.app()).selection_range(), (input::Range{0, 1}));
  EXPECT_TRUE(g.input_focused(0));
}

TEST(BlockEditorHistoryTest, RecordedPagesShareEveryBlockButTheEditedOnes) {
  std::string page;
  for (int i = 0; i < 300; ++i) page += "block " + std::to_string(i) + "\n\n";
  EditorHarness h(page);
  h.activate(150, 0);
  h.type("x");
  h.type("y");
  h.key("enter");
  ASSERT_EQ(h.editor().undo.size(), 3u);
  // An undo entry holds the page as it was before its step. blocks() gives pointers, so the
  // comparisons below test whether two pages hold the same block object, not merely equal text.
  const auto before_x = h.editor().undo[0].document.blocks();
  const auto before_y = h.editor().undo[1].document.blocks();
  const auto before_enter = h.editor().undo[2].document.blocks();
  ASSERT_EQ(before_x.size(), 300u);
  for (size_t i = 0; i < 300; ++i) {
    if (i != 150) {
      EXPECT_EQ(before_x[i], before_y[i]) << i;
      EXPECT_EQ(before_y[i], before_enter[i]) << i;
    }
  }
  EXPECT_NE(before_x[150], before_y[150]);
  EXPECT_EQ(before_x[150]->text(), "block 150");
  EXPECT_EQ(before_y[150]->text(), "xblock 150");
  // Two one-block edits apart, all chunks but one are the same.
  EXPECT_EQ(before_x.size(), before_y.size());

  // After undoing the split, the page recorded for redo shares the blocks around the new one.
  h.key("cmd-z");
  // The redo entry holds the page after the split, one block longer. Block 150 is now "xy" and 151
  // is "block 150"; neither is compared.
  const auto after_enter = h.editor().redo.back().document.blocks();
  ASSERT_EQ(after_enter.size(), 301u);
  for (size_t i = 0; i < 150; ++i) EXPECT_EQ(after_enter[i], before_enter[i]) << i;
  // Behind the split each block has moved up by one: the old block 151 is now at 152, hence i - 1.
  for (size_t i = 152; i < 301; ++i) EXPECT_EQ(after_enter[i], before_enter[i - 1]) << i;
  EXPECT_EQ(h.value(),
            page.substr(0, page.find("block 150")) + "xyblock 150" + page.substr(page.find("block 150") + 9));
}

// Random structural edits: every shared page reads back as the page it was made from, and keeps the
// blocks the edit did not touch.
TEST(BlockEditorHistoryTest, SharedPagesReadBackExactlyUnderRandomEdits) {
  // The fixed seed makes each run perform the same edits, so a failing round can be repeated.
  std::mt19937 random(7);
  blocks::Document page = blocks::Document::parse("a\n\nb\n\nc");
  // The first page is shared against an empty one, so it has nothing to reuse.
  SharedDocument shared = SharedDocument::share(page, SharedDocument());
  for (int round = 0; round < 400; ++round) {
    const size_t n = page.blocks.size();
    const size_t at = random() % n;
    switch (random() % 4) {
      case 0:
        page.blocks[at].edit(page.blocks[at].text() + std::to_string(round));
        break;
      case 1:
        // The modulus n + 1 lets the insertion also land behind the last block.
        page.blocks.insert(page.blocks.begin() + static_cast<long>(random() % (n + 1)),
                           blocks::Block::new_(blocks::Kind::Paragraph{}, "new " + std::to_string(round)));
        break;
      case 2:
        // The last block is kept, because an empty page would make the next round compute random()
        // % 0.
        if (n > 1) page.remove(at);
        break;
      default:
        page.split(at, 0, 0);
        break;
    }
    const SharedDocument next = SharedDocument::share(page, shared);
    const blocks::Document back = next.document();
    ASSERT_EQ(back.blocks.size(), page.blocks.size());
    for (size_t i = 0; i < page.blocks.size(); ++i) {
      ASSERT_EQ(back.blocks[i].id, page.blocks[i].id);
      ASSERT_EQ(back.blocks[i].text(), page.blocks[i].text());
      ASSERT_EQ(back.blocks[i].kind, page.blocks[i].kind);
      ASSERT_EQ(back.blocks[i].gap, page.blocks[i].gap);
    }
    ASSERT_EQ(back.markdown(), page.markdown());
    // Unchanged blocks are the very values of the page before.
    const auto old_blocks = shared.blocks();
    size_t reused = 0;
    // Counts blocks by address. Every pair is compared because an insertion or removal shifts the
    // positions behind it.
    for (const blocks::Block* block : next.blocks()) {
      for (const blocks::Block* old : old_blocks) reused += block == old;
    }
    // The shorter page bounds what can be reused, with room for two blocks the edit replaced.
    // Editing one block of five leaves 4 reused, and 4 + 2 covers 5.
    ASSERT_GE(reused + 2, std::min(old_blocks.size(), next.size())) << round;
    // Comes after the comparison, since the pointers in old_blocks belong to the page being
    // replaced here.
    shared = next;
  }
  // Makes sure the page outgrew a single chunk; otherwise the rounds would not have tested sharing
  // between chunks.
  EXPECT_GT(shared.chunk_count(), 1u);
}

}  // namespace
