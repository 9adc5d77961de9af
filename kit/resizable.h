// A row or column of panels split by draggable dividers. The panel sizes live in an external state
// entity that the owner keeps; resetting it makes the group take the panels' initial sizes again.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/geometry.h"
#include "gui/window.h"

namespace kit::resizable {

enum class Axis : std::uint8_t { Horizontal, Vertical };

// The sizes of a group's panels, in pixels along its axis, as last laid out.
class ResizableState {
 public:
  // The current panel sizes, one per panel (0 for a hidden panel); empty before the first layout.
  const std::vector<float>& sizes() const { return sizes_; }
  // Back to the default: the next render takes the panels' initial sizes.
  void reset();
  // The divider being dragged, if any.
  std::optional<std::size_t> dragging() const { return drag_ ? std::optional(drag_->divider) : std::nullopt; }

 private:
  friend class ResizablePanelGroup;
  struct Drag {
    std::size_t divider = 0;
    gui::Point start;
    std::vector<float> start_sizes;
    bool moved = false;
  };
  std::vector<float> sizes_;
  // The sizes the last drag asked for, which win over the initial sizes. Kept apart from the laid-out
  // sizes: a container too small for them shrinks the panels for a while, not for good.
  std::vector<float> dragged_sizes_;
  std::optional<Drag> drag_;
};

// The size of panel `n` after moving the divider between panels n and n + 1 by `delta`: the pair
// keeps its sum and both stay within their (minimum, maximum) ranges.
std::vector<float> resize_pair(const std::vector<float>& sizes,
                               const std::vector<std::pair<float, float>>& ranges, std::size_t n,
                               float delta);

class ResizablePanel {
 public:
  ResizablePanel() = default;
  ResizablePanel visible(bool on) &&;
  ResizablePanel size(std::optional<float> pixels) &&;
  ResizablePanel size_range(float minimum, float maximum) &&;
  ResizablePanel child(gui::AnyElement element) &&;

 private:
  friend class ResizablePanelGroup;
  std::vector<gui::AnyElement> children_;
  std::optional<float> size_;
  float min_ = 0;
  float max_ = std::numeric_limits<float>::max();
  bool visible_ = true;
};

class ResizablePanelGroup {
 public:
  using OnResize = std::function<void(const gui::Entity<ResizableState>&, gui::Window&, gui::App&)>;

  ResizablePanelGroup(gui::ElementId id, Axis axis, gui::Entity<ResizableState> state)
      : id_(std::move(id)), axis_(axis), state_(std::move(state)) {}
  // Called with the state after the user resized by dragging.
  ResizablePanelGroup on_resize(OnResize callback) &&;
  ResizablePanelGroup child(ResizablePanel panel) &&;

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;
  gui::AnyElement into_element() && { return gui::AnyElement(std::move(*this)); }

 private:
  gui::ElementId id_;
  Axis axis_;
  gui::Entity<ResizableState> state_;
  OnResize on_resize_;
  std::vector<ResizablePanel> panels_;
};

}  // namespace kit::resizable
