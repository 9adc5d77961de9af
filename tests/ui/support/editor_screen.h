#pragma once

// A block editor in a real window on Qt's offscreen platform, for screenshots: the application's
// embedded fonts and icons, its light or dark look, and a clock that can be moved forward so that
// motions show at their end without waiting.

#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "gui/qt/qt_platform.h"
#include "gui/window.h"
#include "src/block_editor.h"

namespace testing_support {
class ShiftedPlatform;
}  // namespace testing_support

namespace ui_test {

class EditorScreen {
 public:
  EditorScreen(gui::Size size, bool light);
  ~EditorScreen();

  gui::App& app() { return *app_; }
  gui::Window& window() { return *window_; }
  const gui::Entity<block_editor::BlockEditor>& editor() const { return *editor_; }
  template <class F>
  void with(F&& fn) {
    editor_->update(*app_, [&](block_editor::BlockEditor& e, gui::Context<block_editor::BlockEditor>& c) {
      fn(e, *window_, c);
    });
    settle();
  }
  // Types text into the focused input, as key presses deliver it.
  void type(std::string_view text);
  // Sends one keystroke ("enter").
  void key(std::string_view keystroke);
  void advance(gui::Duration by);
  // Draws a frame and keeps it as <build>/screenshots/<name>.png.
  QImage shoot(const std::string& name);

 private:
  void settle();
  struct Page;
  gui::Size size_;
  bool light_;
  std::unique_ptr<gui::qt::QtPlatform> platform_;
  std::unique_ptr<testing_support::ShiftedPlatform> shifted_;
  std::shared_ptr<gui::AssetSource> assets_;
  std::unique_ptr<gui::App> app_;
  std::optional<gui::Entity<block_editor::BlockEditor>> editor_;
  std::optional<gui::Entity<Page>> page_;
  gui::Window* window_ = nullptr;
};

}  // namespace ui_test
