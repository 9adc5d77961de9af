// What a backend implements: the application loop, windows, clipboard, tray icon, file dialog
// and text. The Qt backend (gui/qt/) and the headless test backend (gui/test/) are the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gui/clock.h"
#include "gui/executor.h"
#include "gui/geometry.h"
#include "gui/input_event.h"

namespace gui {

class Scene;
class TextSystem;

enum class CursorStyle : std::uint8_t {
  Arrow,
  IBeam,
  PointingHand,
  Crosshair,
  ClosedHand,
  OpenHand,
  ResizeLeft,
  ResizeRight,
  ResizeLeftRight,
  ResizeUp,
  ResizeDown,
  ResizeUpDown,
  ResizeColumn,
  ResizeRow,
  OperationNotAllowed,
  DragLink,
  DragCopy,
  ContextualMenu,
};

// One clipboard item: the same content in several formats, each a MIME type and its bytes
// ("text/plain", "text/html", a private type).
struct ClipboardEntry {
  std::string mime_type;
  std::string data;
};

// UTF-8 plain text goes by two names, "text/plain" and "text/plain;charset=utf-8"; both mean one
// format everywhere in the framework.
inline bool is_plain_text_mime(std::string_view mime_type) {
  return mime_type == "text/plain" || mime_type == "text/plain;charset=utf-8";
}

struct ClipboardItem {
  std::vector<ClipboardEntry> entries;

  static ClipboardItem plain_text(std::string text) { return {{{"text/plain", std::move(text)}}}; }
  const std::string* find(std::string_view mime_type) const {
    const bool plain = is_plain_text_mime(mime_type);
    for (auto& e : entries)
      if (e.mime_type == mime_type || (plain && is_plain_text_mime(e.mime_type))) return &e.data;
    return nullptr;
  }
  std::optional<std::string> text() const {
    if (auto* t = find("text/plain")) return *t;
    return std::nullopt;
  }
};

struct PlatformDisplay {
  std::uint32_t id = 0;
  Bounds bounds;
  bool primary = false;
};

enum class WindowBackgroundAppearance { Opaque, Transparent, Blurred };

struct WindowOptions {
  std::optional<Bounds> bounds;  // none: centred on the primary display at `default_size`
  Size default_size{780, 580};
  std::optional<Size> min_size;
  bool resizable = true;
  std::string title;
  // The content under a see-through title bar (macOS). On Linux the window manager keeps its own
  // decorations (title bar, buttons, resize edges) and the content starts below them.
  bool transparent_titlebar = false;
  bool show = true;
  bool focus = true;
  bool movable = true;
  WindowBackgroundAppearance background = WindowBackgroundAppearance::Opaque;
  std::optional<std::string> app_id;
};

// A UTF-16 code-unit range: the platform's text-input protocol speaks UTF-16 and only this
// boundary converts; everything inside uses UTF-8 byte offsets.
struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// The focused text view's side of the platform's text-input protocol (typed text, input-method
// compositions, candidate-window placement). Registered by a text element while it paints.
class PlatformInputHandler {
 public:
  virtual ~PlatformInputHandler() = default;
  // The text of `range`; `adjusted` receives the range actually used (clipped to characters).
  virtual std::optional<std::string> text_for_range(Utf16Range range,
                                                    std::optional<Utf16Range>& adjusted) = 0;
  virtual std::optional<Utf16Range> selected_text_range(bool ignore_disabled_input) = 0;
  virtual std::optional<Utf16Range> marked_text_range() = 0;
  virtual void unmark_text() = 0;
  // Inserts committed text; no range means the marked range, else the selection.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
  // Shows a composition: the new marked text, with the selection inside it.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                              std::optional<Utf16Range> new_selected_range) = 0;
  // Window coordinates of the range, for the candidate window.
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
  virtual std::optional<std::size_t> character_index_for_point(Point point) = 0;
};

// A native window.
class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;

  // The window's content area in display coordinates: the same rectangle `WindowOptions::bounds`
  // takes, so reopening a window at the bounds it reported puts it back exactly (the window
  // manager's frame lies around it either way).
  virtual Bounds bounds() const = 0;
  virtual Size content_size() const = 0;
  virtual float scale_factor() const = 0;
  virtual Point mouse_position() const = 0;
  virtual Modifiers modifiers() const = 0;
  virtual bool is_active() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;

