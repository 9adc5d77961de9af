#include "input/element.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "input/rope_ext.h"
#include "kit/root.h"
#include "kit/theme.h"

namespace input::element {
namespace {

using text_wrapper::FontPieceCutter;
using text_wrapper::LineLayout;

gui::Rgba theme_color(gui::App& app, std::string_view slot) {
  return kit::theme(app).color(slot).to_rgba();
}

// The runs covering [start, end) of a text whose runs start at 0, each cut to that stretch.
std::vector<gui::TextRun> cut_runs(std::span<const gui::TextRun> runs, size_t start, size_t end) {
  std::vector<gui::TextRun> out;
  size_t position = 0;
  for (const auto& run : runs) {
    const size_t a = std::max(position, start);
    const size_t b = std::min(position + run.len, end);
    if (a < b) {
      gui::TextRun cut = run;
      cut.len = b - a;
      out.push_back(std::move(cut));
    }
    position += run.len;
    if (position >= end) break;
  }
  return out;
}

// Cuts runs to stretches given in ascending order, as `cut_runs` does, without walking again over the
// runs that ended before the last stretch.
class RunCutter {
 public:
  explicit RunCutter(std::span<const gui::TextRun> runs) : runs_(runs) {}

  std::vector<gui::TextRun> cut(size_t start, size_t end) {
    skip_to(start);
    return cut_runs(runs_.subspan(index_), start - position_, end - position_);
  }

  // Whether `cut(start, end)` would equal `expected`, without copying the runs.
  bool cut_equals(std::span<const gui::TextRun> expected, size_t start, size_t end) {
    skip_to(start);
    size_t position = position_;
    size_t matched = 0;
    for (size_t i = index_; i < runs_.size(); ++i) {
      const gui::TextRun& run = runs_[i];
      const size_t a = std::max(position, start);
      const size_t b = std::min(position + run.len, end);
      if (a < b) {
        if (matched == expected.size() || !same_style(expected[matched], run) ||
            expected[matched].len != b - a)
          return false;
        ++matched;
      }
      position += run.len;
      if (position >= end) break;
    }
    return matched == expected.size();
  }

 private:
  static bool same_style(const gui::TextRun& a, const gui::TextRun& b) {
    return a.color == b.color && a.background == b.background && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.font_size == b.font_size && a.font == b.font;
  }

  void skip_to(size_t start) {
    while (index_ < runs_.size() && position_ + runs_[index_].len <= start) position_ += runs_[index_++].len;
  }

