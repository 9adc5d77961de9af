// The editor's page: Markdown in and out, one input per block, activation and the window's operations.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using block_editor::EditorEvent;
using ui_test::EditorHarness;

TEST(BlockEditorDocumentTest, ANewEditorHoldsOneEmptyParagraphShowingThePlaceholder) {
  EditorHarness h;
  ASSERT_EQ(h.block_count(), 1u);
  EXPECT_TRUE(h.block(0).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(h.block(0).text(), "");
  EXPECT_EQ(h.editor().state(0).read(h.app()).placeholder_text(), "Escreva ou digite /…");
  EXPECT_TRUE(h.editor().state(0).read(h.app()).is_block_mode());
  EXPECT_EQ(h.value(), "");
  EXPECT_FALSE(h.active_index());
  EXPECT_EQ(h.editor().font_family, "QX Legible Next");
  EXPECT_EQ(h.editor().font_size, 22.0f);

  h.set_value("");
  ASSERT_EQ(h.block_count(), 1u);
  EXPECT_EQ(h.editor().state(0).read(h.app()).placeholder_text(), "Escreva ou digite /…");
}

TEST(BlockEditorDocumentTest, AnUntouchedPageComesBackByteForByteAndAnEditChangesOnlyItsBlock) {
  const std::string page =
      "#  Title  \r\n\r\nSome *text*   here\n\n\n* one\n* two\n\n```js\nlet a\n```\n<div>raw</div>\n";
  EditorHarness h(page);
  EXPECT_EQ(h.value(), page);
  h.activate(1, 4);
  h.type("X");
  EXPECT_EQ(h.block(1).text(), "SomeX text   here");
  EXPECT_EQ(h.value(),
            "#  Title  \r\n\r\nSomeX *text*   here\n\n\n* one\n* two\n\n```js\nlet a\n```\n<div>raw</div>\n");
}

TEST(BlockEditorDocumentTest, EveryBlockHasExactlyOneInputKeptByIdAcrossEdits) {
  EditorHarness h("one\n\ntwo\n\nthree");
  ASSERT_EQ(h.block_count(), 3u);
  ASSERT_EQ(h.editor().inputs.size(), 3u);
  const auto first_input = h.editor().state(0).entity_id();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h.input_text(i), h.block(i).text());
    EXPECT_EQ(h.editor().state(i).read(h.app()).placeholder_text(), i == 2 ? "Escreva ou digite /…" : "");
  }
  // Typing and converting keep the input; appending a block moves the placeholder to it.
  h.activate(0, 3);
  h.type("z");
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Quote{}, w, c); });
  EXPECT_EQ(h.editor().state(0).entity_id(), first_input);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.add_after(std::nullopt, w, c); });
  ASSERT_EQ(h.block_count(), 4u);
  EXPECT_EQ(h.editor().inputs.size(), 4u);
  EXPECT_EQ(h.editor().state(2).read(h.app()).placeholder_text(), "");
  EXPECT_EQ(h.editor().state(3).read(h.app()).placeholder_text(), "Escreva ou digite /…");
  EXPECT_EQ(h.active_index(), 3u);

  // A removed block's input and recorded bounds go at the next sync; the removed id stays active.
  const std::string removed = h.block(1).id;
  h.with([&](BlockEditor& e, auto&, auto&) { (*e.row_bounds)[removed] = gui::Bounds{{0, 0}, {10, 10}}; });
  h.activate(1, 0);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.remove(w, c); });
  EXPECT_EQ(h.block_count(), 3u);
  EXPECT_FALSE(h.editor().inputs.contains(removed));
  EXPECT_FALSE(h.editor().row_bounds->contains(removed));
  EXPECT_EQ(h.editor().active, removed);
  EXPECT_FALSE(h.active_index());
  EXPECT_EQ(h.count(EditorEvent::Changed), 1u);
  std::set<std::string> ids;
  for (const auto& block : h.editor().document.blocks) ids.insert(block.id);
  for (const auto& [id, record] : h.editor().inputs) EXPECT_TRUE(ids.contains(id));
  EXPECT_EQ(h.value(), "> onez\n\nthree\n\n");
}

