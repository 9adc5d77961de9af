#pragma once

// A real window on Qt's offscreen platform for the component library's screenshots: the
// application's fonts read from the pinned npm packages (under the family names the views ask
// for), the colour emoji font, the library's icons, and pictures kept for a person to look at.

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/qt/qt_platform.h"
#include "gui/window.h"

namespace testing_support {
class ShiftedPlatform;
}  // namespace testing_support

namespace tarvic_test {

class Screen {
 public:
  using Build = std::function<gui::AnyElement(gui::Window&, gui::App&)>;

  Screen(gui::Size size, Build build);
  ~Screen();

  gui::App& app() { return *app_; }
  gui::Window& window() { return *window_; }
  // Draws a frame and keeps it as <build>/screenshots/<name>.png at `scale`.
  QImage shoot(const std::string& name, float scale = 2);
  // Moves the app's clock forward (the real clock plus an offset), so timed states show without waiting.
  void advance(gui::Duration by);

 private:
  struct View {
    Build build;
    gui::AnyElement render(gui::Window& window, gui::Context<View>& cx) { return build(window, cx.app()); }
  };

  gui::Size size_;
  std::shared_ptr<gui::AssetSource> assets_;
  std::unique_ptr<gui::qt::QtPlatform> platform_;
  std::unique_ptr<testing_support::ShiftedPlatform> shifted_;
  std::unique_ptr<gui::App> app_;
  std::optional<gui::Entity<View>> view_;
  gui::Window* window_ = nullptr;
};

}  // namespace tarvic_test
