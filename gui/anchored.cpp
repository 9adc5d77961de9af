/*
 * Places a group of children as one box with a chosen corner at a point, then moves that box to
 * fit the viewport. Prepaint measures the union of the laid-out children, gets the final place
 * from `fit_anchored` and prepaints them under the resulting offset. It needs the layout ids from
 * `request_layout`, so layout must come first.
 */
#include "gui/anchored.h"

#include <algorithm>

namespace gui {

namespace {

bool is_left(Corner c) {
  return c == Corner::TopLeft || c == Corner::BottomLeft;
}
bool is_top(Corner c) {
  return c == Corner::TopLeft || c == Corner::TopRight;
}

Corner make_corner(bool left, bool top) {
  if (top) return left ? Corner::TopLeft : Corner::TopRight;
  return left ? Corner::BottomLeft : Corner::BottomRight;
}

}  // namespace

Bounds bounds_from_corner(Corner corner, Point point, Size size) {
  float x = is_left(corner) ? point.x : point.x - size.width;
  float y = is_top(corner) ? point.y : point.y - size.height;
  return {{x, y}, size};
}

// Under SwitchAnchor an axis flips only if that removes its overflow. In a viewport 100 wide, a
// top-left anchor at x 90 with width 30 spans 90 to 120, so it flips to 60 to 90. With width 95
// the flip would start at -5, so the box keeps its corner and is shifted left by 85, to start at
// 5.
Bounds fit_anchored(Corner corner, Point point, Size size, Size viewport, const AnchoredFitMode& mode) {
  Bounds limits{{0, 0}, viewport};
  if (mode.kind == AnchoredFitMode::Kind::SnapToWindowWithMargin) {
    limits = Bounds::from_corners({mode.margin.left, mode.margin.top},
                                  {viewport.width - mode.margin.right, viewport.height - mode.margin.bottom});
  }
  Bounds desired = bounds_from_corner(corner, point, size);
  if (mode.kind == AnchoredFitMode::Kind::SwitchAnchor) {
    auto overflows_x = [&](const Bounds& b) {
      return b.left() < limits.left() || b.right() > limits.right();
    };
    auto overflows_y = [&](const Bounds& b) {
      return b.top() < limits.top() || b.bottom() > limits.bottom();
    };
    if (overflows_x(desired)) {
      Corner flipped = make_corner(!is_left(corner), is_top(corner));
      Bounds switched = bounds_from_corner(flipped, point, size);
      // The new corner is kept too, because the vertical flip below starts from it and would
      // otherwise undo the horizontal one.
      if (!overflows_x(switched)) corner = flipped, desired = switched;
    }
    if (overflows_y(desired)) {
      Corner flipped = make_corner(is_left(corner), !is_top(corner));
      Bounds switched = bounds_from_corner(flipped, point, size);
      if (!overflows_y(switched)) desired = switched;
    }
  }
  // Whatever still overflows is shifted in; an element larger than the limits keeps its top left inside.
  if (desired.right() > limits.right()) desired.origin.x -= desired.right() - limits.right();
  // Must follow the right-edge shift so that the left edge wins: a box 120 wide in 100 first moves
  // to -20, then back to 0.
  if (desired.left() < limits.left()) desired.origin.x = limits.left();
  if (desired.bottom() > limits.bottom()) desired.origin.y -= desired.bottom() - limits.bottom();
  if (desired.top() < limits.top()) desired.origin.y = limits.top();
  return desired;
}

LayoutId Anchored::request_layout(Window& window, App& app) {
  std::vector<LayoutId> ids;
  ids.reserve(children_.size());
  for (auto& c : children_) ids.push_back(c.request_layout(window, app));
  // Out of the parent's flow: the children take the size they want.
  Style style;
  style.position = Position::Absolute;
  return window.request_layout(style, ids);
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app) {
  // Without children the union below would stay empty, and it is dereferenced.
  if (children_.empty()) return;
  std::optional<Bounds> union_bounds;
  for (auto& c : children_) {
    Bounds b = window.layout_bounds(c.layout_id());
    union_bounds = union_bounds ? union_bounds->union_with(b) : b;
  }
  Size size = union_bounds->size;
  Point point = position_.value_or(bounds.origin);
  if (position_ && position_mode_ == AnchoredPositionMode::Local) point = point + bounds.origin;
  Bounds placed = fit_anchored(corner_, point, size, window.viewport_size(), fit_mode_);
  // One shift for the whole group keeps the children's places relative to each other.
  Point shift = placed.origin - union_bounds->origin;
  window.with_element_offset(shift, [&] {
    for (auto& c : children_) c.prepaint(window, app);
  });
}

void Anchored::paint(Bounds, Window& window, App& app) {
  for (auto& c : children_) c.paint(window, app);
}

}  // namespace gui