  // The window calls these.
  virtual void set_title(std::string_view title) = 0;
  virtual void set_cursor(CursorStyle cursor) = 0;
  // Asks for one `on_request_frame` call at the next opportunity; repeated calls before it
  // happens coalesce.
  virtual void request_frame() = 0;
  // Shows a frame. The window that calls it keeps `scene` unchanged until its next frame, so a
  // backend may hold on to it instead of copying it.
  virtual void draw(const Scene& scene) = 0;
  virtual void set_input_handler(std::shared_ptr<PlatformInputHandler> handler) = 0;
  virtual void show_character_palette() = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void activate() = 0;
  virtual void minimize() = 0;
  virtual void zoom() = 0;
  // Lets the window manager move the window with the pointer (from a press on a drag area).
  virtual void start_window_move() = 0;
  virtual void set_always_on_top(bool on_top) = 0;
  virtual void set_opacity(float opacity) = 0;
  virtual void set_background_appearance(WindowBackgroundAppearance appearance) = 0;

  // The backend calls these.
  struct Callbacks {
    std::function<void()> request_frame;
    std::function<bool(const PlatformInput&)> input;  // true when handled
    std::function<void(bool)> active_status_change;
    std::function<void()> resize;
    std::function<void()> moved;
    std::function<bool()> should_close;  // false keeps the window open
    std::function<void()> close;
    std::function<void()> appearance_changed;
  };
  void set_callbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  const Callbacks& callbacks() const { return callbacks_; }

 protected:
  Callbacks callbacks_;
};

struct TrayIconOptions {
  std::string icon_png;  // image bytes: PNG, SVG or another format Qt reads
  bool icon_is_template = true;
  std::string title;  // drawn in place of the image when the image cannot be made
  std::string tooltip;
  std::function<void()> on_click;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_tooltip(std::string_view tooltip) = 0;
};

struct PathPromptOptions {
  bool files = true;
  bool directories = false;
  bool multiple = false;
  std::vector<std::string> extensions;  // without dots; empty: any
  std::string prompt;                   // the accept button's label; empty: the platform's own
};

enum class InstanceClaim {
  First,       // this process is the instance; later launches reach its reopen callback
  HandedOver,  // the running instance was asked to reopen; this process should end
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Runs the event loop: `on_launch` runs once the loop started; returns after `quit`.
  virtual void run(std::function<void()> on_launch) = 0;
  virtual void quit() = 0;

  virtual const Clock& clock() const = 0;
  // The executor's link to the event loop.
  virtual Waker& waker() = 0;
  // The app calls this when it was woken; set once, before `run`.
  void set_run_ready(std::function<void()> run_ready) { run_ready_ = std::move(run_ready); }

  virtual TextSystem& text_system() = 0;
  virtual Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) = 0;
  virtual std::vector<PlatformDisplay> displays() const = 0;

  // Replaces the clipboard's contents; true when the clipboard now holds the item (a system that
  // refuses the write gives false, so that a cut can keep what it would have deleted).
  virtual bool write_to_clipboard(const ClipboardItem& item) = 0;
  virtual std::optional<ClipboardItem> read_from_clipboard() = 0;
  // The clipboard's content in one format, or none when it has no such format. A backend reads only
  // that format from the owner, not every representation it offers.
  virtual std::optional<std::string> read_clipboard_format(std::string_view mime_type) {
    const auto item = read_from_clipboard();
    if (!item) return std::nullopt;
    if (const std::string* data = item->find(mime_type)) return *data;
    return std::nullopt;
  }

  // None when the platform shows no tray (the application loses nothing without it).
  virtual std::unique_ptr<TrayIcon> create_tray_icon(TrayIconOptions options) = 0;
  // The native open-file dialog; `done` receives the chosen paths, or none when cancelled.
  virtual void prompt_for_paths(PathPromptOptions options,
                                std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

  virtual void activate(bool ignoring_other_apps) = 0;
  virtual void hide_app() = 0;
  virtual void set_cursor_style(CursorStyle cursor) = 0;
  // A request to show the running application again: a click on its icon while it runs (the Dock
  // on macOS), or a later launch handing over to it (see `claim_instance`).
  void on_reopen(std::function<void()> callback) { reopen_ = std::move(callback); }
  // Makes this process the application's one instance at `socket_path` (a local socket beside
  // the data it works on). When another process holds it, that one is asked to reopen and this
  // returns `HandedOver`: the caller then ends without opening a window.
  virtual Result<InstanceClaim> claim_instance(const std::string& socket_path) = 0;
  // Something outside the program ends it (the desktop session, a termination signal); the app
  // answers by quitting, running its quit hooks. Set by the app.
  void on_quit_request(std::function<void()> callback) { quit_request_ = std::move(callback); }

 protected:
  std::function<void()> run_ready_;
  std::function<void()> reopen_;
  std::function<void()> quit_request_;
};

}  // namespace gui
