#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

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

// One entry of the input's right-click menu; a separator has an empty label.
struct ContextMenuEntry {
  std::string_view label;
  // The registered name of the action it dispatches to the input.
  std::string_view action;
  bool enabled = false;
  bool is_separator() const { return label.empty(); }
};

// The right-click menu: "Cut", "Copy", "Paste", a separator, "Select All".
std::vector<ContextMenuEntry> context_menu_entries(bool disabled, bool has_selection,
                                                   bool clipboard_has_item);

}  // namespace input::selection
