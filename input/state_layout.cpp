// The input state's side of its painted frame: the render of the state, the layout and paint hooks the
// text element runs, and the geometry queries over the last painted layout.
#include <algorithm>
#include <memory>

#include "gui/div.h"
#include "input/element.h"
#include "input/rope_ext.h"
#include "input/state.h"

namespace input::state {

Range InputState::clip_range(Range range) const {
  const rope_ext::RopeExt ext(text_);
  const size_t start = ext.clip_offset(std::min(range.start, text_.length()), rope_ext::Bias::Left);
  const size_t end = ext.clip_offset(std::min(range.end, text_.length()), rope_ext::Bias::Left);
  return {start, std::max(start, end)};
}

std::vector<std::pair<Range, std::string>> InputState::clipped_font_ranges() const {
  std::vector<std::pair<Range, std::string>> out;
  for (const auto& [range, family] : inline_font_ranges_) {
    const Range clipped = clip_range(range);
    if (clipped.start < clipped.end) out.emplace_back(clipped, family);
  }
  return out;
}

const std::string* inline_font_family(std::span<const std::pair<Range, std::string>> font_ranges, Range run) {
  const auto inside = std::find_if(font_ranges.begin(), font_ranges.end(),
                                   [&](const auto& r) { return r.first.end > run.start; });
  if (inside == font_ranges.end() || inside->first.start > run.start || run.end > inside->first.end)
    return nullptr;
  return &inside->second;
}

std::optional<gui::Point> InputState::position_in_line(size_t offset) const {
  if (!painted().last_layout) return std::nullopt;
  const LastLayout& layout = *painted().last_layout;
  offset = std::min(offset, text_.length());
  const size_t line = text_.line_of_offset(offset);
  const size_t first = layout.visible_range.start;
  if (line < first || line - first >= layout.lines->size()) return std::nullopt;
  size_t column = offset - text_.line_start(line);
  // The painted mask has one byte per character.
  if (masked_) column = text_.offset_to_char_index(offset);
  return (*layout.lines)[line - first].position_for_index(column, layout.line_height);
}

LinePosition InputState::line_and_position_for_offset(size_t offset) const {
  if (!painted().last_layout) return {};
  const LastLayout& layout = *painted().last_layout;
  if (masked_) offset = text_.offset_to_char_index(std::min(offset, text_.length()));
  size_t line_start = layout.visible_range_offset.start;
  float top = layout.visible_top;
  for (size_t i = 0; i < layout.lines->size(); ++i) {
    const auto& line = (*layout.lines)[i];
    if (offset >= line_start) {
      if (const auto p = line.position_for_index(offset - line_start, layout.line_height)) {
        const auto row = static_cast<size_t>(layout.line_height > 0 ? p->y / layout.line_height : 0);
        return {i, row, gui::Point{p->x + layout.line_number_width, top + p->y}};
      }
    }
    line_start += line.len() + 1;
    top += static_cast<float>(line.row_count()) * layout.line_height;
  }
  return {};
}

std::optional<gui::Bounds> InputState::selection_first_line_bounds() const {
  const Range range = selected_range_.range();
  if (range.start >= range.end || !painted().last_layout || !painted().last_bounds) return std::nullopt;
  const auto start = line_and_position_for_offset(range.start).point;
  if (!start) return std::nullopt;
  float largest = start->x;
  rope::CharCursor chars(text_, range.start);
  while (chars.offset() < range.end) {
    if (!chars.next()) break;
    const auto after = line_and_position_for_offset(chars.offset()).point;
    if (!after || after->y != start->y) break;
    largest = std::max(largest, after->x);
  }
  const float width = std::max(largest - start->x, 1.0f);
  return gui::Bounds{painted().last_bounds->origin + *start, {width, painted().last_layout->line_height}};
}

std::optional<gui::Bounds> InputState::bounds_for_range(gui::Utf16Range range,
                                                        gui::Bounds text_bounds) const {
  if (!painted().last_layout) return std::nullopt;
  const LastLayout& layout = *painted().last_layout;
  const Range bytes = range_from_utf16(range);
  std::optional<gui::Point> start, end;
  size_t line_start = layout.visible_range_offset.start;
  float top = layout.visible_top;
  for (const auto& line : *layout.lines) {
    if (start && end) break;
    const auto relative = [&](size_t offset) { return offset > line_start ? offset - line_start : 0; };
    if (!start) {
      if (const auto p = line.position_for_index(relative(bytes.start), layout.line_height))
        start = gui::Point{p->x, top + p->y};
    }
    if (!end) {
      if (const auto p = line.position_for_index(relative(bytes.end), layout.line_height))
        end = gui::Point{p->x, top + p->y};
    }
    line_start += line.len() + 1;
    top += static_cast<float>(line.row_count()) * layout.line_height;
  }
  const gui::Point a = start.value_or(gui::Point{});
  const gui::Point b = end.value_or(gui::Point{});
  const gui::Point origin = text_bounds.origin + gui::Point{layout.line_number_width, 0};
  return gui::Bounds::from_corners(origin + a, origin + gui::Point{b.x, a.y + layout.line_height});
}

std::optional<size_t> InputState::character_index_for_point(gui::Point point) const {
  if (!painted().last_layout || !painted().last_bounds || !painted().last_bounds->contains(point))
    return std::nullopt;
  const LastLayout& layout = *painted().last_layout;
  const gui::Point local = point - painted().last_bounds->origin;
  size_t line_start = layout.visible_range_offset.start;
  float top = layout.visible_top;
  for (const auto& line : *layout.lines) {
    const float height = static_cast<float>(line.row_count()) * layout.line_height;
    if (local.y >= top && local.y < top + height) {
      const auto index =
          line.index_for_position({local.x - layout.line_number_width, local.y - top}, layout.line_height);
      if (!index) return std::nullopt;
      size_t offset = line_start + *index;
      if (masked_) offset = text_.offset_from_char_index(offset);
      return offset_to_utf16(offset);
    }
    line_start += line.len() + 1;
    top += height;
  }
  return std::nullopt;
}

namespace {

// The state's own view: the text element and the open popup in a row that clips its text
// horizontally (a multi-line input's text also at its top and bottom), drawn as a div with the same style
// would be, with its style built once per mode. The text element lives inside it: it fills the row's width
// from the row's top and is at least as tall, so it is drawn exactly when the row is.
class StateView final : public gui::Element {
 public:
  StateView(gui::Entity<InputState> state, gui::AnyElement popup, bool multi_line)
      : text_(std::move(state)), popup_(std::move(popup)), multi_line_(multi_line) {}

