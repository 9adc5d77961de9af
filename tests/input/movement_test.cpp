#include "input/movement.h"

#include <gtest/gtest.h>

#include "tests/input/support/edit_harness.h"
#include "tests/input/support/input_harness.h"

namespace {

using input::Range;
using input::rope::Rope;
namespace movement = input::movement;
using input_test::EditHarness;

struct StepCase {
  const char* text;
  size_t caret;
  size_t left;
  size_t right;
};

TEST(MovementTest, LeftAndRightStepOverCarriageReturnsAndWholeCharacters) {
  const StepCase cases[] = {
      {"\rab", 1, 0, 2},        // a leading carriage return: left lands at 0
      {"ab\r\ncd", 4, 3, 5},    // p - 1 is the line feed, not a carriage return
      {"ab\r\ncd", 3, 1, 4},    // the carriage return before the caret has no width
      {"ab\rc", 1, 0, 3},       // right from 1 steps over the carriage return at 2
      {"a\xC3\xA7o", 1, 0, 3},  // ç is two bytes
      {"a\xC3\xA7o", 3, 1, 4}, {"\xF0\x9F\x98\x80x", 4, 0, 5},  // a four-byte emoji
      {"xy", 0, 0, 1},         {"xy", 2, 1, 2},
  };
  for (const auto& c : cases) {
    const Rope text(c.text);
    EXPECT_EQ(movement::left_target(text, {c.caret, c.caret}, c.caret), c.left) << c.text << " @" << c.caret;
    EXPECT_EQ(movement::right_target(text, {c.caret, c.caret}), c.right) << c.text << " @" << c.caret;
  }
  // With a selection, left and right collapse to its ends.
  const Rope text("hello");
  EXPECT_EQ(movement::left_target(text, {1, 4}, 4), 1u);
  EXPECT_EQ(movement::right_target(text, {1, 4}), 4u);
}

TEST(MovementTest, WordEndsInFooBar) {
  const Rope text("foo bar");
  EXPECT_EQ(movement::next_end_of_word(text, 1), 3u);
  EXPECT_EQ(movement::next_end_of_word(text, 3), 7u);
  EXPECT_EQ(movement::next_end_of_word(text, 7), 7u);
  EXPECT_EQ(movement::previous_start_of_word(text, 7), 4u);
  EXPECT_EQ(movement::previous_start_of_word(text, 4), 0u);
  EXPECT_EQ(movement::previous_start_of_word(text, 0), 0u);
}

TEST(MovementTest, LineTargetsAndVerticalSelectionSteps) {
  const Rope text("one\ntwo\nthree");
  EXPECT_EQ(movement::home_target(text, 6, false), 4u);
  EXPECT_EQ(movement::end_target(text, 6, false), 7u);
  EXPECT_EQ(movement::home_target(text, 6, true), 0u);
  EXPECT_EQ(movement::end_target(text, 6, true), 13u);
  // Shift-Up: one character before the end of the previous line, whatever the column.
  EXPECT_EQ(movement::select_up_target(text, 6), 2u);
  EXPECT_EQ(movement::select_up_target(text, 2), 0u);
  // Shift-Down: one character into the next line.
  EXPECT_EQ(movement::select_down_target(text, 5), 9u);
  // Up and Down with a selection collapse two bytes before its start, or at its end (1 below 2).
  EXPECT_EQ(movement::collapse_up_target(text, {5, 8}), 3u);
  EXPECT_EQ(movement::collapse_down_target(text, {0, 1}), 1u);
  EXPECT_EQ(movement::collapse_down_target(text, {0, 6}), 6u);
}

TEST(MovementTest, SelectionEndFlipsDirectionWhenItCrossesTheAnchor) {
  auto moved = movement::move_selection_end({4, 4}, false, 1);
  EXPECT_EQ(moved.range, (Range{1, 4}));
  EXPECT_TRUE(moved.reversed);
  moved = movement::move_selection_end({1, 4}, true, 6);
  EXPECT_EQ(moved.range, (Range{4, 6}));
  EXPECT_FALSE(moved.reversed);
}

TEST(MovementTest, AltShiftLeftKeepsAForwardSelectionAnchored) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); });
  h.set_value("alpha beta gamma");
  h.focus();
  h.select(0, 0);
  // Select forward to the end of "gamma", then one word back: the anchor stays at 0.
  ASSERT_TRUE(h.key("cmd-shift-down"));
  EXPECT_EQ(h.selection(), (Range{0, 16}));
  ASSERT_TRUE(h.key("alt-shift-left"));
  EXPECT_EQ(h.selection(), (Range{0, 11}));
  ASSERT_TRUE(h.key("alt-shift-left"));
  EXPECT_EQ(h.selection(), (Range{0, 6}));
}

