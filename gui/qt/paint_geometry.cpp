/*
 * Turns a rectangle with per-corner radii and per-side widths into painter paths, and a rectangle
 * with an angle into a gradient line. Outlines and rings both pass their radii through the same
 * fitting step, so the outer and inner curves of a border start from the same corrected values. A
 * ring is the outer outline with a smaller outline taken out of it, built in one of three ways
 * depending on which sides have width. The functions keep no state and touch no painter.
 */
#include "gui/qt/paint_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gui::qt {

// One factor is applied to all four corners, taken from the tightest side, so the corners keep
// their proportions. With a 100 by 40 rectangle and radii of 30, the top needs 60 of 100 and fits,
// but the left needs 60 of 40. The factor is 40 / 60 and every radius becomes 20.
CornerRadii fit_radii(const QRectF& rect, CornerRadii radii) {
  const auto clamp_positive = [](qreal value) { return std::max<qreal>(value, 0); };
  radii.top_left = clamp_positive(radii.top_left);
  radii.top_right = clamp_positive(radii.top_right);
  radii.bottom_right = clamp_positive(radii.bottom_right);
  radii.bottom_left = clamp_positive(radii.bottom_left);
  qreal scale = 1;
  const auto limit = [&scale](qreal length, qreal a, qreal b) {
    if (a + b > length && a + b > 0) scale = std::min(scale, length / (a + b));
  };
  limit(rect.width(), radii.top_left, radii.top_right);
  limit(rect.width(), radii.bottom_left, radii.bottom_right);
  limit(rect.height(), radii.top_left, radii.bottom_left);
  limit(rect.height(), radii.top_right, radii.bottom_right);
  if (scale < 1) {
    radii.top_left *= scale;
    radii.top_right *= scale;
    radii.bottom_right *= scale;
    radii.bottom_left *= scale;
  }
  return radii;
}

// Runs clockwise from the top edge. Qt measures arc angles counter-clockwise from three o'clock,
// hence the sweeps of -90: the top-right arc starts at 90 (its top) and ends at 0 (its right).
QPainterPath rounded_rect_path(const QRectF& rect, const CornerRadii& wanted) {
  QPainterPath path;
  if (rect.isEmpty()) return path;
  const CornerRadii r = fit_radii(rect, wanted);
  if (r.is_zero()) {
    path.addRect(rect);
    return path;
  }
  const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
  path.moveTo(left + r.top_left, top);
  path.lineTo(right - r.top_right, top);
  // arcTo takes the box of the full circle, so a radius of 10 needs a 20 by 20 box. A zero radius
  // skips the arc because the line before it already ends in the corner.
  if (r.top_right > 0) path.arcTo(right - 2 * r.top_right, top, 2 * r.top_right, 2 * r.top_right, 90, -90);
  path.lineTo(right, bottom - r.bottom_right);
  if (r.bottom_right > 0)
    path.arcTo(right - 2 * r.bottom_right, bottom - 2 * r.bottom_right, 2 * r.bottom_right,
               2 * r.bottom_right, 0, -90);
  path.lineTo(left + r.bottom_left, bottom);
  if (r.bottom_left > 0)
    path.arcTo(left, bottom - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, 270, -90);
  path.lineTo(left, top + r.top_left);
  if (r.top_left > 0) path.arcTo(left, top, 2 * r.top_left, 2 * r.top_left, 180, -90);
  path.closeSubpath();
  return path;
}

QRectF inner_rect(const QRectF& rect, const SideWidths& w) {
  return rect.adjusted(w.left, w.top, -w.right, -w.bottom);
}

// The wider of the two adjacent sides decides. A radius of 10 between widths 2 and 4 becomes 6; a
// radius of 3 there becomes 0, a square inner corner.
CornerRadii inner_radii(const CornerRadii& radii, const SideWidths& w) {
  const auto shrink = [](qreal radius, qreal a, qreal b) {
    return std::max<qreal>(radius - std::max(a, b), 0);
  };
  return {shrink(radii.top_left, w.top, w.left), shrink(radii.top_right, w.top, w.right),
          shrink(radii.bottom_right, w.bottom, w.right), shrink(radii.bottom_left, w.bottom, w.left)};
}

// The ring is built so that a side without width adds nothing: an inner edge lying on the outer edge at a
// fractional position would otherwise leave two half coverages there, a hairline.
QPainterPath border_ring_path(const QRectF& rect, const CornerRadii& radii, const SideWidths& widths) {
  QPainterPath outer = rounded_rect_path(rect, radii);
  const QRectF inside = inner_rect(rect, widths);
  // Borders that use up the rectangle leave no hole, so the whole outline is filled: 5 left and 5
  // right on a width of 10, for example.
  if (!inside.isValid() || inside.isEmpty()) return outer;
  const CornerRadii fitted = fit_radii(rect, radii);
  const bool every_side = widths.left > 0 && widths.top > 0 && widths.right > 0 && widths.bottom > 0;
  if (every_side) {
    outer.addPath(rounded_rect_path(inside, inner_radii(fitted, widths)));
    // Both outlines run clockwise, so a winding fill would paint the hole as well; odd-even leaves
    // it open.
    outer.setFillRule(Qt::OddEvenFill);
    return outer;
  }
  if (fitted.is_zero()) {
    // Square corners: the bands of the sides that have width, side by side.
    QPainterPath bands;
    if (widths.top > 0) bands.addRect(QRectF(rect.left(), rect.top(), rect.width(), widths.top));
    if (widths.bottom > 0)
      bands.addRect(QRectF(rect.left(), inside.bottom(), rect.width(), rect.bottom() - inside.bottom()));
    // The side bands span only the height between the top and bottom bands. Overlapping corners
    // would cancel out under the path's odd-even fill.
    if (widths.left > 0) bands.addRect(QRectF(rect.left(), inside.top(), widths.left, inside.height()));
    if (widths.right > 0) bands.addRect(QRectF(inside.right(), inside.top(), widths.right, inside.height()));
    return bands;
  }
  // Rounded corners: the inner shape reaches past the sides without width, so no edge is shared.
  constexpr qreal kPastTheEdge = 1;
  // With only a bottom border of 2, the cut ends 2 above the bottom edge and reaches 1 past the
  // other three.
  const QRectF cut =
      inside.adjusted(widths.left > 0 ? 0 : -kPastTheEdge, widths.top > 0 ? 0 : -kPastTheEdge,
                      widths.right > 0 ? 0 : kPastTheEdge, widths.bottom > 0 ? 0 : kPastTheEdge);
  return outer.subtracted(rounded_rect_path(cut, inner_radii(fitted, widths)));
}

QLinearGradient css_linear_gradient(const QRectF& rect, qreal angle_degrees) {
  const qreal radians = angle_degrees * std::numbers::pi / 180.0;
  const qreal dx = std::sin(radians);
  const qreal dy = -std::cos(radians);
  // This projects half the rectangle onto the gradient direction. For a 100 by 100 square at 45
  // degrees it gives about 70.7, exactly the distance from the centre to a corner.
  const qreal half_length = std::abs(rect.width() / 2 * dx) + std::abs(rect.height() / 2 * dy);
  const QPointF center = rect.center();
  const QPointF offset(dx * half_length, dy * half_length);
  return QLinearGradient(center - offset, center + offset);
}

}  // namespace gui::qt
