/*
 * Sets up Qt for the tests, loads real font files and measures rendered images. The first call for
 * the shared text system starts Qt itself, so a test that only needs that system makes no separate
 * start call. The font bytes come from the same file reader the tests can use directly.
 */
#include "tests/gui/support/qt_support.h"

#include <QApplication>
#include <cstdlib>
#include <fstream>

#include "gui/qt/application.h"
#include "gui/qt/qt_text_system.h"
#include "tests/common/qt_warnings.h"

namespace testing_support {
namespace {

// Channel spread above which a pixel no longer reads as grey.
constexpr int kColourSpread = 48;

}  // namespace

void start_offscreen_qt() {
  fail_on_qt_warnings();
  // The platform is chosen before the application exists, because Qt reads the variable while
  // constructing it. A value already set, such as xcb, stays.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
}

std::vector<std::byte> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::byte> bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Drops the zero-filled tail if fewer bytes arrived than the file size promised.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

gui::qt::QtTextSystem& qt_text_system_with_fonts() {
  static gui::qt::QtTextSystem* system = [] {
    start_offscreen_qt();
    auto* created = new gui::qt::QtTextSystem;
    for (const char* path : {kJetBrainsMonoRegular, kJetBrainsMonoBold, kNotoColorEmoji}) {
      const auto bytes = read_file_bytes(path);
      if (!created->add_font(bytes)) std::abort();
    }
    return created;
  }();
  return *system;
}

std::filesystem::path screenshot_path(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return folder / (name + ".png");
}

bool is_coloured(QColor color) {
  const int high = std::max({color.red(), color.green(), color.blue()});
  const int low = std::min({color.red(), color.green(), color.blue()});
  return color.alpha() > 0 && high - low > kColourSpread;
}

int count_pixels(const QImage& image, const QRect& area, bool (*predicate)(QColor)) {
  int count = 0;
  // An area outside the image clips to an empty rectangle, whose bottom lies above its top, so the
  // count is 0.
  const QRect clipped = area.intersected(image.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y)
    for (int x = clipped.left(); x <= clipped.right(); ++x)
      if (predicate(image.pixelColor(x, y))) ++count;
  return count;
}

}  // namespace testing_support