  std::optional<gui::ElementId> element_id() const override { return gui::ElementId("input-state"); }
  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override {
    gui::LayoutId children[2];
    size_t count = 0;
    text_layout_ = text_.request_layout(window, app);
    children[count++] = text_layout_;
    if (!popup_.empty()) children[count++] = popup_.request_layout(window, app);
    return window.request_layout(style(multi_line_), std::span<const gui::LayoutId>(children, count));
  }
  void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override {
    window.with_content_mask(mask(bounds), [&] {
      text_bounds_ = window.layout_bounds(text_layout_);
      text_.prepaint(text_bounds_, window, app);
      popup_.prepaint(window, app);
    });
  }
  void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override {
    const size_t first = window.begin_painted_element();
    const gui::Bounds clip = mask(bounds);
    window.scene_push_clip(clip);
    window.with_content_mask(clip, [&] {
      if (multi_line_) {
        // Rows past the bottom of an input grown to its most rows (the last line laid out runs on
        // below it) would be drawn over the blocks that follow: they show when the input scrolls.
        const gui::Bounds rows{{clip.left(), text_bounds_.top()},
                               {clip.size.width, text_bounds_.size.height}};
        window.scene_push_clip(rows);
        window.with_content_mask(rows, [&] { text_.paint(text_bounds_, window, app); });
        window.scene_pop_clip();
      } else {
        text_.paint(text_bounds_, window, app);
      }
      popup_.paint(window, app);
    });
    window.scene_pop_clip();
    window.end_painted_element(bounds, first);
  }

 private:
  static const gui::Style& style(bool multi_line) {
    static const gui::Style single =
        gui::div().flex_grow(1).flex_shrink(1).flex_basis(gui::px(0)).overflow_x_hidden().style();
    static const gui::Style multi = gui::div()
                                        .flex_grow(1)
                                        .flex_shrink(1)
                                        .flex_basis(gui::px(0))
                                        .overflow_x_hidden()
                                        .h(gui::percent(100))
                                        .style();
    return multi_line ? multi : single;
  }
  // The text is clipped at the sides only.
  static gui::Bounds mask(gui::Bounds bounds) { return {{bounds.left(), -1e9f}, {bounds.size.width, 2e9f}}; }

