// The soft-wrap index of one input's text (the display rows of every logical line at the current font,
// size and wrap width), and the shaped rows of one visible logical line with their hit tests.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/geometry.h"
#include "gui/text_system.h"
#include "input/rope.h"
#include "input/row_sums.h"

namespace gui {
class Window;
}

namespace input::text_wrapper {

// Inline-code spans are drawn at this fraction of the font size and padded on both sides.
inline constexpr float kInlineScale = 0.85f;
inline constexpr float kInlinePadding = 4;

// The pieces of sorted font ranges inside [start, end), as offsets from `start`. Ranges that end before
// `start` are passed over once: later calls must not start earlier.
class FontPieceCutter {
 public:
  explicit FontPieceCutter(std::span<const std::pair<Range, std::string>> ranges) : ranges_(ranges) {}

  std::vector<std::pair<size_t, size_t>> cut(size_t start, size_t end);

 private:
  std::span<const std::pair<Range, std::string>> ranges_;
  size_t index_ = 0;
};

// One logical line: its text without the line feed and the byte ranges of its display rows, relative
// to the line start. The ranges are contiguous and ascending, from 0 to the line length; an empty line
// has the single row 0..0.
struct LineItem {
  std::string line;
  std::vector<Range> wrapped_lines;

  size_t len() const { return line.size(); }
  size_t row_count() const { return wrapped_lines.size(); }
};

// A display row over the whole text, the row within its logical line and the byte column in that row.
struct DisplayPoint {
  size_t row = 0;
  size_t local_row = 0;
  size_t column = 0;
  bool operator==(const DisplayPoint&) const = default;
};

class TextWrapper {
 public:
  TextWrapper() = default;
  TextWrapper(gui::Font font, float font_size) : font_(std::move(font)), font_size_(font_size) {}

  const gui::Font& font() const { return font_; }
  float font_size() const { return font_size_; }
  std::optional<float> wrap_width() const { return wrap_width_; }
  const std::vector<LineItem>& lines() const { return lines_; }
  size_t row_count() const { return row_count_; }
  // Running totals of the lines' row counts, one entry per entry of `lines`.
  const row_sums::RowSums& row_sums() const { return row_sums_; }
  // The display rows of the lines before logical line `index`.
  size_t rows_before(size_t index) const { return row_sums_.rows_before(index); }
  // The logical line with the most bytes seen by incremental updates: (index, length).
  std::pair<size_t, size_t> longest_line() const { return longest_line_; }
  const rope::Rope& text() const { return text_; }
  bool initialized() const { return initialized_; }
  void set_initialized(bool on) { initialized_ = on; }

  // Stores a changed font or size and rewraps the whole text; the same font and size do nothing.
  void set_font(const gui::Font& font, float font_size, gui::TextSystem& text_system);
  // Stores a changed wrap width (none: no soft wrapping) and rewraps the whole text.
  void set_wrap_width(std::optional<float> width, gui::TextSystem& text_system);
  // The text became `new_text` by replacing `replaced` (a range of the old text) with `inserted`:
  // rewraps only the logical lines the replacement touched.
  void update(const rope::Rope& new_text, Range replaced, std::string_view inserted,
              gui::TextSystem& text_system);
  // Re-derives every line's rows from a shaping of the styled text, so that rows break where the styled
  // text does. Does nothing unless the runs cover the text exactly and the shaping has one line per entry.
  // The inline font ranges (sorted by start) are measured as the layout pass draws them, scaled by
  // kInlineScale and padded by kInlinePadding, so that their rows fit the wrap width as drawn.
  void wrap_rich_text(std::string_view text, std::span<const gui::TextRun> runs,
                      std::span<const std::pair<Range, std::string>> font_ranges,
                      gui::TextSystem& text_system);

  DisplayPoint offset_to_display_point(size_t offset) const;
  size_t display_point_to_offset(DisplayPoint point) const;
  // The byte offset where logical line `index` starts in `text`.
  size_t line_start(size_t index) const { return text_.line_start(index); }

 private:
  std::vector<Range> break_rows(std::string_view line, gui::TextSystem& text_system) const;
  void recount_rows();

  rope::Rope text_;
  gui::Font font_;
  float font_size_ = 16;
  std::optional<float> wrap_width_;
  std::vector<LineItem> lines_;
  row_sums::RowSums row_sums_;
  size_t row_count_ = 0;
  std::pair<size_t, size_t> longest_line_{0, 0};
  bool initialized_ = false;
  // What the rows were last derived from by the rich rewrap, until the text, font or width changes:
  // every frame asks again, mostly with the same shaping (shared by the shape cache) and ranges.
  std::shared_ptr<const std::vector<gui::WrappedLine>> rich_shape_;
  std::vector<std::pair<Range, std::string>> rich_ranges_;
};

// The shaped display rows of one visible logical line for the current frame. Offsets are byte offsets
// relative to the start of the logical line.
class LineLayout {
 public:
  using Row = std::shared_ptr<const gui::ShapedLine>;

  void set_wrapped_lines(std::vector<Row> rows);
  const std::vector<Row>& wrapped_lines() const { return wrapped_lines_; }
  size_t len() const { return len_; }
  float longest_width() const { return longest_width_; }
  size_t row_count() const { return wrapped_lines_.size(); }

  // Where `index` lies: x in its row and the row's top; the end of a non-last row lands at x 0 of the
  // next row. None past the line.
  std::optional<gui::Point> position_for_index(size_t index, float line_height) const;
  // The character under the point; none past a row's glyphs or outside every row.
  std::optional<size_t> index_for_position(gui::Point point, float line_height) const;
  // The boundary nearest to the point's x on the row holding its y, never a soft-wrap boundary.
  std::optional<size_t> closest_index_for_position(gui::Point point, float line_height) const;
  // The boundary nearest to x on the first row at least x wide; the line's length past every row.
  size_t closest_index_for_x(float x) const;
  void paint(gui::Point origin, float line_height, gui::Window& window) const;

 private:
  // The row holding y and the offset where it starts; none above or below every row.
  struct RowAt {
    size_t row = 0;
    size_t start = 0;
  };
  std::optional<RowAt> row_at_y(float y, float line_height) const;
  // The boundary nearest to x on `row`, kept off the soft-wrap boundary at a non-last row's end.
  size_t closest_on_row(RowAt at, float x) const;

  std::vector<Row> wrapped_lines_;
  size_t len_ = 0;
  float longest_width_ = 0;
};

}  // namespace input::text_wrapper
