/*
 * Implements a slider with one or more thumbs, driven by pointer and keyboard. The values stay
 * non-empty and ascending, and a thumb's index is its index in that list. Presses, drags and keys
 * all end in one setter that snaps, limits the thumb to its neighbours and emits Change; the end
 * of a drag or a handled key emits Commit. Rendering places everything from the track bounds
 * recorded by an earlier prepaint, and the same bounds turn pointer positions back into values.
 */
#include "tarvic-ui/src/slider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/canvas.h"
#include "gui/div.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::slider {

namespace {

// The alpha is given as a byte: 26 becomes 26 / 255, about 0.10.
gui::Hsla hex(std::uint32_t rgb, std::uint8_t alpha = 0xFF) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha / 255.0f);
}

// The initialisers in palette() are positional, so reordering these fields would swap colours
// without an error.
struct Palette {
  gui::Hsla rail, fill, face, border, outer_ring, shadow, focus_ring;
};

Palette palette(bool light) {
  if (light)
    return {hex(0x000000, 26), hex(0x262626),     hex(0xFFFFFF),    hex(0x000000, 26),
            hex(0x000000, 10), hex(0x000000, 13), hex(0xA3A3A3, 61)};
  return {hex(0xFFFFFF, 20), hex(0xF5F5F5),     hex(0xFFFFFF),     hex(0x141414),
          hex(0x000000, 10), hex(0x000000, 13), hex(0x737373, 122)};
}

gui::Div ring(float inset, float radius, float width, gui::Hsla color) {
  return gui::div().absolute().inset(inset).rounded(radius).border(width).border_color(color);
}

}  // namespace

// Needs minimum <= maximum. The grid is counted from the minimum, and a step of 0 or less means no
// grid.
float quantize(float v, float minimum, float maximum, float step) {
  v = std::clamp(v, minimum, maximum);
  if (step <= 0) return v;
  const float r = minimum + step * std::round((v - minimum) / step);
  // Rounding can overshoot, so the result is limited again. For 0 to 10 in steps of 4, the value
  // 10 rounds to 12 and comes back as 10: the maximum can be reached even when it is off the grid,
  // while 9 gives 8.
  return std::clamp(r, minimum, maximum);
}

Slider Slider::new_(float value, gui::Context<Slider>& cx) {
  return range({value}, cx);
}

// An empty list becomes a single thumb at 0, because other methods index the list without
// checking. Values are only sorted here; snapping happens once step(), bounds() or set_values() is
// called.
Slider Slider::range(std::vector<float> values, gui::Context<Slider>& cx) {
  Slider s{gui::FocusHandle(cx.app())};
  if (values.empty()) values.push_back(0.0f);
  std::sort(values.begin(), values.end());
  s.values_ = std::move(values);
  s.id_number_ = cx.entity_id();
  return s;
}

// Sorting restores the ascending order for lists that arrive unsorted through set_values().
void Slider::snap_all() {
  for (float& v : values_) v = quantize(v, min_, max_, step_);
  std::sort(values_.begin(), values_.end());
}

Slider Slider::step(float step) && {
  // A negative step is treated as 0, a continuous slider.
  step_ = std::max(step, 0.0f);
  snap_all();
  return std::move(*this);
}

// Accepts the ends in either order. Values are snapped at once, so a later call cannot bring back
// what an earlier one cut off: 150 under bounds(0, 100) becomes 100 and stays 100 after bounds(0,
// 200).
Slider Slider::bounds(float a, float b) && {
  min_ = std::min(a, b);
  max_ = std::max(a, b);
  snap_all();
  return std::move(*this);
}

Slider Slider::vertical(bool vertical) && {
  vertical_ = vertical;
  return std::move(*this);
}

Slider Slider::disabled(bool disabled) && {
  disabled_ = disabled;
  return std::move(*this);
}

// Notifies but emits no event, and works on a disabled slider too. `active_` and `dragged_` are
// left alone and may point past a shorter list, which teclado() and set_thumb() allow for.
void Slider::set_values(std::vector<float> values, gui::Context<Slider>& cx) {
  if (values.empty()) values.push_back(min_);
  values_ = std::move(values);
  snap_all();
  cx.notify();
}

