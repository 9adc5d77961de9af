#include "src/macos.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

#include "base/utf8.h"
#include "gui/qt/window_control.h"
#include "gui/task.h"

// The embedded drawings (assets/app/), compiled in at build time.
extern "C" const unsigned char velmora_app_icon_svg[];
extern "C" const unsigned long velmora_app_icon_svg_size;
extern "C" const unsigned char velmora_status_icon_svg[];
extern "C" const unsigned long velmora_status_icon_svg_size;

namespace macos {
namespace {

// A press in a drag area acts this long after it, once the framework has finished with the press.
constexpr std::chrono::milliseconds DRAG_DELAY{1};
constexpr int ZOOM_CLICK_COUNT = 2;

std::span<const std::byte> embedded(const unsigned char* data, unsigned long size) {
  return std::as_bytes(std::span(data, size));
}

std::optional<std::string_view> mime_for(std::string_view type) {
  if (type == PLAIN_TEXT_TYPE) return PLAIN_TEXT_MIME;
  if (type == HTML_TYPE) return HTML_MIME;
  if (type == MARKDOWN_TYPE) return MARKDOWN_MIME;
  return std::nullopt;
}

bool is_open(gui::App& app, const gui::Window* window) {
  const std::vector<gui::Window*> windows = app.windows();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The window may be gone by the time the task runs; it is looked up again instead of kept.
gui::Task<void> drag_or_zoom(gui::App& app, gui::Window* window, bool zoom) {
  co_await app.timer(DRAG_DELAY);
  if (!is_open(app, window)) co_return;
  gui::PlatformWindow* system = native(*window);
  if (!system) co_return;
  if (zoom) {
    system->zoom();
  } else if (window->pressed_button() == gui::MouseButton::Left) {
    // A press already released was a click: a move started now would wait for the next click.
    system->start_window_move();
  }
}

}  // namespace

// ---- Status item and the show and toggle requests ----

std::atomic<bool> SHOW{false};
std::atomic<bool> TOGGLE{false};

void request_show() {
  SHOW.store(true, std::memory_order_relaxed);
}

void clicked() {
  TOGGLE.store(true, std::memory_order_relaxed);
}

bool take_show() {
  return SHOW.exchange(false, std::memory_order_relaxed);
}

bool take_toggle() {
  return TOGGLE.exchange(false, std::memory_order_relaxed);
}

StatusItem StatusItem::new_(gui::App& app) {
  // An icon that cannot be made leaves the default one; the status item goes on regardless.
  (void)gui::qt::set_application_icon(embedded(velmora_app_icon_svg, velmora_app_icon_svg_size));

  gui::TrayIconOptions options;
  const auto image = embedded(velmora_status_icon_svg, velmora_status_icon_svg_size);
  options.icon_png.assign(reinterpret_cast<const char*>(image.data()), image.size());
  options.icon_is_template = false;  // a coloured image the tray must not recolour
  options.title = std::string(STATUS_FALLBACK_TITLE);
  options.tooltip = std::string(STATUS_TOOLTIP);
  options.on_click = [] { clicked(); };
  return StatusItem(app.platform().create_tray_icon(std::move(options)));
}

// ---- Native window control ----

gui::PlatformWindow* native(gui::Window& window) {
  gui::PlatformWindow& platform_window = window.platform_window();
  return gui::qt::is_system_window(platform_window) ? &platform_window : nullptr;
}

void configure(gui::Window& window, bool pinned, float alpha) {
  gui::PlatformWindow* system = native(window);
  if (!system) return;
  set_pinned(window, pinned);
  // X11 windows stay on screen when another application is active, and the window manager moves
  // any managed window: neither needs a call here.
  system->set_background_appearance(gui::WindowBackgroundAppearance::Transparent);
  gui::qt::make_resizable(*system);
  gui::qt::show_window_buttons(*system);
  system->set_opacity(alpha);
  gui::qt::send_pending_requests();
}

void set_pinned(gui::Window& window, bool on) {
  gui::PlatformWindow* system = native(window);
  if (!system) return;
  system->set_always_on_top(on);
  gui::qt::set_on_all_desktops(*system, on);
  gui::qt::send_pending_requests();
}

void opacity(gui::Window& window, float alpha) {
  gui::PlatformWindow* system = native(window);
  if (!system) return;
  system->set_opacity(alpha);
  gui::qt::send_pending_requests();
}

void appearance(gui::Window&, bool) {}

void visible(gui::Window& window, bool show) {
  gui::PlatformWindow* system = native(window);
  if (!system) return;
  if (show)
    system->activate();  // restores a minimised window, shows, raises and focuses it
  else
    system->hide();
  gui::qt::send_pending_requests();
}

bool is_minimized(gui::Window& window) {
  gui::PlatformWindow* system = native(window);
  return system && system->is_minimized();
}

void start_drag(const gui::MouseDownEvent& event, gui::Window& window, gui::App& app) {
  if (!native(window)) return;
  app.spawn(drag_or_zoom(app, &window, event.click_count == ZOOM_CLICK_COUNT)).detach();
}

// ---- Clipboard ----

ClipboardString clipboard_string(std::string_view type, gui::App& app, std::size_t max_bytes) {
  const auto mime = mime_for(type);
  if (!mime) return {};
  std::optional<std::string> bytes = app.read_clipboard_format(*mime);
  if (!bytes) return {};
  if (bytes->size() > max_bytes) return {ClipboardString::Status::TooLarge, {}};
  return {ClipboardString::Status::Text, utf8::repair(*bytes)};
}

bool write_plain_clipboard(std::string_view text, gui::App& app) {
  return app.write_to_clipboard({{{std::string(PLAIN_TEXT_MIME), std::string(text)}}});
}

bool write_rich_clipboard(std::string plain, std::optional<std::string> html,
                          std::optional<std::string> markdown, gui::App& app) {
  gui::ClipboardItem item;
  item.entries.push_back({std::string(PLAIN_TEXT_MIME), std::move(plain)});
  if (html) item.entries.push_back({std::string(HTML_MIME), std::move(*html)});
  if (markdown) item.entries.push_back({std::string(MARKDOWN_MIME), std::move(*markdown)});
  return app.write_to_clipboard(item);
}

}  // namespace macos
