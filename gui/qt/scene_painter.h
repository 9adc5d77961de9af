#pragma once

// Rasterises the framework's display list with QPainter: quads, shadows, text lines, filled paths,
// tinted SVG masks and images, inside clips and opacity groups. It keeps caches (decoded pictures,
// rendered SVGs, blurred shadows) across frames, so one painter serves one window for its lifetime.

#include <QImage>
#include <QPainter>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gui/app.h"
#include "gui/qt/qt_text_system.h"
#include "gui/qt/shadow.h"
#include "gui/scene.h"

namespace gui::qt {

class ScenePainter {
 public:
  ScenePainter(const QtTextSystem& text_system, std::shared_ptr<const AssetSource> assets);

  void set_assets(std::shared_ptr<const AssetSource> assets) { assets_ = std::move(assets); }

  // Paints `scene` over whatever the painter's device holds. `scale_factor` is the device pixel ratio,
  // used where pictures are rendered (SVGs, shadow blurs) so they stay sharp.
  void paint(QPainter& painter, const Scene& scene, float scale_factor);

 private:
  // The picture of one opacity group and the painter drawing into it: one object owns both, and the
  // painter ends before the picture goes. `origin` is where the picture lies in the logical pixels
  // of the target below.
  struct Layer {
    Layer(QSize pixels, qreal ratio, QPointF at, float group_opacity);
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    QImage image;
    QPainter painter;
    QPointF origin;
    float opacity = 1;
  };

  void paint_quad(QPainter& painter, const Quad& quad);
  void paint_shadow(QPainter& painter, const Shadow& shadow, float scale_factor);
  void paint_text(QPainter& painter, const TextLine& text);
  void paint_svg(QPainter& painter, const SvgMask& svg, float scale_factor);
  void paint_image(QPainter& painter, const Image& image);
  const QImage* cached_image(const std::string& source);
  // An SVG file drawn at the device size it takes in `bounds` with `fit`; none for other sources.
  const QImage* svg_image(const std::string& source, const QRectF& bounds, ObjectFit fit, qreal ratio);

  const QtTextSystem& text_system_;
  std::shared_ptr<const AssetSource> assets_;
  // Pictures by source; a failed load is kept as a null image so that it is not retried every frame.
  std::map<std::string, QImage> images_;
  std::map<std::tuple<std::string, int, int, QRgb>, QImage> svgs_;
  std::map<std::tuple<std::string, int, int>, QImage> svg_images_;
  std::map<std::tuple<int, int, float, float, float, float, float, QRgb, float>, ShadowImage> shadows_;
};

}  // namespace gui::qt
