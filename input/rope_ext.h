#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/rope.h"

// Position arithmetic of the text input on top of the rope: lines counted by line feeds only,
// clipping to character boundaries, points, positions, character indices and UTF-16 offsets.
namespace input::rope_ext {

// Which way an offset inside a character moves: back to its first byte, or on to the next character.
enum class Bias { Left, Right };

// A zero-based line and the byte offset from that line's start.
struct Point {
  size_t row = 0;
  size_t column = 0;
  bool operator==(const Point&) const = default;
};

// A line and the UTF-16 units before the column, for language features.
struct Position {
  uint32_t line = 0;
  uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

class RopeExt {
 public:
  explicit RopeExt(const rope::Rope& rope) : rope_(rope) {}

  // The line's text without its line feed; empty at or beyond the line count.
  std::string slice_line(size_t row) const;
  // From the start of `first_row` to the end (before the line feed) of row end_row - 1 (row 0 for 0).
  std::string slice_lines(size_t first_row, size_t end_row) const;
  // The offset just before the line feed that ends `row`; the length beyond the last line.
  size_t line_end_offset(size_t row) const;
  size_t clip_offset(size_t offset, Bias bias) const;
  Point offset_to_point(size_t offset) const;
  Position offset_to_position(size_t offset) const;
  size_t position_to_offset(Position position) const;
  size_t offset_to_char_index(size_t offset) const;
  // The run of alphanumeric characters and underscores around `offset`; none when empty or at the end.
  std::optional<Range> word_range(size_t offset) const;
  size_t offset_to_offset_utf16(size_t offset) const;

  // One character back from `offset`, stepping over a carriage return there as if it had no width.
  size_t previous_boundary(size_t offset) const;
  // One character on from `offset`, stepping over a carriage return there as if it had no width.
  size_t next_boundary(size_t offset) const;

  // Clips start to the left and end to the right, then replaces that range with `text`.
  static void replace(rope::Rope& rope, Range range, std::string_view text);

 private:
  const rope::Rope& rope_;
};

}  // namespace input::rope_ext
