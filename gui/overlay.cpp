#include "gui/overlay.h"

#include <algorithm>

namespace gui {

namespace {

// What the window's deferred pass draws: the child keeps the layout it got in place (its insets,
// percentages and stretch), so this asks only for an empty node and replays the element offset
// the child had there.
class InPlace final : public Element {
 public:
  InPlace(AnyElement child, Point element_offset)
      : child_(std::move(child)), element_offset_(element_offset) {}
  LayoutId request_layout(Window& window, App&) override {
    LayoutId id = window.request_layout(Style{}, {});
    window.mark_layout_floating(id);
    return id;
  }
  void prepaint(Bounds, Window& window, App& app) override {
    window.with_element_offset(element_offset_ - window.element_offset(),
                               [&] { child_.prepaint(window, app); });
  }
  void paint(Bounds, Window& window, App& app) override {
    window.with_element_offset(element_offset_ - window.element_offset(), [&] { child_.paint(window, app); });
  }

 private:
  AnyElement child_;
  Point element_offset_;
};

}  // namespace

LayoutId DeferredElement::request_layout(Window& window, App& app) {
  // The child takes its place in the parent's layout like any other child, but paints later, above
  // everything and outside the parent's clips.
  if (child_.empty()) return window.request_layout(Style{}, {});
  LayoutId id = child_.request_layout(window, app);
  window.mark_layout_floating(id);
  return id;
}

void DeferredElement::prepaint(Bounds, Window& window, App&) {
  if (child_.empty()) return;
  deferred_ =
      window.defer_draw(AnyElement(InPlace(std::move(child_), window.element_offset())), {}, priority_);
}

void DeferredElement::paint(Bounds, Window& window, App&) {
  if (deferred_) window.anchor_deferred(*deferred_);
}

LayoutId AnchoredElement::request_layout(Window& window, App& app) {
  std::vector<LayoutId> ids;
  for (auto& c : children_) ids.push_back(c.request_layout(window, app));
  Style style;
  style.position = Position::Absolute;
  style.flex_direction = FlexDirection::Column;
  style.align_items = AlignItems::Start;
  // The children are moved to the anchor point in prepaint, away from this node's place.
  LayoutId id = window.request_layout(style, ids);
  window.mark_layout_floating(id);
  return id;
}

void AnchoredElement::prepaint(Bounds bounds, Window& window, App& app) {
  if (children_.empty()) return;
  // The children's extent as laid out.
  Bounds extent = window.layout_bounds(children_.front().layout_id());
  for (auto& c : children_) extent = extent.union_with(window.layout_bounds(c.layout_id()));
  Size size = extent.size;
  Point at = position_ ? *position_ : bounds.origin;
  auto origin_for = [&](Corner corner) {
    bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    return Point{right ? at.x - size.width : at.x, bottom ? at.y - size.height : at.y};
  };
  Point origin = origin_for(anchor_);
  Size viewport = window.viewport_size();
  if (snap_margin_) {
    float m = *snap_margin_;
    origin.x = std::max(m, std::min(origin.x, viewport.width - m - size.width));
    origin.y = std::max(m, std::min(origin.y, viewport.height - m - size.height));
  } else {
    // Flip on each axis that overflows, when the flipped side fits better.
    bool right = anchor_ == Corner::TopRight || anchor_ == Corner::BottomRight;
    bool bottom = anchor_ == Corner::BottomLeft || anchor_ == Corner::BottomRight;
    if (origin.x + size.width > viewport.width || origin.x < 0) right = !right;
    if (origin.y + size.height > viewport.height || origin.y < 0) bottom = !bottom;
    Point flipped = origin_for(right ? (bottom ? Corner::BottomRight : Corner::TopRight)
                                     : (bottom ? Corner::BottomLeft : Corner::TopLeft));
    if (flipped.x >= 0 && flipped.x + size.width <= viewport.width) origin.x = flipped.x;
    if (flipped.y >= 0 && flipped.y + size.height <= viewport.height) origin.y = flipped.y;
  }
  Point shift = origin - extent.origin;
  window.with_element_offset(shift, [&] {
    for (auto& c : children_) c.prepaint(window, app);
  });
}

void AnchoredElement::paint(Bounds, Window& window, App& app) {
  for (auto& c : children_) c.paint(window, app);
}

}  // namespace gui
