/*
 * Carries one drag at a time from press to drop, through state held as an app global. A press
 * fills `pending`, a move beyond the threshold turns it into `active`, and a left release moves
 * that to `dropping`, which drop listeners read. The window-level listeners change this state in
 * the capture phase, so targets, listening in the bubble phase, see it already updated. Sources,
 * targets and the overlay must each call `track_drags` while painting, since listeners are
 * registered anew for each frame.
 */
#include "gui/drag.h"

#include <cmath>

namespace gui {

namespace detail {

DragDrop& drag_drop(App& app) {
  if (!app.has_global<DragDrop>()) app.set_global(DragDrop{});
  return app.global<DragDrop>();
}

void arm_drag(Window& window, App& app, Point origin, DragPayload payload) {
  auto& d = drag_drop(app);
  // The innermost source hears the press first and keeps it.
  if (d.pending || d.active) return;
  d.pending = DragDrop::Pending{std::move(payload), origin, &window};
}

void track_drags(Window& window, App& app) {
  auto& d = drag_drop(app);
  // Many elements call this in one frame; a second registration would handle each move and release
  // twice.
  if (d.tracked_window == &window && d.tracked_frame == window.frame_count()) return;
  d.tracked_window = &window;
  d.tracked_frame = window.frame_count();

  window.on_mouse_event<MouseMoveEvent>([](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& a) {
    if (phase != DispatchPhase::Capture) return;
    auto& d = drag_drop(a);
    if (d.active) {
      if (e.pressed_button != MouseButton::Left) {
        // The release happened where no listener saw it.
        cancel_drag(a);
        return;
      }
      d.active->position = e.position;
      w.refresh();
      return;
    }
    if (!d.pending || d.pending->window != &w) return;
    if (e.pressed_button != MouseButton::Left) {
      d.pending.reset();
      return;
    }
    // Distance is measured from the press, not the last move, so slow drags add up. With a
    // threshold of 2, a move of (2, 0) stays pending, while (2, 1), about 2.24, starts the drag.
    Point moved = e.position - d.pending->origin;
    if (std::hypot(moved.x, moved.y) <= DRAG_THRESHOLD) return;
    DragDrop::Active active{std::move(d.pending->payload), std::nullopt, {}, e.position, &w};
    d.pending.reset();
    if (active.payload.on_start) active.payload.on_start(e, w, a);
    if (active.payload.build_view) {
      auto [view, entity] = active.payload.build_view(w, a);
      active.view = std::move(view);
      active.view_entity = std::move(entity);
    }
    // The state is looked up again because the callbacks ran in between. Until here
    // `has_active_drag` is false, even inside `on_start` and `build_view`.
    drag_drop(a).active = std::move(active);
    w.refresh();
    // The move that started the drag belongs to it.
    a.stop_propagation();
  });
  window.on_mouse_event<MouseUpEvent>([](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& a) {
    if (phase != DispatchPhase::Capture || e.button != MouseButton::Left) return;
    auto& d = drag_drop(a);
    d.pending.reset();
    if (!d.active) return;
    // Drop targets hear this release in its bubble phase; the payload is gone by the next frame.
    d.dropping = std::move(d.active);
    // A moved-from optional still holds a value, so without the reset the drag would go on looking
    // active.
    d.active.reset();
    w.on_next_frame([](Window&, App& a2) { drag_drop(a2).dropping.reset(); });
    w.refresh();
  });
}

}  // namespace detail

// False for a press still below the threshold, and false again while drop listeners run.
bool has_active_drag(App& app) {
  return detail::drag_drop(app).active.has_value();
}

void cancel_drag(App& app) {
  auto& d = detail::drag_drop(app);
  // Read before the resets, so that a call with nothing to cancel redraws nothing. A payload in
  // `dropping` is left alone.
  bool had = d.active || d.pending;
  d.active.reset();
  d.pending.reset();
  if (had) app.refresh_windows();
}

void DropTarget::prepaint(Bounds bounds, Window& window, App& app) {
  child_.prepaint(window, app);
  hitbox_ = window.insert_hitbox(bounds, false);
}

void DropTarget::paint(Bounds bounds, Window& window, App& app) {
  detail::track_drags(window, app);
  if (!moves_.empty()) {
    window.on_mouse_event<MouseMoveEvent>(
        [moves = moves_, bounds](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& a) {
          if (phase != DispatchPhase::Bubble) return;
          auto& d = detail::drag_drop(a);
          // The move that starts a drag never gets here, as its propagation is stopped in the
          // capture phase; targets hear the moves after it.
          if (!d.active || d.active->window != &w) return;
          // Listeners may end the drag; the payload stays alive for all of them.
          auto payload = d.active->payload;
          for (auto& m : moves) m(e, bounds, payload.value.get(), payload.type, w, a);
        });
  }
  if (!drops_.empty() && hitbox_) {
    window.on_mouse_event<MouseUpEvent>(
        [drops = drops_, hitbox = *hitbox_](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& a) {
          if (phase != DispatchPhase::Bubble || e.button != MouseButton::Left || !hitbox.is_hovered(w))
            return;
          auto& d = detail::drag_drop(a);
          if (!d.dropping || d.dropping->window != &w) return;
          auto payload = d.dropping->payload;
          for (auto& drop : drops) {
            // Each listener compares the type itself, so one for another type does nothing and the
            // loop goes on.
            drop(payload.value.get(), payload.type, w, a);
            if (!a.propagating()) break;
          }
          w.refresh();
        });
  }
  // Painted last, so nested targets register after this one; innermost-first drops rest on that
  // order.
  child_.paint(window, app);
}

LayoutId DragOverlay::request_layout(Window& window, App&) {
  Style style;
  // Absolute and childless, so the overlay takes no room from its siblings.
  style.position = Position::Absolute;
  return window.request_layout(style, {});
}

void DragOverlay::prepaint(Bounds, Window& window, App& app) {
  auto& d = detail::drag_drop(app);
  // A drag without a `build_view` has no view, yet still runs and drops.
  if (!d.active || d.active->window != &window || !d.active->view) return;
  window.defer_draw(AnyElement(ViewElement(*d.active->view)), d.active->position, DRAG_VIEW_PRIORITY);
}

}  // namespace gui
