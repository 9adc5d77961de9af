#include <gtest/gtest.h>

#include "tests/input/support/edit_harness.h"

namespace {

using input::Range;
using input_test::EditHarness;

EditHarness::Build multi_line() {
  return [](auto s) { return std::move(s).auto_grow(1, 5000); };
}

TEST(PointerTest, DoubleClickSelectsAWordAndTripleClickTheLine) {
  EditHarness h(multi_line());
  h.set_value("foo bar_9 baz\nnext line");
  auto& in = h.input();
  in.click(EditHarness::cell(5), gui::MouseButton::Left, 1);
  EXPECT_EQ(h.caret(), 5u);
  in.click(EditHarness::cell(5), gui::MouseButton::Left, 2);
  EXPECT_EQ(h.selection(), (Range{4, 9}));
  EXPECT_EQ(h.state().selection_unit(), input::state::SelectionUnit::Word);
  in.click(EditHarness::cell(5), gui::MouseButton::Left, 3);
  EXPECT_EQ(h.selection(), (Range{0, 13}));  // the logical line without its line feed
}

TEST(PointerTest, DragsExtendByTheUnitOfTheClick) {
  EditHarness h(multi_line());
  h.set_value("foo bar baz\nnext line\nlast");
  auto& in = h.input();
  // A double click on "bar" then a drag into "baz" extends by whole words.
  in.mouse_down(EditHarness::cell(5), gui::MouseButton::Left, 2);
  in.mouse_move(EditHarness::cell(9), gui::MouseButton::Left);
  EXPECT_EQ(h.selection(), (Range{4, 11}));
  in.mouse_up(EditHarness::cell(9), gui::MouseButton::Left, 2);
  // A triple click then a drag to the next line extends by whole lines.
  in.mouse_down(EditHarness::cell(2), gui::MouseButton::Left, 3);
  in.mouse_move(EditHarness::cell(3, 1), gui::MouseButton::Left);
  EXPECT_EQ(h.selection(), (Range{0, 21}));
  in.mouse_up(EditHarness::cell(3, 1), gui::MouseButton::Left, 3);
  EXPECT_FALSE(h.state().is_selecting());
}

TEST(PointerTest, AClickInsideASelectionCollapsesItOnlyAtTheRelease) {
  EditHarness h(multi_line());
  h.set_value("hello world");
  auto& in = h.input();
  in.click(EditHarness::cell(1));
  h.select(0, 11);
  in.mouse_down(EditHarness::cell(3));
  EXPECT_EQ(h.selection(), (Range{0, 11}));
  EXPECT_EQ(h.state().pending_click_offset(), 3u);
  in.mouse_up(EditHarness::cell(3));
  EXPECT_EQ(h.selection(), (Range{3, 3}));
  // A drag from inside a selection starts a new one at the press.
  h.select(0, 11);
  in.mouse_down(EditHarness::cell(3));
  in.mouse_move(EditHarness::cell(6), gui::MouseButton::Left);
  EXPECT_EQ(h.selection(), (Range{3, 6}));
  in.mouse_up(EditHarness::cell(6));
}

TEST(PointerTest, AReleaseOutsideTheInputEndsTheDrag) {
  EditHarness h(multi_line());
  h.set_value("hello world");
  auto& in = h.input();
  in.mouse_down(EditHarness::cell(1));
  in.mouse_move({150, 250}, gui::MouseButton::Left);  // below the input, still in the window
  EXPECT_TRUE(h.state().is_selecting());
  in.mouse_up({150, 250});
  EXPECT_FALSE(h.state().is_selecting());
  const Range after = h.selection();
  in.mouse_move(EditHarness::cell(8), gui::MouseButton::Left);
  EXPECT_EQ(h.selection(), after);  // no drag goes on after the release
}

TEST(PointerTest, BlockModeReportsPressesAndTheRightClickOpensTheMenu) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000).block_mode(true); });
  h.set_value("hello world");
  h.events().clear();
  auto& in = h.input();
  in.mouse_down(EditHarness::cell(4), gui::MouseButton::Left, 2);
  in.mouse_up(EditHarness::cell(4), gui::MouseButton::Left, 2);
  const input::state::InputEvent::MouseDown* down = nullptr;
  for (const auto& e : h.events())
    if (const auto* d = e.get<input::state::InputEvent::MouseDown>()) down = d;
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->offset, 4u);
  EXPECT_EQ(down->click_count, 2u);
  in.click(EditHarness::cell(8), gui::MouseButton::Right);
  EXPECT_EQ(h.state().active_popup(), input::state::ActivePopup::ContextMenu);
  EXPECT_EQ(h.caret(), 8u);  // outside the selection: the caret moved there first
}

}  // namespace