  std::span<const gui::TextRun> runs_;
  size_t index_ = 0;
  size_t position_ = 0;
};

// Whether a line of the last frame was shaped from this text, these rows and these font-range pieces
// (its runs are compared apart).
bool same_text_and_rows(const state::ShapedLinesCache::Line& cached, std::string_view text,
                        std::span<const Range> rows,
                        const std::vector<std::pair<size_t, size_t>>& font_pieces) {
  return cached.text.size() == text.size() && cached.rows.size() == rows.size() &&
         cached.font_pieces == font_pieces &&
         std::equal(rows.begin(), rows.end(), cached.rows.begin(),
                    [](const Range& a, const Range& b) { return a.start == b.start && a.end == b.end; }) &&
         cached.text == text;
}

bool has_background(const gui::ShapedLine& row) {
  return std::any_of(row.decorations.begin(), row.decorations.end(),
                     [](const gui::DecorationRun& d) { return d.background.has_value(); });
}

// The row's run backgrounds, full line height, as the line painter would draw them.
void paint_row_backgrounds(const gui::ShapedLine& row, gui::Point origin, float line_height,
                           gui::Window& window) {
  size_t start = 0;
  for (const auto& decoration : row.decorations) {
    const size_t end = start + decoration.len;
    if (decoration.background && start < end) {
      const float x0 = row.x_for_index(start);
      const float x1 = end >= row.len() ? row.width() : row.x_for_index(end);
      window.paint_quad(gui::Quad{gui::Bounds{{origin.x + x0, origin.y}, {x1 - x0, line_height}},
                                  {},
                                  gui::solid_background(*decoration.background),
                                  {},
                                  {}});
    }
    start = end;
  }
}

// Where the blanks that end `row` begin (the row's length when it ends in none).
size_t hanging_blanks_start(std::string_view row) {
  size_t end = row.size();
  while (end > 0 && (row[end - 1] == ' ' || row[end - 1] == '\t')) --end;
  return end;
}

// The rounded chip behind the glyphs of [chip_start, chip_end) of a row (offsets within the row).
// `closed` pads its right end too: the span goes on past blanks that hang after it at a soft break.
void paint_chip(const gui::ShapedLine& row, size_t chip_start, size_t chip_end, bool closed,
                gui::Point row_origin, float line_height, gui::Rgba color, gui::Window& window) {
  const gui::LineLayout& layout = row.layout;
  const float x0 = row.x_for_index(chip_start);
  const float x1 =
      (chip_end >= row.len() ? row.width() : row.x_for_index(chip_end)) + (closed ? kInlinePadding : 0);
  std::optional<float> top, bottom;
  gui::TextSystem& text_system = window.app().text_system();
  for (const auto& run : layout.runs) {
    for (const auto& glyph : run.glyphs) {
      if (glyph.index < chip_start || glyph.index >= chip_end || glyph.index >= row.text.size()) continue;
      size_t length = 0;
      const char32_t ch = rope::decode_at(row.text, glyph.index, &length);
      const auto ink =
          text_system.character_bounds(run.font_id, run.font_size.value_or(layout.font_size), ch);
      if (!ink || ink->size.height == 0) continue;
      top = std::min(top.value_or(ink->top()), ink->top());
      bottom = std::max(bottom.value_or(ink->bottom()), ink->bottom());
    }
  }
  if (!top) {
    // No ink (blanks only): the scaled glyph box.
    top = -kInlineScale * layout.ascent;
    bottom = kInlineScale * layout.descent;
  }
  const float baseline = layout.ascent + (line_height - layout.ascent - layout.descent) / 2;
  const gui::Bounds chip{
      {row_origin.x + x0 - kInlinePadding, row_origin.y + baseline + *top - kInlinePadding},
      {x1 - (x0 - kInlinePadding), *bottom - *top + 2 * kInlinePadding}};
  window.paint_quad(gui::Quad{chip, gui::CornersF::all(kChipRadius), gui::solid_background(color), {}, {}});
}

}  // namespace

void TextElement::record_focused_input(bool focused, gui::Window& window, gui::App& app) const {
  const auto root = kit::root_of(window, app);
  if (!root) return;
  const gui::EntityId id = input_.entity_id();
  const bool recorded = root->read(app).focused_input == id;
  if (focused && !recorded) {
    root->update(app, [&](kit::Root& r, gui::Context<kit::Root>&) { r.focused_input = id; });
  } else if (!focused && recorded) {
    // Cleared at the start of the next frame if the record still names this input. Only an input that
    // is unfocused and recorded now can be recorded then, and asking for a next-frame callback on every
    // paint would draw one more frame after every frame.
    window.on_next_frame([root = root->downgrade(), id](gui::Window&, gui::App& app) {
      root.update(app, [&](kit::Root& r, gui::Context<kit::Root>&) {
        if (r.focused_input == id) r.focused_input.reset();
      });
    });
  }
}

gui::LayoutId TextElement::request_layout(gui::Window& window, gui::App& app) {
  const state::InputState& input = input_.read(app);
  const mode::InputMode& mode = input.mode();
  const float line_height = window.line_height();
  gui::Style style;
  style.size.width = gui::percent(100);
  if (mode.is_single_line()) {
    style.size.height = gui::px(line_height);
  } else {
    style.size.height = gui::percent(100);
    style.flex_grow = 1;
    style.rare_layout_to_set().min_size.height =
        gui::px(line_height * static_cast<float>(mode.visible_rows()));
  }
  return window.request_layout(style, {});
}

void TextElement::prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) {
  prepaint_ = layout(bounds, window, app);
}

gui::ShapedLine TextElement::shape_inline_line(const state::InputState& input, std::string_view text,
                                               std::span<const gui::TextRun> runs, size_t start,
                                               gui::Window& window, float font_size) {
  const auto font_ranges = input.clipped_font_ranges();
  const std::vector<std::pair<size_t, size_t>> scaled =
      FontPieceCutter(font_ranges).cut(start, start + text.size());
  gui::ShapedLine line = window.app().text_system().shape_line(text, font_size, runs);
  if (scaled.empty()) return line;
  return line.with_scaled_ranges(scaled, kInlineScale, kInlinePadding);
}

