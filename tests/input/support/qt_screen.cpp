/*
 * Shows a caller-built view in a real Qt window and turns its frames into images whose pixels
 * tests can count. The constructor works in a fixed order: Qt's platform choice, the application,
 * fonts, the app and theme, the caller's setup, then the window. shoot flushes pending work,
 * draws, and both saves and returns the picture. A missing font or a failed grab aborts the
 * process.
 */
#include "tests/input/support/qt_screen.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "gui/qt/application.h"
#include "gui/qt/screenshot.h"
#include "kit/theme.h"
#include "tests/common/qt_warnings.h"

namespace input_test {
namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
};

// A file that cannot be opened gives an empty vector, so the failure surfaces in add_font.
std::vector<std::byte> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

}  // namespace

QtScreen::QtScreen(gui::Size size, std::function<void(gui::App&)> setup, Build build) {
  testing_support::fail_on_qt_warnings();
  // Must come before the application is created, because Qt reads this variable at that point. A
  // value already set is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
  platform_ = std::make_unique<gui::qt::QtPlatform>();
  for (const char* path : kFontFiles) {
    if (!platform_->text_system().add_font(read_bytes(path))) std::abort();
  }
  app_ = std::make_unique<gui::App>(*platform_);
  kit::Theme::change(kit::ThemeMode::Light, *app_);
  if (setup) setup(*app_);
  gui::WindowOptions options;
  options.bounds = gui::Bounds{{0, 0}, size};
  view_ = app_->new_entity<View>([&](gui::Context<View>&) { return View{std::move(build)}; });
  window_ = &app_->open_window(options, [this](gui::Window&, gui::App&) { return gui::AnyView(*view_); });
  // Selections and the caret show only in the active window.
  window_->activate();
  QCoreApplication::processEvents();
}

// Closes the window while the app, view and platform still exist; the members are destroyed after
// this body.
QtScreen::~QtScreen() {
  if (window_) app_->close_window(*window_);
}

QImage QtScreen::shoot(const std::string& name) {
  QCoreApplication::processEvents();
  platform_->run_ready_now();
  // Two frames: the first paint writes its layout back and asks for one more.
  window_->draw();
  auto image = gui::qt::screenshot(*window_);
  if (!image) std::abort();
  const std::filesystem::path folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  (void)gui::qt::save_png(*image, folder / (name + ".png"));
  return *image;
}

// Alpha is ignored. For example, (255, 0, 0) and (250, 3, 0) are 5 + 3 + 0 = 8 apart.
int colour_distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QColor to_qcolor(gui::Hsla colour) {
  const gui::Rgba c = colour.to_rgba();
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// QRect's right and bottom are the last pixels inside it, hence <= in both loops. An area wholly
// outside the image clips to an empty rectangle and counts 0.
int count_near(const QImage& image, const QRect& area, QColor colour, int tolerance) {
  int count = 0;
  const QRect clipped = area.intersected(image.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y)
    for (int x = clipped.left(); x <= clipped.right(); ++x)
      if (colour_distance(image.pixelColor(x, y), colour) <= tolerance) ++count;
  return count;
}

}  // namespace input_test
