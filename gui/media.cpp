/*
 * Turns each element's stored style and source into one paint call on the window, settling the
 * icon's colour and the image's corner radii only at paint time.
 */
#include "gui/media.h"

#include <algorithm>

namespace gui {

void SvgElement::paint(Bounds bounds, Window& window, App&) {
  Rgba color = style_.text->color ? *style_.text->color : window.text_style().color;
  window.paint_svg(bounds, path_, color, rotation_);
}

void ImageElement::paint(Bounds bounds, Window& window, App&) {
  float rem = window.rem_size();
  float limit = std::min(bounds.size.width, bounds.size.height) / 2;
  // Lengths resolve against the shorter side and stop at half of it, so opposite corners never
  // overlap: in an 80 by 40 box a radius of 30 becomes 20. A length that resolves to nothing gives
  // a square corner.
  auto radius = [&](const Length& l) { return std::min(l.resolve(limit * 2, rem).value_or(0), limit); };
  Image image;
  image.bounds = bounds;
  image.source = source_;
  image.fit = fit_;
  image.corner_radii = {radius(style_.corner_radii.top_left), radius(style_.corner_radii.top_right),
                        radius(style_.corner_radii.bottom_right), radius(style_.corner_radii.bottom_left)};
  window.paint_image(std::move(image));
}

}  // namespace gui
