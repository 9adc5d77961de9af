/*
 * Draws a box shadow by filling the grown, shifted shape into a transparent image and blurring
 * that image in place. The blur runs over rows and then columns, three times, through one line
 * routine that takes a stride. Geometry is worked out in logical pixels and the blur in device
 * pixels, so the scale factor enters at the image size, the painter's scale and the deviation.
 */
#include "gui/qt/shadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace gui::qt {
namespace {

// Three passes of a box of radius r have the variance of a Gaussian of deviation r.
constexpr int kBlurPasses = 3;
// A Gaussian is invisible beyond three deviations; the image keeps that much room around the shape.
constexpr qreal kMarginInDeviations = 3.0;

// One box-blur pass along a row or column of `count` pixels spaced `stride` apart.
void box_blur_line(uint32_t* pixels, int count, int stride, int radius, std::vector<uint32_t>& scratch) {
  // The line is overwritten as it goes, while the window still needs the old values behind the
  // current pixel, so it reads from a copy.
  scratch.resize(count);
  for (int i = 0; i < count; ++i) scratch[i] = pixels[i * stride];
  const int window = 2 * radius + 1;
  uint32_t sum[4] = {0, 0, 0, 0};
  // Pixels beyond the ends add nothing while the divisor stays the full window, so edges fade as
  // if surrounded by transparency. Subtraction works through unsigned wrap-around.
  const auto add = [&](int index, int sign) {
    if (index < 0 || index >= count) return;
    const uint32_t p = scratch[index];
    for (int c = 0; c < 4; ++c) sum[c] += sign * ((p >> (8 * c)) & 0xff);
  };
  for (int i = -radius; i <= radius; ++i) add(i, 1);
  for (int i = 0; i < count; ++i) {
    uint32_t out = 0;
    // Half the window is added to round to nearest: with radius 1 a lone 255 becomes (255 + 1) / 3
    // = 85.
    for (int c = 0; c < 4; ++c) out |= ((sum[c] + window / 2) / window) << (8 * c);
    pixels[i * stride] = out;
    add(i - radius, -1);
    add(i + radius + 1, 1);
  }
}

}  // namespace

void blur_image(QImage& image, qreal sigma) {
  // A deviation below half a pixel rounds to radius 0 and leaves the image as it is.
  const int radius = static_cast<int>(std::lround(sigma));
  if (radius <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int width = image.width(), height = image.height();
  const int stride = static_cast<int>(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<uint32_t*>(image.bits());
  std::vector<uint32_t> scratch;
  for (int pass = 0; pass < kBlurPasses; ++pass) {
    for (int y = 0; y < height; ++y) box_blur_line(bits + y * stride, width, 1, radius, scratch);
    for (int x = 0; x < width; ++x) box_blur_line(bits + x, height, stride, radius, scratch);
  }
}

ShadowImage render_box_shadow(const QRectF& rect, const CornerRadii& radii, QPointF offset, qreal blur_radius,
                              qreal spread, const QColor& color, qreal scale_factor) {
  // A negative spread can shrink the shape to nothing; the result then holds a null image.
  const QRectF shape = rect.translated(offset).adjusted(-spread, -spread, spread, spread);
  if (shape.isEmpty() || color.alpha() == 0) return {};
  // Square corners stay square whatever the spread, and a radius of 4 with spread -6 stops at 0.
  const auto grow = [spread](qreal radius) { return radius > 0 ? std::max<qreal>(radius + spread, 0) : 0; };
  const CornerRadii shape_radii{grow(radii.top_left), grow(radii.top_right), grow(radii.bottom_right),
                                grow(radii.bottom_left)};
  const qreal sigma = std::max<qreal>(blur_radius, 0) / 2;
  // A blur radius of 10 gives deviation 5 and a margin of 16.
  const qreal margin = std::ceil(sigma * kMarginInDeviations) + 1;
  const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
  const QPointF origin(std::floor(area.left()), std::floor(area.top()));
  const QSize device_size(static_cast<int>(std::ceil((area.right() - origin.x()) * scale_factor)),
                          static_cast<int>(std::ceil((area.bottom() - origin.y()) * scale_factor)));
  ShadowImage result{QImage(device_size, QImage::Format_ARGB32_Premultiplied), origin};
  result.image.fill(Qt::transparent);
  {
    QPainter painter(&result.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_factor, scale_factor);
    painter.translate(-origin);
    painter.fillPath(rounded_rect_path(shape, shape_radii), color);
  }
  // The ratio is set only after painting, because QPainter would apply it on top of the explicit
  // scale above.
  blur_image(result.image, sigma * scale_factor);
  result.image.setDevicePixelRatio(scale_factor);
  return result;
}

}  // namespace gui::qt
