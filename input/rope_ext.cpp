/*
 * Maps byte offsets in a borrowed rope to character boundaries, rows, UTF-16 columns, word ranges
 * and caret stops. Points, positions, words and caret moves go through clip_offset first, so the
 * lookups after it start on a whole character. Nothing is cached: each call reads the rope as it
 * is then, so the rope must outlive the object.
 */
#include "input/rope_ext.h"

#include <algorithm>

#include "input/unicode.h"

namespace input::rope_ext {
namespace {

bool is_word_char(char32_t c) {
  return c == U'_' || unicode::is_alphanumeric(c);
}

}  // namespace

std::string RopeExt::slice_line(size_t row) const {
  if (row >= rope_.line_count()) return {};
  // For the last row, line_start(row + 1) gives the text length, so the missing line feed needs no
  // special case. A carriage return before the line feed stays in the result.
  std::string line = rope_.text_in({rope_.line_start(row), rope_.line_start(row + 1)});
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string RopeExt::slice_lines(size_t first_row, size_t end_row) const {
  const size_t start = rope_.line_start(first_row);
  const size_t end = line_end_offset(end_row == 0 ? 0 : end_row - 1);
  if (end <= start) return {};
  return rope_.text_in({start, end});
}

size_t RopeExt::line_end_offset(size_t row) const {
  if (row + 1 >= rope_.line_count()) return rope_.length();
  return rope_.line_start(row + 1) - 1;
}

// Looking at one leaf is enough because leaves split only at character boundaries: a step to the
// right stops at chunk_end at the latest, where the next character starts.
size_t RopeExt::clip_offset(size_t offset, Bias bias) const {
  if (offset >= rope_.length()) return rope_.length();
  const rope::Chunk chunk = rope_.chunk_at(offset);
  const auto continuation = [&](size_t at) {
    return (static_cast<unsigned char>(chunk.text[at - chunk.start]) & 0xC0) == 0x80;
  };
  if (!continuation(offset)) return offset;
  if (bias == Bias::Left) {
    while (offset > chunk.start && continuation(offset)) --offset;
  } else {
    const size_t chunk_end = chunk.start + chunk.text.size();
    while (offset < chunk_end && continuation(offset)) ++offset;
  }
  return offset;
}

Point RopeExt::offset_to_point(size_t offset) const {
  offset = clip_offset(offset, Bias::Left);
  const size_t row = rope_.line_of_offset(offset);
  return {row, offset - rope_.line_start(row)};
}

Position RopeExt::offset_to_position(size_t offset) const {
  offset = clip_offset(offset, Bias::Left);
  const size_t row = rope_.line_of_offset(offset);
  // Both counts run from the start of the text, so their difference is the column. Past a two-byte
  // and a four-byte character on row 0 it is 1 + 2 = 3 units, where offset_to_point gives 6 bytes.
  const size_t units = rope_.offset_to_utf16(offset) - rope_.offset_to_utf16(rope_.line_start(row));
  return {static_cast<uint32_t>(row), static_cast<uint32_t>(units)};
}

size_t RopeExt::position_to_offset(Position position) const {
  if (position.line >= rope_.line_count()) return rope_.length();
  const size_t line_start = rope_.line_start(position.line);
  const size_t first = rope_.offset_to_char_index(line_start);
  const size_t last = rope_.offset_to_char_index(line_end_offset(position.line));
  return rope_.offset_from_char_index(std::min(first + position.character, last));
}

size_t RopeExt::offset_to_char_index(size_t offset) const {
  return rope_.offset_to_char_index(clip_offset(offset, Bias::Right));
}

std::optional<Range> RopeExt::word_range(size_t offset) const {
  offset = clip_offset(offset, Bias::Left);
  if (offset >= rope_.length()) return std::nullopt;
  // Both cursors start at the same offset, so a caret right after a word still finds it: in "ab
  // cd", offset 2 gives 0..2.
  Range range{offset, offset};
  rope::CharCursor back(rope_, offset);
  while (auto c = back.prev()) {
    if (!is_word_char(c->value)) break;
    range.start = c->offset;
  }
  rope::CharCursor forward(rope_, offset);
  while (auto c = forward.next()) {
    if (!is_word_char(c->value)) break;
    range.end = c->offset + c->length;
  }
  if (range.empty()) return std::nullopt;
  return range;
}

size_t RopeExt::offset_to_offset_utf16(size_t offset) const {
  return rope_.offset_to_utf16(offset);
}

size_t RopeExt::previous_boundary(size_t offset) const {
  size_t at = clip_offset(offset == 0 ? 0 : std::min(offset, rope_.length()) - 1, Bias::Left);
  const auto c = rope_.char_at(at);
  if (c && c->value == U'\r' && at > 0) {
    // The byte before a carriage return may end a longer character: land on its first byte.
    at = clip_offset(at - 1, Bias::Left);
  }
  return at;
}

size_t RopeExt::next_boundary(size_t offset) const {
  // Adding one byte and clipping right lands past the current character whatever its length. In
  // "a\r\n", 0 goes to 2, and previous_boundary goes from 2 back to 0.
  size_t at = clip_offset(std::min(offset, rope_.length()) + 1, Bias::Right);
  const auto c = rope_.char_at(at);
  if (c && c->value == U'\r') at += 1;
  return std::min(at, rope_.length());
}

void RopeExt::replace(rope::Rope& rope, Range range, std::string_view text) {
  const RopeExt ext(rope);
  const size_t end = ext.clip_offset(range.end, Bias::Right);
  // Capping start at end turns a reversed range into an insertion: 5..2 becomes 2..2. Both offsets
  // are settled before the edit, while they still match the text.
  const size_t start = std::min(ext.clip_offset(range.start, Bias::Left), end);
  rope.replace({start, end}, text);
}

}  // namespace input::rope_ext
