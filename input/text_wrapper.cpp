/*
 * Keeps a text's logical lines together with the display rows each one wraps into, and converts
 * between byte offsets and display points. An edit rewraps just the lines it touched, and a styled
 * pass can then replace the row breaks with ones measured from the real runs. Row totals are held
 * in a count and in per-line sums, which have to change together with the lines. The line layout
 * half works on rows already shaped, mapping indexes to positions and back and painting them.
 */
#include "input/text_wrapper.h"

#include <algorithm>

#include "gui/window.h"
#include "input/rope_ext.h"

namespace input::text_wrapper {
namespace {

// Yields one line more than there are line feeds: "a\n" gives "a" and "", and empty text gives one
// empty line.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, feed - start));
    start = feed + 1;
  }
}

// The byte offsets where the rows of `line` start after its first, measured with the inline ranges
// that lie in it (`ranges`, relative to the line) scaled and padded as they are drawn.
std::vector<size_t> scaled_row_starts(const gui::WrappedLine& line,
                                      std::span<const std::pair<size_t, size_t>> ranges, float wrap_width) {
  // Scaling and padding change the glyph widths, so the line's existing wrap boundaries no longer
  // hold and it is wrapped again from its unwrapped shape.
  const gui::ShapedLine scaled = line.unwrapped.with_scaled_ranges(ranges, kInlineScale, kInlinePadding);
  std::vector<size_t> starts;
  for (const auto& boundary : gui::TextSystem::wrap_shaped(scaled, wrap_width))
    starts.push_back(scaled.layout.runs[boundary.run_ix].glyphs[boundary.glyph_ix].index);
  return starts;
}

// Sums the half-open span first..end, so callers with an inclusive last line pass last + 1.
size_t rows_of(const std::vector<LineItem>& lines, size_t first, size_t end) {
  size_t rows = 0;
  for (size_t i = first; i < end; ++i) rows += lines[i].row_count();
  return rows;
}

// The byte length of the character that ends at `end` in `text`.
size_t char_len_before(std::string_view text, size_t end) {
  if (end == 0 || end > text.size()) return 0;
  // Steps back over UTF-8 continuation bytes, whose top bits are 10, to the lead byte. For "é",
  // bytes C3 A9, with end = 2, start goes from 1 to 0 and the length is 2.
  size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return end - start;
}

}  // namespace

// Turns wrap boundaries into adjoining half-open rows: a 10-byte line with boundaries 4 and 8
// gives 0..4, 4..8 and 8..10. Without a wrap width the whole line is one row, and an empty line
// still gets the row 0..0.
std::vector<Range> TextWrapper::break_rows(std::string_view line, gui::TextSystem& text_system) const {
  if (!wrap_width_) return {Range{0, line.size()}};
  std::vector<Range> rows;
  size_t previous = 0;
  const auto boundaries = text_system.wrap_line(line, font_, font_size_, *wrap_width_);
  for (const size_t boundary : boundaries) {
    rows.push_back({previous, boundary});
    previous = boundary;
  }
  // A boundary at the very end of the line would leave an empty trailing row.
  const bool ends_on_boundary =
      !boundaries.empty() && boundaries.back() != 0 && boundaries.back() == line.size();
  if (!ends_on_boundary) rows.push_back({previous, line.size()});
  return rows;
}

// Every row depends on the font, so a change passes the whole text to update as its own
// replacement. An equal font and size returns early to spare that work.
void TextWrapper::set_font(const gui::Font& font, float font_size, gui::TextSystem& text_system) {
  if (font == font_ && font_size == font_size_) return;
  font_ = font;
  font_size_ = font_size;
  const rope::Rope whole = text_;
  update(whole, {0, whole.length()}, whole.to_string(), text_system);
}

void TextWrapper::set_wrap_width(std::optional<float> width, gui::TextSystem& text_system) {
  if (width == wrap_width_) return;
  wrap_width_ = width;
  // A separate copy is handed over because update reads text_ as the old text and assigns it at
  // the end.
  const rope::Rope whole = text_;
  update(whole, {0, whole.length()}, whole.to_string(), text_system);
}