std::optional<std::vector<gui::Point>> TextElement::layout_match_range(size_t start, size_t end,
                                                                       const state::LastLayout& layout,
                                                                       gui::Point origin) {
  if (start >= end) return std::nullopt;
  struct Rect {
    float left, right, top;
  };
  std::vector<Rect> rects;
  const float h = layout.line_height;
  size_t line_start = layout.visible_range_offset.start;
  float top = layout.visible_top;
  for (const LineLayout& line : *layout.lines) {
    const auto relative = [&](size_t offset) { return offset > line_start ? offset - line_start : 0; };
    const auto start_at = line.position_for_index(relative(start), h);
    const auto end_at = line.position_for_index(relative(end), h);
    if (start_at || end_at) {
      // A selection reaching past this line ends at its end; one that began before it starts at its start.
      const gui::Point a = start_at.value_or(gui::Point{0, 0});
      const gui::Point b = end_at ? *end_at : line.position_for_index(line.len(), h).value_or(gui::Point{});
      const auto first_row = static_cast<size_t>(a.y / h);
      const auto last_row = static_cast<size_t>(b.y / h);
      for (size_t row = first_row; row <= last_row; ++row) {
        const float row_top = top + static_cast<float>(row) * h;
        if (row == first_row) {
          const float right = first_row == last_row ? b.x : line.longest_width();
          rects.push_back({a.x, std::max(right, a.x + kMinSelectionWidth), row_top});
        } else if (row < last_row) {
          rects.push_back({0, line.longest_width(), row_top});
        } else {
          rects.push_back({0, b.x, row_top});
        }
      }
      if (end_at) break;
    }
    line_start += line.len() + 1;
    top += static_cast<float>(line.row_count()) * h;
  }
  if (rects.empty()) return std::nullopt;
  for (auto& r : rects) {
    if (r.left > r.right) std::swap(r.left, r.right);
  }
  const gui::Point shift = origin + gui::Point{layout.line_number_width, 0};
  std::vector<gui::Point> points;
  for (const auto& r : rects) {
    points.push_back(shift + gui::Point{r.right, r.top});
    points.push_back(shift + gui::Point{r.right, r.top + h});
    points.push_back(shift + gui::Point{r.left, r.top + h});
  }
  points.push_back(shift + gui::Point{rects.back().left, rects.back().top});
  for (size_t i = rects.size() - 1; i > 0; --i) {
    const Rect& current = rects[i];
    const Rect& above = rects[i - 1];
    // The left edge steps right going up: turn the corner instead of cutting across.
    if (above.left > current.left) points.push_back(shift + gui::Point{above.left, current.top});
    points.push_back(shift + gui::Point{above.left, above.top});
  }
  return points;
}

