// The selection across blocks: dragging it out with the pointer (and the column scrolling under a held
// pointer), select-all, the arrow keys collapsing it, and typing, Enter, Backspace and Delete replacing
// it as one edit; and the column following a caret that keys move out of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/canvas.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "kit/popup_menu.h"
#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using block_editor::EditorEvent;
using block_editor::TextSelection;
using ui_test::EditorHarness;

// What the painted rows of the last frame show: the bounds the view records for its hit tests.
void record_rows(const gui::Window& window, const BlockEditor& editor) {
  gui::test::SceneQuery scene(window.scene());
  for (const blocks::Block& block : editor.document.blocks) {
    if (const auto row = scene.find("block-" + block.id)) (*editor.row_bounds)[block.id] = row->bounds;
  }
}

// A window point over byte `offset` of block `index`'s first line, checked against the input's own
// hit test.
gui::Point point_at(gui::App& app, const BlockEditor& editor, size_t index, size_t offset) {
  const input::state::InputState& input = editor.state(index).read(app);
  const gui::Bounds text = input.last_bounds().value_or(gui::Bounds{});
  // The test text system draws every character half the font size wide.
  const gui::Point point{text.left() + static_cast<float>(offset) * editor.font_size / 2 + 1, text.top() + 4};
  EXPECT_EQ(input.byte_offset_for_point(point), offset);
  return point;
}

input::Range selection_of(EditorHarness& h, size_t index) {
  return h.editor().state(index).read(h.app()).selection_range();
}

std::vector<input::Range> selections(EditorHarness& h) {
  std::vector<input::Range> out;
  for (size_t i = 0; i < h.block_count(); ++i) out.push_back(selection_of(h, i));
  return out;
}

// Presses at `from` with the real pointer, then moves with the left button held to `to`, as the
// window-level move listener hands the move to the editor.
void drag_select(EditorHarness& h, gui::test::TestInput& pointer, blocks::Position from,
                 blocks::Position to) {
  record_rows(h.window(), h.editor());
  const gui::Point press = point_at(h.app(), h.editor(), from.block, from.offset);
  const gui::Point there = point_at(h.app(), h.editor(), to.block, to.offset);
  pointer.mouse_down(press);
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.extend_document_selection(gui::MouseMoveEvent{there, gui::MouseButton::Left, {}}, w, c);
  });
  pointer.mouse_up(there);
  // What the window-level release does: the press ends, the selection stays.
  h.with([](BlockEditor& e, gui::Window&, auto&) {
    e.drag_pointer.reset();
    e.press.reset();
  });
}

const std::string kThree = "alpha one\n\nbeta two\n\ngamma three";

TEST(BlockEditorSelectionTest, DraggingFromTheFirstBlockIntoTheThirdSelectsEachBlocksShare) {
  for (const bool upwards : {false, true}) {
    SCOPED_TRACE(upwards ? "upwards" : "downwards");
    EditorHarness h(kThree);
    gui::test::TestInput pointer(h.cx(), h.window());
    const blocks::Position first{0, 3};
    const blocks::Position last{2, 2};
    drag_select(h, pointer, upwards ? last : first, upwards ? first : last);

    ASSERT_TRUE(h.editor().text_selection);
    EXPECT_EQ(h.editor().text_selection->ordered(), (std::pair{first, last}));
    EXPECT_EQ(selections(h), (std::vector<input::Range>{{3, 9}, {0, 8}, {0, 2}}));
    EXPECT_EQ(h.active_index(), upwards ? 2u : 0u);
    EXPECT_EQ(h.with([](BlockEditor& e, gui::Window&, auto& c) { return e.selection_toolbar_index(c); }), 0u);
  }
}

