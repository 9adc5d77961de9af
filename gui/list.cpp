#include "gui/list.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {
struct ListState {
  ScrollHandle handle;
};
}  // namespace

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
  if (!handle_) handle_ = window.element_state<ListState>()->handle;
  hitbox_ = window.insert_hitbox(bounds, false);
  items_.clear();
  if (count_ == 0) {
    handle_->update_geometry(bounds, {bounds.size.width, 0});
    return;
  }
  // The first row, laid out alone, gives the height of every row.
  auto first = render_(0, 1, window, app);
  if (first.empty()) return;
  // Laid out only: it registers nothing.
  LayoutId measured = first.front().request_layout(window, app);
  window.compute_layout(measured, bounds.size);
  item_height_ = window.layout_bounds(measured).size.height;
  if (item_height_ <= 0) return;
  handle_->update_geometry(bounds, {bounds.size.width, item_height_ * static_cast<float>(count_)});
  float offset = handle_->offset().y;
  auto start = static_cast<std::size_t>(std::max(0.0f, std::floor(-offset / item_height_)));
  auto end =
      std::min(count_, static_cast<std::size_t>(std::ceil((bounds.size.height - offset) / item_height_)));
  if (start >= end) return;
  items_ = render_(start, end, window, app);
  window.with_content_mask(bounds, [&] {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      Point origin{bounds.left(), bounds.top() + offset + item_height_ * static_cast<float>(start + i)};
      items_[i].layout_as_root(origin - window.element_offset(), {bounds.size.width, item_height_}, window,
                               app);
    }
  });
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
  const std::size_t first = window.begin_painted_element();
  if (style_.background) {
    Quad q;
    q.bounds = bounds;
    q.background = *style_.background;
    window.paint_quad(q);
  }
  window.scene_push_clip(bounds);
  window.with_content_mask(bounds, [&] {
    for (auto& item : items_) item.paint(window, app);
  });
  window.scene_pop_clip();
  if (hitbox_ && handle_) {
    window.on_mouse_event<ScrollWheelEvent>([hitbox = *hitbox_, handle = *handle_](const ScrollWheelEvent& e,
                                                                                   DispatchPhase p, Window& w,
                                                                                   App& a) mutable {
      if (p != DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
      Point before = handle.offset();
      handle.set_offset({before.x, before.y + e.delta.pixel_delta(w.line_height()).y});
      if (handle.offset() != before) {
        w.refresh();
        a.stop_propagation();
      }
    });
  }
  window.end_painted_element(bounds, first);
}

}  // namespace gui
