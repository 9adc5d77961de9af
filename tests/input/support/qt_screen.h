#pragma once

// A real window on Qt's offscreen platform for the input's screenshot tests: real fonts (DejaVu Sans in
// its four faces and JetBrains Mono), the light theme, and pictures kept for a person to look at.

#include <QColor>
#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/qt/qt_platform.h"
#include "gui/window.h"

namespace input_test {

inline constexpr const char* kSansFamily = "DejaVu Sans";
inline constexpr const char* kCodeFamily = "JetBrains Mono";

class QtScreen {
 public:
  using Build = std::function<gui::AnyElement(gui::Window&, gui::App&)>;

  // `setup` runs once the app exists, before the window opens (to make entities the view shows).
  QtScreen(gui::Size size, std::function<void(gui::App&)> setup, Build build);
  ~QtScreen();

  gui::App& app() { return *app_; }
  gui::Window& window() { return *window_; }
  // Lets Qt deliver what it queued (activation, timers due now), then draws and grabs a frame.
  QImage shoot(const std::string& name);

 private:
  struct View {
    Build build;
    gui::AnyElement render(gui::Window& window, gui::Context<View>& cx) { return build(window, cx.app()); }
  };

  std::unique_ptr<gui::qt::QtPlatform> platform_;
  std::unique_ptr<gui::App> app_;
  std::optional<gui::Entity<View>> view_;
  gui::Window* window_ = nullptr;
};

// How far apart two colours are, summed over the channels.
int colour_distance(QColor a, QColor b);
QColor to_qcolor(gui::Hsla colour);
// Pixels of `area` within `tolerance` of `colour`.
int count_near(const QImage& image, const QRect& area, QColor colour, int tolerance);

}  // namespace input_test
