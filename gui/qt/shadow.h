#pragma once

// Box shadows: the shadow shape filled into an offscreen image and blurred there, since QPainter has no
// blur of its own.

#include <QColor>
#include <QImage>
#include <QPointF>

#include "gui/qt/paint_geometry.h"

namespace gui::qt {

struct ShadowImage {
  QImage image;    // device pixels, with its device pixel ratio set
  QPointF origin;  // logical position of the image's top-left corner
};

// The shadow of a rounded rectangle in the CSS sense: `rect` moved by `offset`, grown by `spread`, and
// blurred so that the blur radius is twice the Gaussian deviation.
ShadowImage render_box_shadow(const QRectF& rect, const CornerRadii& radii, QPointF offset, qreal blur_radius,
                              qreal spread, const QColor& color, qreal scale_factor);

// Three box-blur passes in each direction approximate a Gaussian of deviation `sigma` (in pixels).
void blur_image(QImage& image, qreal sigma);

}  // namespace gui::qt
