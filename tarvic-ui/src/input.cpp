/*
 * Draws a single-line text field around an editing state entity: a frame with an optional prefix,
 * a resting bevel and shadow, and a ring that fades with focus. The Input object is used up by one
 * render, so the time of the last focus change is kept in a per-thread map keyed by the state's
 * entity id. On each styled render focus_transition compares the present focus with that map and
 * says whether the ring is still, appearing or disappearing. An unstyled field keeps the layout
 * but has none of these decorations, nor the blur on an outside press.
 */
#include "tarvic-ui/src/input.h"

#include <chrono>
#include <unordered_map>
#include <utility>

#include "gui/animation.h"
#include "gui/canvas.h"
#include "gui/div.h"
#include "input/input.h"
#include "tarvic-ui/src/group.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::input {

namespace {

using ::input::state::InputState;

// Used both by focus_transition and by the animation in render. The two must agree, or the ring
// would jump to its settled form before or after its fade ends.
constexpr auto RING_FADE = std::chrono::milliseconds(150);
constexpr std::size_t MAP_LIMIT = 512;
constexpr float FRAME_HEIGHT = 32;
constexpr float INNER_LINE_HEIGHT = 30;
constexpr float PAD_X = 11;
constexpr float TEXT_SIZE = 14;
constexpr float HEIGHT_INSET = 2;  // the text line sits inside the 1 px borders
constexpr float RADIUS = 10;
constexpr float RING_OUTSET = 3;
// The frame's radius of 10 plus the outset of 3, which keeps the ring's curve parallel to the
// frame. Change the three together.
constexpr float RING_RADIUS = 13;
constexpr float RING_WIDTH = 3;
constexpr float ROW_GAP = 7;
constexpr float COLUMN_GAP = 5;
constexpr float BEVEL_INSET = -0.5f;

struct Transition {
  bool focused = false;
  std::optional<gui::Instant> changed;
};

thread_local std::unordered_map<gui::EntityId, Transition> FOCUS_TRANSITIONS;

// Alpha is given on a 0..255 scale here, so 26 means about 0.1.
gui::Hsla hex(std::uint32_t rgb, float alpha255 = 255) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha255 / 255.0f);
}

struct Colours {
  gui::Hsla background, border_idle, border_focused, ring, bevel;
};

Colours colours() {
  if (theme::is_light())
    return {hex(0xFFFFFF), hex(0x000000, 26), hex(0xA3A3A3), hex(0xA3A3A3, 61), hex(0x000000, 10)};
  return {hex(0xFFFFFF, 7), hex(0xFFFFFF, 20), hex(0x737373), hex(0x737373, 61), hex(0xFFFFFF, 30)};
}

// The resting shadow: gone while the field has focus.
std::vector<gui::BoxShadow> resting_shadow(bool focused) {
  if (focused) return {};
  return {gui::BoxShadow{hex(0x000000, 13).to_rgba(), {0, 1}, 2, 0}};
}

gui::Div bevel(const Colours& c) {
  gui::Div overlay = group::Join::overlay(0, BEVEL_INSET, RADIUS, {});
  overlay = gui::Div(std::move(overlay).id("bevel"));
  if (theme::is_light())
    overlay.border_bottom(1);
  else
    overlay.border_top(1);
  overlay.border_color(c.bevel);
  return overlay;
}

gui::Div ring(const Colours& c) {
  gui::Div overlay = group::Join::overlay(-RING_OUTSET, 0, RING_RADIUS, {});
  overlay = gui::Div(std::move(overlay).id("focus-ring"));
  overlay.border(RING_WIDTH).border_color(c.ring);
  return overlay;
}

// A press with any button outside the field's wrapper (this overlay's bounds) blurs a focused field.
gui::AnyElement blur_on_outside_click(gui::FocusHandle focus) {
  // The first callback hands the overlay's bounds to the paint callback, which registers the
  // listener with a copy of them. The zero insets make those bounds the wrapper's own.
  auto overlay = gui::canvas([](gui::Bounds bounds, gui::Window&, gui::App&) { return bounds; },
                             [focus](gui::Bounds, gui::Bounds& wrapper, gui::Window& window, gui::App&) {
                               window.on_mouse_event<gui::MouseDownEvent>(
                                   [focus, wrapper](const gui::MouseDownEvent& e, gui::DispatchPhase phase,
                                                    gui::Window& w, gui::App&) {
                                     // Acting in the capture phase lets the field see the press
                                     // before handlers in the bubble phase, which could stop it
                                     // from travelling further.
                                     if (phase != gui::DispatchPhase::Capture || wrapper.contains(e.position))
                                       return;
                                     // The test for focus keeps this field from blurring something
                                     // else that has the focus.
                                     if (focus.is_focused(w)) w.blur();
                                   });
                             });
  overlay.absolute().top(0).left(0).right(0).bottom(0);
  return gui::AnyElement(std::move(overlay));
}

}  // namespace

gui::Entity<InputState> single_line(gui::Window& window, gui::App& app) {
  return app.new_entity<InputState>(
      [&](gui::Context<InputState>& cx) { return InputState::new_(window, cx); });
}

