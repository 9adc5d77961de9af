// A scroll handle shared between a scrolling element and its owner: offset, limits, viewport.
#pragma once

#include <algorithm>
#include <memory>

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
  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) { return a.state_ == b.state_; }

 private:
  struct State {
    Point offset;
    Size max_offset;
    Bounds bounds;
    Size content_size;
  };
  Point clamp(Point p) const {
    return {std::clamp(p.x, -state_->max_offset.width, 0.0f),
            std::clamp(p.y, -state_->max_offset.height, 0.0f)};
  }
  std::shared_ptr<State> state_;
};

}  // namespace gui
