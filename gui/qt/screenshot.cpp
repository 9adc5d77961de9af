/*
 * Turns a display list or a live window into a QImage and writes pictures out as PNG. A scene gets
 * a painter built for that one call, so no cached picture carries over to the next; a window is
 * made to draw first and is then grabbed.
 */
#include "gui/qt/screenshot.h"

#include <QPainter>

#include "gui/qt/qt_window.h"
#include "gui/qt/scene_painter.h"

namespace gui::qt {

QImage render_scene(const Scene& scene, Size size, float scale_factor, const QtTextSystem& text_system,
                    std::shared_ptr<const AssetSource> assets, QColor background) {
  // Rounded up so that a fractional size keeps its last partial pixel: a width of 100.5 at scale
  // 1.5 is 150.75 and gives 151.
  QImage image(QSize(static_cast<int>(std::ceil(size.width * scale_factor)),
                     static_cast<int>(std::ceil(size.height * scale_factor))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale_factor);
  image.fill(background);
  ScenePainter painter(text_system, std::move(assets));
  QPainter qt_painter(&image);
  painter.paint(qt_painter, scene, scale_factor);
  qt_painter.end();
  return image;
}

Result<QImage> screenshot(Window& window) {
  auto* qt_window = dynamic_cast<QtWindow*>(&window.platform_window());
  if (!qt_window) return fail("The window was not opened by the Qt platform");
  window.draw();
  return qt_window->grab();
}

Result<void> save_png(const QImage& image, const std::filesystem::path& path) {
  if (!image.save(QString::fromStdString(path.string()), "PNG")) return fail("Cannot write " + path.string());
  return {};
}

}  // namespace gui::qt
