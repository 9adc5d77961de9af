/*
 * Draws a block editor with Qt inside a column that imitates the application's page, and saves the
 * picture. The constructor stacks the Qt application, the platform, a wrapper that shifts its
 * clock, the App and the window, each needing the one before. Typed text and keystrokes become key
 * events dispatched to the window. Input, clock moves and screenshots all go through settle(),
 * which runs pending work and draws a frame, and shoot() renders the scene that this leaves.
 */
#include "tests/ui/support/editor_screen.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>

#include "gui/div.h"
#include "gui/qt/application.h"
#include "gui/qt/screenshot.h"
#include "input/actions.h"
#include "kit/popup_menu.h"
#include "kit/theme.h"
#include "src/app_theme.h"
#include "src/assets.h"
#include "tests/gui/support/shifted_platform.h"

namespace ui_test {

using block_editor::BlockEditor;

namespace {
constexpr std::uint32_t kPageBackground = 0x1B1B1B;
}  // namespace

// The document column of the main view, roughly: the page's background and text colour around the
// editor.
struct EditorScreen::Page {
  gui::Entity<BlockEditor> editor;
  gui::AnyElement render(gui::Window&, gui::Context<Page>& cx) {
    return gui::AnyElement(gui::div()
                               .size_full()
                               .bg(app_theme::neutral(kPageBackground))
                               .text_color(kit::theme(cx.app()).color("foreground"))
                               .font_family(app_theme::INTERFACE_FONT_FAMILY)
                               .padding_top(24)
                               .padding_right(40)
                               .child(gui::AnyElement(editor)));
  }
};

EditorScreen::EditorScreen(gui::Size size, bool light) : size_(size), light_(light) {
  // Qt reads this variable when the application object is created, so it has to be set first. A
  // value already in the environment is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
  platform_ = std::make_unique<gui::qt::QtPlatform>();
  assets::register_fonts(platform_->text_system());
  shifted_ = std::make_unique<testing_support::ShiftedPlatform>(*platform_);
  // The App runs on the shifted platform, not on platform_ itself, so that advance() can move the
  // time it sees. The members are declared in this order too, so app_ is destroyed before the
  // platforms under it.
  app_ = std::make_unique<gui::App>(*shifted_);
  platform_->set_run_ready(
      [app = app_.get()] { app->update([](gui::App& a) { a.executor().run_ready(); }); });
  assets_ = std::make_shared<assets::Assets>();
  app_->set_asset_source(assets_);
  platform_->set_asset_source(assets_);
  input::state::init(*app_);
  kit::popup_menu::init(*app_);
  block_editor::init(*app_);
  app_theme::apply(light, *app_);
  gui::WindowOptions options;
  options.bounds = gui::Bounds{{0, 0}, size};
  window_ = &app_->open_window(options, [this](gui::Window& window, gui::App& app) {
    editor_ = app.new_entity<BlockEditor>(
        [&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(window, c); });
    page_ = app.new_entity<Page>([&](auto&) { return Page{*editor_}; });
    return gui::AnyView(*page_);
  });
  window_->activate();
  settle();
}

EditorScreen::~EditorScreen() {
  // The destructor's body runs before any member is destroyed, so app_ is still there to close the
  // window.
  if (window_) app_->close_window(*window_);
}

void EditorScreen::settle() {
  QCoreApplication::processEvents();
  // Tasks made ready by the Qt events just processed run before the draw, so their effects are in
  // this frame.
  platform_->run_ready_now();
  window_->refresh();
  window_->draw();
}

void EditorScreen::type(std::string_view text) {
  // Each byte becomes its own key press, so the text has to be ASCII.
  for (const char c : text) {
    gui::KeyDownEvent down;
    down.keystroke.key = std::string(1, c);
    down.keystroke.key_char = std::string(1, c);
    window_->dispatch_event(gui::PlatformInput(down));
  }
  settle();
}

void EditorScreen::key(std::string_view keystroke) {
  gui::KeyDownEvent down;
  // The keystroke must be one that parse accepts, as its result is used directly.
  down.keystroke = *gui::Keystroke::parse(keystroke);
  window_->dispatch_event(gui::PlatformInput(down));
  settle();
}

void EditorScreen::advance(gui::Duration by) {
  shifted_->advance(by);
  settle();
}

QImage EditorScreen::shoot(const std::string& name) {
  settle();
  // The second pass runs and draws whatever the first frame set off.
  settle();
  const gui::Hsla background = app_theme::neutral(kPageBackground);
  const gui::Rgba rgba = background.to_rgba();
  const QImage image = gui::qt::render_scene(window_->scene(), size_, 2, platform_->qt_text_system(), assets_,
                                             QColor::fromRgbF(rgba.r, rgba.g, rgba.b, rgba.a));
  const std::filesystem::path folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  (void)gui::qt::save_png(image, folder / (name + ".png"));
  return image;
}

}  // namespace ui_test
