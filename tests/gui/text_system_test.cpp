/*
 * Checks measuring, wrapping and scaling of text on a test font whose characters all have the same
 * width, so each expected number can be found by counting characters. The fixture covers a string
 * with a single run and shapes it into a line; the tests then ask that line for positions, slices
 * and scaled copies, or hand the text to the wrapping calls. Indices are UTF-8 byte offsets, while
 * widths follow characters, and the two part ways as soon as a character takes several bytes.
 */
#include "gui/text_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/test/test_platform.h"

namespace {

using gui::ShapedLine;
using gui::TextRun;

class TextSystemTest : public ::testing::Test {
 protected:
  gui::test::TestTextSystem text;  // 8 px per character at 16 px
  std::vector<TextRun> run(std::size_t len) {
    TextRun r;
    r.len = len;
    r.font.family = "Test Mono";
    return {r};
  }
  // The run's length is the string's size in bytes, so it covers multibyte characters whole.
  ShapedLine shape(std::string_view s) { return text.shape_line(s, 16, run(s.size())); }
};

TEST_F(TextSystemTest, MapsXAndByteIndexBothWays) {
  auto line = shape("aé b");  // "é" is two bytes
  EXPECT_EQ(line.width(), 32);
  EXPECT_EQ(line.x_for_index(0), 0);
  EXPECT_EQ(line.x_for_index(1), 8);
  // Byte 3 is the blank, the third character: two characters before it give 2 x 8 = 16.
  EXPECT_EQ(line.x_for_index(3), 16);
  EXPECT_EQ(line.x_for_index(5), 32);
  EXPECT_EQ(line.index_for_x(9), 1u);
  EXPECT_EQ(line.index_for_x(31.9f), 4u);
  EXPECT_FALSE(line.index_for_x(32));  // past the last glyph
  // The nearest boundary changes at a glyph's middle, so 3 goes back to 0 and 5 on to 1. Past the
  // end it gives the line's end, where index_for_x has no answer.
  EXPECT_EQ(line.closest_index_for_x(3), 0u);
  EXPECT_EQ(line.closest_index_for_x(5), 1u);
  EXPECT_EQ(line.closest_index_for_x(100), 5u);
}

TEST_F(TextSystemTest, WrapsAfterTheLastBlankThatFitsElseInsideTheWord) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::size_t> boundaries;
  };
  for (auto& c : std::vector<Case>{
           {"hello world", 100, {}},
           {"hello world", 48, {6}},    // the blank hangs on the first row
           {"hello world", 40, {6}},    // "hello" exactly fits; the blank still hangs
           {"abcdefghij", 32, {4, 8}},  // no blank: break inside the word
           {"a b c d", 24, {4}},        // "a b " fits, "c" would not
           {"x", 1, {}},                // a row holds at least one character
       }) {
    TextRun r;
    r.font.family = "Test Mono";
    // Boundaries are the byte offsets at which a new row starts, so text that fits on one row has
    // none.
    EXPECT_EQ(text.wrap_line(c.text, r.font, 16, c.width), c.boundaries) << c.text << " at " << c.width;
  }
}

TEST_F(TextSystemTest, ShapesTextWithLineFeedsIntoWrappedLines) {
  std::string s = "one two\n\nthree";
  // 40 px is five characters: "one two" breaks after its blank, "three" just fits, and the empty
  // line still counts as a row.
  auto lines = text.shape_text(s, 16, run(s.size()), 40.0f);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].unwrapped.text, "one two");
  ASSERT_EQ(lines[0].wrap_boundaries.size(), 1u);
  EXPECT_EQ(lines[0].boundary_index(lines[0].wrap_boundaries[0]), 4u);
  EXPECT_EQ(lines[1].unwrapped.len(), 0u);
  EXPECT_EQ(lines[1].row_count(), 1u);
  EXPECT_EQ(lines[2].unwrapped.text, "three");
  // The limit counts rows across lines: "one two" already fills both, so the later lines are
  // dropped.
  auto clamped = text.shape_text(s, 16, run(s.size()), 40.0f, 2);
  EXPECT_EQ(clamped.size(), 1u);
}

TEST_F(TextSystemTest, ScaledRangesShrinkGlyphsAndPadEachRange) {
  // "ab`cd`ef" without marks: bytes 2..4 are a code span of two glyphs.
  auto line = shape("abcdef");
  std::pair<std::size_t, std::size_t> ranges[] = {{2, 4}};
  auto scaled = line.with_scaled_ranges(ranges, 0.85f, 4);
  std::vector<float> xs;
  std::vector<std::optional<float>> sizes;
  for (auto& r : scaled.layout.runs)
    for (auto& g : r.glyphs) {
      xs.push_back(g.position.x);
      sizes.push_back(r.font_size);
    }
  ASSERT_EQ(xs.size(), 6u);
  EXPECT_FLOAT_EQ(xs[0], 0);
  EXPECT_FLOAT_EQ(xs[1], 8);
  EXPECT_FLOAT_EQ(xs[2], 16 + 4);
  EXPECT_FLOAT_EQ(xs[3], 16 + 4 + 0.85f * 8);
  // After the range: shifted by 2 × padding minus 15 % of the range's natural 16 px.
  EXPECT_FLOAT_EQ(xs[4], 32 + 8 - 0.15f * 16);
  EXPECT_FLOAT_EQ(scaled.width(), 48 + 8 - 0.15f * 16);
  // Only glyphs inside the range carry a size of their own, 13.6 px; the others leave it empty.
  EXPECT_EQ(sizes[2], 0.85f * 16);
  EXPECT_FALSE(sizes[0]);
  EXPECT_FALSE(sizes[4]);
  EXPECT_EQ(line.with_scaled_ranges({}, 0.85f, 4).width(), line.width());
}

TEST_F(TextSystemTest, UnknownFamiliesFallBackAndMetricsComeFromTheFont) {
  gui::Font missing;
  missing.family = "Nowhere Sans";
  // resolve_font reports an unknown family, while font_id quietly falls back.
  EXPECT_FALSE(text.resolve_font(missing));
  gui::Font mono;
  mono.family = "Test Mono";
  EXPECT_EQ(text.font_id(missing), text.font_id(mono));
  EXPECT_FLOAT_EQ(text.ascent(missing, 20), 16);
  EXPECT_FLOAT_EQ(text.line_height(missing, 20), 20);
  auto slice = shape("hello world").slice(6, 11);
  EXPECT_EQ(slice.text, "world");
  EXPECT_EQ(slice.width(), 40);
  // A slice counts its bytes from its own start.
  EXPECT_EQ(slice.x_for_index(1), 8);
}

}  // namespace