TEST(BlockEditorSelectionTest, TypingOverADragSelectionLeavesOneJoinedBlockAndOneUndoStep) {
  EditorHarness h(kThree);
  gui::test::TestInput pointer(h.cx(), h.window());
  drag_select(h, pointer, {0, 3}, {2, 2});
  ASSERT_TRUE(h.input_focused(0));
  ASSERT_TRUE(h.editor().undo.empty());

  h.type("x");
  ASSERT_EQ(h.block_count(), 1u);
  EXPECT_EQ(h.block(0).text(), "alpxmma three");
  EXPECT_FALSE(h.editor().text_selection);
  EXPECT_EQ(h.caret(), 4u);
  EXPECT_EQ(h.editor().undo.size(), 1u);

  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(h.value(), kThree);
  ASSERT_TRUE(h.editor().text_selection);
  EXPECT_EQ(selections(h), (std::vector<input::Range>{{3, 9}, {0, 8}, {0, 2}}));
}

TEST(BlockEditorSelectionTest, EnterOverASelectionReplacesItWithOneLineBreak) {
  EditorHarness h(kThree);
  gui::test::TestInput pointer(h.cx(), h.window());
  drag_select(h, pointer, {0, 3}, {2, 2});
  h.key("enter");
  ASSERT_EQ(h.block_count(), 1u);
  EXPECT_EQ(h.block(0).text(), "alp\nmma three");
  EXPECT_EQ(h.editor().undo.size(), 1u);
}

TEST(BlockEditorSelectionTest, APressWithoutMovementCreatesNoSelection) {
  EditorHarness h(kThree);
  gui::test::TestInput pointer(h.cx(), h.window());
  record_rows(h.window(), h.editor());
  const gui::Point at = point_at(h.app(), h.editor(), 1, 2);
  pointer.mouse_down(at);
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.extend_document_selection(gui::MouseMoveEvent{at, gui::MouseButton::Left, {}}, w, c);
  });
  pointer.mouse_up(at);
  EXPECT_FALSE(h.editor().text_selection);
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_EQ(h.caret(), 2u);
}

TEST(BlockEditorSelectionTest, MovesWithoutTheLeftButtonOrWithoutAPressSelectNothing) {
  EditorHarness h(kThree);
  record_rows(h.window(), h.editor());
  const gui::Point there = point_at(h.app(), h.editor(), 2, 2);
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.extend_document_selection(gui::MouseMoveEvent{there, gui::MouseButton::Left, {}}, w, c);
    e.press = blocks::Position{0, 1};
    e.extend_document_selection(gui::MouseMoveEvent{there, std::nullopt, {}}, w, c);
    e.extend_document_selection(gui::MouseMoveEvent{there, gui::MouseButton::Right, {}}, w, c);
  });
  EXPECT_FALSE(h.editor().text_selection);
}

TEST(BlockEditorSelectionTest, PointInDocumentPicksTheFirstRowEndingBelowThePoint) {
  EditorHarness h(kThree);
  const auto hit = [&](gui::Point p) {
    return h.with([&](BlockEditor& e, gui::Window& w, auto& c) { return e.point_in_document(p, w, c); });
  };
  h.editor().row_bounds->clear();
  EXPECT_FALSE(hit({5, 5})) << "no row recorded";
  record_rows(h.window(), h.editor());
  const BlockEditor& editor = h.editor();
  const gui::Bounds second = editor.row_bounds->at(editor.document.blocks[1].id);
  // Halfway down the row: on its text line, below the row's top padding.
  const float line = second.top() + second.size.height / 2;
  EXPECT_EQ(hit({1, line}), (blocks::Position{1, 0}));
  // Beside the text the offset is the input's own answer: the end of the line.
  EXPECT_EQ(hit({700, line}), (blocks::Position{1, 8}));
  // Below every row: the last painted one.
  EXPECT_EQ(hit({700, 2900}), (blocks::Position{2, 11}));
  // Rows without recorded bounds are skipped.
  editor.row_bounds->erase(editor.document.blocks[2].id);
  EXPECT_EQ(hit({700, 2900}).value().block, 1u);
}