// Updates the record as well as reading it, so the result depends on earlier calls. With focus
// gained at 1000 ms, calls at 1000 and 1100 ms return Appearing and one at 1150 ms returns None. A
// change of focus in the middle of a fade starts the full 150 ms again in the other direction.
RingTransition focus_transition(gui::EntityId entity, bool focused, gui::Instant now) {
  // The limit is tested on every call, even one that adds nothing. After emptying, other fields
  // count as new, so a fade still running in one of them ends at its next call.
  if (FOCUS_TRANSITIONS.size() > MAP_LIMIT) FOCUS_TRANSITIONS.clear();
  auto it = FOCUS_TRANSITIONS.find(entity);
  if (it == FOCUS_TRANSITIONS.end() || !it->second.changed) {
    // The first sight of a field is stored as a change that is already over, so a field that
    // starts out focused shows its ring without a fade.
    FOCUS_TRANSITIONS[entity] = {focused, now - RING_FADE};
    return RingTransition::None;
  }
  const RingTransition direction = focused ? RingTransition::Appearing : RingTransition::Disappearing;
  if (it->second.focused == focused)
    return now - *it->second.changed >= RING_FADE ? RingTransition::None : direction;
  it->second = {focused, now};
  return direction;
}

std::size_t focus_transition_entries() {
  return FOCUS_TRANSITIONS.size();
}

void forget_focus_transitions() {
  FOCUS_TRANSITIONS.clear();
}

Input Input::prefix(gui::AnyElement element) && {
  prefix_ = std::move(element);
  return std::move(*this);
}

Input Input::pad_x(float pixels) && {
  pad_x_ = pixels;
  return std::move(*this);
}

Input Input::height(float pixels) && {
  // Stores the height of the text line, not of the frame: height(40) keeps 38, and render adds the
  // 2 back for a styled field.
  line_height_ = pixels - HEIGHT_INSET;
  return std::move(*this);
}

Input Input::text_size(float pixels) && {
  text_size_ = pixels;
  return std::move(*this);
}

Input Input::unstyled() && {
  unstyled_ = true;
  return std::move(*this);
}

Input Input::clearable() && {
  clearable_ = true;
  return std::move(*this);
}

gui::AnyElement Input::render(gui::Window& window, gui::App& app) && {
  const gui::FocusHandle focus = state_.read(app).focus_handle();
  const bool focused = focus.is_focused(window);
  const gui::EntityId entity = state_.entity_id();
  const bool styled = !unstyled_;
  const Colours c = colours();

  // The text line fills the frame inside its borders.
  const float line_height = line_height_.value_or(INNER_LINE_HEIGHT);
  ::input::input::Input inner = ::input::input::Input::new_(state_)
                                    .appearance(false)
                                    .cleanable(clearable_)
                                    .disabled(false)
                                    .bare_metrics()
                                    .h_full();
  inner.style().padding(0).text_size(text_size_.value_or(TEXT_SIZE)).line_height(line_height);

  float frame_height = line_height_ ? *line_height_ + HEIGHT_INSET : FRAME_HEIGHT;
  // Without borders there is nothing to leave room for, so the frame shrinks to the text line: 30
  // by default instead of 32.
  if (!styled) frame_height -= HEIGHT_INSET;
  gui::Div frame = gui::div().id("frame");
  frame.flex_row().items_center().relative().overflow_hidden().h(frame_height).w_full();
  if (styled) {
    frame.bg(c.background).border_color(focused ? c.border_focused : c.border_idle);
    frame = group::Join::borders({}, group::Join::rounded(RADIUS, {}, std::move(frame)));
    frame.shadow(resting_shadow(focused));
  }

  gui::Div row = gui::div();
  // A minimum width of 0 lets the row become narrower than its content, so long text is clipped by
  // the frame and does not widen it.
  row.flex_row().items_center().gap(ROW_GAP).flex_1().min_w(0).h_full().padding_x(pad_x_.value_or(PAD_X));
  if (!prefix_.empty()) row.child(gui::div().flex().items_center().flex_none().child(std::move(prefix_)));
  row.child(gui::div().flex().flex_1().min_w(0).h_full().child(std::move(inner).into_element()));
  frame.child(std::move(row));

  gui::Div wrapper = gui::div().id(gui::ElementId("field", entity));
  wrapper.relative().w_full();
  wrapper.child(std::move(frame));
  // Added to the wrapper and not to the frame, because the wrapper's bounds decide what counts as
  // outside.
  if (styled) wrapper.child(blur_on_outside_click(focus));

  if (styled) {
    if (!focused) wrapper.child(bevel(c));
    // Called on styled renders even when no ring is due, since this is also how the loss of focus
    // gets noticed and the fade-out starts.
    const RingTransition t = focus_transition(entity, focused, app.clock().now());
    if (t == RingTransition::None) {
      // No fade is running: the ring is drawn at full strength with focus and left out without it.
      if (focused) wrapper.child(ring(c));
    } else {
      const bool appearing = t == RingTransition::Appearing;
      // The ring is still drawn for a while after focus is lost, so that it can fade out. Each
      // direction has its own animation id, combined with the entity so that fields do not share
      // one.
      wrapper.child(gui::with_animation(gui::ElementId(appearing ? "ring-in" : "ring-out", entity), ring(c),
                                        gui::Animation{RING_FADE}.with_easing(gui::ease_in_out),
                                        [appearing](gui::Div d, float progress) {
                                          d.opacity(appearing ? progress : 1 - progress);
                                          return d;
                                        }));
    }
  }

  gui::Div column = gui::div();
  column.flex_col().gap(COLUMN_GAP).w_full().child(std::move(wrapper));
  return column;
}

}  // namespace tarvic_ui::input