void TextWrapper::update(const rope::Rope& new_text, Range replaced, std::string_view inserted,
                         gui::TextSystem& text_system) {
  // Without this, wrap_rich_text could take its early return and leave the plain breaks made here
  // in place.
  rich_shape_.reset();
  // The logical lines of the old text that the replacement touched.
  const size_t old_lines = lines_.size();
  // Keeps an index within the stored lines, and gives 0 when there are none yet.
  const auto cap = [&](size_t line) { return old_lines == 0 ? 0 : std::min(line, old_lines - 1); };
  const size_t first = cap(text_.line_of_offset(std::min(replaced.start, text_.length())));
  const size_t last = std::max(first, cap(text_.line_of_offset(std::min(replaced.end, text_.length()))));
  if (longest_line_.first >= first && longest_line_.first <= last) longest_line_ = {0, 0};

  // The same span in the new text: from the start of the first touched line to the end of the line
  // holding the end of the inserted text.
  const rope_ext::RopeExt ext(new_text);
  // Text before the replacement is the same in both versions, so its start offset serves for the
  // new text too.
  const size_t start = std::min(replaced.start, new_text.length());
  const size_t new_first = new_text.line_of_offset(start);
  const size_t span_start =
      new_first < new_text.line_count() ? new_text.line_start(new_first) : new_text.length();
  const size_t new_last = new_text.line_of_offset(std::min(start + inserted.size(), new_text.length()));
  const size_t span_end = std::max(span_start, ext.line_end_offset(new_last));

  std::vector<LineItem> items;
  std::pair<size_t, size_t> longest_new{0, 0};
  bool has_longest_new = false;
  for (auto& line : split_lines(new_text.text_in({span_start, span_end}))) {
    const size_t index = new_first + items.size();
    if (line.size() > longest_new.second || !has_longest_new) {
      longest_new = {index, line.size()};
      has_longest_new = true;
    }
    auto rows = break_rows(line, text_system);
    items.push_back(LineItem{std::move(line), std::move(rows)});
  }

  if (lines_.empty()) {
    row_count_ = rows_of(items, 0, items.size());
    lines_ = std::move(items);
    recount_rows();
  } else {
    const size_t removed = last - first + 1;
    // The old lines' rows are subtracted before those lines are overwritten, and the new ones
    // added before `items` is moved from.
    row_count_ -= rows_of(lines_, first, last + 1);
    row_count_ += rows_of(items, 0, items.size());
    // Lines after the span move with it, and so does the longest line's index when it lies there.
    if (longest_line_.second > 0 && longest_line_.first > last) {
      longest_line_.first = longest_line_.first + items.size() - removed;
    }
    if (items.size() == removed) {
      // The usual keystroke: the same lines, rewrapped in place without moving the others.
      for (size_t i = 0; i < items.size(); ++i) {
        // The sum is set first, because the move on the next line empties the item's rows.
        row_sums_.set(first + i, items[i].row_count());
        lines_[first + i] = std::move(items[i]);
      }
    } else {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                   lines_.begin() + static_cast<std::ptrdiff_t>(last + 1));
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                    std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
      // A different number of lines shifts the index of each later line, so the sums are rebuilt
      // and not patched.
      recount_rows();
    }
  }
  if (has_longest_new && longest_new.second > longest_line_.second) longest_line_ = longest_new;
  text_ = new_text;
}

std::vector<std::pair<size_t, size_t>> FontPieceCutter::cut(size_t start, size_t end) {
  while (index_ < ranges_.size() && ranges_[index_].first.end <= start) ++index_;
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = index_; i < ranges_.size(); ++i) {
    const Range& range = ranges_[i].first;
    if (range.end <= start) continue;
    if (range.start >= end) break;
    const size_t a = std::max(range.start, start) - start;
    const size_t b = std::min(range.end, end) - start;
    if (a < b) out.emplace_back(a, b);
  }
  return out;
}

