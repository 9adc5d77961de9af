/*
 * Sets up a Qt platform with fonts, icons and one window, then renders that window's scene to
 * images. The app runs on a shifted platform laid over the Qt one, so its clock can be moved while
 * Qt still supplies text and wake-ups. Construction goes in dependency order: Qt application,
 * platform, fonts, shifted platform, app, window. A test then alternates advance(), which only
 * moves time, with shoot(), which runs pending work, draws and saves.
 */
#include "tests/tarvic_ui/support/screen.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gui/qt/application.h"
#include "gui/qt/screenshot.h"
#include "tarvic-ui/src/assets.h"
#include "tests/gui/support/shifted_platform.h"

namespace tarvic_test {
namespace {

// Paths below node_modules in the build folder. The constructor aborts if the text system refuses
// one of them.
const char* const kFontFiles[] = {
    "@expo-google-fonts/atkinson-hyperlegible-next/400Regular/AtkinsonHyperlegibleNext_400Regular.ttf",
    "@expo-google-fonts/atkinson-hyperlegible-next/700Bold/AtkinsonHyperlegibleNext_700Bold.ttf",
    "@expo-google-fonts/atkinson-hyperlegible-next/500Medium/AtkinsonHyperlegibleNext_500Medium.ttf",
    "@expo-google-fonts/literata/400Regular/Literata_400Regular.ttf",
    "@expo-google-fonts/jetbrains-mono/400Regular/JetBrainsMono_400Regular.ttf",
};
// An absolute system path: the machine running these tests needs this font installed.
constexpr const char* kEmojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// Reports no error of its own: a file that cannot be opened comes back as an empty vector.
std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

}  // namespace

Screen::Screen(gui::Size size, Build build) : size_(size) {
  // Has to happen before the Qt application is created, which is when Qt picks its platform. A
  // value already in the environment wins.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
  platform_ = std::make_unique<gui::qt::QtPlatform>();
  const std::filesystem::path npm = std::filesystem::path(VELMORA_BINARY_DIR) / "npm" / "node_modules";
  for (const char* file : kFontFiles)
    if (!platform_->text_system().add_font(read_bytes(npm / file))) std::abort();
  if (!platform_->text_system().add_font(read_bytes(kEmojiFont))) std::abort();
  platform_->text_system().add_family_alias("QX Legible Next", "Atkinson Hyperlegible Next");
  platform_->text_system().add_family_alias("Libron", "Literata");
  shifted_ = std::make_unique<testing_support::ShiftedPlatform>(*platform_);
  app_ = std::make_unique<gui::App>(*shifted_);
  // Qt wakes its own platform; the app listens on the shifted one.
  platform_->set_run_ready(
      [app = app_.get()] { app->update([](gui::App& a) { a.executor().run_ready(); }); });
  assets_ = std::make_shared<tarvic_ui::assets::Assets>();
  // The app, the platform and later render_scene share this one source, so they look up the same
  // icons.
  app_->set_asset_source(assets_);
  platform_->set_asset_source(assets_);
  gui::WindowOptions options;
  options.bounds = gui::Bounds{{0, 0}, size};
  view_ = app_->new_entity<View>([&](gui::Context<View>&) { return View{std::move(build)}; });
  window_ = &app_->open_window(options, [this](gui::Window&, gui::App&) { return gui::AnyView(*view_); });
  window_->activate();
  // Handles the events that opening and activating the window queued.
  QCoreApplication::processEvents();
}

// Members are destroyed after this body, so the window closes while the app and both platforms
// still exist.
Screen::~Screen() {
  if (window_) app_->close_window(*window_);
}

void Screen::advance(gui::Duration by) {
  shifted_->advance(by);
}

QImage Screen::shoot(const std::string& name, float scale) {
  QCoreApplication::processEvents();
  platform_->run_ready_now();
  // Drawn twice so that the saved scene includes what the first frame changed for the next one.
  window_->draw();
  window_->draw();
  QImage image =
      gui::qt::render_scene(window_->scene(), size_, scale, platform_->qt_text_system(), assets_, Qt::white);
  const std::filesystem::path folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
  // An existing folder is no error here. The result of the save is discarded, so a failed write
  // still returns the image.
  std::filesystem::create_directories(folder);
  (void)gui::qt::save_png(image, folder / (name + ".png"));
  return image;
}

}  // namespace tarvic_test
