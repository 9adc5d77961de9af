#pragma once

#include <cstddef>

#include "input/rope.h"

namespace input::cursor {

// The selected byte range of a text input, start never after end; its direction is kept apart by the
// input state.
struct Selection {
  size_t start = 0;
  size_t end = 0;

  Selection() = default;
  Selection(size_t start, size_t end) : start(start), end(end) {}
  explicit Selection(Range range) : start(range.start), end(range.end) {}

  Range range() const { return {start, end}; }
  size_t length() const { return end - start; }
  bool empty() const { return start == end; }
  void clear();
  bool operator==(const Selection&) const = default;
};

}  // namespace input::cursor