// Replaces the row breaks with those of the styled runs, leaving the lines' text alone. It gives
// up, keeping the present rows, if the runs do not cover the text exactly or the shaped line count
// differs from the stored one.
void TextWrapper::wrap_rich_text(std::string_view text, std::span<const gui::TextRun> runs,
                                 std::span<const std::pair<Range, std::string>> font_ranges,
                                 gui::TextSystem& text_system) {
  if (text.empty() || runs.empty()) return;
  size_t covered = 0;
  for (const auto& run : runs) covered += run.len;
  if (covered != text.size()) return;
  auto shaped = text_system.shape_text_shared(text, font_size_, runs, wrap_width_);
  if (shaped->size() != lines_.size()) return;
  // The same shape object with the same font ranges means these rows are already in place.
  if (shaped == rich_shape_ &&
      std::equal(font_ranges.begin(), font_ranges.end(), rich_ranges_.begin(), rich_ranges_.end()))
    return;
  size_t rows = 0;
  size_t line_start = 0;
  FontPieceCutter cutter(font_ranges);
  for (size_t j = 0; j < shaped->size(); ++j) {
    const auto& line = (*shaped)[j];
    const size_t line_end = line_start + line.unwrapped.len();
    const auto line_ranges = cutter.cut(line_start, line_end);
    std::vector<size_t> starts;
    // Only lines holding font ranges need the second measurement; the others take the breaks the
    // shaping already found.
    if (wrap_width_ && !line_ranges.empty()) {
      starts = scaled_row_starts(line, line_ranges, *wrap_width_);
    } else {
      for (const auto& boundary : line.wrap_boundaries) starts.push_back(line.boundary_index(boundary));
    }
    std::vector<Range> wrapped;
    size_t previous = 0;
    for (const size_t offset : starts) {
      // Boundaries at 0 or repeated ones would make empty rows. Starts 5, 5 and 9 in a 12-byte
      // line give 0..5, 5..9 and 9..12.
      if (offset > previous) {
        wrapped.push_back({previous, offset});
        previous = offset;
      }
    }
    wrapped.push_back({previous, line.unwrapped.len()});
    rows += wrapped.size();
    lines_[j].wrapped_lines = std::move(wrapped);
    // Skips the line feed between two lines.
    line_start = line_end + 1;
  }
  row_count_ = rows;
  recount_rows();
  // Holding the shape also keeps its address from being reused, so the pointer comparison above
  // stays reliable.
  rich_shape_ = std::move(shaped);
  rich_ranges_.assign(font_ranges.begin(), font_ranges.end());
}

// Goes through all the lines, so it suits changes that touch many; update sets single sums when
// the line count is unchanged.
void TextWrapper::recount_rows() {
  std::vector<size_t> counts(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) counts[i] = lines_[i].row_count();
  row_sums_.assign(std::move(counts));
}

// An offset on a soft-wrap boundary belongs to the row that starts there: with rows 0..5 and 5..9,
// local offset 5 is row 1, column 0.
DisplayPoint TextWrapper::offset_to_display_point(size_t offset) const {
  if (lines_.empty()) return {};
  offset = std::min(offset, text_.length());
  const size_t line = std::min(text_.line_of_offset(offset), lines_.size() - 1);
  const size_t line_start = text_.line_start(line);
  const size_t rows_before = row_sums_.rows_before(line);
  const size_t local = offset > line_start ? offset - line_start : 0;
  const auto& rows = lines_[line].wrapped_lines;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].start <= local && local < rows[i].end) return {rows_before + i, i, local - rows[i].start};
  }
  if (rows.empty()) return {rows_before, 0, 0};
  // The end of the line lies in none of the half-open rows, so it becomes the last row with the
  // column at its full length.
  const size_t i = rows.size() - 1;
  return {rows_before + i, i, rows[i].length()};
}

