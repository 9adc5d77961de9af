/*
 * Computes where caret moves land, as byte offsets into a rope, and the scroll offset that follows
 * the caret. Nothing here keeps state: each function works from its arguments and returns a new
 * value. A landing offset can be given to move_selection_end, which returns the range in order
 * with its direction.
 */
#include "input/movement.h"

#include <algorithm>
#include <cmath>

#include "input/rope_ext.h"
#include "input/unicode.h"

namespace input::movement {
namespace {

using rope_ext::Bias;
using rope_ext::RopeExt;

// `at` moved back to a character boundary, and one more byte back when a carriage return is there.
size_t back_over_carriage_return(const rope::Rope& text, size_t at) {
  const RopeExt ext(text);
  at = ext.clip_offset(at, Bias::Left);
  const auto c = text.char_at(at);
  // Skipping the carriage return makes both line endings land alike: from line two of "ab\r\ncd",
  // 4 - 2 = 2 is the return, so the result is 1, before "b".
  if (c && c->value == U'\r' && at > 0) at = ext.clip_offset(at - 1, Bias::Left);
  return at;
}

// `at` moved forward to a character boundary, and one more byte on when a carriage return is there.
size_t forward_over_carriage_return(const rope::Rope& text, size_t at) {
  at = RopeExt(text).clip_offset(at, Bias::Right);
  const auto c = text.char_at(at);
  if (c && c->value == U'\r') at += 1;
  return std::min(at, text.length());
}

}  // namespace

size_t left_target(const rope::Rope& text, Range selection, size_t caret) {
  if (selection.start != selection.end) return selection.start;
  return RopeExt(text).previous_boundary(caret);
}

size_t right_target(const rope::Rope& text, Range selection) {
  if (selection.start != selection.end) return selection.end;
  return RopeExt(text).next_boundary(selection.start);
}

size_t home_target(const rope::Rope& text, size_t caret, bool single_line) {
  if (single_line) return 0;
  if (caret > text.length()) return text.length();
  return text.line_start(text.line_of_offset(caret));
}

size_t end_target(const rope::Rope& text, size_t caret, bool single_line) {
  if (single_line) return text.length();
  return RopeExt(text).line_end_offset(text.line_of_offset(std::min(caret, text.length())));
}

size_t select_up_target(const rope::Rope& text, size_t caret) {
  const size_t line_start = home_target(text, caret, false);
  // Offsets are unsigned, so a line start of 0 or 1 must go to 0 rather than wrap around.
  return back_over_carriage_return(text, line_start < 2 ? 0 : line_start - 2);
}

size_t select_down_target(const rope::Rope& text, size_t caret) {
  const size_t line_end = end_target(text, caret, false);
  // Adding 1 passes the line feed: in "ab\ncd" from caret 0, the line end 2 becomes 3, then 4
  // after one character.
  return RopeExt(text).next_boundary(std::min(line_end + 1, text.length()));
}

size_t collapse_up_target(const rope::Rope& text, Range selection) {
  return back_over_carriage_return(text, selection.start < 2 ? 0 : selection.start - 2);
}

size_t collapse_down_target(const rope::Rope& text, Range selection) {
  // A non-empty selection ends at 1 or later, so the floor of 1 leaves its end unchanged.
  return forward_over_carriage_return(text, selection.end < 2 ? 1 : selection.end);
}

size_t next_end_of_word(const rope::Rope& text, size_t caret) {
  const size_t at = RopeExt(text).clip_offset(caret, Bias::Left);
  // The whole rope is copied into one string for the search, so the cost grows with the text.
  return unicode::next_end_of_word(text.to_string(), at);
}

size_t previous_start_of_word(const rope::Rope& text, size_t caret) {
  const size_t at = RopeExt(text).clip_offset(caret, Bias::Left);
  return unicode::previous_start_of_word(text.to_string(), at);
}

MovedSelection move_selection_end(Range selection, bool reversed, size_t offset) {
  if (reversed) {
    selection.start = offset;
  } else {
    selection.end = offset;
  }
  // Crossing the fixed end flips the direction: 2..5 with its end moved to 1 becomes 1..2,
  // reversed.
  if (selection.end < selection.start) {
    std::swap(selection.start, selection.end);
    reversed = !reversed;
  }
  return {selection, reversed};
}

gui::Point scroll_offset_for(const ScrollGeometry& geometry, ScrollDirection direction, gui::Point current,
                             bool code_editor) {
  const float h = geometry.line_height;
  float sx = current.x;
  const float sy = current.y;
  float top = geometry.line_top;
  const gui::Size painted = geometry.painted_size;
  // Without a laid-out line, x stays as it is and the line's top stands in for the caret's row.
  if (const auto position = geometry.position_in_line) {
    top += position->y;
    const float x = position->x;
    const float visible_width = painted.width - geometry.text_x_offset;
    if (x - kScrollEdgeMargin < -sx) {
      sx = kScrollEdgeMargin - x;
    } else if (x + kScrollEdgeMargin > visible_width - sx) {
      // With x 300, width 200 and no scroll, this gives -110, which puts the caret at 190.
      sx = -(x - visible_width + kScrollEdgeMargin);
    }
  }
  // A margin of one row just fits the caret's row; three rows keep two more beyond it.
  const float margin = code_editor && direction != ScrollDirection::None ? 3 * h : h;
  float new_sy = sy;
  if (top + h - margin < -sy) {
    new_sy = margin - top - h;
  } else if (top + margin > painted.height - sy) {
    new_sy = -(margin + top - painted.height);
  }
  // The view never moves against the direction of the caret.
  if (direction == ScrollDirection::Upward) new_sy = std::max(new_sy, sy);
  if (direction == ScrollDirection::Downward) new_sy = std::min(new_sy, sy);
  // Margins near the start can give positive offsets, which are cut to 0 so no gap opens before
  // the text.
  return gui::Point{std::min(sx, 0.0f), std::min(new_sy, 0.0f)};
}

}  // namespace input::movement
