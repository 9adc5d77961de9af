/*
 * Draws a scrollbar for a scroll handle and lets the pointer move it. The handle holds the only
 * scroll position: painting derives the thumb from it and the mouse listeners write back to it.
 * Prepaint inserts a hitbox only if there is something to scroll, and paint relies on that before
 * it draws and registers listeners. The handle's vertical offset is the negated scroll distance,
 * so the sign flips on each reading and writing.
 */
#include "kit/scrollbar.h"

#include <algorithm>
#include <memory>

#include "kit/theme.h"

namespace kit {

namespace {
// Lives in the window's element state, so a press noted in one frame is still known when the next
// one paints.
struct DragState {
  // Pointer y and scroll distance at the press on the thumb.
  std::optional<std::pair<float, float>> drag;
};
}  // namespace

// With a track of 200, a viewport of 400, a `max_offset` of 600 and 300 scrolled, the length is
// 200 * 400 / 1000 = 80, if the minimum allows it. That leaves 120 of travel, so `top` is 60 and
// `ratio` is 5: one pixel of thumb scrolls five of content.
ThumbGeometry thumb_geometry(float track, float viewport, float max_offset, float scrolled) {
  ThumbGeometry g;
  track = std::max(track, 0.0f);
  // Nothing to scroll: the thumb fills the track, and the zero ratio makes a drag move nothing.
  if (max_offset <= 0 || viewport <= 0) return {0, track, 0};
  // The smaller of minimum and track keeps the clamp bounds in order on a very short track; the
  // thumb then fills it and the travel is 0, which the ratio below guards against.
  g.length =
      std::clamp(track * viewport / (viewport + max_offset), std::min(SCROLLBAR_MIN_THUMB, track), track);
  float travel = track - g.length;
  g.top = std::clamp(scrolled / max_offset, 0.0f, 1.0f) * travel;
  g.ratio = travel > 0 ? max_offset / travel : 0;
  return g;
}

Scrollbar Scrollbar::vertical(gui::ElementId id, const gui::ScrollHandle& handle) {
  Scrollbar bar(std::move(id), handle);
  return std::move(bar).absolute().top(0).right(0).bottom(0).w(SCROLLBAR_WIDTH);
}

gui::LayoutId Scrollbar::request_layout(gui::Window& window, gui::App&) {
  return window.request_layout(style_, {});
}

void Scrollbar::prepaint(gui::Bounds bounds, gui::Window& window, gui::App&) {
  // Drops the hitbox of an earlier pass, since paint takes a missing one to mean there is no bar.
  hitbox_.reset();
  if (handle_.max_offset().height > 0) hitbox_ = window.insert_hitbox(bounds, true);
}

void Scrollbar::paint(gui::Bounds bounds, gui::Window& window, gui::App& app) {
  float max = handle_.max_offset().height;
  if (max <= 0 || !hitbox_) return;
  auto state = window.element_state<DragState>();
  const float track = bounds.size.height - 2 * SCROLLBAR_PADDING;
  auto g = thumb_geometry(track, handle_.bounds().size.height, max, -handle_.offset().y);
  gui::Bounds thumb{{bounds.left() + SCROLLBAR_PADDING, bounds.top() + SCROLLBAR_PADDING + g.top},
                    {bounds.size.width - 2 * SCROLLBAR_PADDING, g.length}};

  const auto& t = theme(app);
  gui::Quad track_quad;
  track_quad.bounds = bounds;
  track_quad.background = gui::solid_background(t.color("scrollbar.background").to_rgba());
  window.paint_quad(track_quad);
  // Stays highlighted during a drag even when the pointer slips off the thumb.
  bool hot = state->drag || thumb.contains(window.mouse_position());
  gui::Quad thumb_quad;
  thumb_quad.bounds = thumb;
  thumb_quad.corner_radii = gui::CornersF::all(thumb.size.width / 2);
  thumb_quad.background = gui::solid_background(
      t.color(hot ? "scrollbar.thumb.hover.background" : "scrollbar.thumb.background").to_rgba());
  window.paint_quad(thumb_quad);

  window.on_mouse_event<gui::MouseDownEvent>([hitbox = *hitbox_, state, handle = handle_, thumb, g, track,
                                              bounds](const gui::MouseDownEvent& e, gui::DispatchPhase phase,
                                                      gui::Window& w, gui::App& a) mutable {
    if (phase != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left || !hitbox.is_hovered(w))
      return;
    a.stop_propagation();
    if (!thumb.contains(e.position)) {
      // A press on the track brings the thumb's centre under the pointer.
      float travel = track - g.length;
      // For a thumb of 80 with 120 of travel, a press 100 below the track's start gives a top of
      // 60, a share of 0.5 and thus half the maximum offset.
      float top = std::clamp(e.position.y - bounds.top() - SCROLLBAR_PADDING - g.length / 2, 0.0f, travel);
      float share = travel > 0 ? top / travel : 0;
      handle.set_offset({handle.offset().x, -share * handle.max_offset().height});
    }
    // Noted after any jump above, so a drag that follows a press on the track goes on from the new
    // offset.
    state->drag = std::pair{e.position.y, -handle.offset().y};
    w.refresh();
  });
  // The refresh after the press leads to a paint that gets here; without a drag no move or release
  // listeners are added.
  if (state->drag) {
    window.on_mouse_event<gui::MouseMoveEvent>(
        [state, handle = handle_, g](const gui::MouseMoveEvent& e, gui::DispatchPhase phase, gui::Window& w,
                                     gui::App&) mutable {
          if (phase != gui::DispatchPhase::Bubble || !state->drag) return;
          auto [press_y, press_scrolled] = *state->drag;
          // Counted from the press, not from the last event: 300 scrolled at the press, a ratio of
          // 5 and 10 pixels down give 350, stored as -350.
          handle.set_offset({handle.offset().x, -(press_scrolled + g.ratio * (e.position.y - press_y))});
          w.refresh();
        });
    window.on_mouse_event<gui::MouseUpEvent>(
        [state](const gui::MouseUpEvent&, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
          if (phase != gui::DispatchPhase::Bubble || !state->drag) return;
          state->drag.reset();
          w.refresh();
        });
  }
}

}  // namespace kit
