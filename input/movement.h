#pragma once

#include <cstddef>
#include <optional>

#include "gui/geometry.h"
#include "input/rope.h"

// Caret movement and selection moves of the text input: where each move lands on the text, and the
// geometry of the last painted frame that display-row moves, hit tests and scrolling read.
namespace input::movement {

// Which way the view may follow a caret move.
enum class ScrollDirection { Upward = 0, Downward = 1, None = 2 };

// The caret keeps this many pixels away from the left and right edges when scrolled into view.
inline constexpr float kScrollEdgeMargin = 10;

// A position in display rows: the soft-wrapped row over the whole text and the byte column in it.
struct DisplayPoint {
  size_t row = 0;
  size_t column = 0;
  bool operator==(const DisplayPoint&) const = default;
};

// What the input knows of its last painted frame: the soft-wrap rows of the whole text and the laid-out
// visible lines. The text layout fills it at each paint; the input holds none before the first paint.
class TextGeometry {
 public:
  virtual ~TextGeometry() = default;

  virtual float line_height() const = 0;
  // The x offset of the text inside the element.
  virtual float text_x_offset() const = 0;
  // The size of the text element at the last paint.
  virtual gui::Size painted_size() const = 0;

  // The byte offset under a point in window coordinates, by the painted lines; at most the text length.
  virtual size_t index_for_point(gui::Point point) const = 0;
  // Where an offset lies in the layout of its logical line (relative to the line's top-left), when that
  // line is laid out.
  virtual std::optional<gui::Point> position_in_line(size_t offset) const = 0;

  // Soft-wrap rows over the whole text.
  virtual DisplayPoint to_display_point(size_t offset) const = 0;
  // The offset where a display row starts (the last row's start for a row beyond the last).
  virtual size_t display_row_start(size_t row) const = 0;
  // The offset on a display row closest to x: none when the row's logical line is not laid out; the
  // row's start when the layout finds no index.
  virtual std::optional<size_t> index_on_display_row(size_t row, float x) const = 0;

  // The input's width changed: rewrap at `width` (none: no wrapping) and return the wrapped row count.
  virtual size_t rewrap(std::optional<float> width) = 0;
};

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

// The scroll offset (both values 0 or negative) that keeps `offset` in view; none without geometry.
std::optional<gui::Point> scroll_offset_for(const TextGeometry& geometry, const rope::Rope& text,
                                            size_t offset, ScrollDirection direction, gui::Point current,
                                            bool code_editor);

}  // namespace input::movement