// Uses only the row and column of the point; local_row is ignored. A column past the row is cut to
// its end, so column 10 in row 5..9 gives local offset 9, and a row past the last line gives the
// end of the text.
size_t TextWrapper::display_point_to_offset(DisplayPoint point) const {
  const size_t line = row_sums_.line_of_row(point.row);
  if (line >= lines_.size()) return text_.length();
  const Range& row = lines_[line].wrapped_lines[point.row - row_sums_.rows_before(line)];
  return text_.line_start(line) + std::min(row.end, row.start + point.column);
}

// The length and the widest row are derived from the rows, so rows have to be set through here to
// keep them in step.
void LineLayout::set_wrapped_lines(std::vector<Row> rows) {
  wrapped_lines_ = std::move(rows);
  len_ = 0;
  longest_width_ = 0;
  for (const auto& row : wrapped_lines_) {
    len_ += row->len();
    longest_width_ = std::max(longest_width_, row->width());
  }
}

std::optional<gui::Point> LineLayout::position_for_index(size_t index, float line_height) const {
  size_t start = 0;
  for (size_t i = 0; i < wrapped_lines_.size(); ++i) {
    const auto& row = *wrapped_lines_[i];
    const bool last = i + 1 == wrapped_lines_.size();
    const size_t end = start + row.len();
    // A wrap boundary is placed at the start of the next row; only the last row accepts its own
    // end. An index past the line gives nothing.
    if (index >= start && (index < end || (last && index == end))) {
      return gui::Point{row.x_for_index(index - start), static_cast<float>(i) * line_height};
    }
    start = end;
  }
  return std::nullopt;
}

// Each row covers its top edge but not its bottom one: at height 20, y = 20 is row 1. A y above or
// below the line gives nothing, which lets callers go on to another line.
std::optional<LineLayout::RowAt> LineLayout::row_at_y(float y, float line_height) const {
  size_t start = 0;
  for (size_t i = 0; i < wrapped_lines_.size(); ++i) {
    const float top = static_cast<float>(i) * line_height;
    if (y >= top && y < top + line_height) return RowAt{i, start};
    start += wrapped_lines_[i]->len();
  }
  return std::nullopt;
}

size_t LineLayout::closest_on_row(RowAt at, float x) const {
  const auto& row = *wrapped_lines_[at.row];
  size_t index = row.closest_index_for_x(x);
  // The soft-wrap boundary belongs to the next row: stay on this one.
  if (at.row + 1 < wrapped_lines_.size() && index == row.len()) index -= char_len_before(row.text, index);
  return at.start + index;
}

// The strict lookup: it also gives nothing when the row has no index at this x, where
// closest_index_for_position settles for the nearest.
std::optional<size_t> LineLayout::index_for_position(gui::Point point, float line_height) const {
  const auto at = row_at_y(point.y, line_height);
  if (!at) return std::nullopt;
  const auto index = wrapped_lines_[at->row]->index_for_x(point.x);
  if (!index) return std::nullopt;
  return at->start + *index;
}

std::optional<size_t> LineLayout::closest_index_for_position(gui::Point point, float line_height) const {
  const auto at = row_at_y(point.y, line_height);
  if (!at) return std::nullopt;
  return closest_on_row(*at, point.x);
}

// Has no y to go by: it takes the first row at least as wide as x, and the end of the line if none
// is.
size_t LineLayout::closest_index_for_x(float x) const {
  size_t start = 0;
  for (size_t i = 0; i < wrapped_lines_.size(); ++i) {
    if (wrapped_lines_[i]->width() >= x) return closest_on_row({i, start}, x);
    start += wrapped_lines_[i]->len();
  }
  return len_;
}

// The origin is the top left of the first row, and each further row is drawn one line height
// lower, matching the y values position_for_index returns.
void LineLayout::paint(gui::Point origin, float line_height, gui::Window& window) const {
  for (size_t i = 0; i < wrapped_lines_.size(); ++i) {
    window.paint_line({origin.x, origin.y + static_cast<float>(i) * line_height}, line_height,
                      wrapped_lines_[i]);
  }
}

}  // namespace input::text_wrapper
