/*
 * Draws filled and bordered quads, box shadows and fitted pictures with a painter the caller owns.
 * Paths and gradient lines come from the geometry helpers, and a shadow arrives as a finished
 * image that only has to be placed. Quads and pictures change hints, pen, brush or clip, so they
 * do it between save and restore; each function returns early when there is nothing to draw.
 */
#include "gui/qt/primitive_painter.h"

#include <algorithm>

#include "gui/qt/shadow.h"

namespace gui::qt {
namespace {

// The gradient line is computed from the same rectangle the path is built from, so brush and shape
// share coordinates. An empty fill gives a brush that paints nothing.
QBrush brush_for(const Fill& fill, const QRectF& rect) {
  if (const auto* color = std::get_if<QColor>(&fill)) return QBrush(*color);
  if (const auto* gradient = std::get_if<GradientFill>(&fill)) {
    QLinearGradient linear = css_linear_gradient(rect, gradient->angle_degrees);
    // QGradient rejects positions outside 0 to 1, so a stop at 1.2 is moved to 1 instead of being
    // lost.
    for (const auto& [position, color] : gradient->stops)
      linear.setColorAt(std::clamp<qreal>(position, 0, 1), color);
    return QBrush(linear);
  }
  return QBrush(Qt::NoBrush);
}

}  // namespace

void paint_quad(QPainter& painter, const QuadStyle& quad) {
  if (quad.bounds.isEmpty()) return;
  // Only a plain colour can be ruled out by its alpha; a gradient counts as a background whatever
  // its stops are.
  const bool has_background =
      !std::holds_alternative<std::monostate>(quad.background) &&
      !(std::holds_alternative<QColor>(quad.background) && std::get<QColor>(quad.background).alpha() == 0);
  const bool has_border = !quad.border_widths.is_zero() && quad.border_color.alpha() > 0;
  if (!has_background && !has_border) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (has_background) {
    // The background fills the whole outline (border-box), and the border ring is drawn over it.
    painter.setBrush(brush_for(quad.background, quad.bounds));
    painter.drawPath(rounded_rect_path(quad.bounds, quad.radii));
  }
  if (has_border) {
    painter.setBrush(quad.border_color);
    painter.drawPath(border_ring_path(quad.bounds, quad.radii, quad.border_widths));
  }
  painter.restore();
}

void paint_box_shadow(QPainter& painter, const QRectF& bounds, const CornerRadii& radii,
                      const BoxShadowStyle& shadow, qreal scale_factor) {
  const ShadowImage image = render_box_shadow(bounds, radii, shadow.offset, shadow.blur_radius, shadow.spread,
                                              shadow.color, scale_factor);
  if (image.image.isNull()) return;
  painter.drawImage(image.origin, image.image);
}

QRectF fitted_rect(const QRectF& bounds, QSizeF image_size, ImageFit fit) {
  // An empty picture size has to leave here, since the scales below divide by it.
  if (fit == ImageFit::Fill || image_size.isEmpty()) return bounds;
  const qreal sx = bounds.width() / image_size.width();
  const qreal sy = bounds.height() / image_size.height();
  // A 200 by 100 picture in 100 by 100 bounds has scales 0.5 and 1. Contain and ScaleDown take 0.5
  // and give 100 by 50, Cover takes 1 and gives 200 by 100, and None keeps the picture's own size.
  qreal scale = 1;
  switch (fit) {
    case ImageFit::Contain:
      scale = std::min(sx, sy);
      break;
    case ImageFit::Cover:
      scale = std::max(sx, sy);
      break;
    case ImageFit::ScaleDown:
      scale = std::min<qreal>({sx, sy, 1});
      break;
    case ImageFit::Fill:
    case ImageFit::None:
      break;
  }
  const QSizeF size = image_size * scale;
  return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void paint_image(QPainter& painter, const QRectF& bounds, const QImage& image, ImageFit fit,
                 const CornerRadii& radii) {
  if (image.isNull() || bounds.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Cover and None can produce a rectangle larger than the bounds, so the clip does the trimming.
  // Intersecting keeps whatever clip the caller has already set; replacing it would let the
  // picture paint outside.
  if (!radii.is_zero())
    painter.setClipPath(rounded_rect_path(bounds, radii), Qt::IntersectClip);
  else
    painter.setClipRect(bounds, Qt::IntersectClip);
  painter.drawImage(fitted_rect(bounds, QSizeF(image.size()), fit), image);
  painter.restore();
}

}  // namespace gui::qt
