// Window mode: the application, the launch step, the window with its restored bounds, and the tick
// task that drives autosave and polling.

#include <QtGlobal>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "gui/qt/qt_platform.h"
#include "input/actions.h"
#include "kit/popup_menu.h"
#include "kit/root.h"
#include "src/assets.h"
#include "src/ui.h"

// Checks that a display is named in the environment, starts the application and opens a window on
// a note store. Control enters at run, which checks the display, takes over Qt's messages, claims
// the socket of this database and passes the store to launch from inside the platform's run
// callback. launch sets up fonts and keys before the window exists, picks the restored bounds,
// moves the store into the panel and spawns the tick task. The store has one owner at a time and
// is handed on by moves.
extern char** environ;

namespace ui {

namespace {

// The handler that was in place before fatal_to_error, kept so that messages which are not fatal
// still reach it.
QtMessageHandler qt_handler = nullptr;

// Qt ends the process when it cannot reach the display it was told to use: say so in our words.
void fatal_to_error(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (qt_handler) qt_handler(type, context, message);
    return;
  }
  std::fprintf(stderr, "Error: %s: %s\n", OPEN_WINDOW_MESSAGE.data(), message.toLocal8Bit().constData());
  std::fflush(stderr);
  // _Exit runs no destructors and no atexit handlers, and need not flush streams, hence the flush
  // just before it.
  std::_Exit(1);
}

std::map<std::string, std::string> process_environment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Only the first equals sign splits, so "A=b=c" gives A the value "b=c". When a name occurs
    // twice, emplace keeps the first entry.
    env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return env;
}

// A variable that exists but holds an empty string counts as not set.
bool set(const std::map<std::string, std::string>& env, const char* name) {
  const auto it = env.find(name);
  return it != env.end() && !it->second.empty();
}

// The local socket through which a second launch on the same database shows this window.
std::string instance_socket(const store::Store& store) {
  // A store whose assets lie in "/d/notes.db.assets" gets the socket "/d/notes.db.window". A path
  // without the suffix just has ".window" added.
  std::string path = store.assets_dir().native();
  constexpr std::string_view ASSETS_SUFFIX = ".assets";
  if (path.ends_with(ASSETS_SUFFIX)) path.resize(path.size() - ASSETS_SUFFIX.size());
  return path + ".window";
}

// Writes the shortest decimal that reads back as the same float, then makes it look like a float:
// 800 becomes "800.0" and "1e+20" becomes "1e20".
std::string float_text(float value) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (error != std::errc()) return "0.0";
  std::string text(buffer.data(), end);
  if (const auto e = text.find("e+"); e != std::string::npos) text.erase(e + 1, 1);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

// The platform name ends at the first colon or semicolon, so "wayland;xcb" is checked as
// "wayland". With no name, either display variable is enough; a name that is neither xcb nor
// starts with wayland passes unchecked.
Result<void> check_display(const std::map<std::string, std::string>& env) {
  const auto platform = env.find("QT_QPA_PLATFORM");
  std::string name;
  if (platform != env.end()) name = platform->second.substr(0, platform->second.find_first_of(":;"));
  const auto fail = [](std::string why) {
    return std::unexpected(Error(std::string(OPEN_WINDOW_MESSAGE) + ": " + why));
  };
  if (name.empty()) {
    if (!set(env, "DISPLAY") && !set(env, "WAYLAND_DISPLAY"))
      return fail("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return {};
  }
  if (name == "xcb" && !set(env, "DISPLAY")) return fail("no X display is available (DISPLAY is not set)");
  if (name.starts_with("wayland") && !set(env, "WAYLAND_DISPLAY"))
    return fail("no Wayland display is available (WAYLAND_DISPLAY is not set)");
  return {};
}

// Parsing with exceptions off turns bad text into a discarded value, which is not an array and so
// gives nullopt. Size and finiteness are left to restorable_bounds.
std::optional<WindowBounds> parse_bounds(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_array() || json.size() != 4) return std::nullopt;
  WindowBounds bounds{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!json[i].is_number()) return std::nullopt;
    bounds[i] = static_cast<float>(json[i].get<double>());
  }
  return bounds;
}

// Produces the form parse_bounds reads: 10, 20.5, 800, 600 becomes "[10.0,20.5,800.0,600.0]".
std::string format_bounds(const WindowBounds& bounds) {
  std::string text = "[";
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    if (i > 0) text += ",";
    text += float_text(bounds[i]);
  }
  return text + "]";
}