TEST(BlockEditorSelectionTest, MultiClickDragsGrowByWholeUnits) {
  struct Case {
    std::string name;
    size_t clicks;
    blocks::Position focus;
    TextSelection expected;
  };
  // "hello brave world" / "second line here": a double click chose "brave" (6..11).
  const std::vector<Case> cases{
      {"inside the first word", 2, {0, 8}, {{0, 6}, {0, 11}}},
      {"at the first word's edge", 2, {0, 11}, {{0, 6}, {0, 11}}},
      {"forward into the next block", 2, {1, 9}, {{0, 6}, {1, 11}}},
      {"backward in the same block", 2, {0, 2}, {{0, 11}, {0, 0}}},
      {"triple click forward", 3, {1, 3}, {{0, 0}, {1, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h("hello brave world\n\nsecond line here");
    const TextSelection got = h.with([&](BlockEditor& e, gui::Window&, auto& cx) {
      const input::Range unit = e.state(0).read(cx.app()).selection_unit_for_offset(7, c.clicks);
      e.press = blocks::Position{0, 7};
      e.press_unit = std::pair{unit, c.clicks};
      return e.selection_for_pointer(0, 7, c.focus.block, c.focus.offset, cx);
    });
    EXPECT_EQ(got, c.expected);
  }
  // Without a unit the ends are taken as they are.
  EditorHarness h("hello brave world\n\nsecond line here");
  const TextSelection plain =
      h.with([](BlockEditor& e, gui::Window&, auto& cx) { return e.selection_for_pointer(1, 3, 0, 2, cx); });
  EXPECT_EQ(plain, (TextSelection{{1, 3}, {0, 2}}));
}

TEST(BlockEditorSelectionTest, SelectAllInAParagraphSelectsThePageAndTypingReplacesIt) {
  EditorHarness h("one\n\ntwo\n\nthree");
  h.activate(1, 1);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_document(w, c); });
  ASSERT_TRUE(h.editor().text_selection);
  EXPECT_EQ(*h.editor().text_selection, (TextSelection{{0, 0}, {2, 5}}));
  EXPECT_EQ(selections(h), (std::vector<input::Range>{{0, 3}, {0, 3}, {0, 5}}));
  EXPECT_TRUE(h.input_focused(0));
  EXPECT_EQ(h.count(EditorEvent::Focused), 1u);

  h.type("z");
  EXPECT_EQ(h.value(), "z");
  EXPECT_EQ(h.editor().undo.size(), 1u);
}

TEST(BlockEditorSelectionTest, SelectAllInACodeBlockSelectsOnlyItsText) {
  EditorHarness h("intro\n\n```\ncode here\n```\n\nafter");
  ASSERT_TRUE(h.block(1).kind.is<blocks::Kind::Code>());
  h.activate(1, 2);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_document(w, c); });
  EXPECT_FALSE(h.editor().text_selection);
  EXPECT_EQ(selections(h), (std::vector<input::Range>{{0, 0}, {0, 9}, {0, 0}}));
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_TRUE(h.input_focused(1));
  EXPECT_EQ(h.count(EditorEvent::Focused), 1u);
}

TEST(BlockEditorSelectionTest, SelectAllTakesTheLatestTypedTextFirst) {
  EditorHarness h("one\n\ntwo");
  h.activate(1, 3);
  // Typed into the input but not yet taken by its block.
  h.editor().state(1).update(h.app(), [&](auto& s, auto& c) { s.insert("!", h.window(), c); });
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_document(w, c); });
  EXPECT_EQ(*h.editor().text_selection, (TextSelection{{0, 0}, {1, 4}}));
}

