#pragma once

// Screenshots for tests and tools: a scene, or a window's last frame, rendered into a picture and
// saved as PNG. Works on Qt's offscreen platform (QT_QPA_PLATFORM=offscreen), no display needed.

#include <QImage>
#include <filesystem>
#include <memory>

#include "gui/app.h"
#include "gui/qt/qt_text_system.h"
#include "gui/scene.h"
#include "gui/window.h"

namespace gui::qt {

// `scene` painted over `background` into a picture of `size` logical pixels at `scale_factor`.
QImage render_scene(const Scene& scene, Size size, float scale_factor, const QtTextSystem& text_system,
                    std::shared_ptr<const AssetSource> assets, QColor background = Qt::white);

// Draws a frame of `window` now and returns it; the window must have been opened on a QtPlatform.
Result<QImage> screenshot(Window& window);

Result<void> save_png(const QImage& image, const std::filesystem::path& path);

}  // namespace gui::qt
