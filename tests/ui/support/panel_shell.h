// The launched window on the headless backend over a real database in a temporary folder, with
// pointer and key input, the painted scene and a second connection to read what was stored.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gui/test/test_platform.h"
#include "src/macos.h"
#include "src/ui.h"
#include "tests/common/temp_dir.h"

namespace ui_test {

class PanelShell {
 public:
  explicit PanelShell(const std::function<void(store::Store&)>& prepare = {}) {
    (void)macos::take_show();
    (void)macos::take_toggle();
    auto store = store::Store::open(path(), std::chrono::milliseconds(50));
    EXPECT_TRUE(store) << store.error().message;
    if (prepare) prepare(*store);
    window_ = &ui::launch(cx_.app(), std::move(*store));
    cx_.run_until_parked();
    input_.emplace(cx_, *window_);
  }

  std::filesystem::path path() const { return dir_ / "notes.sqlite3"; }
  gui::test::TestAppContext& cx() { return cx_; }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestWindow& native() { return static_cast<gui::test::TestWindow&>(window_->platform_window()); }
  gui::test::TestInput& input() { return *input_; }
  gui::Entity<ui::Panel> entity() { return *ui::panel_of(*window_, app()); }
  const ui::Panel& panel() { return entity().read(app()); }

  // Runs fn(panel, window, context) inside the panel's update, then lets everything settle.
  template <class F>
  decltype(auto) with(F&& fn) {
    struct Settle {
      PanelShell& s;
      ~Settle() { s.cx_.run_until_parked(); }
    } settle{*this};
    return now(std::forward<F>(fn));
  }
  // The same without settling: no frame of the panel's window runs in between.
  template <class F>
  decltype(auto) now(F&& fn) {
    return entity().update(app(), [&](ui::Panel& p, ui::Panel::Cx& c) { return fn(p, *window_, c); });
  }

  // Moves the fake clock and draws what became due.
  void advance(gui::Duration by) { cx_.advance_clock(by); }

  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window_->scene()); }
  std::optional<gui::Bounds> bounds(std::string_view id) const {
    if (auto found = scene().find(id)) return found->bounds;
    return std::nullopt;
  }
  // The first painted element whose id path ends with `suffix`, for ids numbered at run time.
  std::optional<gui::Bounds> bounds_ending(std::string_view suffix) const {
    for (const auto& element : window_->scene().elements())
      if (element.id.ends_with(suffix)) return element.bounds;
    return std::nullopt;
  }
  // The first painted element whose own id (the last part of its path) begins with `prefix`.
  std::optional<gui::Bounds> bounds_named(std::string_view prefix) const {
    for (const auto& element : window_->scene().elements()) {
      const auto slash = element.id.rfind('/');
      const std::string_view own =
          std::string_view(element.id).substr(slash == std::string::npos ? 0 : slash + 1);
      if (own.starts_with(prefix)) return element.bounds;
    }
    return std::nullopt;
  }
  bool shows(std::string_view id) const { return scene().find(id).has_value(); }
  std::string text_of(std::string_view id) const { return scene().text_of(id); }

  // A left click in the middle of the element; false when it is not painted.
  bool click(std::string_view id) {
    const auto b = bounds(id);
    if (!b) return false;
    input_->click(centre(*b));
    return true;
  }
  static gui::Point centre(gui::Bounds b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  }

  // What the database holds under `key`, read through its own connection.
  std::optional<std::string> stored(std::string_view key) {
    if (!reader_) reader_.emplace(std::move(*store::Store::open(path())));
    auto value = reader_->setting(key);
    if (!value) return std::nullopt;
    return *value;
  }

 private:
  testing_support::TempDir dir_;
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::test::TestInput> input_;
  std::optional<store::Store> reader_;
};

}  // namespace ui_test
