// A scroll handle shared between a scrolling element and its owner: offset, limits, viewport.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "gui/geometry.h"

namespace gui {

class ScrollHandle {
 public:
  ScrollHandle() : state_(std::make_shared<State>()) {}

  // The content's offset: 0 at the top, negative when scrolled down (content moves up).
  Point offset() const { return state_->offset; }
  void set_offset(Point offset) { state_->offset = clamp(offset); }
  // The most negative offset on each axis, as a positive distance.
  Size max_offset() const { return state_->max_offset; }
  Bounds bounds() const { return state_->bounds; }
  Size content_size() const { return state_->content_size; }

  // The scrolling element reports its geometry every prepaint.
  void update_geometry(Bounds viewport, Size content) {
    state_->bounds = viewport;
    state_->content_size = content;
    state_->max_offset = {std::max(0.0f, content.width - viewport.size.width),
                          std::max(0.0f, content.height - viewport.size.height)};
    state_->offset = clamp(state_->offset);
  }
  // The scrolling element also reports where its children lie, as if it were not scrolled:
  // `unscrolled(i)` for each of the `count` children. Filled in place, so that a long list does not
  // make its vector anew at every prepaint.
  template <class F>
  void update_children(std::size_t count, F&& unscrolled) {
    std::vector<Bounds>& children = state_->children;
    children.resize(count);
    for (std::size_t i = 0; i < count; ++i) children[i] = unscrolled(i);
  }
  // Child `ix`'s bounds at the current offset, as of the last prepaint.
  std::optional<Bounds> bounds_for_item(std::size_t ix) const {
    if (ix >= state_->children.size()) return std::nullopt;
    return state_->children[ix].offset(state_->offset);
  }
  // Scrolls the least distance that brings child `ix` wholly into view (its top or left edge
  // first when it is larger than the viewport).
  void scroll_to_item(std::size_t ix) {
    if (ix >= state_->children.size()) return;
    const Bounds& child = state_->children[ix];
    const Bounds& view = state_->bounds;
    Point offset = state_->offset;
    auto axis = [](float start, float length, float view_start, float view_length, float current) {
      float top = start - view_start;  // in content coordinates
      if (top < -current) return -top;
      if (top + length > -current + view_length) return -std::min(top + length - view_length, top);
      return current;
    };
    offset.y = axis(child.top(), child.size.height, view.top(), view.size.height, offset.y);
    offset.x = axis(child.left(), child.size.width, view.left(), view.size.width, offset.x);
    set_offset(offset);
  }
  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) { return a.state_ == b.state_; }

 private:
  struct State {
    Point offset;
    Size max_offset;
    Bounds bounds;
    Size content_size;
    std::vector<Bounds> children;
  };
  Point clamp(Point p) const {
    return {std::clamp(p.x, -state_->max_offset.width, 0.0f),
            std::clamp(p.y, -state_->max_offset.height, 0.0f)};
  }
  std::shared_ptr<State> state_;
};

}  // namespace gui
