// Canvases: elements that draw with callbacks receiving their laid-out bounds.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "gui/element.h"
#include "gui/styled.h"
#include "gui/window.h"

namespace gui {

// T is whatever the prepaint callback returns. It is kept in state_ between the two passes, so the
// paint callback can draw from what the prepaint callback worked out.
template <class T>
class Canvas final : public Element, public Styled<Canvas<T>> {
 public:
  using Prepaint = std::function<T(Bounds, Window&, App&)>;
  using Paint = std::function<void(Bounds, T&, Window&, App&)>;
  Canvas(Prepaint prepaint, Paint paint) : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}

  LayoutId request_layout(Window& window, App&) override { return window.request_layout(style_, {}); }
  void prepaint(Bounds bounds, Window& window, App& app) override {
    // emplace destroys the result of an earlier prepaint, and asks of T neither a default
    // constructor nor assignment.
    state_.emplace(prepaint_(bounds, window, app));
  }
  void paint(Bounds bounds, Window& window, App& app) override {
    // state_ stays empty until prepaint has run, and then nothing is drawn.
    if (state_) paint_(bounds, *state_, window, app);
  }

 private:
  friend class Styled<Canvas<T>>;
  Style style_;
  Prepaint prepaint_;
  Paint paint_;
  std::optional<T> state_;
};

// canvas(prepaint(bounds, window, app) -> T, paint(bounds, T&, window, app))
template <class P, class F>
auto canvas(P prepaint, F paint) {
  using T = std::invoke_result_t<P, Bounds, Window&, App&>;
  return Canvas<T>(std::move(prepaint), std::move(paint));
}

}  // namespace gui
