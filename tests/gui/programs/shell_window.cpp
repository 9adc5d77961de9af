// A small program that opens one window through the framework the way the application does, for
// the tests of the desktop shell: it restores the bounds it had when it last quit, hands over to
// an instance already running in the same folder, and runs its quit hooks however it is ended.
//
// Usage: gui_shell_window FOLDER. It writes into FOLDER: "events" (one line per thing that
// happened: "ready <window id>", "hidden", "reopened", "active"), "bounds" (x y width height, at
// quit) and "quit-hook" (a line each time the quit hooks ran). cmd-q quits, escape hides.

#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/qt_window.h"
#include "gui/window.h"

namespace {

struct Quit : gui::UnitAction<Quit> {
  static constexpr std::string_view NAME = "shell_window::Quit";
};
struct Hide : gui::UnitAction<Hide> {
  static constexpr std::string_view NAME = "shell_window::Hide";
};

constexpr gui::Size kMinimumSize{200, 150};
constexpr gui::Size kDefaultSize{400, 300};
constexpr int kExposeCheckMs = 20;

class Folder {
 public:
  explicit Folder(std::filesystem::path path) : path_(std::move(path)) {}
  void append(const char* file, const std::string& line) const {
    std::ofstream(path_ / file, std::ios::app) << line << "\n" << std::flush;
  }
  void write(const char* file, const std::string& text) const { std::ofstream(path_ / file) << text; }
  std::optional<gui::Bounds> stored_bounds() const {
    std::ifstream in(path_ / "bounds");
    gui::Bounds b;
    if (in >> b.origin.x >> b.origin.y >> b.size.width >> b.size.height) return b;
    return std::nullopt;
  }
  std::string socket() const { return (path_ / "shell.sock").string(); }

 private:
  std::filesystem::path path_;
};

struct Shell {
  gui::FocusHandle focus;
  gui::AnyElement render(gui::Window&, gui::Context<Shell>&) {
    return gui::div()
        .size_full()
        .bg(gui::rgb(0x2a6f4e))
        .key_context("Shell")
        .track_focus(focus)
        .on_action<Quit>([](const Quit&, gui::Window&, gui::App& app) { app.quit(); })
        .on_action<Hide>(
            [](const Hide&, gui::Window& window, gui::App&) { window.platform_window().hide(); });
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_shell_window FOLDER\n");
    return 2;
  }
  const Folder folder(argv[1]);
  gui::qt::QtPlatform platform;
  gui::App app(platform);

  auto claim = platform.claim_instance(folder.socket());
  if (!claim) {
    std::fprintf(stderr, "%s\n", claim.error().message.c_str());
    return 1;
  }
  if (*claim == gui::InstanceClaim::HandedOver) {
    std::printf("handed over\n");
    return 0;
  }

  gui::Window* window = nullptr;
  app.bind_keys({gui::KeyBinding("cmd-q", Quit{}), gui::KeyBinding("escape", Hide{})});
  platform.on_reopen([&] {
    if (!window) return;
    // Logged first: the activation may be reported while activate() runs.
    folder.append("events", "reopened");
    window->activate();
  });
  auto quit_hook = app.on_app_quit([&](gui::App&) {
    if (window) {
      const gui::Bounds b = window->bounds();
      folder.write("bounds", std::to_string(b.origin.x) + " " + std::to_string(b.origin.y) + " " +
                                 std::to_string(b.size.width) + " " + std::to_string(b.size.height) + "\n");
    }
    folder.append("quit-hook", "quit hooks ran");
  });
  std::optional<gui::Subscription> activation;
  QTimer expose_check;

  platform.run([&] {
    gui::WindowOptions options;
    options.title = "Shell window";
    options.bounds = folder.stored_bounds();
    options.default_size = kDefaultSize;
    options.min_size = kMinimumSize;
    window = &app.open_window(options, [&](gui::Window&, gui::App& a) {
      return gui::AnyView(
          a.new_entity<Shell>([&](gui::Context<Shell>&) { return Shell{gui::FocusHandle(a)}; }));
    });
    window->root().downcast<Shell>()->read(app).focus.focus(*window);
    window->on_should_close([&](gui::Window& w, gui::App&) {
      w.platform_window().hide();
      return false;
    });
    activation = window->observe_activation([&](gui::Window& w, gui::App&) {
      if (w.is_window_active()) folder.append("events", "active");
    });
    auto& native = dynamic_cast<gui::qt::QtWindow&>(window->platform_window()).native();
    QObject::connect(&native, &QWindow::visibleChanged, [&](bool visible) {
      if (!visible) folder.append("events", "hidden");
    });
    // Ready once the window is on the screen with its first frame.
    QObject::connect(&expose_check, &QTimer::timeout, [&] {
      if (!native.isExposed() || native.frames_painted() == 0) return;
      expose_check.stop();
      folder.append("events", "ready " + std::to_string(native.winId()));
    });
    expose_check.start(kExposeCheckMs);
  });
  return 0;
}
