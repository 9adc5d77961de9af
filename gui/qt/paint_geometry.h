#pragma once

// Shapes the painter builds from a display-list quad: rounded outlines with a radius per corner,
// border rings with a width per side, and linear gradients in the CSS angle convention.

#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>

namespace gui::qt {

struct CornerRadii {
  qreal top_left = 0;
  qreal top_right = 0;
  qreal bottom_right = 0;
  qreal bottom_left = 0;

  bool is_zero() const { return top_left <= 0 && top_right <= 0 && bottom_right <= 0 && bottom_left <= 0; }
};

struct SideWidths {
  qreal top = 0;
  qreal right = 0;
  qreal bottom = 0;
  qreal left = 0;

  bool is_zero() const { return top <= 0 && right <= 0 && bottom <= 0 && left <= 0; }
};

// Radii larger than the rectangle allows are scaled down together, as a browser does, so that
// neighbouring corners never overlap.
CornerRadii fit_radii(const QRectF& rect, CornerRadii radii);

// The outline of `rect` with elliptic-free circular corners of the given radii.
QPainterPath rounded_rect_path(const QRectF& rect, const CornerRadii& radii);

// The ring between the outer rounded rectangle and its inside shrunk by the per-side widths; the
// inner corners shrink by the adjacent widths, which keeps the ring's inner curve concentric.
QPainterPath border_ring_path(const QRectF& rect, const CornerRadii& radii, const SideWidths& widths);

// The inside of a quad once its borders are taken away.
QRectF inner_rect(const QRectF& rect, const SideWidths& widths);
CornerRadii inner_radii(const CornerRadii& radii, const SideWidths& widths);

// A linear gradient across `rect` at `angle_degrees`: 0 runs bottom to top, 90 left to right, and the
// gradient line is long enough that the corners take the first and last colour (CSS semantics).
QLinearGradient css_linear_gradient(const QRectF& rect, qreal angle_degrees);

}  // namespace gui::qt
