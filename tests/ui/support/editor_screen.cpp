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

namespace ui_test {

using block_editor::BlockEditor;

namespace {
constexpr std::uint32_t kPageBackground = 0x1B1B1B;
}  // namespace

// The Qt platform with a clock that can be moved forward.
class EditorScreen::ShiftedPlatform final : public gui::Platform, private gui::Clock {
 public:
  explicit ShiftedPlatform(gui::qt::QtPlatform& inner) : inner_(inner) {}
  void advance(gui::Duration by) { offset_ += by; }

  void run(std::function<void()> on_launch) override { inner_.run(std::move(on_launch)); }
  void quit() override { inner_.quit(); }
  const gui::Clock& clock() const override { return *this; }
  gui::Waker& waker() override { return inner_.waker(); }
  gui::TextSystem& text_system() override { return inner_.text_system(); }
  Result<std::unique_ptr<gui::PlatformWindow>> open_window(const gui::WindowOptions& options) override {
    return inner_.open_window(options);
  }
  std::vector<gui::PlatformDisplay> displays() const override { return inner_.displays(); }
  bool write_to_clipboard(const gui::ClipboardItem& item) override { return inner_.write_to_clipboard(item); }
  std::optional<gui::ClipboardItem> read_from_clipboard() override { return inner_.read_from_clipboard(); }
  std::unique_ptr<gui::TrayIcon> create_tray_icon(gui::TrayIconOptions options) override {
    return inner_.create_tray_icon(std::move(options));
  }
  void prompt_for_paths(gui::PathPromptOptions options,
                        std::function<void(std::optional<std::vector<std::string>>)> done) override {
    inner_.prompt_for_paths(std::move(options), std::move(done));
  }
  Result<gui::InstanceClaim> claim_instance(const std::string& socket_path) override {
    return inner_.claim_instance(socket_path);
  }
  void activate(bool ignoring_other_apps) override { inner_.activate(ignoring_other_apps); }
  void hide_app() override { inner_.hide_app(); }
  void set_cursor_style(gui::CursorStyle cursor) override { inner_.set_cursor_style(cursor); }

 private:
  gui::Instant now() const override { return std::chrono::steady_clock::now() + offset_; }
  gui::qt::QtPlatform& inner_;
  gui::Duration offset_{};
};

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
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
  platform_ = std::make_unique<gui::qt::QtPlatform>();
  assets::register_fonts(platform_->text_system());
  shifted_ = std::make_unique<ShiftedPlatform>(*platform_);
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
  if (window_) app_->close_window(*window_);
}

void EditorScreen::settle() {
  QCoreApplication::processEvents();
  platform_->run_ready_now();
  window_->refresh();
  window_->draw();
}

void EditorScreen::type(std::string_view text) {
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
