/*
 * Lays out panels along one axis, records their lengths and turns drags on the dividers into new
 * ones. The lengths go round in a loop: a canvas in each visible panel writes what was laid out to
 * the state entity, a press on a divider copies those values, each move computes a new pair from
 * the copy, and the next render reads the result. Rendering consumes the group, so what must
 * outlast a frame lives in the state.
 */
#include "kit/resizable.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "gui/canvas.h"
#include "gui/div.h"

namespace kit::resizable {

namespace {

// The divider's grab area reaches this far to each side of the panels' meeting edge.
constexpr float HANDLE_REACH = 4;

}  // namespace

// Also ends a drag in progress: its listeners find no `drag_` and do nothing more.
void ResizableState::reset() {
  sizes_.clear();
  dragged_sizes_.clear();
  drag_.reset();
}

// Only the two neighbours change. For sizes 200 and 300 with ranges 100 to 400 and at least 150,
// the sum is 500 and the first may lie between 100 and 350; a delta of 200 asks for 400, so the
// result is 350 and 150.
std::vector<float> resize_pair(const std::vector<float>& sizes,
                               const std::vector<std::pair<float, float>>& ranges, std::size_t n,
                               float delta) {
  std::vector<float> out = sizes;
  // Comparing `n + 1` with the size, rather than `n` with the size less one, avoids an unsigned
  // wrap when `sizes` is empty.
  if (ranges.size() != sizes.size() || n + 1 >= sizes.size()) return out;
  const float sum = sizes[n] + sizes[n + 1];
  const float lo = std::max(ranges[n].first, sum - ranges[n + 1].second);
  const float hi = std::min(ranges[n].second, sum - ranges[n + 1].first);
  // The ranges can't both hold for this sum, as with minimums of 200 each and a sum of 300, where
  // `lo` is 200 and `hi` is 100. `std::clamp` is undefined for such bounds, so the sizes stay as
  // they are.
  if (lo > hi) return out;
  out[n] = std::clamp(sizes[n] + delta, lo, hi);
  out[n + 1] = sum - out[n];
  return out;
}

// The setters consume the object and return it by value, so they chain on a temporary; a named
// panel has to be moved in and the result kept.
ResizablePanel ResizablePanel::visible(bool on) && {
  visible_ = on;
  return std::move(*this);
}

ResizablePanel ResizablePanel::size(std::optional<float> pixels) && {
  size_ = pixels;
  return std::move(*this);
}

ResizablePanel ResizablePanel::size_range(float minimum, float maximum) && {
  min_ = minimum;
  max_ = maximum;
  return std::move(*this);
}

ResizablePanel ResizablePanel::child(gui::AnyElement element) && {
  children_.push_back(std::move(element));
  return std::move(*this);
}

ResizablePanelGroup ResizablePanelGroup::on_resize(OnResize callback) && {
  on_resize_ = std::move(callback);
  return std::move(*this);
}

ResizablePanelGroup ResizablePanelGroup::child(ResizablePanel panel) && {
  panels_.push_back(std::move(panel));
  return std::move(*this);
}

gui::AnyElement ResizablePanelGroup::render(gui::Window&, gui::App& app) && {
  const bool row = axis_ == Axis::Horizontal;
  const std::size_t count = panels_.size();
  const ResizableState& state = state_.read(app);
  const std::vector<float>& dragged_sizes = state.dragged_sizes_;
  // Dragged sizes count only while there is one for each panel. After a reset, or when panels were
  // added or removed, the panels' own sizes apply.
  const bool dragged = dragged_sizes.size() == count;
  std::vector<std::pair<float, float>> ranges;
  for (const ResizablePanel& p : panels_) ranges.emplace_back(p.min_, p.max_);
  // Hidden panels keep their index, so element ids and entries in the state still refer to the
  // same panel when another is hidden.
  std::optional<std::size_t> last_visible;
  for (std::size_t i = 0; i < count; ++i)
    if (panels_[i].visible_) last_visible = i;

  gui::Div group = gui::div().id(id_);
  group.relative().size_full().flex();
  if (row)
    group.flex_row();
  else
    group.flex_col();

  for (std::size_t i = 0; i < count; ++i) {
    ResizablePanel& p = panels_[i];
    if (!p.visible_) continue;
    gui::Div panel = gui::div().id(gui::ElementId("panel", i));
    panel.relative().overflow_hidden();
    std::optional<float> fixed = dragged ? std::optional(dragged_sizes[i]) : p.size_;
    if (i == last_visible && dragged) fixed.reset();  // the last panel takes what the others leave
    if (row) {
      panel.h_full().min_w(p.min_);
      // The largest float stands for no maximum, so no limit is set for it.
      if (p.max_ < std::numeric_limits<float>::max()) panel.max_w(p.max_);
    } else {
      panel.w_full().min_h(p.min_);
      if (p.max_ < std::numeric_limits<float>::max()) panel.max_h(p.max_);
    }
    if (fixed) {
      // The inner `max` keeps the bounds in order, as `std::clamp` requires, and lets the minimum
      // win: a size of 50 with a range of 100 to 80 gives 100.
      const float length = std::clamp(*fixed, p.min_, std::max(p.min_, p.max_));
      if (row)
        panel.w(length);
      else
        panel.h(length);
      // A sized panel keeps its size while there is room; in a container too small for it and the
      // minimums of the rest it gives way, down to its own minimum, instead of pushing the last
      // panel out of view.
      panel.flex_grow(0).flex_shrink(1);
    } else {
      // Grows from zero, so its length comes from the room left over and not from its content.
      panel.flex_1();
      if (row)
        panel.w(0);
      else
        panel.h(0);
    }
    for (gui::AnyElement& c : p.children_) panel.child(std::move(c));
    // Records the laid-out size, which the state reports and drags start from.
    auto measure = gui::canvas(
        [state = state_, i, row, count](gui::Bounds bounds, gui::Window&, gui::App& a) {
          state.update(a, [&](ResizableState& s, gui::Context<ResizableState>&) {
            // Brings the list to one entry per panel before writing, on the first layout or after
            // the panel count changed; the other entries are kept.
            s.sizes_.resize(count, 0);
            s.sizes_[i] = row ? bounds.size.width : bounds.size.height;
          });
          return 0;
        },
        [](gui::Bounds, int&, gui::Window&, gui::App&) {});
    // Absolute, so it takes the panel's full bounds without using up room among its children.
    measure.absolute().top(0).left(0).size_full();
    panel.child(std::move(measure));
    group.child(std::move(panel));

    // A drag trades length between panels `i` and `i + 1`, so a divider needs both visible. With
    // the middle one of three hidden, the outer two get none.
    if (i == last_visible || i + 1 >= count || !panels_[i + 1].visible_) continue;
    gui::Div handle = gui::div().id(gui::ElementId("resize-handle", i));
    // Covers 4 pixels of each neighbour, 8 in all, around a divider that has no length of its own.
    handle.absolute().cursor_pointer();
    if (row)
      handle.top(0).bottom(0).left(-HANDLE_REACH).w(2 * HANDLE_REACH);
    else
      handle.left(0).right(0).top(-HANDLE_REACH).h(2 * HANDLE_REACH);
    // The chained call returns `handle` itself, so a new value is made from it before assigning.
    handle = gui::Div(std::move(handle).on_mouse_down(
        gui::MouseButton::Left,
        [state = state_, i](const gui::MouseDownEvent& e, gui::Window& w, gui::App& a) {
          state.update(a, [&](ResizableState& s, gui::Context<ResizableState>&) {
            // The copied sizes stay fixed for the whole drag.
            s.drag_ = ResizableState::Drag{i, e.position, s.sizes_};
          });
          // The next render sees `drag_` and installs the listeners that follow the pointer.
          w.refresh();
        }));
    gui::Div divider = gui::div().id(gui::ElementId("divider", i));
    divider.relative().flex_none();
    if (row)
      divider.w(0).h_full();
    else
      divider.h(0).w_full();
    divider.child(std::move(handle));
    group.child(std::move(divider));
  }

  // A drag goes on outside the divider and ends on a release anywhere in the window.
  if (state.drag_) {
    auto listeners = gui::canvas(
        [](gui::Bounds, gui::Window&, gui::App&) { return 0; },
        [state = state_, ranges, row, callback = on_resize_](gui::Bounds, int&, gui::Window& window,
                                                             gui::App&) {
          window.on_mouse_event<gui::MouseMoveEvent>([state, ranges, row](const gui::MouseMoveEvent& e,
                                                                          gui::DispatchPhase phase,
                                                                          gui::Window& w, gui::App& a) {
            if (phase != gui::DispatchPhase::Bubble) return;
            state.update(a, [&](ResizableState& s, gui::Context<ResizableState>&) {
              if (!s.drag_) return;
              const gui::Point from = s.drag_->start;
              const float delta = row ? e.position.x - from.x : e.position.y - from.y;
              // Always measured from the press: starting at 200, moves to 10 and then 30 pixels
              // from it give 210 and 230, not 240. Overshoot past a limit doesn't add up either.
              s.dragged_sizes_ = resize_pair(s.drag_->start_sizes, ranges, s.drag_->divider, delta);
              // Lets the state report the new sizes before the next layout measures them.
              s.sizes_ = s.dragged_sizes_;
              s.drag_->moved = true;
            });
            w.refresh();
          });
          window.on_mouse_event<gui::MouseUpEvent>([state, callback](const gui::MouseUpEvent&,
                                                                     gui::DispatchPhase phase, gui::Window& w,
                                                                     gui::App& a) {
            if (phase != gui::DispatchPhase::Bubble) return;
            bool moved = false;
            state.update(a, [&](ResizableState& s, gui::Context<ResizableState>&) {
              // Read before the reset discards it, so that a press and release without a move
              // doesn't report a resize.
              moved = s.drag_.has_value() && s.drag_->moved;
              s.drag_.reset();
            });
            w.refresh();
            // Runs after the update has ended, so the callback can read or update the state
            // itself.
            if (moved && callback) callback(state, w, a);
          });
        });
    listeners.absolute().top(0).left(0).size_full();
    group.child(std::move(listeners));
  }
  return group;
}

}  // namespace kit::resizable