  element::TextElement text_;
  gui::LayoutId text_layout_ = 0;
  gui::Bounds text_bounds_;
  gui::AnyElement popup_;
  bool multi_line_;
};

}  // namespace

gui::AnyElement InputState::render(gui::Window& window, gui::Context<InputState>& cx) {
  // Drawn, it can be clicked or tabbed into: from now on it follows the window's focus.
  listen_to_window(window, cx);
  gui::AnyElement popup;
  if (active_popup_ != ActivePopup::None && has_context_menu())
    popup = gui::AnyElement(gui::ViewElement(context_menu()));
  return gui::AnyElement(std::make_unique<StateView>(cx.entity(), std::move(popup), mode_.is_multi_line()));
}

void InputState::layout_update(const gui::Font& font, float font_size, gui::Window& window,
                               gui::Context<InputState>& cx) {
  // A field without the focus shows no caret, so its selection does not move its view: a title loaded
  // with the caret at its end stays drawn from its start.
  const Range selection = selection_range();
  const std::optional<Range>& last_selected = painted().last_selected_range;
  const bool selection_moved =
      !last_selected || last_selected->start != selection.start || last_selected->end != selection.end;
  if (mode_.is_single_line() && selection_moved && !painted().pending_scroll_offset &&
      !focus_handle_.is_focused(window))
    painted_mut().pending_scroll_offset = scroll_handle().offset();
  gui::TextSystem& text_system = cx.app().text_system();
  text_wrapper::TextWrapper& wrapper = wrapper_for(window, text_);
  wrapper.set_font(font, font_size, text_system);
  if (!wrapper.initialized()) {
    wrapper.set_initialized(true);
    wrapper.update(text_, {0, wrapper.text().length()}, text_.to_string(), text_system);
  }
  const auto visible_rows = [&] { return mode_.is_multi_line() ? std::max<size_t>(mode_.rows(), 1) : 1; };
  const size_t rows_before = visible_rows();
  // Without runs the rows are the wrapper's own, which a new font or size may have changed.
  if (!inline_highlights_.empty()) {
    // The rows are measured in the fonts, sizes and paddings they are drawn with.
    const auto font_ranges = clipped_font_ranges();
    std::vector<gui::TextRun> runs;
    for (const auto& [range, style] : inline_highlights_) {
      const Range clipped = clip_range(range);
      if (clipped.start == clipped.end) continue;
      gui::TextStyle run_style = window.text_style();
      run_style.refine(*style);
      runs.push_back(run_style.to_run(clipped.length()));
      if (const std::string* family = inline_font_family(font_ranges, clipped))
        runs.back().font.family = *family;
    }
    wrapper.wrap_rich_text(text_.to_string(), runs, font_ranges, text_system);
  }
  mode_.update_rows(wrapper.row_count());
  // The element's height follows the rows: lay it out again at the new height.
  if (visible_rows() != rows_before) cx.notify();
}

void InputState::paint_write_back(gui::Bounds text_bounds, LastLayout layout, gui::Size content_size,
                                  gui::Point scroll_offset, gui::Bounds element_bounds,
                                  Range painted_selection, gui::Context<InputState>& cx) {
  Painted& painted = painted_mut();
  const bool redraw = !painted.last_bounds || !(*painted.last_bounds == text_bounds) ||
                      !(content_size == painted.scroll_size);
  painted.last_layout = std::move(layout);
  painted.last_bounds = text_bounds;
  painted.last_cursor = cursor();
  set_input_bounds(element_bounds, cx);
  if (!painted.last_selected_range || painted.last_selected_range->start != painted_selection.start ||
      painted.last_selected_range->end != painted_selection.end) {
    painted.last_selected_range = painted_selection;
    cx.emit(InputEvent{InputEvent::SelectionChange{}});
  }
  painted.scroll_size = content_size;
  update_scroll_offset(scroll_offset, cx);
  painted.pending_scroll_offset.reset();
  if (redraw) cx.notify();
}

}  // namespace input::state
