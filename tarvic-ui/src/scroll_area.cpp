/*
 * Draws a scroll viewport with overlay bars and edge fades, and remembers between renders how
 * visible the bars are and whether a thumb is being dragged. Each render reads offset and extent
 * from the scroll handle, steps the state stored under the area's id, and builds the viewport
 * first and the overlays after it. Event listeners do not hold on to a state entry: they look it
 * up by key, change it or the handle, and ask for a refresh, so the result shows in the next
 * render. Scroll offsets run from 0 at the start of the content to minus the maximum, while the
 * geometry helpers take the positive scrolled distance.
 */
#include "tarvic-ui/src/scroll_area.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "gui/canvas.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::scroll_area {

namespace {

using Seconds = std::chrono::duration<float>;

// Keyed by the id's string form. Entries can be erased by any area's render on this thread, so a
// pointer into the map must not be kept from one event or frame to the next.
thread_local std::map<std::string, ScrollState> STATES;

gui::Hsla hex(std::uint32_t rgb) {
  return gui::rgb(rgb).to_hsla();
}

gui::Hsla default_fade_color(bool light) {
  return light ? hex(0xFFFFFF) : hex(0x141414);
}

// Returns null when the key has no entry, which listeners must expect because idle entries are
// dropped.
ScrollState* find(const std::string& key) {
  auto it = STATES.find(key);
  return it == STATES.end() ? nullptr : &it->second;
}

// Steps the fade state of `key` for a render that sees `offset`; returns the updated entry.
ScrollState& update_state(const std::string& key, gui::Point offset, gui::Instant now) {
  // Runs before the lookup below, so the reference this call returns cannot be to an erased entry.
  // Entries with a drag survive, because losing one would end the gesture under the pointer.
  if (STATES.size() > STATE_LIMIT)
    std::erase_if(STATES, [](const auto& entry) { return !entry.second.drag; });
  auto [it, inserted] = STATES.try_emplace(key);
  ScrollState& s = it->second;
  // A new entry starts from the current offset, so an area that first appears already scrolled
  // does not count as having moved and its bars stay hidden.
  if (inserted) {
    s.last_x = offset.x;
    s.last_y = offset.y;
    s.phase_start = now;
  }
  const bool changed = offset.x != s.last_x || offset.y != s.last_y;
  s.last_x = offset.x;
  s.last_y = offset.y;
  auto start_phase = [&](bool visible) {
    // Must be computed before `visible` and `phase_start` change, since opacity() reads both.
    // Starting from the present value avoids a jump: a fade-in from 0 interrupted after 50 ms is
    // at 0.5, and the hide phase then holds and fades from 0.5.
    s.base_opacity = opacity(s, now);
    s.visible = visible;
    s.phase_start = now;
  };
  // Movement or hover starts a fade-in only when none is in force, so continued scrolling does not
  // restart it. Without either, the drag alone decides: it keeps the bars shown, and its absence
  // starts the hold and fade-out.
  if (changed || s.hovered) {
    if (!s.visible) start_phase(true);
  } else if (s.drag.has_value() != s.visible) {
    start_phase(s.drag.has_value());
  }
  return s;
}

// An invisible element whose paint installs the window-level listeners of a thumb drag.
gui::AnyElement drag_listeners(std::string key, gui::ScrollHandle handle) {
  // The canvas has no size and draws nothing; its paint step is used because that is where the
  // window can take listeners. render() adds it only while a drag is stored.
  return gui::canvas(
             [](gui::Bounds, gui::Window&, gui::App&) { return 0; },
             [key = std::move(key), handle](gui::Bounds, int&, gui::Window& window, gui::App&) {
               window.on_mouse_event<gui::MouseMoveEvent>([key, handle](const gui::MouseMoveEvent& e,
                                                                        gui::DispatchPhase phase,
                                                                        gui::Window& w, gui::App&) mutable {
                 if (phase != gui::DispatchPhase::Bubble) return;
                 ScrollState* s = find(key);
                 // The drag may have ended, or the entry may be gone, since these listeners were
                 // installed.
                 if (!s || !s->drag) return;
                 const ThumbDrag& d = *s->drag;
                 const gui::Point now = handle.offset();
                 const gui::Size max = handle.max_offset();
                 const float pointer = d.vertical ? e.position.y : e.position.x;
                 // Computed from the values at the press and not from the previous event, so
                 // rounding and clamping do not add up. With a ratio of 2.5, a press at offset
                 // -100 and a pointer 20 px further on give -100 - 50 = -150.
                 const float moved = d.offset - d.ratio * (pointer - d.pointer);
                 // Never past either end of the content, whatever the pointer does.
                 if (d.vertical)
                   handle.set_offset({now.x, std::clamp(moved, -max.height, 0.0f)});
                 else
                   handle.set_offset({std::clamp(moved, -max.width, 0.0f), now.y});
                 w.refresh();
               });
               window.on_mouse_event<gui::MouseUpEvent>(
                   [key](const gui::MouseUpEvent&, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
                     if (phase != gui::DispatchPhase::Bubble) return;
                     ScrollState* s = find(key);
                     if (!s || !s->drag) return;
                     // Ends the gesture; the render that follows leaves the listeners out and,
                     // without hover or movement, starts hiding the bars.
                     s->drag.reset();
                     w.refresh();
                   });
             })
      .absolute()
      .size(0);
}

// A negative inset puts the border outside the parent's edge; callers enlarge the radius by the
// same amount to keep the corners parallel.
gui::Div ring(float inset, float radius, float width, gui::Hsla color) {
  return gui::div().absolute().inset(inset).rounded(radius).border(width).border_color(color);
}

}  // namespace

