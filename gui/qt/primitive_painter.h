#pragma once

// Drawing of the display list's primitives with QPainter, in Qt's own types; the scene painter maps the
// framework's primitives onto these.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <utility>
#include <variant>
#include <vector>

#include "gui/qt/paint_geometry.h"

namespace gui::qt {

struct GradientFill {
  qreal angle_degrees = 180;                    // CSS convention: 180 runs top to bottom
  std::vector<std::pair<qreal, QColor>> stops;  // positions 0..1 along the gradient line
};

using Fill = std::variant<std::monostate, QColor, GradientFill>;

struct QuadStyle {
  QRectF bounds;
  CornerRadii radii;
  Fill background;
  SideWidths border_widths;
  QColor border_color;
};

struct BoxShadowStyle {
  QPointF offset;
  qreal blur_radius = 0;
  qreal spread = 0;
  QColor color;
};

enum class ImageFit { Fill, Contain, Cover, ScaleDown, None };

// Background first, then the border ring on top, both antialiased.
void paint_quad(QPainter& painter, const QuadStyle& quad);

// `scale_factor` is the device pixel ratio of the target, so the blur is computed at device resolution.
void paint_box_shadow(QPainter& painter, const QRectF& bounds, const CornerRadii& radii,
                      const BoxShadowStyle& shadow, qreal scale_factor);

// The picture scaled into `bounds` by `fit` and clipped to the rounded bounds.
void paint_image(QPainter& painter, const QRectF& bounds, const QImage& image, ImageFit fit,
                 const CornerRadii& radii);

// Where a picture of `image_size` lands inside `bounds` for a fit (centred unless it fills).
QRectF fitted_rect(const QRectF& bounds, QSizeF image_size, ImageFit fit);

}  // namespace gui::qt