TEST(BlockEditorSelectionTest, ArrowKeysCollapseTowardsTheirEnd) {
  struct Case {
    std::string name;
    bool to_end;
    blocks::Position caret;
  };
  // Left and Up collapse to the start, Right and Down to the end, for either drag direction.
  const std::vector<Case> cases{
      {"left or up", false, {0, 3}},
      {"right or down", true, {2, 2}},
  };
  for (const Case& c : cases) {
    for (const bool upwards : {false, true}) {
      SCOPED_TRACE(c.name + (upwards ? ", dragged upwards" : ""));
      EditorHarness h(kThree);
      h.with([&](BlockEditor& e, gui::Window&, auto& cx) {
        e.apply_text_selection(upwards ? TextSelection{{2, 2}, {0, 3}} : TextSelection{{0, 3}, {2, 2}}, cx);
      });
      const bool acted = h.with([&](BlockEditor& e, gui::Window& w, auto& cx) {
        return e.collapse_document_selection(c.to_end, w, cx);
      });
      EXPECT_TRUE(acted);
      EXPECT_FALSE(h.editor().text_selection);
      EXPECT_EQ(h.active_index(), c.caret.block);
      EXPECT_EQ(h.caret(), c.caret.offset);
      EXPECT_TRUE(h.input_focused(c.caret.block));
      for (const input::Range& r : selections(h)) EXPECT_TRUE(r.empty());
      EXPECT_EQ(h.value(), kThree);
    }
  }
  // Without a selection the key goes on to the input.
  EditorHarness h(kThree);
  EXPECT_FALSE(h.with(
      [](BlockEditor& e, gui::Window& w, auto& c) { return e.collapse_document_selection(true, w, c); }));
}

// Keys other than the arrows never act on the focused input's share of the selection alone (the next
// typed text would then take that share for the whole selection): a move collapses the selection
// towards its side, a deletion takes the selection away, and typing lands at the one caret left.
TEST(BlockEditorSelectionTest, OtherMovesCollapseAndOtherDeletionsRemoveASelectionAcrossBlocks) {
  struct Case {
    std::string key;
    std::string value;
  };
  const std::string at_start = "alpXha one\n\nbeta two\n\ngamma three";
  const std::string at_end = "alpha one\n\nbeta two\n\ngaXmma three";
  const std::string removed = "alpXmma three";
  const std::vector<Case> cases{
      {"home", at_start},         {"shift-home", at_start},   {"alt-left", at_start},
      {"shift-left", at_start},   {"pageup", at_start},       {"end", at_end},
      {"shift-end", at_end},      {"alt-right", at_end},      {"shift-right", at_end},
      {"alt-backspace", removed}, {"cmd-backspace", removed},
  };
  for (const Case& c : cases) {
    for (const bool upwards : {false, true}) {
      SCOPED_TRACE(c.key + (upwards ? ", dragged upwards" : ""));
      EditorHarness h(kThree);
      h.activate(upwards ? 2 : 0, upwards ? 2 : 3);
      h.with([&](BlockEditor& e, gui::Window&, auto& cx) {
        e.apply_text_selection(upwards ? TextSelection{{2, 2}, {0, 3}} : TextSelection{{0, 3}, {2, 2}}, cx);
      });
      h.key(c.key);
      EXPECT_FALSE(h.editor().text_selection);
      h.type("X");
      EXPECT_EQ(h.value(), c.value);
    }
  }
}

// Tab outside code moves the focus to another block: the selection across blocks ends there, so the
// letter typed next goes into the block typed in and removes nothing elsewhere.
TEST(BlockEditorSelectionTest, TabOutsideCodeEndsASelectionAcrossBlocks) {
  for (const std::string key : {"tab", "shift-tab"}) {
    SCOPED_TRACE(key);
    EditorHarness h(kThree);
    h.activate(0, 3);
    h.with([](BlockEditor& e, gui::Window&, auto& cx) { e.apply_text_selection({{0, 3}, {2, 2}}, cx); });
    h.key(key);
    EXPECT_FALSE(h.editor().text_selection);
    h.type("X");
    std::string value = h.value();
    const size_t typed = value.find('X');
    ASSERT_NE(typed, std::string::npos) << value;
    value.erase(typed, 1);
    EXPECT_EQ(value, kThree);
  }
}

TEST(BlockEditorSelectionTest, BackspaceOverAListAndAParagraphJoinsThemAsOneStep) {
  EditorHarness h("- item one\n- item two\n\nplain para");
  ASSERT_EQ(h.block_count(), 3u);
  h.activate(1, 4);
  h.with([](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection({{1, 4}, {2, 5}}, c); });
  h.key("backspace");
  ASSERT_EQ(h.block_count(), 2u);
  EXPECT_EQ(h.value(), "- item one\n- item para");
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_EQ(h.caret(), 4u);
  EXPECT_EQ(h.editor().undo.size(), 1u);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(h.value(), "- item one\n- item two\n\nplain para");
}