float opacity(const ScrollState& s, gui::Instant now) {
  const float t = Seconds(now - s.phase_start).count();
  const float b = s.base_opacity;
  // Rises linearly from the base to 1. From 0.4, halfway through FADE_IN, it is 0.4 + 0.5 * 0.6 =
  // 0.7.
  if (s.visible) return b + std::min(t / Seconds(FADE_IN).count(), 1.0f) * (1 - b);
  const float hold = Seconds(HOLD).count();
  // The hide phase first keeps its starting opacity for HOLD, then falls linearly to 0. A fresh
  // entry has base 0 and so stays invisible throughout.
  if (t < hold) return b;
  return b * (1 - std::min((t - hold) / Seconds(FADE_OUT).count(), 1.0f));
}

// A hide phase counts as animating during its hold too, although the value is constant then;
// otherwise no frame would be requested to reach the fade-out.
bool animating(const ScrollState& s, gui::Instant now) {
  const float o = opacity(s, now);
  return s.visible ? o < 1 : o > 0;
}

// A viewport of 400 with 600 hidden gives a track of 392, a thumb of 400 * 392 / 1000 = 156.8 and
// a travel of 235.2. Scrolled by 300, the thumb sits at 117.6, and each thumb pixel stands for
// about 2.55 content pixels.
ThumbGeometry thumb_geometry(float viewport, float overflow, float scrolled) {
  ThumbGeometry g;
  g.track = std::max(viewport - 2 * TRACK_MARGIN, 0.0f);
  g.length = g.track;
  // The lower bound is itself limited to the track, because std::clamp needs its bounds in order.
  // A viewport of 20 has a track of 12, shorter than MIN_THUMB, so the thumb fills it.
  if (viewport + overflow > 0)
    g.length = std::clamp(viewport * g.track / (viewport + overflow), std::min(g.track, MIN_THUMB), g.track);
  const float travel = std::max(g.track - g.length, 0.0f);
  g.position = overflow > 0 ? std::clamp(scrolled / overflow, 0.0f, 1.0f) * travel : 0;
  // With no room to travel the ratio is 0, which avoids a division by zero and makes a drag leave
  // the offset alone.
  g.ratio = travel > 0 ? overflow / travel : 0;
  return g;
}

