// Overlays: deferred drawing above the tree, and anchored placement kept inside the window.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"

namespace gui {

// Draws its child after the whole tree (above it), at the place the child would have had;
// higher priorities draw later. For keys, actions and focus the child stays where it was placed:
// inside the key contexts, action handlers and focus handles around that place.
class DeferredElement final : public Element {
 public:
  explicit DeferredElement(AnyElement child) : child_(std::move(child)) {}
  DeferredElement&& with_priority(int priority) && {
    priority_ = priority;
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  // Draws nothing here; it ties the overlay to this place's dispatch path.
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  AnyElement child_;
  int priority_ = 0;
  std::optional<std::size_t> deferred_;  // this frame's overlay number
};

inline DeferredElement deferred(AnyElement child) {
  return DeferredElement(std::move(child));
}

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Places its children (sized by their content) with `anchor` corner at `position` (window
// coordinates; by default where the element itself lies). When they would leave the window it
// either flips to the opposite corner on the overflowing axis or, with a snap margin, slides
// them inside the window keeping that margin.
class AnchoredElement final : public Element {
 public:
  AnchoredElement&& position(Point p) && {
    position_ = p;
    return std::move(*this);
  }
  AnchoredElement&& anchor(Corner c) && {
    anchor_ = c;
    return std::move(*this);
  }
  AnchoredElement&& snap_to_window_with_margin(float margin) && {
    snap_margin_ = margin;
    return std::move(*this);
  }
  AnchoredElement&& child(AnyElement e) && {
    if (!e.empty()) children_.push_back(std::move(e));
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  std::vector<AnyElement> children_;
  std::optional<Point> position_;
  Corner anchor_ = Corner::TopLeft;
  std::optional<float> snap_margin_;
};

inline AnchoredElement anchored() {
  return AnchoredElement();
}

}  // namespace gui