TEST(BlockEditorDocumentTest, AnInputWhoseRecordWentIsHeardNoMoreEvenWhenItsBlockComesBack) {
  EditorHarness h("one\n\ntwo\n\nthree");
  const std::string id = h.block(1).id;
  const gui::Entity<input::state::InputState> old_input = h.editor().state(1);
  h.activate(1, 0);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.remove(w, c); });
  // Undo brings the block back under its id, with an input of its own.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  ASSERT_EQ(h.block(1).id, id);
  ASSERT_NE(h.editor().state(1).entity_id(), old_input.entity_id());
  const size_t changes = h.count(EditorEvent::Changed);
  const size_t focused = h.count(EditorEvent::Focused);
  // Its old input, kept alive here, presses Enter and is clicked: had the editor heard it, the
  // block would split and become active.
  old_input.update(h.app(), [&](input::state::InputState& s, auto& c) {
    s.enter(false, h.window(), c);
    s.replace_text_in_range(std::nullopt, "stale", h.window(), c);
  });
  h.settle();
  EXPECT_EQ(h.block_count(), 3u);
  EXPECT_EQ(h.block(1).text(), "two");
  EXPECT_EQ(h.count(EditorEvent::Changed), changes);
  EXPECT_EQ(h.count(EditorEvent::Focused), focused);
  // The block's own input is heard as ever.
  h.activate(1, 3);
  h.type("!");
  EXPECT_EQ(h.block(1).text(), "two!");
}

TEST(BlockEditorDocumentTest, EventsQueuedAfterTheOneThatRemovesTheirBlockAreIgnored) {
  EditorHarness h("one\n\ntwo\n\nthree");
  h.activate(1, 0);
  // Two Backspaces at the start of "two" in one update: the first merges it into "one", the second
  // finds its block gone.
  h.editor().state(1).update(h.app(), [&](input::state::InputState& s, auto& c) {
    s.backspace(h.window(), c);
    s.backspace(h.window(), c);
  });
  h.settle();
  ASSERT_EQ(h.block_count(), 2u);
  EXPECT_EQ(h.block(0).text(), "onetwo");
  EXPECT_EQ(h.block(1).text(), "three");
  EXPECT_EQ(h.editor().undo.size(), 1u);
}

TEST(BlockEditorDocumentTest, SetValueForgetsHistoryAndActivityAndFocusActivatesTheFirstBlockAtItsEnd) {
  EditorHarness h("alpha\n\nbeta");
  h.activate(1, 4);
  h.type("x");
  ASSERT_EQ(h.editor().undo.size(), 1u);
  h.set_value("gamma\n\ndelta");
  EXPECT_TRUE(h.editor().undo.empty());
  EXPECT_TRUE(h.editor().redo.empty());
  EXPECT_FALSE(h.editor().active);
  EXPECT_TRUE(h.events().empty());
  // Undo and redo now do nothing.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(true, w, c); });
  EXPECT_EQ(h.value(), "gamma\n\ndelta");
  EXPECT_TRUE(h.events().empty());

  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.focus(w, c); });
  EXPECT_EQ(h.active_index(), 0u);
  EXPECT_EQ(h.caret(), 5u);
  EXPECT_TRUE(h.input_focused(0));
  EXPECT_EQ(h.count(EditorEvent::Focused), 2u);  // from the activation and from the input's focus
}

TEST(BlockEditorDocumentTest, ReadModeFlushesAndLeavesEditingTwiceAlike) {
  EditorHarness h("alpha");
  h.activate(0, 5);
  // Text the input holds but the block has not taken yet: the input's event is still queued.
  h.editor().state(0).update(h.app(), [&](auto& s, auto& c) { s.insert("z", h.window(), c); });
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.read_mode(w, c); });
  EXPECT_EQ(h.value(), "alphaz");
  EXPECT_FALSE(h.editor().active);
  EXPECT_FALSE(h.editor().selected);
  h.events().clear();
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.read_mode(w, c); });
  EXPECT_EQ(h.value(), "alphaz");
  EXPECT_FALSE(h.editor().active);
  EXPECT_TRUE(h.events().empty());
}

