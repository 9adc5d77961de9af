#pragma once

// The desktop integration of the notes window: the status item with the process-wide show and
// toggle requests, control of the system window beyond what the framework offers, and the clipboard
// with its three flavours of one copy. Everything runs on the main thread; with no system window
// behind a framework window (the headless backend) the window calls do nothing.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "gui/input_event.h"
#include "gui/platform.h"
#include "gui/window.h"

namespace macos {

// ---- Status item and the show and toggle requests ----

inline constexpr std::string_view STATUS_TOOLTIP = "Velmora — mostrar/ocultar notas";
// Shown in place of the status image when the image cannot be made.
inline constexpr std::string_view STATUS_FALLBACK_TITLE = "VL";

// Set by native callbacks, taken by the window's tick; any number of sets between two takes count
// as one request. Relaxed: they carry no other data and setter and taker share the main thread.
extern std::atomic<bool> SHOW;
extern std::atomic<bool> TOGGLE;

// The reopen handler's request: the window should show itself.
void request_show();
// A click on the status item: the window should toggle.
void clicked();
bool take_show();
bool take_toggle();

// The status item of the process: a tray icon whose click sets `TOGGLE`. Creating it also sets the
// application icon (which the windows show). Without a tray on the desktop there is no item and
// nothing else changes. Dropping it removes the icon from the tray.
class StatusItem {
 public:
  static StatusItem new_(gui::App& app);

  StatusItem(StatusItem&&) noexcept = default;
  StatusItem& operator=(StatusItem&&) noexcept = default;
  ~StatusItem() = default;

  // True when the desktop has a tray and the item is in it.
  bool in_tray() const { return item_ != nullptr; }

 private:
  explicit StatusItem(std::unique_ptr<gui::TrayIcon> item) : item_(std::move(item)) {}
  std::unique_ptr<gui::TrayIcon> item_;
};

// ---- Native window control ----

// The system window behind `window`, borrowed; null when it has none (headless runs).
gui::PlatformWindow* native(gui::Window& window);

// The one-time set-up: pinning, staying up when another application is active, a translucent
// background, resizable, movable, window buttons and shadow, and the opacity (0 to 1).
void configure(gui::Window& window, bool pinned, float opacity);
// Stays above normal windows and on every desktop when on; a normal window when off.
void set_pinned(gui::Window& window, bool on);
void opacity(gui::Window& window, float alpha);
// The light or dark appearance of the system window. Qt 6.4 lets no program choose a window's
// colour scheme (the window manager draws the frame in its own theme), so this does nothing; the
// window's content follows the theme through the application's own colours.
void appearance(gui::Window& window, bool light);
// Shows the window (restoring it when minimised) and brings it forward, or hides it without
// closing it.
void visible(gui::Window& window, bool show);
bool is_minimized(gui::Window& window);
// From a left press in a drag area: one millisecond later a double click toggles the maximised
// state and any other press lets the window manager move the window with the pointer.
void start_drag(const gui::MouseDownEvent& event, gui::Window& window, gui::App& app);

// ---- Clipboard ----

// The application's reverse-domain identifier, which names its private clipboard type.
inline constexpr std::string_view APP_IDENTIFIER = "app.velmora";
// The clipboard types callers name, and the MIME types they travel as.
inline constexpr std::string_view PLAIN_TEXT_TYPE = "public.utf8-plain-text";
inline constexpr std::string_view HTML_TYPE = "public.html";
inline constexpr std::string_view MARKDOWN_TYPE = "app.velmora.markdown";
inline constexpr std::string_view PLAIN_TEXT_MIME = "text/plain;charset=utf-8";
inline constexpr std::string_view HTML_MIME = "text/html";
inline constexpr std::string_view MARKDOWN_MIME = "application/x-app.velmora.markdown";

// A clipboard text larger than a note may be (a note's body is at most this many bytes) is not
// pasted: reading it on would only exhaust the window.
inline constexpr std::size_t MAX_CLIPBOARD_TEXT_BYTES = 2'000'000;
inline constexpr std::string_view CLIPBOARD_TOO_LARGE_MESSAGE =
    "O conteúdo da área de transferência é grande demais para colar.";

// What reading one clipboard type gave.
struct ClipboardString {
  enum class Status { Text, None, TooLarge };
  Status status = Status::None;
  std::string text;  // valid UTF-8, NUL characters kept; empty unless `Text`

  bool has_text() const { return status == Status::Text; }
  bool too_large() const { return status == Status::TooLarge; }
};

// The text stored under `type` (one of the three type names above): the whole of it, with invalid
// UTF-8 repaired; none when the clipboard has no such type or the type is not one of ours; too large
// when it holds more than `max_bytes` bytes.
ClipboardString clipboard_string(std::string_view type, gui::App& app,
                                 std::size_t max_bytes = MAX_CLIPBOARD_TEXT_BYTES);
// One plain-text item; earlier HTML and Markdown flavours are gone. True when the clipboard now
// holds the text.
bool write_plain_clipboard(std::string_view text, gui::App& app);
// One item with the plain text and, when given, the HTML and the Markdown. True when the
// clipboard now holds it.
bool write_rich_clipboard(std::string plain, std::optional<std::string> html,
                          std::optional<std::string> markdown, gui::App& app);

}  // namespace macos
