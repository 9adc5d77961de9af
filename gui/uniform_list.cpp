/*
 * Draws a scrolling list of equally high items and builds only those in view. Because the height
 * is fixed, the content size and each item's place follow from arithmetic on the count and the
 * scroll offset. prepaint must run before paint, which uses the items, hitbox and scroll handle it
 * stored.
 */
#include "gui/uniform_list.h"

#include <algorithm>
#include <cmath>

#include "gui/div.h"

namespace gui {

namespace {
struct UniformScroll {
  ScrollHandle handle;
};
}  // namespace

// Items cut by an edge count as visible: at height 20, scrolled 50 in a view of 100, floor(2.5)
// and ceil(7.5) give [2, 8). Clamping first to count keeps the bounds of the later clamp in order.
ItemRange UniformList::visible_range(std::size_t count, float item_height, float scrolled, float height) {
  if (count == 0 || item_height <= 0 || height <= 0) return {};
  auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(scrolled / item_height)));
  auto last = static_cast<std::size_t>(std::max(0.0f, std::ceil((scrolled + height) / item_height)));
  first = std::min(first, count);
  return {first, std::clamp(last, first, count)};
}

LayoutId UniformList::request_layout(Window& window, App&) {
  return window.request_layout(style_, {});
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
  items_.clear();
  frame_handle_ = handle_ ? *handle_ : window.element_state<UniformScroll>()->handle;
  hitbox_ = window.insert_hitbox(bounds, false);
  frame_handle_.update_geometry(bounds, {bounds.size.width, item_height_ * static_cast<float>(count_)});
  Point offset = frame_handle_.offset();
  ItemRange range = visible_range(count_, item_height_, -offset.y, bounds.size.height);
  if (range.start == range.end) return;
  items_ = render_(range, window, app);
  window.with_content_mask(bounds, [&] {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      std::size_t ix = range.start + i;
      AnyElement& item = items_[i];
      item = AnyElement(div().w(bounds.size.width).h(item_height_).flex_col().child(std::move(item)));
      LayoutId id = item.request_layout(window, app);
      window.compute_layout(id, {bounds.size.width, item_height_});
      // offset.y is negative when scrolled down: at -50 with height 20, item 2 starts 10 above the
      // top edge, and the mask hides that part.
      Point origin{bounds.left() + offset.x, bounds.top() + offset.y + item_height_ * static_cast<float>(ix)};
      window.with_element_offset(origin - window.element_offset(), [&] { item.prepaint(window, app); });
    }
  });
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
  window.scene_push_clip(bounds);
  window.with_content_mask(bounds, [&] {
    for (auto& item : items_) item.paint(window, app);
  });
  window.scene_pop_clip();
  if (!hitbox_) return;
  window.on_mouse_event<ScrollWheelEvent>(
      [hitbox = *hitbox_, handle = frame_handle_](const ScrollWheelEvent& e, DispatchPhase phase, Window& w,
                                                  App& a) mutable {
        if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
        Point delta = e.delta.pixel_delta(w.line_height());
        Point before = handle.offset();
        handle.set_offset({before.x, before.y + delta.y});
        // An event that moves nothing isn't stopped, so an enclosing handler can still use it.
        if (handle.offset() != before) {
          w.refresh();
          a.stop_propagation();
        }
      });
}

}  // namespace gui