TEST(BlockEditorDocumentTest, SettersStoreOnlyRealChanges) {
  EditorHarness h;
  h.with([](BlockEditor& e, auto&, auto& c) { e.set_end_space(100.0f, c); });
  h.with([](BlockEditor& e, auto&, auto& c) { e.set_end_space(100.4f, c); });
  EXPECT_EQ(h.editor().end_space, 100.0f);
  h.with([](BlockEditor& e, auto&, auto& c) { e.set_end_space(100.6f, c); });
  EXPECT_EQ(h.editor().end_space, 100.6f);
  h.with([](BlockEditor& e, auto&, auto& c) { e.set_font_size(18.0f, c); });
  h.with([](BlockEditor& e, auto&, auto& c) { e.set_font_family("Libron", c); });
  EXPECT_EQ(h.editor().font_size, 18.0f);
  EXPECT_EQ(h.editor().font_family, "Libron");
}

TEST(BlockEditorDocumentTest, SelectingABlockFocusesTheEditorAndFocusDocumentEndReusesAnEmptyLastParagraph) {
  EditorHarness h("# Title\n\n");
  h.activate(0, 2);
  const std::string id = h.block(0).id;
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(id, w, c); });
  EXPECT_EQ(h.editor().selected, id);
  EXPECT_EQ(h.editor().active, id);
  EXPECT_TRUE(h.editor().focus_handle.is_focused(h.window()));
  EXPECT_FALSE(h.input_focused(0));
  EXPECT_EQ(h.count(EditorEvent::Focused), 1u);
  // An id without an input does nothing.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_block("nope", w, c); });
  EXPECT_EQ(h.editor().selected, id);

  // The last block is a heading: an empty Paragraph is appended, one step recorded.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.focus_document_end(w, c); });
  ASSERT_EQ(h.block_count(), 2u);
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_TRUE(h.input_focused(1));
  // Now it is an empty Paragraph: it is reused and nothing is recorded.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.focus_document_end(w, c); });
  EXPECT_EQ(h.block_count(), 2u);
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.value(), "# Title\n\n\n\n");
}

}  // namespace

namespace {

TEST(BlockEditorDocumentTest, ACodeBlockConvertedToAParagraphKeepsItsLanguageMenuClosed) {
  EditorHarness h("```js\nlet a\n```");
  const std::string id = h.block(0).id;
  ASSERT_TRUE(h.editor().inputs.at(id).language_menu);
  h.with([&](BlockEditor& e, auto&, auto&) {
    e.inputs.at(id).language_menu->update(
        h.app(), [](tarvic_ui::menu::Menu& menu, auto& mcx) { menu.set_open(true, mcx); });
  });
  ASSERT_TRUE(h.editor().inputs.at(id).language_menu->read(h.app()).is_open());
  h.activate(0, 0);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Paragraph{}, w, c); });
  ASSERT_TRUE(h.editor().inputs.at(id).language_menu);
  EXPECT_FALSE(h.editor().inputs.at(id).language_menu->read(h.app()).is_open());
  EXPECT_EQ(h.value(), "let a");
}

TEST(BlockEditorDocumentTest, APressInABlockMakesItActiveAndRemembersWhere) {
  EditorHarness h("first\n\nsecond");
  const std::string id = h.block(1).id;
  const auto row = gui::test::SceneQuery(h.window().scene()).find("block-" + id);
  ASSERT_TRUE(row);
  gui::test::TestInput pointer(h.cx(), h.window());
  // Just right of the row's gutter, where its input begins.
  const gui::Point at{row->bounds.left() + 59, row->bounds.top() + row->bounds.size.height / 2};
  pointer.mouse_move(at);
  pointer.mouse_down(at);
  EXPECT_EQ(h.editor().active, id);
  EXPECT_EQ(h.active_index(), 1u);
  ASSERT_TRUE(h.editor().press);
  EXPECT_EQ(h.editor().press->block, 1u);
  EXPECT_EQ(h.editor().press->offset, 0u);
  // The release ends the press.
  pointer.mouse_up(at);
  EXPECT_FALSE(h.editor().press);
  EXPECT_TRUE(h.input_focused(1));
  EXPECT_GE(h.count(EditorEvent::Focused), 1u);
  // Typing goes to the pressed block.
  h.type("2nd ");
  EXPECT_EQ(h.value(), "first\n\n2nd second");
}

}  // namespace
