// The soft-wrap index and the shaped rows of a line, on the headless monospace text system: at 16 px
// every character is 8 px wide.
#include "input/text_wrapper.h"

#include <gtest/gtest.h>

#include "gui/test/test_platform.h"
#include "input/rope_ext.h"
#include "tests/input/support/input_harness.h"

namespace {

using input::Range;
using input::rope::Rope;
using input::text_wrapper::DisplayPoint;
using input::text_wrapper::LineLayout;
using input::text_wrapper::TextWrapper;

constexpr float kFontSize = 16;
constexpr float kCharWidth = 8;

gui::Font mono() {
  return gui::Font{"Test Mono", {}, gui::FontStyle::Normal, {}, {}};
}

struct Wrapped {
  gui::test::TestTextSystem text_system;
  TextWrapper wrapper{mono(), kFontSize};
  Rope text;

  explicit Wrapped(std::string_view initial, std::optional<float> width = std::nullopt) {
    wrapper.set_wrap_width(width, text_system);
    text = Rope(initial);
    wrapper.update(text, {0, 0}, initial, text_system);
  }
  void replace(Range range, std::string_view with) {
    input::rope_ext::RopeExt::replace(text, range, with);
    wrapper.update(text, range, with, text_system);
  }
  std::vector<std::vector<Range>> rows() const {
    std::vector<std::vector<Range>> out;
    for (const auto& line : wrapper.lines()) out.push_back(line.wrapped_lines);
    return out;
  }
};

using Rows = std::vector<std::vector<Range>>;

TEST(TextWrapper, EmptyTextAndTrailingLineFeedEachHaveAnEmptyLine) {
  Wrapped empty("");
  EXPECT_EQ(empty.rows(), (Rows{{{0, 0}}}));
  EXPECT_EQ(empty.wrapper.row_count(), 1u);
  EXPECT_EQ(empty.wrapper.offset_to_display_point(0), (DisplayPoint{0, 0, 0}));

  Wrapped trailing("ab\n");
  EXPECT_EQ(trailing.rows(), (Rows{{{0, 2}}, {{0, 0}}}));
  EXPECT_EQ(trailing.wrapper.row_count(), 2u);
}

TEST(TextWrapper, ConversionsBeforeAnyWrapAnswerZero) {
  TextWrapper wrapper(mono(), kFontSize);
  EXPECT_EQ(wrapper.offset_to_display_point(5), (DisplayPoint{0, 0, 0}));
  EXPECT_EQ(wrapper.display_point_to_offset({3, 0, 2}), 0u);
}

TEST(TextWrapper, WithoutWrapWidthEveryLineIsOneRowHoweverLong) {
  const std::string long_line(500, 'x');
  Wrapped wrapped(long_line + "\nab");
  EXPECT_EQ(wrapped.rows(), (Rows{{{0, 500}}, {{0, 2}}}));
}

TEST(TextWrapper, WrapBoundariesAndDisplayPoints) {
  // Five characters fit in a row: "aaaa " then "bbbb".
  Wrapped wrapped("aaaa bbbb\ncc", 5 * kCharWidth);
  ASSERT_EQ(wrapped.rows(), (Rows{{{0, 5}, {5, 9}}, {{0, 2}}}));
  EXPECT_EQ(wrapped.wrapper.row_count(), 3u);
  const auto& w = wrapped.wrapper;
  // A soft-wrap boundary starts the next row; the line's end is the end of its last row.
  EXPECT_EQ(w.offset_to_display_point(4), (DisplayPoint{0, 0, 4}));
  EXPECT_EQ(w.offset_to_display_point(5), (DisplayPoint{1, 1, 0}));
  EXPECT_EQ(w.offset_to_display_point(9), (DisplayPoint{1, 1, 4}));
  EXPECT_EQ(w.offset_to_display_point(11), (DisplayPoint{2, 0, 1}));
  EXPECT_EQ(w.offset_to_display_point(100), (DisplayPoint{2, 0, 2}));
  // A column past its row's end clamps to that end; a row past the last is the text length.
  EXPECT_EQ(w.display_point_to_offset({0, 0, 3}), 3u);
  EXPECT_EQ(w.display_point_to_offset({0, 0, 40}), 5u);
  EXPECT_EQ(w.display_point_to_offset({1, 0, 2}), 7u);
  EXPECT_EQ(w.display_point_to_offset({2, 0, 9}), 12u);
  EXPECT_EQ(w.display_point_to_offset({7, 0, 0}), 12u);
}

TEST(TextWrapper, IncrementalUpdatesTouchOnlyTheEditedLines) {
  Wrapped wrapped("one\ntwo words\nthree");
  const std::string* third_line = &wrapped.wrapper.lines()[2].line;
  const std::string third = *third_line;
  // A line feed typed in the middle of a line splits it into two entries.
  wrapped.replace({7, 7}, "\n");
  ASSERT_EQ(wrapped.wrapper.lines().size(), 4u);
  EXPECT_EQ(wrapped.wrapper.lines()[0].line, "one");
  EXPECT_EQ(wrapped.wrapper.lines()[1].line, "two");
  EXPECT_EQ(wrapped.wrapper.lines()[2].line, " words");
  EXPECT_EQ(wrapped.wrapper.lines()[3].line, third);
  EXPECT_EQ(wrapped.wrapper.row_count(), 4u);
  // Deleting it merges them back.
  wrapped.replace({7, 8}, "");
  ASSERT_EQ(wrapped.wrapper.lines().size(), 3u);
  EXPECT_EQ(wrapped.wrapper.lines()[1].line, "two words");
  EXPECT_EQ(wrapped.wrapper.row_count(), 3u);
  // A replacement over several lines, then the whole text.
  wrapped.replace({2, 10}, "X");
  EXPECT_EQ(wrapped.wrapper.lines().size(), 2u);
  EXPECT_EQ(wrapped.wrapper.lines()[0].line, "onXrds");
  wrapped.replace({0, wrapped.text.length()}, "");
  EXPECT_EQ(wrapped.rows(), (Rows{{{0, 0}}}));
  EXPECT_EQ(wrapped.wrapper.row_count(), 1u);
}

TEST(TextWrapper, IncrementalRowCountMatchesAFullWrap) {
  Wrapped wrapped("aaaa bbbb cccc\nd\n\neeeeeeeeeeee", 5 * kCharWidth);
  wrapped.replace({3, 3}, " zz zz zz\n");
  wrapped.replace({20, 24}, "");
  wrapped.replace({0, 1}, "\n\n");
  Wrapped fresh(wrapped.text.to_string(), 5 * kCharWidth);
  EXPECT_EQ(wrapped.rows(), fresh.rows());
  EXPECT_EQ(wrapped.wrapper.row_count(), fresh.wrapper.row_count());
}

TEST(TextWrapper, LongestLineIndexFollowsLinesInsertedBeforeIt) {
  Wrapped wrapped("a\nbbbbbb\ncc");
  EXPECT_EQ(wrapped.wrapper.longest_line(), (std::pair<size_t, size_t>{1, 6}));
  wrapped.replace({0, 0}, "\n\n");
  EXPECT_EQ(wrapped.wrapper.longest_line(), (std::pair<size_t, size_t>{3, 6}));
  EXPECT_EQ(wrapped.wrapper.lines()[3].line, "bbbbbb");
  wrapped.replace({0, 2}, "");
  EXPECT_EQ(wrapped.wrapper.longest_line(), (std::pair<size_t, size_t>{1, 6}));
}

TEST(TextWrapper, FontAndWidthChangesRewrapTheWholeText) {
  Wrapped wrapped("aaaa bbbb", 5 * kCharWidth);
  EXPECT_EQ(wrapped.wrapper.row_count(), 2u);
  // Twice the size: two characters a row, the blank staying at the end of one.
  wrapped.wrapper.set_font(mono(), 2 * kFontSize, wrapped.text_system);
  EXPECT_EQ(wrapped.wrapper.row_count(), 4u);
  wrapped.wrapper.set_wrap_width(std::nullopt, wrapped.text_system);
  EXPECT_EQ(wrapped.wrapper.row_count(), 1u);
}

TEST(TextWrapper, RichRewrapNeedsRunsCoveringTheTextAndOneLinePerEntry) {
  Wrapped wrapped("aaaa bbbb\ncc", 5 * kCharWidth);
  const Rows before = wrapped.rows();
  gui::TextStyle style;
  style.font_family = "Test Mono";
  const std::vector<gui::TextRun> short_runs{style.to_run(5)};
  wrapped.wrapper.wrap_rich_text("aaaa bbbb\ncc", short_runs, {}, wrapped.text_system);
  EXPECT_EQ(wrapped.rows(), before);
  const std::vector<gui::TextRun> one_line{style.to_run(4)};
  wrapped.wrapper.wrap_rich_text("aaaa", one_line, {}, wrapped.text_system);
  EXPECT_EQ(wrapped.rows(), before);
  const std::vector<gui::TextRun> covering{style.to_run(12)};
  wrapped.wrapper.wrap_rich_text("aaaa bbbb\ncc", covering, {}, wrapped.text_system);
  EXPECT_EQ(wrapped.rows(), before);
  EXPECT_EQ(wrapped.wrapper.row_count(), 3u);
}

TEST(TextWrapper, RichRewrapMeasuresInlineRangesScaledAndPaddedAsTheyAreDrawn) {
  // "ab cd ef" is 64 px and fits a 64 px row; with each word an inline range, every range is 5.6 px
  // wider as drawn (8 px of padding less 0.15 of 16 px), and "ef" goes to a row of its own.
  const std::string text = "ab cd ef\nab cd ef";
  gui::TextStyle style;
  style.font_family = "Test Mono";
  const std::vector<gui::TextRun> runs{style.to_run(text.size())};
  const auto code = [](std::vector<Range> ranges) {
    std::vector<std::pair<Range, std::string>> out;
    for (const Range& range : ranges) out.emplace_back(range, "Test Mono");
    return out;
  };
  struct Case {
    std::vector<Range> ranges;
    Rows rows;
  };
  const Case cases[] = {
      {{}, {{{0, 8}}, {{0, 8}}}},
      // Only the second line holds ranges: its rows break, the first line's stay whole.
      {{{9, 11}, {12, 14}, {15, 17}}, {{{0, 8}}, {{0, 6}, {6, 8}}}},
      {{{0, 2}, {3, 5}, {6, 8}}, {{{0, 6}, {6, 8}}, {{0, 8}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ranges.size());
    Wrapped wrapped(text, 8 * kCharWidth);
    wrapped.wrapper.wrap_rich_text(text, runs, code(c.ranges), wrapped.text_system);
    EXPECT_EQ(wrapped.rows(), c.rows);
  }
  // The same shaping asked for again keeps up with new ranges, and with a rewrap in between.
  Wrapped wrapped(text, 8 * kCharWidth);
  const auto first_line = code({{0, 2}, {3, 5}, {6, 8}});
  wrapped.wrapper.wrap_rich_text(text, runs, first_line, wrapped.text_system);
  wrapped.wrapper.wrap_rich_text(text, runs, {}, wrapped.text_system);
  EXPECT_EQ(wrapped.rows(), (Rows{{{0, 8}}, {{0, 8}}}));
  wrapped.wrapper.wrap_rich_text(text, runs, first_line, wrapped.text_system);
  wrapped.wrapper.set_wrap_width(9 * kCharWidth, wrapped.text_system);
  wrapped.wrapper.set_wrap_width(8 * kCharWidth, wrapped.text_system);
  EXPECT_EQ(wrapped.rows(), (Rows{{{0, 8}}, {{0, 8}}}));
  wrapped.wrapper.wrap_rich_text(text, runs, first_line, wrapped.text_system);
  EXPECT_EQ(wrapped.rows(), (Rows{{{0, 6}, {6, 8}}, {{0, 8}}}));
}

// Shaped rows of one logical line, wrapped at the given byte offsets.
LineLayout layout_of(gui::TextSystem& text_system, std::string_view line, std::vector<size_t> breaks) {
  gui::TextStyle style;
  style.font_family = "Test Mono";
  std::vector<LineLayout::Row> rows;
  size_t previous = 0;
  breaks.push_back(line.size());
  for (const size_t end : breaks) {
    const auto text = line.substr(previous, end - previous);
    const std::vector<gui::TextRun> runs{style.to_run(text.size())};
    rows.push_back(std::make_shared<gui::ShapedLine>(text_system.shape_line(text, kFontSize, runs)));
    previous = end;
  }
  LineLayout layout;
  layout.set_wrapped_lines(std::move(rows));
  return layout;
}

TEST(LineLayout, PositionsAndHitsAcrossSoftWrappedRows) {
  gui::test::TestTextSystem text_system;
  constexpr float lh = 20;
  const LineLayout layout = layout_of(text_system, "aaaa bbbb", {5});
  EXPECT_EQ(layout.len(), 9u);
  EXPECT_FLOAT_EQ(layout.longest_width(), 5 * kCharWidth);
  // The end of a non-last row lands at x 0 of the next; the line's end at the end of the last row.
  EXPECT_EQ(layout.position_for_index(5, lh), (gui::Point{0, lh}));
  EXPECT_EQ(layout.position_for_index(9, lh), (gui::Point{4 * kCharWidth, lh}));
  EXPECT_EQ(layout.position_for_index(2, lh), (gui::Point{2 * kCharWidth, 0}));
  EXPECT_EQ(layout.position_for_index(10, lh), std::nullopt);
  // Past the wrapped row's end the closest index stays before the boundary; on the last row it is the end.
  EXPECT_EQ(layout.closest_index_for_position({300, 5}, lh), 4u);
  EXPECT_EQ(layout.closest_index_for_position({300, lh + 5}, lh), 9u);
  EXPECT_EQ(layout.closest_index_for_position({10, 3 * lh}, lh), std::nullopt);
  EXPECT_EQ(layout.closest_index_for_position({10, NAN}, lh), std::nullopt);
  // The character under a point, none past a row's glyphs.
  EXPECT_EQ(layout.index_for_position({9, lh + 1}, lh), 6u);
  EXPECT_EQ(layout.index_for_position({300, lh + 1}, lh), std::nullopt);
  // By x alone: the first row wide enough, else the line's length.
  EXPECT_EQ(layout.closest_index_for_x(15), 2u);
  EXPECT_EQ(layout.closest_index_for_x(400), 9u);
  EXPECT_EQ(layout.closest_index_for_x(NAN), 9u);

  LineLayout empty;
  empty.set_wrapped_lines({});
  EXPECT_EQ(empty.longest_width(), 0);
  EXPECT_EQ(empty.position_for_index(0, lh), std::nullopt);
}

}  // namespace

namespace {

TEST(InputStateWrapping, EveryReplacementRewrapsAndUpdatesTheAutoGrowRows) {
  input_test::InputHarness harness(
      [](input::state::InputState s) { return std::move(s).auto_grow(1, 5000); });
  harness.with([](auto& s, gui::Window& w, auto& c) { s.set_value("one\ntwo\nthree", w, c); });
  EXPECT_EQ(harness.state().text_wrapper().lines().size(), 3u);
  EXPECT_EQ(harness.state().mode().rows(), 3u);
  harness.with([](auto& s, gui::Window&, auto& c) { s.set_byte_selection(3, 3, c); });
  harness.type("\n");
  EXPECT_EQ(harness.state().text_wrapper().lines().size(), 4u);
  EXPECT_EQ(harness.state().text_wrapper().row_count(), 4u);
  EXPECT_EQ(harness.state().mode().rows(), 4u);
  harness.compose("x\ny");
  EXPECT_EQ(harness.state().mode().rows(), 5u);
  EXPECT_EQ(harness.state().text_wrapper().text().to_string(), harness.value());
}

TEST(InputStateWrapping, ASingleLineFieldKeepsOneRow) {
  input_test::InputHarness harness;
  harness.type("a\nb");
  EXPECT_EQ(harness.state().mode().rows(), 1u);
}

}  // namespace
