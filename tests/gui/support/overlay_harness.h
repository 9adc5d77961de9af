// A window whose root view draws whatever element tree the test gives it, for the tests of
// overlays, scrolling, lists, drag and drop and animations.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/test/test_platform.h"
#include "gui/window.h"

namespace overlay_test {

struct Sketch {
  std::function<gui::AnyElement(gui::Window&, gui::App&)> build;
  gui::AnyElement render(gui::Window& window, gui::Context<Sketch>& cx) { return build(window, cx.app()); }
};

class Harness {
 public:
  explicit Harness(gui::Size size, std::function<gui::AnyElement(gui::Window&, gui::App&)> build) {
    view_ = cx_.app().new_entity<Sketch>([&](gui::Context<Sketch>&) { return Sketch{std::move(build)}; });
    window_ = &cx_.open_window(size, [this](gui::Window&, gui::App&) { return gui::AnyView(*view_); });
    input_.emplace(cx_, *window_);
  }

  gui::test::TestAppContext& cx() { return cx_; }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput& input() { return *input_; }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window_->scene()); }
  // Redraws now, as after a change of the state the tree is built from.
  void redraw() {
    window_->refresh();
    cx_.run_until_parked();
  }
  std::optional<gui::Bounds> bounds_of(std::string_view id) const {
    auto e = scene().find(id);
    if (!e) return std::nullopt;
    return e->bounds;
  }

 private:
  gui::test::TestAppContext cx_;
  std::optional<gui::Entity<Sketch>> view_;
  gui::Window* window_ = nullptr;
  std::optional<gui::test::TestInput> input_;
};

}  // namespace overlay_test
