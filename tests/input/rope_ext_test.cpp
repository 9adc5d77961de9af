#include "input/rope_ext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using input::Range;
using input::rope::Rope;
using input::rope_ext::Bias;
using input::rope_ext::Point;
using input::rope_ext::Position;
using input::rope_ext::RopeExt;

TEST(RopeExt, PositionsOnTextWithCarriageReturnAndLineFeed) {
  const Rope rope("ab\r\nc");
  const RopeExt ext(rope);
  EXPECT_EQ(rope.line_count(), 2u);
  EXPECT_EQ(ext.line_end_offset(0), 3u);  // after the carriage return
  EXPECT_EQ(rope.line_start(1), 4u);
  EXPECT_EQ(ext.line_end_offset(1), 5u);
  EXPECT_EQ(ext.line_end_offset(7), 5u);
  EXPECT_EQ(ext.slice_line(0), "ab\r");
  EXPECT_EQ(ext.slice_line(1), "c");
  EXPECT_EQ(ext.slice_line(2), "");
  EXPECT_EQ(ext.slice_lines(0, 0), "ab\r");
  EXPECT_EQ(ext.slice_lines(0, 2), "ab\r\nc");
  EXPECT_EQ(ext.slice_lines(1, 2), "c");
  EXPECT_EQ(ext.slice_lines(5, 9), "");

  const struct {
    size_t offset;
    Point point;
  } points[] = {{0, {0, 0}}, {2, {0, 2}}, {3, {0, 3}}, {4, {1, 0}}, {5, {1, 1}}, {9, {1, 1}}};
  for (const auto& row : points) EXPECT_EQ(ext.offset_to_point(row.offset), row.point) << row.offset;
}

TEST(RopeExt, ClipsInsideThreeAndFourByteCharacters) {
  const Rope rope("a€b😀c");  // € is bytes 1..3, 😀 bytes 5..8
  const RopeExt ext(rope);
  const struct {
    size_t offset;
    size_t left;
    size_t right;
  } cases[] = {
      {0, 0, 0}, {1, 1, 1}, {2, 1, 4}, {3, 1, 4},    {4, 4, 4},    {6, 5, 9},
      {7, 5, 9}, {8, 5, 9}, {9, 9, 9}, {10, 10, 10}, {11, 10, 10}, {500, 10, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ext.clip_offset(c.offset, Bias::Left), c.left) << c.offset;
    EXPECT_EQ(ext.clip_offset(c.offset, Bias::Right), c.right) << c.offset;
  }
  // Clipping also works where the character sits at a leaf's edge deep in a large rope.
  std::string big(5000, 'x');
  big += "€";
  const Rope large(big);
  EXPECT_EQ(RopeExt(large).clip_offset(5001, Bias::Left), 5000u);
  EXPECT_EQ(RopeExt(large).clip_offset(5002, Bias::Right), 5003u);
}

TEST(RopeExt, Utf16RoundTrips) {
  const Rope emoji("😀");
  EXPECT_EQ(RopeExt(emoji).offset_to_offset_utf16(4), 2u);
  EXPECT_EQ(emoji.offset_from_utf16(2), 4u);

  const Rope rope("aé😀\nz");
  const struct {
    size_t offset;
    size_t utf16;
  } table[] = {{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}, {9, 6}};
  for (const auto& row : table) {
    EXPECT_EQ(rope.offset_to_utf16(row.offset), row.utf16) << row.offset;
    EXPECT_EQ(rope.offset_from_utf16(row.utf16), row.offset) << row.utf16;
  }
  // Past the end: the whole text's counts.
  EXPECT_EQ(rope.offset_to_utf16(100), rope.offset_to_utf16(rope.length()));
  EXPECT_EQ(rope.offset_from_utf16(100), rope.length());
}

