#pragma once

#include <cstddef>
#include <optional>

#include "input/rope.h"

namespace input::selection {

// What a double click selects: a run of ASCII word characters (letters, digits, underscore), a run of
// blanks (white space other than line feed and carriage return), or any other single character.
class TextSelector {
 public:
  explicit TextSelector(const rope::Rope& text) : text_(text) {}

  // None at or beyond the end of the text.
  std::optional<Range> word_range(size_t offset) const;

 private:
  const rope::Rope& text_;
};

}  // namespace input::selection
