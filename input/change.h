#pragma once

#include <cstddef>
#include <string>

#include "input/rope.h"

namespace input::change {

// One undo record: what a replacement took out and what it put in. The texts are those of the
// replaced and inserted ranges only, never the whole text.
struct Change {
  Range old_range;       // the replaced bytes, in the text before the change
  std::string old_text;  // what that range held
  Range new_range;       // the inserted bytes, in the text after the change
  std::string new_text;
  size_t version = 0;  // the undo group, given by the history when recorded

  // new_range runs from old_range.start over the inserted text.
  static Change make(Range old_range, std::string old_text, std::string new_text);
  bool operator==(const Change&) const = default;
};

}  // namespace input::change