TEST(MovementTest, VerticalMovesKeepTheColumnOfTheFirstMove) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); });
  h.set_value("abcdef\nab\nabcdef");
  h.focus();
  h.with([](auto& s, auto& w, auto& c) { s.move_to(5, movement::ScrollDirection::None, w, c); });
  ASSERT_TRUE(h.key("down"));
  EXPECT_EQ(h.caret(), 9u);  // the short line's end
  ASSERT_TRUE(h.key("down"));
  EXPECT_EQ(h.caret(), 15u);  // back in column 5
  ASSERT_TRUE(h.key("up"));
  ASSERT_TRUE(h.key("up"));
  EXPECT_EQ(h.caret(), 5u);
}

TEST(MovementTest, UpWithASelectionFirstGoesTwoBytesBeforeItsStart) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); });
  h.set_value("0123456789\n0123456789");
  h.focus();
  h.select(16, 19);
  ASSERT_TRUE(h.key("up"));
  EXPECT_EQ(h.caret(), 3u);  // byte 14 is column 3; one row up at that x
}

TEST(MovementTest, PageMovesByTheRowsThatFitTheInput) {
  // At most five rows tall: the input's element stays 100 px high.
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5); });
  std::string text;
  for (int i = 0; i < 12; ++i) text += "line\n";
  h.set_value(text);
  h.focus();
  // 100 px of input over 20 px rows: five rows a page.
  ASSERT_TRUE(h.key("pagedown"));
  EXPECT_EQ(h.caret(), 25u);
  ASSERT_TRUE(h.key("pageup"));
  EXPECT_EQ(h.caret(), 0u);
}

TEST(MovementTest, PageMovesNeedAPaintedLayout) {
  // This harness never draws the input's text element: there is no painted layout.
  input_test::InputHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); });
  h.with([](auto& s, auto& w, auto& c) {
    s.set_value("a\nb\nc", w, c);
    s.set_byte_selection(0, 0, c);
    s.move_page(true, w, c);
    EXPECT_EQ(s.cursor(), 0u);
  });
}

TEST(MovementTest, ScrollFollowsTheCaretOnlyInItsDirection) {
  // 20 px rows in a 100 by 60 view; the caret at the start of its line.
  const auto at_line = [](float line) {
    movement::ScrollGeometry geometry;
    geometry.line_height = 20;
    geometry.painted_size = {100, 60};
    geometry.line_top = line * 20;
    geometry.position_in_line = gui::Point{0, 0};
    return geometry;
  };
  // Row 5 (top 100) is below a 60 px view: scroll so that it shows with one row of margin.
  const auto down =
      movement::scroll_offset_for(at_line(5), movement::ScrollDirection::Downward, {0, 0}, false);
  EXPECT_EQ(down.y, -60);
  // A caret row already in view leaves the offset as it is.
  const auto same = movement::scroll_offset_for(at_line(5), movement::ScrollDirection::None, {0, -60}, false);
  EXPECT_EQ(same.y, -60);
  // Moving downward never scrolls the content back up.
  const auto up =
      movement::scroll_offset_for(at_line(0), movement::ScrollDirection::Downward, {0, -60}, false);
  EXPECT_EQ(up.y, -60);
  const auto back =
      movement::scroll_offset_for(at_line(0), movement::ScrollDirection::Upward, {0, -60}, false);
  EXPECT_EQ(back.y, 0);
}

TEST(MovementTest, SettledBoundsRequestNoFurtherFrames) {
  EditHarness h;
  h.set_value("steady");
  const auto frames = h.window().frame_count();
  h.cx().run_until_parked();
  EXPECT_FALSE(h.window().is_dirty());
  EXPECT_EQ(h.window().frame_count(), frames);
  // Equal bounds again: nothing to redraw.
  const gui::Bounds painted = h.state().input_bounds();
  EXPECT_EQ(painted, (gui::Bounds{{0, 0}, {400, EditHarness::kLineHeight}}));
  h.with([&](auto& s, auto&, auto& c) { s.set_input_bounds(painted, c); });
  EXPECT_FALSE(h.window().is_dirty());
  h.with([](auto& s, auto&, auto& c) { s.set_input_bounds({{0, 0}, {300, 100}}, c); });
  EXPECT_TRUE(h.window().is_dirty());
}

}  // namespace