bool takes_wheel(ScrollAxis axis, gui::Point d, gui::Point offset, gui::Size max) {
  // `offset` is the one before the movement: the framework's own wheel listener runs first and
  // stops the event itself whenever it moved the content. So the scrolled distance is -offset.
  bool taken = false;
  if (axis != ScrollAxis::Horizontal) {
    const float dv = axis == ScrollAxis::Vertical && d.y == 0 ? d.x : d.y;
    const float p = std::max(-offset.y, 0.0f);
    // Negative deltas move towards the end, positive ones towards the start. At offset 0 with 600
    // hidden, a negative delta is taken and a positive one is left to the enclosing container.
    taken = (dv < 0 && std::max(max.height - p, 0.0f) > OVERFLOW_EPSILON) || (dv > 0 && p > OVERFLOW_EPSILON);
    if (axis == ScrollAxis::Vertical) return taken;
  }
  const float dh = axis == ScrollAxis::Horizontal && d.x == 0 ? d.y : d.x;
  const float p = std::max(-offset.x, 0.0f);
  return (dh < 0 && std::max(max.width - p, 0.0f) > OVERFLOW_EPSILON) || (dh > 0 && p > OVERFLOW_EPSILON) ||
         (axis == ScrollAxis::Both && taken);
}

gui::AnyElement fade_edge(float length, gui::Hsla color, Edge edge) {
  float angle = 180;
  gui::Div fade = gui::div().absolute();
  switch (edge) {
    case Edge::Top:
      fade.top(0).left(0).right(0).h(length);
      angle = 180;
      break;
    case Edge::Bottom:
      fade.bottom(0).left(0).right(0).h(length);
      angle = 0;
      break;
    case Edge::Left:
      fade.left(0).top(0).bottom(0).w(length);
      angle = 90;
      break;
    case Edge::Right:
      fade.right(0).top(0).bottom(0).w(length);
      angle = 270;
      break;
  }
  // Full colour lies at the area's edge and fades inwards. The far stop is the same colour at zero
  // alpha, so only the opacity changes along the ramp.
  fade.bg(gui::linear_gradient(angle, {color.to_rgba(), 0}, {color.with_alpha(0).to_rgba(), 1}));
  return fade;
}

gui::AnyElement scrollbar(float viewport, float overflow, float scrolled, float o, gui::ElementId id,
                          const gui::ScrollHandle& handle, bool vertical, gui::Hsla thumb) {
  const ThumbGeometry g = thumb_geometry(viewport, overflow, scrolled);
  gui::Div track = gui::div().id(vertical ? "scroll-bar-y" : "scroll-bar-x").absolute();
  gui::Div knob = gui::div()
                      .id(vertical ? "scroll-thumb-y" : "scroll-thumb-x")
                      .absolute()
                      .rounded_full()
                      .bg(thumb.with_alpha(THUMB_ALPHA * o));
  if (vertical) {
    track.top(TRACK_MARGIN).bottom(TRACK_MARGIN).right(TRACK_MARGIN).w(BAR_THICKNESS);
    knob.top(g.position).h(g.length).left(0).right(0);
  } else {
    track.left(TRACK_MARGIN).right(TRACK_MARGIN).bottom(TRACK_MARGIN).h(BAR_THICKNESS);
    knob.left(g.position).w(g.length).top(0).bottom(0);
  }
  // The key must match the one render() used for the state, which holds because render() passes
  // its own id.
  knob = gui::Div(std::move(knob).on_mouse_down(
      gui::MouseButton::Left, [key = id.to_string(), handle, ratio = g.ratio, vertical](
                                  const gui::MouseDownEvent& e, gui::Window& w, gui::App& a) {
        // Keeps the press from also reaching elements around the thumb.
        a.stop_propagation();
        ScrollState* s = find(key);
        if (!s) return;
        const gui::Point offset = handle.offset();
        // Freezes pointer, offset and ratio for the whole gesture; the refresh then brings in the
        // render that installs the drag listeners.
        s->drag = ThumbDrag{vertical ? e.position.y : e.position.x, vertical ? offset.y : offset.x, ratio,
                            vertical};
        w.refresh();
      }));
  return std::move(track).child(std::move(knob));
}

// Hands out a copy, so the caller's value stays valid when the entry is later changed or erased.
std::optional<ScrollState> state_of(const gui::ElementId& id) {
  const ScrollState* s = find(id.to_string());
  if (!s) return std::nullopt;
  return *s;
}