namespace {

// What every stage of one layout pass reads: the input as this frame's wrap left it.
struct LayoutFrame {
  const state::InputState& input;
  const rope::Rope& text;
  const rope_ext::RopeExt ext;
  const text_wrapper::TextWrapper& wrapper;
  gui::Bounds bounds;
  gui::TextStyle style;
  float font_size;
  float line_height;
  bool multi_line;
};

// The lines laid out this frame: [first, end) as rows count them, and the text they cover.
struct VisibleLines {
  size_t first = 0;
  size_t end = 1;
  // Where line `first` starts, from the top of the text.
  float top = 0;
  size_t line_count = 0;
  size_t last_line = 0;
  Range range;
};

// From the last line wholly above the view to the first that reaches its bottom.
VisibleLines visible_lines(const LayoutFrame& frame, gui::Window& window) {
  const state::InputState& input = frame.input;
  const float line_height = frame.line_height;
  VisibleLines visible;
  if (frame.multi_line) {
    const float scroll_y = input.pending_scroll_offset().value_or(input.scroll_handle().offset()).y;
    visible.end = frame.wrapper.row_count();
    // Line i's bottom is the rows of lines 0..=i times the line height, so the lines wholly above the
    // view and those ending before its bottom are leading runs, found from the running row totals.
    const row_sums::RowSums& sums = frame.wrapper.row_sums();
    const auto bottom_of = [&](size_t rows) { return static_cast<float>(rows) * line_height; };
    // An auto-grow input's own box holds every row; the enclosing clip (in the text's coordinates,
    // widened by the margin) tells which of them can be seen.
    std::optional<std::pair<float, float>> clip;
    if (input.mode().is_auto_grow()) {
      if (const auto mask = window.content_mask()) {
        const float margin = kClippedMarginRows * line_height;
        const float origin = frame.bounds.top() + scroll_y;
        clip = std::pair{mask->top() - origin - margin, mask->bottom() - origin + margin};
      }
    }
    const size_t short_of_bottom = sums.leading_while([&](size_t rows) {
                                         return !(bottom_of(rows) + scroll_y >= frame.bounds.size.height) &&
                                                (!clip || bottom_of(rows) < clip->second);
                                       })
                                       .lines;
    if (short_of_bottom < sums.size()) visible.end = short_of_bottom + 1;
    const size_t above =
        std::min(sums.leading_while([&](size_t rows) {
                       return bottom_of(rows) < -scroll_y || (clip && bottom_of(rows) < clip->first);
                     })
                     .lines,
                 visible.end);
    if (above > 0 && above <= frame.wrapper.lines().size()) {
      visible.first = above - 1;
      visible.top = bottom_of(sums.rows_before(visible.first));
    }
  }
  // The range may count rows past the last line: only lines that exist are laid out.
  const rope::Rope& text = frame.text;
  visible.line_count = text.line_count();
  visible.last_line = std::min(std::max(visible.end, visible.first + 1), visible.line_count) - 1;
  const size_t first_start =
      visible.first < visible.line_count ? text.line_start(visible.first) : text.length();
  visible.range = Range{first_start, std::max(first_start, frame.ext.line_end_offset(visible.last_line))};
  return visible;
}

using HighlightStyles = std::vector<std::pair<Range, const gui::TextStyleRefinement*>>;

// The owner's highlight styles clipped to the visible text; none unless they cover it without a gap.
HighlightStyles highlight_styles(const state::InputState& input, Range visible) {
  HighlightStyles styles;
  if (input.inline_styles().empty() || input.is_masked()) return styles;
  size_t covered = visible.start;
  for (const auto& [range, refinement] : input.inline_styles()) {
    Range clipped = input.clip_range(range);
    clipped.start = std::clamp(clipped.start, visible.start, visible.end);
    clipped.end = std::clamp(clipped.end, visible.start, visible.end);
    if (clipped.start >= clipped.end) continue;
    if (clipped.start != covered) return {};
    covered = clipped.end;
    styles.emplace_back(clipped, refinement.get());
  }
  if (covered != visible.end) styles.clear();
  return styles;
}

// The text shaped this frame: the placeholder, the mask, the visible lines or the whole line.
struct DisplayText {
  std::string text;
  // Offset of `text` in the input's text.
  size_t start = 0;
  gui::Rgba color;
  bool placeholder = false;
};

DisplayText display_text(const LayoutFrame& frame, Range visible, const std::string& placeholder,
                         gui::App& app) {
  DisplayText display;
  const rope::Rope& text = frame.text;
  display.placeholder = text.length() == 0;
  display.color = theme_color(app, "foreground");
  if (display.placeholder) {
    display.text = placeholder;
    display.color = theme_color(app, "muted.foreground");
  } else if (frame.input.is_masked()) {
    display.text.reserve(text.summary().chars);
    for (size_t i = 0; i < text.summary().chars; ++i) display.text += kMaskCharacter;
  } else if (frame.multi_line) {
    display.text = text.text_in(visible);
    display.start = visible.start;
  } else {
    display.text = text.to_string();
  }
  return display;
}

// The runs over the display text: one per highlight style (inline font ranges take their family and
// lose their background, a composition is underlined), else one plain run.
std::vector<gui::TextRun> text_runs(const DisplayText& display, const HighlightStyles& styles,
                                    const gui::TextStyle& base,
                                    const std::vector<std::pair<Range, std::string>>& font_ranges,
                                    const std::optional<Range>& marked) {
  std::vector<gui::TextRun> runs;
  if (display.placeholder || styles.empty()) {
    runs.push_back(gui::TextRun{display.text.size(), base.font(), display.color, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt});
    return runs;
  }
  for (const auto& [range, refinement] : styles) {
    gui::TextStyle run_style = base;
    run_style.refine(*refinement);
    gui::TextRun run = run_style.to_run(range.length());
    if (const std::string* family = state::inline_font_family(font_ranges, range)) {
      // Painting draws a rounded chip behind these glyphs instead.
      run.font.family = *family;
      run.background.reset();
    }
    if (marked && marked->start <= range.start && range.end <= marked->end)
      run.underline = gui::UnderlineStyle{display.color, 1, false};
    runs.push_back(std::move(run));
  }
  return runs;
}

LineLayout one_row(gui::ShapedLine shaped) {
  LineLayout line;
  line.set_wrapped_lines({std::make_shared<const gui::ShapedLine>(std::move(shaped))});
  return line;
}

// The shaped lines of this frame and the cache that the next frame reuses them from.
struct ShapedRows {
  std::shared_ptr<std::vector<LineLayout>> lines = std::make_shared<std::vector<LineLayout>>();
  state::ShapedLinesCache cache;
};

// Each visible line of a multi-line input cut into the wrapper's rows and shaped row by row; a line
// whose inputs equal those of a line of the last frame takes that line's rows.
ShapedRows shape_visible_lines(const LayoutFrame& frame, const VisibleLines& visible,
                               const DisplayText& display, const std::vector<gui::TextRun>& runs,
                               const std::vector<std::pair<Range, std::string>>& font_ranges,
                               state::ShapedLinesCache& previous, gui::Window& window,
                               gui::TextSystem& text_system) {
  ShapedRows shaped_rows;
  state::ShapedLinesCache& cache = shaped_rows.cache;
  const auto& wrapped = frame.wrapper.lines();
  const std::string& text = display.text;
  // A line's rows are shaped from its text, its rows, its runs and the font-range pieces inside it
  // alone. The pieces are found per line only when the ranges are in order, as the row shaping
  // assumes.
  cache.text_system = &text_system;
  cache.font_size = frame.font_size;
  cache.first = visible.first;
  cache.line_count = visible.line_count;
  const bool same_frame_inputs =
      previous.text_system == &text_system && previous.font_size == frame.font_size;
  const bool pieces_per_line =
      std::is_sorted(font_ranges.begin(), font_ranges.end(),
                     [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
  std::vector<bool> taken(previous.lines.size(), false);
  RunCutter run_cutter(runs);
  // The same line sits at the same index after an edit below it, or as far from the end after one above.
  const auto find_cached =
      [&](size_t index, std::string_view line_text, std::span<const Range> rows, size_t line_start,
          const std::vector<std::pair<size_t, size_t>>& pieces) -> std::optional<size_t> {
    if (!same_frame_inputs) return std::nullopt;
    const std::optional<size_t> candidates[] = {
        index >= previous.first ? std::optional<size_t>(index - previous.first) : std::nullopt,
        index + previous.line_count >= visible.line_count + previous.first
            ? std::optional<size_t>(index + previous.line_count - visible.line_count - previous.first)
            : std::nullopt};
    for (const auto& candidate : candidates) {
      if (!candidate || *candidate >= previous.lines.size() || taken[*candidate]) continue;
      const state::ShapedLinesCache::Line& cached = previous.lines[*candidate];
      if (same_text_and_rows(cached, line_text, rows, pieces) &&
          run_cutter.cut_equals(cached.runs, line_start, line_start + line_text.size())) {
        return candidate;
      }
    }
    return std::nullopt;
  };
  FontPieceCutter piece_cutter(font_ranges);
  size_t piece_start = 0;
  size_t index = visible.first;
  while (index <= visible.last_line && piece_start <= text.size()) {
    const size_t feed = text.find('\n', piece_start);
    const size_t piece_end = feed == std::string::npos ? text.size() : feed;
    const size_t length = piece_end - piece_start;
    const std::string_view line_text = std::string_view(text).substr(piece_start, length);
    const Range whole_line{0, length};
    const std::span<const Range> rows = index < wrapped.size() && wrapped[index].len() == length
                                            ? std::span<const Range>(wrapped[index].wrapped_lines)
                                            : std::span<const Range>(&whole_line, 1);
    const bool rows_inside = std::all_of(rows.begin(), rows.end(), [&](const Range& row) {
      return row.start <= row.end && row.end <= length;
    });
    const bool cacheable = pieces_per_line && rows_inside;
    std::vector<std::pair<size_t, size_t>> pieces;
    if (cacheable) pieces = piece_cutter.cut(display.start + piece_start, display.start + piece_end);
    const auto hit = cacheable ? find_cached(index, line_text, rows, piece_start, pieces) : std::nullopt;
    if (hit) {
      taken[*hit] = true;
      shaped_rows.lines->push_back(previous.lines[*hit].layout);
      cache.lines.push_back(std::move(previous.lines[*hit]));
    } else {
      std::vector<LineLayout::Row> shaped;
      shaped.reserve(rows.size());
      for (const Range& row : rows) {
        const auto row_runs = cut_runs(runs, piece_start + row.start, piece_start + row.end);
        shaped.push_back(std::make_shared<const gui::ShapedLine>(TextElement::shape_inline_line(
            frame.input, std::string_view(text).substr(piece_start + row.start, row.length()), row_runs,
            display.start + piece_start + row.start, window, frame.font_size)));
      }
      LineLayout line;
      line.set_wrapped_lines(std::move(shaped));
      // Entries stay one per line, so that indices match; one without rows never matches.
      cache.lines.push_back(cacheable
                                ? state::ShapedLinesCache::Line{std::string(line_text),
                                                                std::vector<Range>(rows.begin(), rows.end()),
                                                                run_cutter.cut(piece_start, piece_end),
                                                                std::move(pieces), line}
                                : state::ShapedLinesCache::Line{});
      shaped_rows.lines->push_back(std::move(line));
    }
    if (feed == std::string::npos) break;
    piece_start = feed + 1;
    ++index;
  }
  return shaped_rows;
}

// The placeholder of a multi-line input, a row per line of it.
std::shared_ptr<std::vector<LineLayout>> shape_placeholder_lines(const DisplayText& display,
                                                                 const std::vector<gui::TextRun>& runs,
                                                                 float font_size,
                                                                 gui::TextSystem& text_system) {
  auto lines = std::make_shared<std::vector<LineLayout>>();
  size_t piece_start = 0;
  while (true) {
    const size_t feed = display.text.find('\n', piece_start);
    const size_t piece_end = feed == std::string::npos ? display.text.size() : feed;
    const auto piece_runs = cut_runs(runs, piece_start, piece_end);
    lines->push_back(one_row(text_system.shape_line(
        std::string_view(display.text).substr(piece_start, piece_end - piece_start), font_size, piece_runs)));
    if (feed == std::string::npos) break;
    piece_start = feed + 1;
  }
  return lines;
}

// The scrollable size: a line that does not wrap may be wider than the element. `plain_row`, when
// given, is a row shaped this frame from the whole text in one plain run of the base style: the
// longest line's width when that line is its text.
gui::Size scroll_size(const LayoutFrame& frame, const VisibleLines& visible, std::optional<float> wrap_width,
                      const gui::TextStyle& base, gui::Rgba color, const gui::ShapedLine* plain_row,
                      gui::TextSystem& text_system) {
  float content_width = wrap_width.value_or(0);
  if (!(frame.multi_line && frame.input.soft_wrap())) {
    const size_t longest = std::min(frame.wrapper.longest_line().first, visible.line_count - 1);
    const std::string longest_text = frame.ext.slice_line(longest);
    if (plain_row && plain_row->text == longest_text) {
      content_width = plain_row->width();
    } else {
      const gui::TextRun run{longest_text.size(), base.font(), color, {}, {}, {}, {}};
      content_width = text_system.shape_line(longest_text, frame.font_size, std::span(&run, 1)).width();
    }
  }
  const gui::Bounds& bounds = frame.bounds;
  return gui::Size{
      content_width + kRightInset > bounds.size.width ? content_width + kRightInset : content_width,
      std::max(bounds.size.height, static_cast<float>(frame.wrapper.row_count()) * frame.line_height)};
}

// Caret and selection offsets in the display text; a composition puts all three at its end.
struct CaretOffsets {
  size_t selection_start = 0, selection_end = 0, caret = 0;
};

CaretOffsets caret_offsets(const state::InputState& input, const std::optional<Range>& marked) {
  const Range selection = input.selection_range();
  CaretOffsets offsets{selection.start, selection.end,
                       input.selection_reversed() ? selection.start : selection.end};
  if (marked) offsets.selection_start = offsets.selection_end = offsets.caret = marked->end;
  if (input.is_masked()) {
    const rope::Rope& text = input.text();
    offsets.selection_start = text.offset_to_char_index(offsets.selection_start);
    offsets.selection_end = text.offset_to_char_index(offsets.selection_end);
    offsets.caret = text.offset_to_char_index(offsets.caret);
  }
  return offsets;
}

// Where the caret sits, from the top left of the text; none when no laid-out line holds it.
std::optional<gui::Point> caret_position(const LayoutFrame& frame, const VisibleLines& visible,
                                         const std::vector<LineLayout>& lines, size_t caret) {
  const state::InputState& input = frame.input;
  const rope::Rope& text = frame.text;
  const auto& wrapped = frame.wrapper.lines();
  const float line_height = frame.line_height;
  const size_t first = visible.first;
  const size_t caret_line =
      input.is_masked() ? 0 : std::min(text.line_of_offset(caret), visible.line_count - 1);
  if (caret_line >= first && caret_line - first < lines.size()) {
    // The usual case: the caret's line is laid out, and only the visible lines before it are counted.
    float top = visible.top;
    for (size_t i = first; i < caret_line && i < wrapped.size(); ++i)
      top += static_cast<float>(wrapped[i].row_count()) * line_height;
    const size_t line_start = input.is_masked() ? 0 : text.line_start(caret_line);
    if (const auto p = lines[caret_line - first].position_for_index(caret - line_start, line_height))
      return gui::Point{p->x, top + p->y};
    return std::nullopt;
  }
  // A line before the caret's line neither holds the caret nor starts at or after it: the walk can
  // begin at the caret's line.
  const size_t from = wrapped.empty() ? 0 : std::min(caret_line, wrapped.size() - 1);
  size_t line_start = text.line_start(from);
  float top = static_cast<float>(frame.wrapper.rows_before(from)) * line_height;
  for (size_t i = from; i < std::max<size_t>(wrapped.size(), 1); ++i) {
    if (i >= first && i - first < lines.size()) {
      const LineLayout& line = lines[i - first];
      if (caret >= line_start && caret - line_start <= line.len())
        if (const auto p = line.position_for_index(caret - line_start, line_height))
          return gui::Point{p->x, top + p->y};
    } else if (caret <= line_start) {
      return gui::Point{0, top};
    }
    if (i >= wrapped.size()) break;
    line_start += wrapped[i].len() + 1;
    top += static_cast<float>(wrapped[i].row_count()) * line_height;
  }
  return std::nullopt;
}

// The scroll offset after following the caret, when it moved and the selection is not the whole text.
gui::Point follow_caret(const LayoutFrame& frame, const VisibleLines& visible,
                        std::optional<gui::Point> caret_at) {
  const state::InputState& input = frame.input;
  gui::Point scroll = input.scroll_handle().offset();
  const Range selection = input.selection_range();
  const auto last_selection = input.last_selected_range();
  const bool selection_changed =
      !last_selection || last_selection->start != selection.start || last_selection->end != selection.end;
  const bool selects_all = selection.start == 0 && selection.end == frame.text.length();
  if (!caret_at || selects_all || !selection_changed) return scroll;
  const float line_height = frame.line_height;
  const float limit = frame.bounds.size.width - kRightInset;
  if (caret_at->x + scroll.x > limit) {
    scroll.x = limit - caret_at->x;
  } else if (caret_at->x + scroll.x < 0) {
    scroll.x = -caret_at->x;
  }
  const bool long_view = !input.mode().is_auto_grow() && visible.end - visible.first >= kLongViewRows;
  const float margin = long_view ? kLongViewMarginRows * line_height : line_height;
  if (caret_at->y + scroll.y > frame.bounds.size.height - margin) {
    scroll.y -= line_height;
  } else if (caret_at->y + scroll.y < margin) {
    scroll.y = std::min(scroll.y + line_height, 0.0f);
  }
  if (caret_at->y + scroll.y < 0) scroll.y = -caret_at->y;
  return scroll;
}

}  // namespace

PrepaintState TextElement::layout(gui::Bounds bounds, gui::Window& window, gui::App& app) {
  // The text style of the frame.
  const gui::TextStyle style = window.text_style();
  const gui::Font font = style.font();
  const float font_size = style.font_size_px(window.rem_size());
  // The state rewraps first: font, first wrap, rich-text rows, auto-grow rows.
  state::ShapedLinesCache previous;
  input_.update(app, [&](state::InputState& s, gui::Context<state::InputState>& cx) {
    s.layout_update(font, font_size, window, cx);
    previous = std::exchange(s.shaped_lines_cache(), state::ShapedLinesCache{});
  });
  const state::InputState& input = input_.read(app);
  const LayoutFrame frame{
      input,     input.text(),         rope_ext::RopeExt(input.text()), input.text_wrapper(), bounds, style,
      font_size, window.line_height(), input.mode().is_multi_line()};
  gui::TextSystem& text_system = app.text_system();
  const float line_height = frame.line_height;

  const VisibleLines visible = visible_lines(frame, window);
  const HighlightStyles styles = highlight_styles(input, visible.range);
  const DisplayText display = display_text(frame, visible.range, input.placeholder_text(), app);
  const std::optional<float> wrap_width = frame.multi_line && input.soft_wrap()
                                              ? std::optional<float>(bounds.size.width - kRightInset)
                                              : std::nullopt;
  gui::TextStyle base = style;
  base.color = display.color;
  const auto font_ranges = input.clipped_font_ranges();
  const auto marked = input.marked_range();
  const std::vector<gui::TextRun> runs = text_runs(display, styles, base, font_ranges, marked);

  ShapedRows shaped;
  if (frame.multi_line && !display.placeholder) {
    shaped = shape_visible_lines(frame, visible, display, runs, font_ranges, previous, window, text_system);
  } else if (frame.multi_line) {
    shaped.lines = shape_placeholder_lines(display, runs, font_size, text_system);
  } else {
    shaped.lines->push_back(one_row(shape_inline_line(input, display.text, runs, 0, window, font_size)));
  }
  const std::shared_ptr<std::vector<LineLayout>>& lines = shaped.lines;
  // A single line of its own text, in one plain run and without scaled font ranges, measures what the
  // scroll size would shape again.
  const bool plain_single_line = !frame.multi_line && !display.placeholder && !input.is_masked() &&
                                 styles.empty() && font_ranges.empty() && lines->size() == 1 &&
                                 (*lines)[0].row_count() == 1;
  const gui::ShapedLine* plain_row = plain_single_line ? (*lines)[0].wrapped_lines()[0].get() : nullptr;
  const gui::Size content_size =
      scroll_size(frame, visible, wrap_width, base, display.color, plain_row, text_system);

  const CaretOffsets offsets = caret_offsets(input, marked);
  const std::optional<gui::Point> caret_at = caret_position(frame, visible, *lines, offsets.caret);
  gui::Point scroll = follow_caret(frame, visible, caret_at);

  // Caret bounds (vertical scroll left to painting).
  std::optional<gui::Bounds> cursor_bounds;
  if (caret_at) {
    const float height = std::min(line_height, kCaretHeightPerFontSize * font_size);
    cursor_bounds = gui::Bounds{
        {bounds.left() + scroll.x + caret_at->x, bounds.top() + caret_at->y + (line_height - height) / 2},
        {kCaretWidth, height}};
  }

  // A scroll request wins; the text's origin moves with the offset.
  if (const auto pending = input.pending_scroll_offset()) scroll = *pending;
  const gui::Bounds text_bounds = bounds.offset(scroll);

  state::LastLayout last_layout;
  last_layout.wrap_width = wrap_width;
  last_layout.lines = lines;
  last_layout.visible_range = {visible.first, visible.end};
  last_layout.visible_range_offset = visible.range;
  last_layout.cursor_bounds = cursor_bounds;
  last_layout.visible_top = visible.top;
  last_layout.line_height = line_height;

  // Selection outline: none while a composition shows.
  std::optional<std::vector<gui::Point>> selection_path;
  const bool composing = marked && marked->start < marked->end;
  if (offsets.selection_start != offsets.selection_end && !composing) {
    const size_t visible_end = input.is_masked() ? display.text.size() : visible.range.end;
    selection_path = layout_match_range(
        std::max(std::min(offsets.selection_start, offsets.selection_end), visible.range.start),
        std::min(std::max(offsets.selection_start, offsets.selection_end), visible_end), last_layout,
        text_bounds.origin);
  }

  // Only this frame's lines are kept.
  input_.update(app, [&](state::InputState& s, gui::Context<state::InputState>&) {
    s.shaped_lines_cache() = std::move(shaped.cache);
  });

  return PrepaintState{std::move(last_layout), text_bounds,   scroll,
                       content_size,           cursor_bounds, std::move(selection_path)};
}

void TextElement::paint(gui::Bounds bounds, gui::Window& window, gui::App& app) {
  if (!prepaint_) return;
  const PrepaintState& prepainted = *prepaint_;
  const state::LastLayout& layout = prepainted.last_layout;

  const bool caret_visible = input_.update(
      app,
      [&](state::InputState& s, gui::Context<state::InputState>& cx) { return s.show_cursor(window, cx); });
  const state::InputState& input = input_.read(app);
  const gui::FocusHandle focus = input.focus_handle();
  const bool focused = focus.is_focused(window);
  // The platform's text input reaches the focused state through this frame's handler.
  if (focused)
    window.handle_input(focus,
                        std::make_shared<state::InputHandler>(input_.downgrade(), window, prepainted.bounds));
  record_focused_input(focused, window, app);

  const float line_height = window.line_height();
  const float text_offset = input.is_masked() && input.text().length() > 0 ? kMaskedTextDrop : 0;
  std::vector<std::pair<Range, std::optional<gui::Rgba>>> highlights;
  for (const auto& [range, refinement] : input.inline_styles()) {
    highlights.emplace_back(input.clip_range(range), refinement->background);
  }
  const auto font_ranges = input.clipped_font_ranges();
  const gui::Point origin = prepainted.bounds.origin + gui::Point{layout.line_number_width, 0};

  // Run backgrounds and inline-code chips, row by row, under everything else.
  {
    float y = layout.visible_top + text_offset;
    size_t offset = layout.visible_range_offset.start;
    for (const LineLayout& line : *layout.lines) {
      for (size_t i = 0; i < line.row_count(); ++i) {
        const gui::ShapedLine& row = *line.wrapped_lines()[i];
        const gui::Point row_origin{origin.x,
                                    prepainted.bounds.top() + y + static_cast<float>(i) * line_height};
        paint_row_backgrounds(row, row_origin, line_height, window);
        const size_t row_start = offset;
        const size_t row_end = offset + row.len();
        // Blanks before a soft break hang past the wrap width, where a chip around them would be cut
        // off at the input's edge: chips end at the row's last glyph instead.
        const size_t chip_limit =
            i + 1 < line.row_count() ? row_start + hanging_blanks_start(row.text) : row_end;
        for (const auto& [range, family] : font_ranges) {
          if (range.end <= row_start) continue;
          if (range.start >= row_end) break;
          const size_t chip_start = std::max(range.start, row_start);
          const size_t chip_end = std::min(range.end, chip_limit);
          const bool closed = chip_end < std::min(range.end, row_end);
          if (chip_start >= chip_end) continue;
          const auto covering = std::find_if(highlights.begin(), highlights.end(),
                                             [&](const auto& h) { return h.first.end > chip_start; });
          if (covering == highlights.end() || !covering->second) continue;
          paint_chip(row, chip_start - row_start, chip_end - row_start, closed, row_origin, line_height,
                     *covering->second, window);
        }
        offset = row_end;
      }
      offset += 1;
      y += static_cast<float>(line.row_count()) * line_height;
    }
  }

  // The selection, only in the active window.
  if (window.is_window_active() && prepainted.selection_path) {
    window.paint_path(gui::PathFill{*prepainted.selection_path, theme_color(app, "selection.background")});
  }

  // Text. Run backgrounds were painted under the chips and the selection already.
  {
    float y = prepainted.bounds.top() + layout.visible_top + text_offset;
    for (const LineLayout& line : *layout.lines) {
      for (size_t i = 0; i < line.row_count(); ++i) {
        const auto& row = line.wrapped_lines()[i];
        const gui::Point at{origin.x, y + static_cast<float>(i) * line_height};
        if (has_background(*row)) {
          auto plain = std::make_shared<gui::ShapedLine>(*row);
          for (auto& decoration : plain->decorations) decoration.background.reset();
          window.paint_line(at, line_height, std::move(plain));
        } else {
          window.paint_line(at, line_height, row);
        }
      }
      y += static_cast<float>(line.row_count()) * line_height;
    }
  }

  // Caret.
  if (focused && caret_visible && prepainted.cursor_bounds) {
    gui::Bounds caret = *prepainted.cursor_bounds;
    caret.origin.y += prepainted.scroll_offset.y;
    window.paint_quad(gui::Quad{caret, {}, gui::solid_background(theme_color(app, "caret")), {}, {}});
  }

  // The state keeps what was painted for hit tests and caret moves until the next frame.
  input_.update(app, [&](state::InputState& s, gui::Context<state::InputState>& cx) {
    s.paint_write_back(prepainted.bounds, layout, prepainted.scroll_size, prepainted.scroll_offset, bounds,
                       s.selection_range(), cx);
  });

  // A drag goes on wherever the pointer is in the window.
  window.on_mouse_event<gui::MouseMoveEvent>([weak = input_.downgrade()](const gui::MouseMoveEvent& event,
                                                                         gui::DispatchPhase phase,
                                                                         gui::Window& window, gui::App& app) {
    if (phase != gui::DispatchPhase::Bubble || !event.dragging()) return;
    weak.update(app, [&](state::InputState& s, gui::Context<state::InputState>& cx) {
      s.on_drag_move(event, window, cx);
    });
  });
}

}  // namespace input::element