void Slider::set_thumb(std::size_t i, float v, gui::Context<Slider>& cx) {
  // The index check also covers a drag whose thumb was removed by set_values().
  if (disabled_ || i >= values_.size()) return;
  const float lo = i > 0 ? values_[i - 1] : min_;
  const float hi = i + 1 < values_.size() ? values_[i + 1] : max_;
  // Neighbours are the limits, so thumbs may meet but not pass and the list stays sorted. With
  // {20, 60}, moving the first thumb to 75 leaves it at 60.
  const float q = std::clamp(quantize(v, min_, max_, step_), lo, hi);
  // Pointer moves that end on the same snapped value cause neither an event nor a render.
  if (std::abs(values_[i] - q) < EPSILON) return;
  values_[i] = q;
  cx.emit(SliderEvent{SliderEvent::Kind::Change, values_});
  cx.notify();
}

void Slider::teclado(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<Slider>& cx) {
  if (disabled_) return;
  // Without a step, the arrows move by a fixed share of the range.
  const float s = step_ > 0 ? step_ : (max_ - min_) * CONTINUOUS_KEY_SHARE;
  // Limits an index left over from a longer list; the subtraction relies on the list never being
  // empty.
  const std::size_t thumb = std::min(active_, values_.size() - 1);
  const float value = values_[thumb];
  const std::string& key = event.keystroke.key;
  // May leave the range, as set_thumb() brings it back. Home and End are limited there as well, so
  // End on the first of two thumbs stops at the second.
  float next = 0;
  if (key == "up" || key == "right")
    next = value + s;
  else if (key == "down" || key == "left")
    next = value - s;
  else if (key == "pageup")
    next = value + PAGE_STEPS * s;
  else if (key == "pagedown")
    next = value - PAGE_STEPS * s;
  else if (key == "home")
    next = min_;
  else if (key == "end")
    next = max_;
  else
    return;
  // Reached only for keys the slider handles. The flag is shared beyond this slider, hence a
  // refresh of the whole window and not just a notify.
  if (!focus_ring::keyboard()) {
    focus_ring::set_keyboard(true);
    window.refresh();
  }
  set_thumb(thumb, next, cx);
  // A handled key is a finished change by itself, so Commit follows even when the value could not
  // move.
  cx.emit(SliderEvent{SliderEvent::Kind::Commit, values_});
}

float Slider::position_share(float v) const {
  // Guards the division when both ends coincide; the thumbs then sit at the start.
  if (std::abs(max_ - min_) < EPSILON) return 0;
  return std::clamp((v - min_) / (max_ - min_), 0.0f, 1.0f);
}

float Slider::track_length() const {
  return vertical_ ? track_.size.height : track_.size.width;
}

// Inverse of the thumb placement in render(). A thumb's centre runs from half a thumb to the
// length minus half a thumb, so if THUMB_SIZE were 16 on a track of 216, a pointer at 108 would
// give (108 - 8) / 200 = 0.5 of the range. Vertical positions are measured from the bottom, since
// y grows downwards.
float Slider::pointer_value(gui::Point pointer) const {
  const float a = vertical_ ? track_.top() + track_.size.height - pointer.y : pointer.x - track_.left();
  const float u = std::max(track_length() - THUMB_SIZE, 0.0f);
  // A track no longer than a thumb leaves no travel to divide by.
  if (u <= 0) return min_;
  const float half = THUMB_SIZE / 2;
  return quantize(min_ + (max_ - min_) * std::clamp((a - half) / u, 0.0f, 1.0f), min_, max_, step_);
}

// Only marks the thumb as dragged; its value stays put until the pointer moves. The notify leads
// to the render that installs the move listener.
void Slider::thumb_press(std::size_t i, gui::Window& window, gui::Context<Slider>& cx) {
  if (focus_ring::take_keyboard()) window.refresh();
  focus_.focus(window);
  active_ = i;
  dragged_ = i;
  cx.notify();
}