std::size_t state_entries() {
  return STATES.size();
}

// Relative positioning makes the area the reference for its absolutely placed bars, fades and
// rings. The zero minimum sizes let a flex parent make it smaller than its content.
ScrollArea ScrollArea::new_(gui::ElementId id, const gui::ScrollHandle& handle) {
  ScrollArea area(std::move(id), handle);
  // The outer element's own style; the caller's styling calls are laid over it.
  area.relative().size_full().min_w(0).min_h(0);
  return area;
}

ScrollArea&& ScrollArea::fade_color(gui::Hsla color) && {
  fade_color_ = color;
  return std::move(*this);
}
ScrollArea&& ScrollArea::focus(const gui::FocusHandle& handle) && {
  focus_ = handle;
  return std::move(*this);
}
ScrollArea&& ScrollArea::fade_length(float length) && {
  fade_length_ = length;
  return std::move(*this);
}
ScrollArea&& ScrollArea::corner_radius(float radius) && {
  corner_radius_ = radius;
  return std::move(*this);
}
ScrollArea&& ScrollArea::edge_fades(bool enabled) && {
  edge_fades_ = enabled;
  return std::move(*this);
}
ScrollArea&& ScrollArea::gutter(bool enabled) && {
  gutter_ = enabled;
  return std::move(*this);
}
ScrollArea&& ScrollArea::fill(bool enabled) && {
  fill_ = enabled;
  return std::move(*this);
}
ScrollArea&& ScrollArea::zero_min_width(bool enabled) && {
  zero_min_width_ = enabled;
  return std::move(*this);
}
ScrollArea&& ScrollArea::axis(ScrollAxis axis) && {
  axis_ = axis;
  return std::move(*this);
}

// Empty elements are dropped, so they take no place in the content's layout.
ScrollArea&& ScrollArea::child(gui::AnyElement element) && {
  if (!element.empty()) children_.push_back(std::move(element));
  return std::move(*this);
}

ScrollArea&& ScrollArea::extend(std::vector<gui::AnyElement> elements) && {
  for (auto& e : elements)
    if (!e.empty()) children_.push_back(std::move(e));
  return std::move(*this);
}