TEST(RopeExt, PositionsCountCharactersOneWayAndUtf16UnitsTheOther) {
  const Rope rope("x\n😀ab");
  const RopeExt ext(rope);
  EXPECT_EQ(ext.position_to_offset({1, 1}), 6u);  // one character: the emoji
  EXPECT_EQ(ext.offset_to_position(6), (Position{1, 2}));
  EXPECT_EQ(ext.position_to_offset({1, 99}), 8u);  // at most the whole line
  EXPECT_EQ(ext.position_to_offset({0, 99}), 1u);  // not past the line feed
  EXPECT_EQ(ext.position_to_offset({5, 0}), rope.length());

  const Rope first("😀ab");
  EXPECT_EQ(RopeExt(first).position_to_offset({0, 1}), 4u);
  EXPECT_EQ(RopeExt(first).offset_to_position(4), (Position{0, 2}));
  EXPECT_EQ(RopeExt(first).offset_to_char_index(2), 1u);  // clipped to the right first
  EXPECT_EQ(RopeExt(first).offset_to_char_index(99), 3u);
}

TEST(RopeExt, EmptyText) {
  const Rope rope;
  const RopeExt ext(rope);
  EXPECT_EQ(rope.line_count(), 1u);
  EXPECT_EQ(ext.line_end_offset(0), 0u);
  EXPECT_EQ(ext.slice_line(0), "");
  EXPECT_EQ(ext.slice_lines(0, 0), "");
  EXPECT_EQ(ext.clip_offset(3, Bias::Right), 0u);
  EXPECT_EQ(ext.offset_to_point(3), (Point{0, 0}));
  EXPECT_EQ(ext.offset_to_position(0), (Position{0, 0}));
  EXPECT_EQ(ext.position_to_offset({0, 4}), 0u);
  EXPECT_EQ(ext.offset_to_offset_utf16(9), 0u);
  EXPECT_EQ(ext.word_range(0), std::nullopt);
  EXPECT_EQ(ext.previous_boundary(0), 0u);
  EXPECT_EQ(ext.next_boundary(0), 0u);
}

TEST(RopeExt, ReplaceClipsStartLeftAndEndRight) {
  Rope rope("a€b");
  RopeExt::replace(rope, {2, 3}, "X");  // both ends inside €: the whole character goes
  EXPECT_EQ(rope.to_string(), "aXb");
  RopeExt::replace(rope, {2, 50}, "");
  EXPECT_EQ(rope.to_string(), "aX");
  RopeExt::replace(rope, {9, 9}, "!");
  EXPECT_EQ(rope.to_string(), "aX!");
}

TEST(RopeExt, WordRangeTakesUnicodeLettersDigitsAndUnderscore) {
  const Rope rope("olá mundo_2 ,x");
  const RopeExt ext(rope);
  EXPECT_EQ(ext.word_range(1), (Range{0, 4}));
  EXPECT_EQ(ext.word_range(3), (Range{0, 4}));  // inside á: clipped back
  EXPECT_EQ(ext.word_range(4), (Range{0, 4}));  // on the blank: the word before it
  EXPECT_EQ(ext.word_range(7), (Range{5, 12}));
  EXPECT_EQ(ext.word_range(13), std::nullopt);  // between the blank and the comma
  EXPECT_EQ(ext.word_range(rope.length()), std::nullopt);
}

TEST(RopeExt, BoundariesStepOverCarriageReturns) {
  const struct {
    const char* text;
    size_t from;
    size_t previous;
    size_t next;
  } cases[] = {
      {"a\r", 2, 0, 2},      // a letter followed by a carriage return goes as one
      {"\rb", 1, 0, 2},      // a leading carriage return: back to 0
      {"ab\r\nc", 4, 3, 5},  // from the start of a line: just before its line feed
      {"ab\r\nc", 1, 0, 3},  // on to the carriage return: past it
      {"é\r", 3, 0, 3},      // the byte before the carriage return is inside é: back to its start
      {"xé", 3, 1, 3},       // over a two-byte character
      {"ab", 9, 1, 2},
  };
  for (const auto& c : cases) {
    const Rope rope(c.text);
    EXPECT_EQ(RopeExt(rope).previous_boundary(c.from), c.previous) << c.text << " from " << c.from;
    EXPECT_EQ(RopeExt(rope).next_boundary(c.from), c.next) << c.text << " from " << c.from;
  }
}

}  // namespace
