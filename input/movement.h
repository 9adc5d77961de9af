#pragma once

#include <cstddef>
#include <optional>

#include "gui/geometry.h"
#include "input/rope.h"

// Caret movement and selection moves of the text input: where each move lands on the text, and how far
// the content scrolls to keep the caret in view.
namespace input::movement {

// Which way the view may follow a caret move.
enum class ScrollDirection { Upward = 0, Downward = 1, None = 2 };

// The caret keeps this many pixels away from the left and right edges when scrolled into view.
inline constexpr float kScrollEdgeMargin = 10;

// Landing offsets of the horizontal and line moves. Lines end at line feeds only; `single_line` takes
// the whole text as one line.
size_t left_target(const rope::Rope& text, Range selection, size_t caret);
size_t right_target(const rope::Rope& text, Range selection);
size_t home_target(const rope::Rope& text, size_t caret, bool single_line);
size_t end_target(const rope::Rope& text, size_t caret, bool single_line);
// Shift-Up and shift-Down: one character before the end of the previous line, one into the next.
size_t select_up_target(const rope::Rope& text, size_t caret);
size_t select_down_target(const rope::Rope& text, size_t caret);
// Where Up and Down first collapse a non-empty selection before moving by a row.
size_t collapse_up_target(const rope::Rope& text, Range selection);
size_t collapse_down_target(const rope::Rope& text, Range selection);

// Word-wise moves (UAX #29 segments, white-space-only segments skipped).
size_t next_end_of_word(const rope::Rope& text, size_t caret);
size_t previous_start_of_word(const rope::Rope& text, size_t caret);

// The selection after its moving end went to `offset`: `reversed` says the caret is at the start.
struct MovedSelection {
  Range range;
  bool reversed = false;
};
MovedSelection move_selection_end(Range selection, bool reversed, size_t offset);

// What scrolling the caret into view reads of the last painted frame.
struct ScrollGeometry {
  float line_height = 0;
  // The x offset of the text inside the element.
  float text_x_offset = 0;
  // The size of the text element at the last paint.
  gui::Size painted_size;
  // The top of the caret's logical line over the whole text (its rows before it times the line height).
  float line_top = 0;
  // Where the caret lies in its line's layout (relative to the line's top-left), when that line is laid out.
  std::optional<gui::Point> position_in_line;
};

// The scroll offset (both values 0 or negative) that keeps the caret in view.
gui::Point scroll_offset_for(const ScrollGeometry& geometry, ScrollDirection direction, gui::Point current,
                             bool code_editor);

}  // namespace input::movement