TEST(BlockEditorSelectionTest, BackspaceAndDeleteInAnInputWithAnEmptyShareStillDeleteTheSelection) {
  for (const std::string key : {"backspace", "delete"}) {
    SCOPED_TRACE(key);
    // Enter at the start leaves the focused first block empty: its share of the selection is empty too.
    EditorHarness h("second\n\nthird");
    h.activate(0, 0);
    h.key("enter");
    ASSERT_EQ(h.block_count(), 3u);
    ASSERT_EQ(h.block(0).text(), "");
    h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_document(w, c); });
    ASSERT_TRUE(h.input_focused(0));
    h.key(key);
    ASSERT_EQ(h.block_count(), 1u);
    EXPECT_EQ(h.block(0).text(), "");
    EXPECT_EQ(h.editor().undo.size(), 2u);
  }
}

TEST(BlockEditorSelectionTest, DeletingASelectAllLeavesOneEmptyParagraphOrOneEmptyCodeBlock) {
  EditorHarness page("# Title\n\ntext");
  page.activate(1, 0);
  page.with([](BlockEditor& e, gui::Window& w, auto& c) {
    e.select_document(w, c);
    e.replace_text_selection("", w, c);
  });
  ASSERT_EQ(page.block_count(), 1u);
  EXPECT_TRUE(page.block(0).kind.is<blocks::Kind::Paragraph>());

  EditorHarness code("```\nx\n```\n\ntext");
  code.activate(1, 0);
  code.with([](BlockEditor& e, gui::Window& w, auto& c) {
    e.select_document(w, c);
    e.replace_text_selection("", w, c);
  });
  ASSERT_EQ(code.block_count(), 1u);
  EXPECT_TRUE(code.block(0).kind.is<blocks::Kind::Code>());
}

TEST(BlockEditorSelectionTest, TextTypedOrPastedOverASelectionFromADividerIsKept) {
  for (const bool pasted : {false, true}) {
    SCOPED_TRACE(pasted ? "pasted" : "typed");
    EditorHarness h("---\n\nafter text");
    ASSERT_TRUE(h.block(0).kind.is<blocks::Kind::Divider>());
    h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_document(w, c); });
    if (pasted) {
      h.app().write_to_clipboard(gui::ClipboardItem::plain_text("pasted"));
      h.key("cmd-v");
    } else {
      h.type("x");
    }
    ASSERT_EQ(h.block_count(), 1u);
    EXPECT_TRUE(h.block(0).kind.is<blocks::Kind::Paragraph>());
    EXPECT_EQ(h.value(), pasted ? "pasted" : "x");
  }
}

TEST(BlockEditorSelectionTest, SelectAllFromADividerFocusesTheFirstBlockThatShowsAnInput) {
  struct Case {
    std::string key;  // empty: type "x"
    std::string markdown;
  };
  const std::vector<Case> cases{{"", "x"}, {"backspace", ""}, {"delete", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.empty() ? "typing" : c.key);
    EditorHarness h("---\n\n***\n\nlast words");
    h.with([](BlockEditor& e, gui::Window& w, auto& cx) { e.select_document(w, cx); });
    EXPECT_TRUE(h.input_focused(2));
    EXPECT_EQ(*h.editor().text_selection, (TextSelection{{0, 0}, {2, 10}}));
    if (c.key.empty()) {
      h.type("x");
    } else {
      h.key(c.key);
    }
    ASSERT_EQ(h.block_count(), 1u);
    EXPECT_EQ(h.value(), c.markdown);
    EXPECT_EQ(h.editor().undo.size(), 1u);
  }

  // A page of dividers only: the editor itself takes the focus.
  EditorHarness h("---\n\n***");
  h.with([](BlockEditor& e, gui::Window& w, auto& cx) { e.select_document(w, cx); });
  EXPECT_FALSE(h.input_focused(0));
  EXPECT_FALSE(h.input_focused(1));
  EXPECT_TRUE(h.editor().focus_handle.is_focused(h.window()));
  EXPECT_TRUE(h.editor().text_selection);
}