gui::AnyElement ScrollArea::render(gui::Window& window, gui::App& app) && {
  const bool light = theme::is_light();
  const gui::Point offset = handle_.offset();
  const gui::Size max = handle_.max_offset();
  const gui::Size viewport = handle_.bounds().size;
  const bool bar_y = axis_ != ScrollAxis::Horizontal && max.height > OVERFLOW_EPSILON;
  const bool bar_x = axis_ != ScrollAxis::Vertical && max.width > OVERFLOW_EPSILON;
  const bool free_x = axis_ != ScrollAxis::Vertical;

  const std::string key = id_.to_string();
  const gui::Instant now = app.clock().now();
  // Steps the fade once per render, before opacity and drag are read. The reference stays good
  // through this call, as nothing below inserts or erases entries directly.
  const ScrollState& state = update_state(key, offset, now);
  const float o = scroll_area::opacity(state, now);
  const bool dragging = state.drag.has_value();
  const bool moving = animating(state, now);

  // Children stack along the scrolling direction, as in a plain block container.
  gui::Div content = gui::div().children(std::move(children_));
  // Its length is the children's, never squeezed to the viewport's.
  if (axis_ == ScrollAxis::Vertical) content.flex_col().flex_shrink_0();
  if (fill_) content.size_full();
  if (zero_min_width_) content.min_w(0);
  // At its own size from the top left corner; it stays in flow, since the scroll extent is
  // measured from in-flow children.
  if (free_x) content.flex_grow(0).flex_shrink(0);

  gui::Div vp = gui::div().id("scroll-vp").size_full().min_w(0).min_h(0);
  if (corner_radius_ > 0) vp.rounded(corner_radius_);
  if (free_x)
    vp.flex();
  else
    vp.flex_col();
  // Stops the row from stretching the content to the viewport's height, which would hide its real
  // vertical extent.
  if (axis_ == ScrollAxis::Both) vp.items_start();
  switch (axis_) {
    case ScrollAxis::Vertical:
      vp.overflow_y_scroll();
      break;
    case ScrollAxis::Horizontal:
      vp.overflow_x_scroll();
      break;
    case ScrollAxis::Both:
      vp.overflow_scroll();
      break;
  }
  // Room is kept only for a bar that has something to scroll. GUTTER equals TRACK_MARGIN plus
  // BAR_THICKNESS (4 + 6), so the content ends where the bar begins.
  if (gutter_ && bar_y) vp.padding_right(GUTTER);
  if (gutter_ && bar_x) vp.padding_bottom(GUTTER);
  vp = gui::Div(std::move(vp).track_scroll(handle_).child(std::move(content)));
  vp = gui::Div(std::move(vp).on_scroll_wheel(
      [handle = handle_, axis = axis_](const gui::ScrollWheelEvent& e, gui::Window& w, gui::App& a) {
        if (takes_wheel(axis, e.delta.pixel_delta(w.line_height()), handle.offset(), handle.max_offset()))
          a.stop_propagation();
      }));
  if (focus_) vp = gui::Div(std::move(vp).track_focus(*focus_));

  gui::Div outer = gui::div().id(id_);
  // Replaces the whole style, so it has to come before anything else that styles the outer
  // element.
  outer.style() = style_;
  outer = gui::Div(std::move(outer).on_hover([key](bool hovered, gui::Window& w, gui::App&) {
    ScrollState* s = find(key);
    // Refreshes only on a real change; update_state() reads the flag in the next render.
    if (!s || s->hovered == hovered) return;
    s->hovered = hovered;
    w.refresh();
  }));
  outer.child(std::move(vp));

  const gui::Hsla fade = fade_color_.value_or(default_fade_color(light));
  if (edge_fades_) {
    const float sy = std::max(-offset.y, 0.0f);
    const float sx = std::max(-offset.x, 0.0f);
    if (axis_ != ScrollAxis::Horizontal) {
      // The fade is no longer than the distance hidden on its side, so it grows in smoothly:
      // scrolled by 10 it is 10 px long, and from `fade_length_` onwards it has its full length.
      if (sy > 0) outer.child(fade_edge(std::min(fade_length_, sy), fade, Edge::Top));
      if (max.height - sy > 0)
        outer.child(fade_edge(std::min(fade_length_, max.height - sy), fade, Edge::Bottom));
    }
    if (axis_ != ScrollAxis::Vertical) {
      if (sx > 0) outer.child(fade_edge(std::min(fade_length_, sx), fade, Edge::Left));
      const float right = std::max(max.width - sx, 0.0f);
      if (right > 0) outer.child(fade_edge(std::min(fade_length_, right), fade, Edge::Right));
    }
  }

  // Below this opacity no bar is built at all, so an unseen thumb cannot take a press.
  if (o > 0.001f) {
    const gui::Hsla thumb = light ? hex(0x262626) : hex(0xF5F5F5);
    if (bar_y)
      outer.child(
          scrollbar(viewport.height, max.height, std::max(-offset.y, 0.0f), o, id_, handle_, true, thumb));
    if (bar_x)
      outer.child(
          scrollbar(viewport.width, max.width, std::max(-offset.x, 0.0f), o, id_, handle_, false, thumb));
  }

  if (focus_ && focus_->is_focused(window) && focus_ring::keyboard()) {
    const float r = corner_radius_;
    // A 1 px gap in the fade colour, then a 2 px ring outside it: the second border covers the
    // span from 3 px to 1 px beyond the edge.
    outer.child(ring(-1, r + 1, 1, fade));
    outer.child(ring(-3, r + 3, 2, light ? hex(0xA3A3A3) : hex(0x737373)));
  }

  if (dragging) outer.child(drag_listeners(key, handle_));

  // Besides running fades, this covers renders in which the handle reports no height yet: bars and
  // fades need a measured viewport, so another frame is requested.
  if (moving || viewport.height < OVERFLOW_EPSILON) window.request_animation_frame();
  return outer;
}

}  // namespace tarvic_ui::scroll_area
