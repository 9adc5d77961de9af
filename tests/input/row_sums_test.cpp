// The running row totals against plain sums: directly over random counts, and inside the soft-wrap index
// over random edits, where every conversion must agree with a walk over all lines.
#include "input/row_sums.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "input/rope_ext.h"
#include "input/text_wrapper.h"

namespace {

using input::Range;
using input::row_sums::Prefix;
using input::row_sums::RowSums;
using input::text_wrapper::DisplayPoint;
using input::text_wrapper::TextWrapper;

// A line past the end yields the sum of all counts, because the loop also stops at
// `counts.size()`. The checks below rely on that when they ask for `size() + 1`.
size_t naive_before(const std::vector<size_t>& counts, size_t line) {
  size_t rows = 0;
  for (size_t i = 0; i < line && i < counts.size(); ++i) rows += counts[i];
  return rows;
}

void expect_matches(const RowSums& sums, const std::vector<size_t>& counts) {
  ASSERT_EQ(sums.size(), counts.size());
  // Runs two lines beyond the last valid index, so `rows_before` must return the total for
  // out-of-range lines.
  for (size_t line = 0; line <= counts.size() + 1; ++line) {
    ASSERT_EQ(sums.rows_before(line), naive_before(counts, line)) << "line " << line;
  }
  const size_t total = naive_before(counts, counts.size());
  EXPECT_EQ(sums.total(), total);
  for (size_t row = 0; row <= total + 1; ++row) {
    size_t line = 0;
    while (line < counts.size() && naive_before(counts, line + 1) <= row) ++line;
    ASSERT_EQ(sums.line_of_row(row), line) << "row " << row;
  }
  // A height in pixels, as the layout asks: the lines whose bottoms lie above it.
  for (const float height : {0.0f, 7.5f, 20.0f, 130.0f, 1e9f}) {
    // The comparison is strict: at height 20 a single row reaches exactly 20 and is refused, and
    // at 130 six rows fit (120). Height 0 refuses even a line without rows.
    const auto keep = [&](size_t rows) { return static_cast<float>(rows) * 20 < height; };
    Prefix expected;
    // As rows add up, `keep` can only turn from true to false, so stopping at the first refusal
    // finds the longest prefix.
    while (expected.lines < counts.size() && keep(expected.rows + counts[expected.lines])) {
      expected.rows += counts[expected.lines];
      ++expected.lines;
    }
    EXPECT_EQ(sums.leading_while(keep), expected) << "height " << height;
  }
}

TEST(RowSums, AgreeWithPlainSumsOverRandomChanges) {
  std::mt19937 random(7);
  for (const size_t n : {0u, 1u, 2u, 5u, 16u, 17u, 100u}) {
    std::vector<size_t> counts(n);
    for (auto& c : counts) c = random() % 4;
    RowSums sums;
    sums.assign(counts);
    expect_matches(sums, counts);
    // The `n > 0` guard keeps `random() % n` from dividing by zero for the empty list.
    for (int step = 0; step < 50 && n > 0; ++step) {
      const size_t line = random() % n;
      counts[line] = random() % 6;  // growing and shrinking
      sums.set(line, counts[line]);
    }
    expect_matches(sums, counts);
  }
}

// The conversions as a walk over every line would give them.
DisplayPoint walked_display_point(const TextWrapper& w, size_t offset) {
  offset = std::min(offset, w.text().length());
  const size_t line = std::min(w.text().line_of_offset(offset), w.lines().size() - 1);
  size_t before = 0;
  for (size_t i = 0; i < line; ++i) before += w.lines()[i].row_count();
  const size_t local = offset - w.text().line_start(line);
  const auto& rows = w.lines()[line].wrapped_lines;
  // Rows are half-open, so an offset on a soft wrap belongs to the following row. With rows 0..10
  // and 10..14, local offset 10 is column 0 of the second row.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].start <= local && local < rows[i].end) return {before + i, i, local - rows[i].start};
  // The end of a line lies inside no half-open row, so it maps to the end of the last row. An
  // empty line gets column 0 this way.
  return {before + rows.size() - 1, rows.size() - 1, rows.back().length()};
}

// Uses only the point's overall row and column. The column is clamped to the row, so column 50 on
// a row covering 10..14 gives local offset 14, and a row past the last one gives the end of the
// text.
size_t walked_offset(const TextWrapper& w, DisplayPoint point) {
  size_t before = 0;
  for (size_t line = 0; line < w.lines().size(); ++line) {
    const auto& rows = w.lines()[line].wrapped_lines;
    if (before + rows.size() > point.row) {
      const Range& row = rows[point.row - before];
      return w.text().line_start(line) + std::min(row.end, row.start + point.column);
    }
    before += rows.size();
  }
  return w.text().length();
}

TEST(RowSums, TheWrapperKeepsThemInStepOverRandomEdits) {
  gui::test::TestTextSystem text_system;
  TextWrapper wrapper(gui::Font{"Test Mono", {}, gui::FontStyle::Normal, {}, {}}, 16);
  wrapper.set_wrap_width(10 * 8.0f, text_system);  // ten 8 px characters a row
  input::rope::Rope text("one two three\nfour\n\nfive six seven eight nine ten");
  wrapper.update(text, {0, 0}, text.to_string(), text_system);

  std::mt19937 random(11);
  const std::vector<std::string> pieces{"a", "word ", "\n", "two\nlines ", "a much longer piece of text ",
                                        ""};
  for (int step = 0; step < 300; ++step) {
    const size_t length = text.length();
    const size_t start = length == 0 ? 0 : random() % (length + 1);
    const size_t removed = random() % 3 == 0 ? random() % 12 : 0;
    const size_t end = std::min(length, start + removed);
    const std::string& piece = pieces[random() % pieces.size()];
    input::rope_ext::RopeExt::replace(text, {start, end}, piece);
    // The wrapper gets the text already edited, together with the range as it stood before the
    // edit and the inserted piece.
    wrapper.update(text, {start, end}, piece, text_system);
    // A new wrap width now and then rewraps every line.
    if (step % 97 == 0) wrapper.set_wrap_width(static_cast<float>(6 + step % 7) * 8, text_system);

    const auto& lines = wrapper.lines();
    ASSERT_EQ(wrapper.row_sums().size(), lines.size());
    size_t before = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(wrapper.rows_before(i), before) << "step " << step << " line " << i;
      before += lines[i].row_count();
    }
    ASSERT_EQ(wrapper.row_sums().total(), wrapper.row_count());
    // The stride grows with the text, so at most 40 offsets are checked per step: a length of 400
    // gives a stride of 11 and 37 offsets.
    for (size_t offset = 0; offset <= text.length(); offset += 1 + text.length() / 40) {
      ASSERT_EQ(wrapper.offset_to_display_point(offset), walked_display_point(wrapper, offset));
    }
    for (size_t row = 0; row <= wrapper.row_count(); ++row) {
      // Column 50 lies far beyond the widest wrap width used here, twelve characters, and so
      // exercises the clamp to the row's end.
      for (const size_t column : {0u, 3u, 50u}) {
        ASSERT_EQ(wrapper.display_point_to_offset({row, 0, column}),
                  walked_offset(wrapper, {row, 0, column}));
      }
    }
  }
}

}  // namespace