TEST(BlockEditorSelectionTest, ASelectionEndingAtTheStartOfABlockCoversNothingOfIt) {
  EditorHarness h(kThree);
  h.with([](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection({{0, 9}, {1, 0}}, c); });
  EXPECT_EQ(selections(h), (std::vector<input::Range>{{9, 9}, {0, 0}, {0, 0}}));
  const auto index =
      h.with([](BlockEditor& e, gui::Window&, auto& c) { return e.selection_toolbar_index(c); });
  EXPECT_FALSE(index);
  h.with([](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection({{0, 8}, {1, 0}}, c); });
  EXPECT_EQ(h.with([](BlockEditor& e, gui::Window&, auto& c) { return e.selection_toolbar_index(c); }), 0u);
}

TEST(BlockEditorSelectionTest, TheToolbarAnchorsOnTheFirstSelectedBlockThatIsNotCode) {
  EditorHarness h("```\ncode\n```\n\ntext here");
  h.with([](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection({{0, 1}, {1, 4}}, c); });
  EXPECT_EQ(h.with([](BlockEditor& e, gui::Window&, auto& c) { return e.selection_toolbar_index(c); }), 1u);
}

// ---- automatic scrolling ----

// A short window whose document column scrolls: the editor inside a scroll container, and after it a
// painter that records the rows painted in each frame, as the editor's view does.
class ScrollingColumn {
 public:
  // Runs fn(BlockEditor&, Window&, Context&) as one update of the editor; frames are left to `frame`.
  template <class F>
  decltype(auto) with(F&& fn) {
    return host_->read(app()).editor.update(app(),
                                            [&](BlockEditor& e, auto& c) { return fn(e, *window_, c); });
  }
  struct Host {
    gui::Entity<BlockEditor> editor;
    gui::ScrollHandle handle;
    gui::AnyElement render(gui::Window&, gui::Context<Host>&) {
      auto recorder = gui::canvas([](gui::Bounds, gui::Window&, gui::App&) { return true; },
                                  [editor = editor](gui::Bounds, bool&, gui::Window& window, gui::App& app) {
                                    record_rows(window, editor.read(app));
                                  });
      return gui::AnyElement(
          gui::div()
              .size_full()
              .flex_col()
              .child(gui::div()
                         .id("column")
                         .w_full()
                         .h(kHeight)
                         .overflow_y_scroll()
                         .track_scroll(handle)
                         .flex_col()
                         .child(gui::div().flex_none().w_full().child(gui::AnyElement(editor))))
              .child(std::move(recorder).size(0)));
    }
  };
  static constexpr float kHeight = 300;

  explicit ScrollingColumn(std::string_view markdown) {
    input::state::init(app());
    kit::popup_menu::init(app());
    window_ = &cx_.open_window({600, kHeight}, [&](gui::Window& window, gui::App& app) {
      auto editor = app.new_entity<BlockEditor>(
          [&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(window, c); });
      host_ = app.new_entity<Host>([&](gui::Context<Host>&) { return Host{editor, gui::ScrollHandle()}; });
      return gui::AnyView(*host_);
    });
    with([&](BlockEditor& e, gui::Window& w, auto& c) {
      e.set_value(std::string(markdown), w, c);
      e.set_scroll_handle(handle());
    });
    cx_.run_until_parked();
    // The column learns how tall the page is.
    frame();
  }

  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestAppContext& cx() { return cx_; }
  const BlockEditor& editor() { return host_->read(app()).editor.read(app()); }
  gui::ScrollHandle handle() { return host_->read(app()).handle; }

  // One frame: the pending next-frame callback runs, then the page is drawn again.
  void frame() { cx_.draw(*window_); }

 private:
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<Host>> host_;
};

std::string numbered_lines(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += "\n\n";
    out += "line " + std::to_string(i);
  }
  return out;
}

