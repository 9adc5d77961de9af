/*
 * Computes the ranges for deleting to a line's edges, and strips newlines from single-line pastes.
 */
#include "input/editing.h"

#include <algorithm>

#include "input/rope_ext.h"

namespace input::editing {

Range to_beginning_of_line(const rope::Rope& text, size_t caret, bool single_line) {
  caret = std::min(caret, text.length());
  const size_t start = single_line ? 0 : text.line_start(text.line_of_offset(caret));
  // At a line's start the preceding newline is taken, joining the lines: caret 3 in "ab\ncd" gives
  // 2..3.
  if (start == caret && start != 0) return {start - 1, caret};
  return {start, caret};
}

Range to_end_of_line(const rope::Rope& text, size_t caret, bool single_line) {
  caret = std::min(caret, text.length());
  const size_t end =
      single_line ? text.length() : rope_ext::RopeExt(text).line_end_offset(text.line_of_offset(caret));
  // Clamping leaves an empty range at the text's end.
  if (end == caret) return {caret, std::min(caret + 1, text.length())};
  return {caret, end};
}

std::string single_line_paste(std::string_view text) {
  std::string result(text);
  std::erase(result, '\n');
  return result;
}

}  // namespace input::editing