void Slider::track_press(gui::Point pointer, gui::Window& window, gui::Context<Slider>& cx) {
  if (focus_ring::take_keyboard()) window.refresh();
  focus_.focus(window);
  const float v = pointer_value(pointer);
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < values_.size(); ++i)
    if (std::abs(values_[i] - v) < std::abs(values_[nearest] - v)) nearest = i;
  active_ = nearest;
  dragged_ = nearest;
  set_thumb(nearest, v, cx);
  // Needed even after set_thumb(), which does not notify when the value is unchanged, while
  // `dragged_` has changed and must be rendered.
  cx.notify();
}

void Slider::release(gui::Window& window, gui::Context<Slider>& cx) {
  // Clears the drag and tests it in one step, so one drag gives one Commit.
  if (std::exchange(dragged_, std::nullopt)) {
    cx.emit(SliderEvent{SliderEvent::Kind::Commit, values_});
    cx.notify();
  }
  window.refresh();
}

gui::AnyElement Slider::render(gui::Window& window, gui::Context<Slider>& cx) {
  const bool light = theme::is_light();
  const Palette colors = palette(light);
  const bool keyboard_focused = focus_.is_focused(window) && focus_ring::keyboard();
  const float length = track_length();
  const float travel = std::max(length - THUMB_SIZE, 0.0f);
  const float half = THUMB_SIZE / 2;

  gui::Div track = gui::div().relative().flex_grow(1);
  if (vertical_)
    track.w(TRACK_THICKNESS).h_full();
  else
    track.h(TRACK_THICKNESS).w_full();

  gui::Div rail = gui::div().absolute().rounded_full().bg(colors.rail);
  if (vertical_)
    rail.left(0).right(0).top(2).bottom(2);
  else
    rail.top(0).bottom(0).left(2).right(2);
  track.child(std::move(rail));

  // With several thumbs the fill begins at the first one's centre; with one it begins at 2, where
  // the rail begins. It ends at the last thumb's centre.
  const float start = values_.size() > 1 ? travel * position_share(values_.front()) + half : 2;
  const float fill_length = std::max(travel * position_share(values_.back()) + half - start, 0.0f);
  gui::Div fill = gui::div().absolute().rounded_full().bg(colors.fill);
  if (vertical_)
    fill.left(0).right(0).bottom(start).h(fill_length);
  else
    fill.top(0).bottom(0).left(start).w(fill_length);
  track.child(std::move(fill));

  // Widens the area that takes presses beyond the thin track. It is added before the thumbs so
  // that they lie above it.
  gui::Div hit = gui::div().absolute();
  if (vertical_)
    hit.top(0).bottom(0).left(-HIT_SLOP).right(-HIT_SLOP);
  else
    hit.left(0).right(0).top(-HIT_SLOP).bottom(-HIT_SLOP);
  if (!disabled_)
    hit = gui::Div(std::move(hit).on_mouse_down(
        gui::MouseButton::Left,
        cx.listener([](Slider& s, const gui::MouseDownEvent& e, gui::Window& w, gui::Context<Slider>& c) {
          s.track_press(e.position, w, c);
        })));
  track.child(std::move(hit));

  for (std::size_t i = 0; i < values_.size(); ++i) {
    // An empty `dragged_` compares unequal to every index.
    const bool dragged = dragged_ == i;
    const float d = dragged ? DRAGGED_THUMB_SIZE : THUMB_SIZE;
    // Shifts by half the size difference, so the centre stays at travel * share + THUMB_SIZE / 2
    // when the dragged thumb changes size.
    const float along = travel * position_share(values_[i]) - (d - THUMB_SIZE) / 2;
    const float across = (TRACK_THICKNESS - d) / 2;
    gui::Div thumb = gui::div()
                         .id(gui::ElementId("slider-thumb", i + THUMB_ID_STRIDE * id_number_))
                         .absolute()
                         .size(d)
                         .rounded(d / 2)
                         .bg(colors.face)
                         .border(1)
                         .border_color(colors.border);
    if (vertical_)
      thumb.bottom(along).left(across);
    else
      thumb.left(along).top(across);
    if (!dragged && !keyboard_focused) thumb.shadow({gui::BoxShadow{colors.shadow.to_rgba(), {0, 1}, 2, 0}});
    thumb.child(ring(-1, d / 2 + 1, 1, colors.outer_ring));
    // Three pixels wide from the thumb's edge outwards, so it also covers the 1 px outer ring
    // added before it.
    if (keyboard_focused) thumb.child(ring(-3, d / 2 + 3, 3, colors.focus_ring));
    if (!disabled_)
      thumb = gui::Div(std::move(thumb).on_mouse_down(
          gui::MouseButton::Left,
          cx.listener([i](Slider& s, const gui::MouseDownEvent&, gui::Window& w, gui::Context<Slider>& c) {
            // Without this the press could also reach the track's handler, which would move the
            // value to the pointer.
            c.stop_propagation();
            s.thumb_press(i, w, c);
          })));
    track.child(std::move(thumb));
  }

  // Records where the track lies, for pointer values between frames.
  track.child(gui::canvas(
                  [weak = cx.weak_entity()](gui::Bounds b, gui::Window&, gui::App& app) {
                    // The callback holds a weak reference because the slider may be gone by the
                    // time it runs.
                    if (auto self = weak.upgrade())
                      self->update(app, [&](Slider& s, gui::Context<Slider>&) { s.track_ = b; });
                    return 0;
                  },
                  [](gui::Bounds, int&, gui::Window&, gui::App&) {})
                  .absolute()
                  .top(0)
                  .left(0)
                  .size_full());

  // Window-level listeners, so that a drag goes on outside the slider. The release is heard in every
  // frame, not only in the frames of a drag: a quick click presses and releases before the next one.
  track.child(gui::canvas([](gui::Bounds, gui::Window&, gui::App&) { return 0; },
                          [weak = cx.weak_entity(), dragging = dragged_.has_value()](
                              gui::Bounds, int&, gui::Window& window, gui::App&) {
                            if (dragging)
                              window.on_mouse_event<gui::MouseMoveEvent>([weak](const gui::MouseMoveEvent& e,
                                                                                gui::DispatchPhase phase,
                                                                                gui::Window& w, gui::App& a) {
                                if (phase != gui::DispatchPhase::Bubble) return;
                                if (auto self = weak.upgrade())
                                  self->update(a, [&](Slider& s, gui::Context<Slider>& c) {
                                    // The drag can end between the paint that installed this
                                    // listener and the event.
                                    if (!s.dragged_) return;
                                    s.set_thumb(*s.dragged_, s.pointer_value(e.position), c);
                                    w.refresh();
                                  });
                              });
                            window.on_mouse_event<gui::MouseUpEvent>([weak](const gui::MouseUpEvent&,
                                                                            gui::DispatchPhase phase,
                                                                            gui::Window& w, gui::App& a) {
                              if (phase != gui::DispatchPhase::Bubble) return;
                              if (auto self = weak.upgrade())
                                self->update(a, [&](Slider& s, gui::Context<Slider>& c) {
                                  // Ignores releases that belong to presses elsewhere in the
                                  // window, which would otherwise each cause a refresh.
                                  if (s.dragged_) s.release(w, c);
                                });
                            });
                          })
                  .absolute()
                  .size(0));

  gui::Div outer = gui::div().flex();
  if (vertical_)
    outer.flex_col().h_full().min_h(MIN_LENGTH).justify_center();
  else
    outer.w_full().min_w(MIN_LENGTH).items_center();
  if (disabled_) outer.opacity(DISABLED_OPACITY);
  outer.child(std::move(track));

  // Focus and key handling sit on the root, so one focus stop serves all thumbs and `active_`
  // picks the one that keys move. The handler is attached to a disabled slider too, where
  // teclado() returns at once.
  gui::Div root = gui::div().id(gui::ElementId("slider", id_number_)).track_focus(focus_);
  root = gui::Div(
      std::move(root).on_key_down(cx.listener([](Slider& s, const gui::KeyDownEvent& e, gui::Window& w,
                                                 gui::Context<Slider>& c) { s.teclado(e, w, c); })));
  root.flex_col();
  if (vertical_)
    root.padding_x(ROOT_PADDING).h_full();
  else
    root.padding_y(ROOT_PADDING).w_full();
  return std::move(root).child(std::move(outer));
}

}  // namespace tarvic_ui::slider