TEST(BlockEditorSelectionTest, HoldingThePointerBelowTheColumnScrollsAndExtendsTheSelection) {
  ScrollingColumn s(numbered_lines(40));
  s.frame();
  const BlockEditor& editor = s.editor();
  ASSERT_TRUE(editor.row_bounds->contains(editor.document.blocks[1].id));
  ASSERT_FALSE(editor.row_bounds->contains(editor.document.blocks[39].id)) << "the last rows are not painted";
  ASSERT_GT(s.handle().max_offset().height, 0);

  const gui::Point press = point_at(s.app(), editor, 1, 2);
  const gui::Point held{press.x, ScrollingColumn::kHeight - 4};  // inside the bottom band
  s.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.state(1).update(c.app(), [&](auto& input, auto& icx) { input.focus(w, icx); });
    e.press = blocks::Position{1, 2};
    e.extend_document_selection(gui::MouseMoveEvent{held, gui::MouseButton::Left, {}}, w, c);
  });
  ASSERT_TRUE(s.editor().text_selection);

  // Frame by frame, 12 px at a time, until the end of the page is reached.
  float offset = s.handle().offset().y;
  size_t frames = 0;
  while (s.editor().scroll_frame_pending && frames < 1000) {
    s.frame();
    ++frames;
    const float now = s.handle().offset().y;
    if (s.editor().scroll_frame_pending) {
      EXPECT_FLOAT_EQ(now, std::max(offset - 12, -s.handle().max_offset().height));
    }
    offset = now;
  }
  EXPECT_GT(frames, 10u);
  EXPECT_FLOAT_EQ(s.handle().offset().y, -s.handle().max_offset().height);

  // The selection runs from the press to the row now under the held pointer, which was off-screen.
  const BlockEditor& after = s.editor();
  const TextSelection selection = *after.text_selection;
  EXPECT_EQ(selection.anchor, (blocks::Position{1, 2}));
  const std::optional<blocks::Position> under =
      s.with([&](BlockEditor& e, gui::Window& w, auto& c) { return e.point_in_document(held, w, c); });
  ASSERT_TRUE(under);
  EXPECT_EQ(selection.focus, *under);
  EXPECT_GE(selection.focus.block, 30u);
  for (size_t i = 0; i < after.document.blocks.size(); ++i) {
    const input::Range covered = after.state(i).read(s.app()).selection_range();
    EXPECT_EQ(covered, selection.range(i, after.document.blocks[i].text().size())) << "block " << i;
  }
  EXPECT_EQ(after.state(10).read(s.app()).selection_range(), (input::Range{0, 7}));

  // The release ends the scrolling: no further frame moves the page.
  s.with([](BlockEditor& e, gui::Window&, auto&) {
    e.drag_pointer.reset();
    e.press.reset();
  });
  s.frame();
  EXPECT_FALSE(s.editor().scroll_frame_pending);
}

TEST(BlockEditorSelectionTest, HoldingThePointerAboveTheColumnScrollsBackToTheTop) {
  ScrollingColumn s(numbered_lines(40));
  s.handle().set_offset({0, -120});
  s.frame();
  const BlockEditor& editor = s.editor();
  // The first row on screen now.
  size_t visible = 0;
  while (!editor.row_bounds->contains(editor.document.blocks[visible].id) ||
         editor.row_bounds->at(editor.document.blocks[visible].id).top() < 30)
    ++visible;
  const size_t from = visible + 3;
  const gui::Point press = point_at(s.app(), editor, from, 3);
  s.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.press = blocks::Position{from, 3};
    e.extend_document_selection(gui::MouseMoveEvent{{press.x, 2}, gui::MouseButton::Left, {}}, w, c);
  });
  size_t frames = 0;
  while (s.editor().scroll_frame_pending && frames < 100) {
    s.frame();
    ++frames;
  }
  EXPECT_EQ(frames, 10u) << "120 px at 12 px a frame";
  EXPECT_FLOAT_EQ(s.handle().offset().y, 0);
  const TextSelection selection = *s.editor().text_selection;
  EXPECT_EQ(selection.ordered().first.block, 0u);
  EXPECT_EQ(selection.ordered().second, (blocks::Position{from, 3}));
}

