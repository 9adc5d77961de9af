#pragma once

// The framework's platform over Qt: the event loop, the waker for the foreground executor, windows,
// displays, the clipboard, the tray icon and the open-file dialog.

#include <QObject>
#include <QTimer>
#include <memory>

#include "gui/app.h"
#include "gui/platform.h"
#include "gui/qt/qt_text_system.h"

namespace gui::qt {

class QtWindow;
class InstanceListener;
class QuitSignals;

class QtPlatform final : public Platform {
 public:
  QtPlatform();
  ~QtPlatform() override;

  void run(std::function<void()> on_launch) override;
  void quit() override;
  const Clock& clock() const override { return clock_; }
  Waker& waker() override;
  TextSystem& text_system() override { return text_system_; }
  QtTextSystem& qt_text_system() { return text_system_; }
  Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) override;
  std::vector<PlatformDisplay> displays() const override;
  bool write_to_clipboard(const ClipboardItem& item) override;
  std::optional<ClipboardItem> read_from_clipboard() override;
  std::optional<std::string> read_clipboard_format(std::string_view mime_type) override;
  std::unique_ptr<TrayIcon> create_tray_icon(TrayIconOptions options) override;
  void prompt_for_paths(PathPromptOptions options,
                        std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void activate(bool ignoring_other_apps) override;
  void hide_app() override;
  void set_cursor_style(CursorStyle cursor) override;
  Result<InstanceClaim> claim_instance(const std::string& socket_path) override;

  // Windows paint SVG masks and "asset:" images from this source; the app's own source goes here.
  void set_asset_source(std::shared_ptr<const AssetSource> assets);
  // Runs the executor's ready work now (what a wake-up does), for callers that drive the loop.
  void run_ready_now();

 private:
  class EventLoopWaker;
  class ReopenFilter;

  SystemClock clock_;
  QtTextSystem text_system_;
  std::unique_ptr<EventLoopWaker> waker_;
  std::unique_ptr<ReopenFilter> reopen_filter_;
  std::shared_ptr<const AssetSource> assets_;
  std::vector<QtWindow*> windows_;
  std::unique_ptr<InstanceListener> instance_;
  std::unique_ptr<QuitSignals> quit_signals_;
};

}  // namespace gui::qt
