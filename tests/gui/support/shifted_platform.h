// The Qt platform with a clock that the test moves forward: timers and animations run on the real
// platform while the test decides how much time has passed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/clock.h"
#include "gui/platform.h"
#include "gui/qt/qt_platform.h"

namespace testing_support {

// The Qt platform with a clock that can be moved forward.
class ShiftedPlatform final : public gui::Platform, private gui::Clock {
 public:
  // Keeps only a reference, so the inner platform must outlive this object.
  explicit ShiftedPlatform(gui::qt::QtPlatform& inner) : inner_(inner) {}
  // Steps add up: two calls of 200 ms put the clock 400 ms ahead. The call changes later readings
  // only and wakes nothing, so the event loop still has to run before due work can notice.
  void advance(gui::Duration by) { offset_ += by; }

  void run(std::function<void()> on_launch) override { inner_.run(std::move(on_launch)); }
  void quit() override { inner_.quit(); }
  // This is the one answer that does not come from the inner platform. The private base converts
  // to a Clock here because the conversion happens inside the class.
  const gui::Clock& clock() const override { return *this; }
  gui::Waker& waker() override { return inner_.waker(); }
  gui::TextSystem& text_system() override { return inner_.text_system(); }
  // The inner platform receives only the options, not this wrapper or its clock.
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
  // Real time keeps running underneath, so two readings can differ even without a call to
  // advance().
  gui::Instant now() const override { return std::chrono::steady_clock::now() + offset_; }
  gui::qt::QtPlatform& inner_;
  // The braces matter: a chrono duration without an initialiser would start with an indeterminate
  // value.
  gui::Duration offset_{};
};

}  // namespace testing_support