TEST(BlockEditorSelectionTest, ThePointerInsideTheColumnRequestsNoScrollFrame) {
  ScrollingColumn s(numbered_lines(40));
  s.frame();
  const gui::Point there = point_at(s.app(), s.editor(), 3, 2);
  s.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.press = blocks::Position{1, 0};
    e.extend_document_selection(gui::MouseMoveEvent{there, gui::MouseButton::Left, {}}, w, c);
  });
  EXPECT_TRUE(s.editor().text_selection);
  EXPECT_FALSE(s.editor().scroll_frame_pending);
  EXPECT_FLOAT_EQ(s.handle().offset().y, 0);
}

// Whether the caret of the focused block's input lies wholly inside the column on screen.
bool caret_shown(ScrollingColumn& s) {
  const BlockEditor& editor = s.editor();
  const std::optional<size_t> index = editor.active_index();
  if (!index) return false;
  const input::state::InputState& input = editor.state(*index).read(s.app());
  if (!input.focus_handle().is_focused(s.window()) || !input.last_layout()) return false;
  const std::optional<gui::Bounds> caret = input.last_layout()->cursor_bounds;
  const gui::Bounds viewport = s.handle().bounds();
  return caret && caret->top() >= viewport.top() && caret->bottom() <= viewport.bottom();
}

TEST(BlockEditorSelectionTest, TheColumnFollowsTheCaretOutOfViewAndStaysForACaretInView) {
  struct Walk {
    std::string name;
    size_t from;                    // the block the caret starts at the end of
    std::vector<std::string> keys;  // pressed one at a time, a frame after each
    size_t to;                      // the block the caret ends in
  };
  const std::vector<Walk> walks{
      // Down from the last row on screen into the rows below it, one block per key.
      {"down",
       3,
       {"end", "down", "end", "down", "end", "down", "end", "down", "end", "down", "end", "down"},
       9},
      // Enter at the end of the page grows it below the column's foot.
      {"enter", 39, {"enter", "enter", "enter", "enter"}, 43},
      // Up from the end of the page back to its first block.
      {"up", 39, std::vector<std::string>(80, "up"), 0},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.name);
    ScrollingColumn s(numbered_lines(40));
    gui::test::TestInput keys(s.cx(), s.window());
    if (walk.from + 1 == s.editor().document.blocks.size())
      s.handle().set_offset({0, -s.handle().max_offset().height});
    s.frame();
    s.with([&](BlockEditor& e, gui::Window& w, auto& c) {
      e.activate(walk.from, e.document.blocks[walk.from].text().size(), w, c);
    });
    s.frame();
    ASSERT_TRUE(caret_shown(s));
    for (const std::string& key : walk.keys) {
      keys.keystroke(key);
      s.cx().run_until_parked();
      s.frame();
      s.frame();
      EXPECT_TRUE(caret_shown(s)) << "after " << key << " in block "
                                  << s.editor().active_index().value_or(99);
    }
    EXPECT_EQ(s.editor().active_index(), walk.to);
  }

  // Scrolled far from the caret by the wheel, the column comes back to it on the next key.
  ScrollingColumn away(numbered_lines(40));
  gui::test::TestInput keys(away.cx(), away.window());
  away.frame();
  away.with([](BlockEditor& e, gui::Window& w, auto& c) { e.activate(3, 6, w, c); });
  away.frame();
  away.handle().set_offset({0, -900});
  away.frame();
  ASSERT_FALSE(caret_shown(away));
  keys.keystroke("down");
  away.cx().run_until_parked();
  away.frame();
  away.frame();
  EXPECT_EQ(away.editor().active_index(), 4u);
  EXPECT_TRUE(caret_shown(away));

  // A caret placed where the column shows it does not move the column.
  ScrollingColumn still(numbered_lines(40));
  still.frame();
  still.with([](BlockEditor& e, gui::Window& w, auto& c) { e.activate(2, 3, w, c); });
  still.frame();
  still.frame();
  EXPECT_TRUE(caret_shown(still));
  EXPECT_FLOAT_EQ(still.handle().offset().y, 0);
}

}  // namespace
