#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "gui/qt/paint_geometry.h"
#include "gui/qt/shadow.h"
#include "tests/gui/support/qt_support.h"

namespace {

using namespace gui::qt;

TEST(QtPaintGeometry, CssAngleConventionPlacesTheGradientLine) {
  const QRectF box(0, 0, 200, 100);
  struct Case {
    qreal angle;
    QPointF start, end;
  };
  // 0 runs upwards, 90 to the right, 180 downwards; a diagonal reaches the far corners' perpendiculars.
  const Case cases[] = {
      {0, {100, 100}, {100, 0}},
      {90, {0, 50}, {200, 50}},
      {180, {100, 0}, {100, 100}},
      {270, {200, 50}, {0, 50}},
      {45, {100 - 75, 50 + 75}, {100 + 75, 50 - 75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const QLinearGradient gradient = css_linear_gradient(box, c.angle);
    EXPECT_NEAR(gradient.start().x(), c.start.x(), 1e-6);
    EXPECT_NEAR(gradient.start().y(), c.start.y(), 1e-6);
    EXPECT_NEAR(gradient.finalStop().x(), c.end.x(), 1e-6);
    EXPECT_NEAR(gradient.finalStop().y(), c.end.y(), 1e-6);
  }
}

TEST(QtPaintGeometry, OversizedRadiiShrinkTogether) {
  const CornerRadii fitted = fit_radii(QRectF(0, 0, 100, 40), {40, 40, 10, 10});
  EXPECT_DOUBLE_EQ(fitted.top_left, 40 * 40.0 / 50);  // the left side (40 + 10) limits the scale
  EXPECT_DOUBLE_EQ(fitted.bottom_left, 10 * 40.0 / 50);
  const CornerRadii untouched = fit_radii(QRectF(0, 0, 100, 40), {8, 0, 8, 0});
  EXPECT_DOUBLE_EQ(untouched.top_left, 8);
}

TEST(QtPaintGeometry, BorderRingHasPerSideWidthsAndAHole) {
  testing_support::start_offscreen_qt();
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.fillPath(border_ring_path(QRectF(10, 10, 80, 80), {}, {2, 10, 0, 4}), Qt::black);
  }
  EXPECT_EQ(image.pixelColor(50, 10), Qt::black);  // top, 2 px
  EXPECT_EQ(image.pixelColor(50, 12), Qt::white);
  EXPECT_EQ(image.pixelColor(85, 50), Qt::black);  // right, 10 px
  EXPECT_EQ(image.pixelColor(79, 50), Qt::white);
  EXPECT_EQ(image.pixelColor(50, 89), Qt::white);  // no bottom border
  EXPECT_EQ(image.pixelColor(13, 50), Qt::black);  // left, 4 px
  EXPECT_EQ(image.pixelColor(50, 50), Qt::white);  // the inside stays open
}

// A tab's underline: only the bottom has width. At fractional positions, antialiased, the other sides
// leave no trace, with square or rounded corners.
TEST(QtPaintGeometry, SidesWithoutWidthLeaveNoCoverageAtFractionalPositions) {
  testing_support::start_offscreen_qt();
  for (const qreal radius : {0.0, 6.0}) {
    SCOPED_TRACE(radius);
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QRectF box(10.5, 10.3, 60.4, 30.6);  // right edge at 70.9, bottom at 40.9
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(border_ring_path(box, {radius, radius, radius, radius}, {0, 0, 2, 0}), Qt::black);
    }
    int marked = 0;
    for (int x = 8; x <= 72; ++x)
      for (int y : {9, 10, 11}) marked += image.pixelColor(x, y) != Qt::white;
    for (int y = 8; y <= 30; ++y)
      for (int x : {9, 10, 11, 69, 70, 71}) marked += image.pixelColor(x, y) != Qt::white;
    EXPECT_EQ(marked, 0);
    // The underline itself is drawn across the middle.
    EXPECT_LT(image.pixelColor(40, 39).lightness(), 60);
    EXPECT_EQ(image.pixelColor(40, 36), Qt::white);
  }
}

TEST(QtPaintGeometry, ShadowBlurSpreadsAndFadesOutward) {
  testing_support::start_offscreen_qt();
  const ShadowImage shadow =
      render_box_shadow(QRectF(20, 20, 40, 40), {}, QPointF(0, 0), 16, 0, QColor(0, 0, 0, 255), 1);
  ASSERT_FALSE(shadow.image.isNull());
  const auto alpha_at = [&](qreal x, qreal y) {
    return shadow.image.pixelColor(QPointF(x, y).toPoint() - shadow.origin.toPoint()).alpha();
  };
  EXPECT_GT(alpha_at(40, 40), 240);        // the middle stays dark
  EXPECT_NEAR(alpha_at(20, 40), 128, 20);  // the edge is half covered
  EXPECT_GT(alpha_at(14, 40), 0);          // the blur reaches outside the shape
  EXPECT_LT(alpha_at(14, 40), alpha_at(20, 40));
  EXPECT_EQ(alpha_at(shadow.origin.x(), shadow.origin.y()), 0);
}

}  // namespace
