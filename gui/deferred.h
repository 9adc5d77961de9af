// Deferred drawing: an element laid out in place but prepainted and painted after the whole
// tree, above it, so that it is seen and hit before anything else. Higher priorities go on top.
#pragma once

#include <string>
#include <utility>

#include "gui/element.h"
#include "gui/window.h"

namespace gui {

class Deferred final : public Element {
 public:
  explicit Deferred(AnyElement child) : child_(std::move(child)) {}
  Deferred&& with_priority(int priority) && {
    priority_ = priority;
    return std::move(*this);
  }
  int priority() const { return priority_; }

  // The child takes its place in the parent's layout like any other child.
  LayoutId request_layout(Window& window, App& app) override { return child_.request_layout(window, app); }
  // Hands the child to the window with the element offset and id path it has here, so that the
  // deferred pass finds it exactly where the layout put it.
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds, Window&, App&) override {}

 private:
  AnyElement child_;
  int priority_ = 0;
};

inline Deferred deferred(AnyElement child) {
  return Deferred(std::move(child));
}

}  // namespace gui
