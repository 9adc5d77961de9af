// Anchored elements: children placed so that one corner of their union sits at a point, then
// fitted into the window. Usually wrapped in `deferred` so that they float above everything.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"

namespace gui {

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// How an anchored element that would leave the window is brought back.
struct AnchoredFitMode {
  enum class Kind {
    // Flip the anchored corner on an axis where that makes it fit, then shift what still overflows.
    SwitchAnchor,
    // Shift it inside the window.
    SnapToWindow,
    // Shift it inside the window less a margin on every side.
    SnapToWindowWithMargin,
  } kind = Kind::SwitchAnchor;
  EdgesF margin;

  static AnchoredFitMode switch_anchor() { return {}; }
  static AnchoredFitMode snap_to_window() { return {Kind::SnapToWindow, {}}; }
  static AnchoredFitMode snap_to_window_with_margin(float margin) {
    return {Kind::SnapToWindowWithMargin, EdgesF::all(margin)};
  }
};

// Whether the anchor point is in window coordinates or relative to where the layout put the element.
enum class AnchoredPositionMode { Window, Local };

// Bounds of `size` with `corner` at `point`.
Bounds bounds_from_corner(Corner corner, Point point, Size size);
// Where an element of `size` anchored by `corner` at `point` lands in a window of `viewport` size.
Bounds fit_anchored(Corner corner, Point point, Size size, Size viewport, const AnchoredFitMode& mode);

class Anchored final : public Element {
 public:
  Anchored() = default;
  Anchored(Anchored&&) noexcept = default;
  Anchored& operator=(Anchored&&) noexcept = default;

  Anchored&& position(Point p) && {
    position_ = p;
    return std::move(*this);
  }
  Anchored&& anchor(Corner corner) && {
    corner_ = corner;
    return std::move(*this);
  }
  Anchored&& position_mode(AnchoredPositionMode mode) && {
    position_mode_ = mode;
    return std::move(*this);
  }
  Anchored&& fit_mode(AnchoredFitMode mode) && {
    fit_mode_ = mode;
    return std::move(*this);
  }
  Anchored&& snap_to_window() && {
    fit_mode_ = AnchoredFitMode::snap_to_window();
    return std::move(*this);
  }
  Anchored&& snap_to_window_with_margin(float margin) && {
    fit_mode_ = AnchoredFitMode::snap_to_window_with_margin(margin);
    return std::move(*this);
  }
  Anchored&& child(AnyElement element) && {
    if (!element.empty()) children_.push_back(std::move(element));
    return std::move(*this);
  }

  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  std::vector<AnyElement> children_;
  std::optional<Point> position_;
  Corner corner_ = Corner::TopLeft;
  AnchoredPositionMode position_mode_ = AnchoredPositionMode::Window;
  AnchoredFitMode fit_mode_;
};

inline Anchored anchored() {
  return Anchored();
}

}  // namespace gui
