#include "gui/text.h"

#include <algorithm>
#include <cmath>

namespace gui {

std::vector<TextRun> TextElement::runs(const TextStyle& style) const {
  std::vector<TextRun> out;
  if (highlights_.empty()) {
    out.push_back(style.to_run(text_.size()));
    return out;
  }
  std::size_t pos = 0;
  for (auto& h : highlights_) {
    std::size_t start = std::clamp(h.start, pos, text_.size()), end = std::clamp(h.end, start, text_.size());
    if (start > pos) out.push_back(style.to_run(start - pos));
    if (end > start) {
      TextStyle s = style;
      s.refine(h.style);
      out.push_back(s.to_run(end - start));
    }
    pos = end;
  }
  if (pos < text_.size()) out.push_back(style.to_run(text_.size() - pos));
  return out;
}

LayoutId TextElement::request_layout(Window& window, App& app) {
  style_ = window.text_style();
  float rem = window.rem_size();
  float font_size = style_.font_size_px(rem);
  float line_height = style_.line_height_px(rem);
  bool wraps = style_.white_space == WhiteSpace::Normal;
  TextSystem* text_system = &app.text_system();
  Layout* layout = layout_.get();
  layout->line_height = line_height;
  layout->lines.reset();
  measured_ = {};
  runs_ = runs(style_);
  Style style;
  // The element outlives the frame's layout, which is when the measure runs.
  return window.request_measured_layout(style, [this, layout, text_system, font_size, line_height, wraps](
                                                   std::optional<float> known_width, std::optional<float>,
                                                   AvailableSpace available_width, AvailableSpace) {
    std::optional<float> wrap = wraps ? (known_width ? known_width : available_width) : std::nullopt;
    // Layout asks again and again at a width or two: answer those from what was measured.
    for (const auto& m : measured_)
      if (m && m->wrap == wrap) {
        layout->lines = m->lines;
        layout->wrap_width = wrap;
        return Size{known_width ? *known_width : m->width, m->height};
      }
    if (!layout->lines || layout->wrap_width != wrap) {
      layout->lines = text_system->shape_text_shared(text_, font_size, runs_, wrap);
      layout->wrap_width = wrap;
    }
    float width = 0;
    std::size_t rows = 0;
    for (auto& line : *layout->lines) {
      rows += line.row_count();
      std::size_t start = 0;
      for (std::size_t b = 0; b <= line.wrap_boundaries.size(); ++b) {
        std::size_t end = b < line.wrap_boundaries.size() ? line.boundary_index(line.wrap_boundaries[b])
                                                          : line.unwrapped.len();
        float right = end >= line.unwrapped.len() ? line.unwrapped.width() : line.unwrapped.x_for_index(end);
        width = std::max(width, right - line.unwrapped.x_for_index(start));
        start = end;
      }
    }
    // Blanks hanging past the wrap width take no room.
    if (wrap) width = std::min(width, *wrap);
    const float height = static_cast<float>(rows) * line_height;
    measured_[next_measured_] = Measured{wrap, layout->lines, std::ceil(width), height};
    next_measured_ = (next_measured_ + 1) % measured_.size();
    return Size{known_width ? *known_width : std::ceil(width), height};
  });
}

void TextElement::prepaint(Bounds bounds, Window& window, App& app) {
  // The final width may differ from the last measurement (a parent stretched or shrank it).
  if (style_.white_space == WhiteSpace::Normal && layout_->wrap_width != bounds.size.width) {
    for (const auto& m : measured_)
      if (m && m->wrap == bounds.size.width) {
        layout_->lines = m->lines;
        layout_->wrap_width = m->wrap;
        return;
      }
    float rem = window.rem_size();
    layout_->lines =
        app.text_system().shape_text_shared(text_, style_.font_size_px(rem), runs_, bounds.size.width);
    layout_->wrap_width = bounds.size.width;
  }
}

void TextElement::paint(Bounds bounds, Window& window, App&) {
  const std::size_t first = window.begin_painted_element();
  if (window.paint_opacity() <= 0) {
    // Invisible: nothing to cut into rows, but the element is still there.
    if (id_) window.end_painted_element(bounds, first);
    return;
  }
  float y = bounds.top();
  float lh = layout_->line_height;
  if (!layout_->lines) return;
  for (auto& line : *layout_->lines) {
    std::size_t start = 0;
    for (std::size_t b = 0; b <= line.wrap_boundaries.size(); ++b) {
      std::size_t end = b < line.wrap_boundaries.size() ? line.boundary_index(line.wrap_boundaries[b])
                                                        : line.unwrapped.len();
      auto row = std::make_shared<ShapedLine>(line.unwrapped.slice(start, end));
      float x = bounds.left();
      if (style_.text_align == TextAlign::Center) x += (bounds.size.width - row->width()) / 2;
      if (style_.text_align == TextAlign::Right) x += bounds.size.width - row->width();
      window.paint_line({x, y}, lh, std::move(row));
      y += lh;
      start = end;
    }
  }
  if (id_) window.end_painted_element(bounds, first);
}

}  // namespace gui