// Overlap with a single display is enough, so a window partly off screen comes back where it was.
// With nullopt the window gets no stored place.
std::optional<gui::Bounds> restorable_bounds(std::optional<std::string_view> stored,
                                             const std::vector<gui::PlatformDisplay>& displays) {
  if (!stored) return std::nullopt;
  const auto parsed = parse_bounds(*stored);
  if (!parsed) return std::nullopt;
  const auto [x, y, width, height] = *parsed;
  // An infinite size would make a window no platform can show.
  for (float v : *parsed)
    if (!std::isfinite(v)) return std::nullopt;
  if (width < MIN_WINDOW_SIZE.width || height < MIN_WINDOW_SIZE.height) return std::nullopt;
  const gui::Bounds bounds{{x, y}, {width, height}};
  for (const auto& display : displays)
    if (bounds.intersects(display.bounds)) return bounds;
  return std::nullopt;
}

// A failed listing counts like a store that has pages, so an error does not add a welcome page.
void ensure_welcome_page(store::Store& store) {
  auto listed = store.list_summaries();
  if (!listed || !listed->empty()) return;
  (void)store.create(WELCOME_TITLE, WELCOME_BODY);
}

gui::Task<void> tick_task(gui::App& app, gui::AnyWindowHandle window,
                          std::optional<macos::StatusItem> status) {
  for (;;) {
    // The wait comes first, so the first tick runs one interval after the spawn.
    co_await app.timer(TICK_INTERVAL);
    const bool open = window.update(app, [](gui::Window& w, gui::App& a) {
      auto panel = panel_of(w, a);
      if (!panel) {
        std::fputs("Panel root\n", stderr);
        std::abort();
      }
      panel->update(a, [&](Panel& p, Panel::Cx& cx) { p.tick(w, cx); });
    });
    if (!open) break;
  }
  // The status item leaves the tray with the task.
  status.reset();
}

gui::Window& launch(gui::App& app, store::Store store) {
  // 1-4. Fonts, the ready-made views, the editor's keys, the window's keys.
  assets::register_fonts(app.text_system());
  input::state::init(app);
  kit::popup_menu::init(app);
  block_editor::init(app);
  app.bind_keys(key_bindings());

  // 5, 6. The welcome page and the window's place.
  ensure_welcome_page(store);
  gui::WindowOptions options;
  options.title = std::string(WINDOW_TITLE);
  options.transparent_titlebar = true;
  options.min_size = MIN_WINDOW_SIZE;
  options.default_size = DEFAULT_WINDOW_SIZE;
  options.resizable = true;
  options.background = gui::WindowBackgroundAppearance::Transparent;
  {
    auto stored = store.setting("window_bounds");
    std::optional<std::string_view> text;
    if (stored && *stored) text = **stored;
    options.bounds = restorable_bounds(text, app.platform().displays());
  }

  // 7. The window, whose content is the root view around the panel that takes the store.
  auto held = std::make_shared<std::optional<store::Store>>(std::move(store));
  // This callback can build the panel only once, because it moves the store out of held and then
  // empties it.
  gui::Window& window = app.open_window(options, [held](gui::Window& w, gui::App& a) {
    auto panel = a.new_entity<Panel>([&](Panel::Cx& cx) { return Panel::new_(std::move(**held), w, cx); });
    held->reset();
    // Returning false refuses the close; the panel is hidden instead and the process keeps
    // running. The weak handle keeps this handler from owning the panel.
    w.on_should_close([weak = panel.downgrade()](gui::Window& win, gui::App& ap) {
      (void)weak.update(ap, [&](Panel& p, Panel::Cx& cx) { p.visibility(false, win, cx); });
      return false;
    });
    return gui::AnyView(kit::new_root(a, panel));
  });

  // 8-10. The status item, activation, the tick task.
  auto status = macos::StatusItem::new_(app);
  app.platform().activate(true);
  app.spawn(tick_task(app, window.handle(), std::move(status))).detach();
  return window;
}

Result<void> run(store::Store store) {
  if (auto display = check_display(process_environment()); !display) return display;

  // Must come before the QtPlatform is built, so that a fatal message during its start already
  // goes through fatal_to_error.
  qt_handler = qInstallMessageHandler(fatal_to_error);
  gui::qt::QtPlatform platform;
  gui::App app(platform);
  auto assets_source = std::make_shared<assets::Assets>();
  app.set_asset_source(assets_source);
  platform.set_asset_source(assets_source);

  auto claim = platform.claim_instance(instance_socket(store));
  // After a hand-over this process ends with success and no window. A failed claim does not stop
  // the launch.
  if (claim && *claim == gui::InstanceClaim::HandedOver) return {};
  platform.on_reopen([] { macos::request_show(); });

  auto held = std::make_shared<std::optional<store::Store>>(std::move(store));
  platform.run([&app, held] {
    (void)launch(app, std::move(**held));
    held->reset();
  });
  return {};
}

}  // namespace ui
