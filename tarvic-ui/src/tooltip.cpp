/*
 * Draws a trigger and, while its state yields an opacity, a popup above it. The elements are
 * rebuilt on each render, so hover callbacks and paint-time recorders leave what they learn in
 * `TOOLTIPS`, and the next render reads it back. Opacity is never stored as such: it is derived
 * from the time since `phase`, the moment the current show or hide began. Trigger and popup count
 * as one hovered area, so only entering or leaving the pair moves `phase`.
 */
#include "tarvic-ui/src/tooltip.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "gui/canvas.h"
#include "gui/overlay.h"
#include "gui/text.h"
#include "kit/theme.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::tooltip {

namespace {

using Seconds = std::chrono::duration<float>;

constexpr std::size_t MAP_LIMIT = 512;
constexpr float WINDOW_MARGIN = 8;
constexpr float MIN_MAX_WIDTH = 96;
constexpr float RADIUS = 8;
constexpr int OVERLAY_PRIORITY = 1;
constexpr float TEXT_SIZE = 12;
constexpr float LINE_HEIGHT = 16;
constexpr float PADDING_X = 8;
constexpr float PADDING_Y = 4;

thread_local std::map<std::string, TooltipState> TOOLTIPS;

// An unknown key gets a fresh state that is not stored; with nothing hovered it has no opacity.
TooltipState read(const std::string& key, gui::Instant now) {
  auto it = TOOLTIPS.find(key);
  if (it != TOOLTIPS.end()) return it->second;
  TooltipState fresh;
  fresh.phase = now;
  return fresh;
}

void write(const std::string& key, const TooltipState& state) {
  // The limit is tested before the insert, so the map can hold 513 entries; the next write, even
  // to a known key, empties it and leaves one. Dropped tooltips start over as fresh states.
  if (TOOLTIPS.size() > MAP_LIMIT) TOOLTIPS.clear();
  TOOLTIPS[key] = state;
}

// A hover change of the trigger or of the popup.
void hover_update(const std::string& key, bool popup, bool hovered, gui::Window& window, gui::App& app) {
  const gui::Instant now = app.clock().now();
  TooltipState state = read(key, now);
  const TooltipState before = state;
  const bool was = state.trigger_hovered || state.popup_hovered;
  (popup ? state.popup_hovered : state.trigger_hovered) = hovered;
  const bool is = state.trigger_hovered || state.popup_hovered;
  // Moving within the pair, with one flag rising before the other falls, keeps the timing
  // untouched; only the flags are stored.
  if (was == is) {
    write(key, state);
    return;
  }
  // Taken from `before`, since the flags in `state` have already changed and would select the
  // other branch of `opacity`.
  const float o = opacity(before, now).value_or(0);
  if (is) {
    // Entering during a fade-out continues from the visible opacity. After leaving at 1 and
    // returning 75 ms later, `o` is 0.5, `back` is 675 ms, and the fade-in goes on from 0.5
    // without a new delay.
    const gui::Duration back = resume_elapsed(o);
    // A clock that has run for less than `back` cannot be set back that far, so the show phase
    // then starts at its beginning.
    state.phase = now.time_since_epoch() < back ? now : now - back;
    state.opacity_at_leave = 0;
  } else {
    state.phase = now;
    state.opacity_at_leave = o;
  }
  write(key, state);
  window.refresh();
}

gui::Hsla hex(std::uint32_t rgb, std::uint8_t alpha = 0xFF) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha / 255.0f);
}

// Marks a trigger's place once it has been painted there.
struct Placed {
  bool painted = false;
};

// An invisible layer over its parent that runs `on_paint` with the parent's bounds every paint.
gui::AnyElement bounds_recorder(std::function<void(gui::Bounds, gui::Window&, gui::App&)> on_paint) {
  return gui::canvas([](gui::Bounds, gui::Window&, gui::App&) { return 0; },
                     [on_paint = std::move(on_paint)](gui::Bounds b, int&, gui::Window& w, gui::App& a) {
                       on_paint(b, w, a);
                     })
      .absolute()
      .inset(0);
}

}  // namespace

std::optional<float> opacity(const TooltipState& state, gui::Instant now) {
  // Hovered, the value is none before 600 ms, 0 at 600 ms, 0.5 at 675 ms and 1 from 750 ms on. A
  // value of 0 still counts as present, so the popup is built and measured while invisible.
  const gui::Duration e = now - state.phase;
  if (state.trigger_hovered || state.popup_hovered) {
    if (e < SHOW_DELAY) return std::nullopt;
    return std::min(Seconds(e - SHOW_DELAY).count() / Seconds(FADE).count(), 1.0f);
  }
  // The fade-out scales the opacity held on leaving: left at 0.4, it is at 0.2 after 75 ms.
  // Leaving during the delay stored 0, so nothing fades.
  if (state.opacity_at_leave > 0 && e < FADE)
    return (1 - Seconds(e).count() / Seconds(FADE).count()) * state.opacity_at_leave;
  return std::nullopt;
}

// The inverse of the hovered branch of `opacity`: feeding the result back as elapsed time gives
// the same opacity again.
gui::Duration resume_elapsed(float o) {
  if (o <= 0) return gui::Duration::zero();
  return SHOW_DELAY + std::chrono::duration_cast<gui::Duration>(FADE * std::min(o, 1.0f));
}

TooltipState state_of(const gui::ElementId& id, gui::Instant now) {
  return read(id.to_string(), now);
}

std::size_t state_entries() {
  return TOOLTIPS.size();
}

Tooltip Tooltip::new_(gui::ElementId id, std::string text) {
  Tooltip t;
  t.id_ = std::move(id);
  t.text_ = std::move(text);
  return t;
}

Tooltip Tooltip::child(gui::AnyElement element) && {
  if (!element.empty()) children_.push_back(std::move(element));
  return std::move(*this);
}

Tooltip Tooltip::extend(std::vector<gui::AnyElement> elements) && {
  for (auto& e : elements)
    if (!e.empty()) children_.push_back(std::move(e));
  return std::move(*this);
}

gui::AnyElement Tooltip::render(gui::Window& window, gui::App& app) && {
  const std::string key = id_.to_string();
  const gui::Instant now = app.clock().now();
  const TooltipState state = read(key, now);
  const std::optional<float> o = opacity(state, now);
  const bool light = theme::is_light();

  gui::Div trigger = gui::div().id("trigger").relative().children(std::move(children_));
  trigger = gui::Div(std::move(trigger).on_hover(
      [key](bool hovered, gui::Window& w, gui::App& a) { hover_update(key, false, hovered, w, a); }));
  trigger.child(bounds_recorder([key](gui::Bounds b, gui::Window& w, gui::App& a) {
    const gui::Instant at = a.clock().now();
    // Read again at paint time: writing back the copy that render took could undo a hover change
    // made since.
    TooltipState s = read(key, at);
    s.trigger_bounds = b;
    // A trigger painted for the first time at its place, away from the pointer, while its id counts
    // as hovered stands in for one that went away under the pointer (a toolbar that moved to another
    // row) and never heard it leave: its tip goes at once.
    const bool first = !std::exchange(w.element_state<Placed>()->painted, true);
    if (first && s.trigger_hovered && !b.contains(w.mouse_position())) {
      s.trigger_hovered = false;
      // A hovered popup keeps the tip up. Otherwise a zero `opacity_at_leave` skips the fade-out,
      // and the refresh below replaces a frame that may already contain the popup.
      if (!s.popup_hovered) {
        s.phase = at;
        s.opacity_at_leave = 0;
      }
      w.refresh();
    }
    write(key, s);
  }));

  gui::Div wrapper = gui::div().id(id_).child(std::move(trigger));
  if (o) {
    // A viewport 400 wide allows 384; one 100 wide would leave 84, so the floor of 96 applies.
    const float max_width = std::max(window.viewport_size().width - 2 * WINDOW_MARGIN, MIN_MAX_WIDTH);
    // The row is only as wide as the trigger: the box keeps the width of its text on one line
    // (up to the maximum) instead of wrapping to the row.
    gui::TextRun run;
    run.len = text_.size();
    run.font.family = kit::theme(app).font_family();
    const std::vector<gui::TextRun> runs{run};
    // The text plus 8 of padding and 1 of border on each side: text 50 wide needs a box of 68.
    // Rounding up below keeps a fraction of a pixel from forcing a wrap.
    const float one_line = app.text_system().shape_line(text_, TEXT_SIZE, runs).width() + 2 * PADDING_X + 2;
    gui::Div bevel = gui::div().absolute().inset(-1).rounded(RADIUS);
    if (light)
      bevel.border_bottom(1).border_color(hex(0x000000, 0x0A));
    else
      bevel.border_top(1).border_color(hex(0xFFFFFF, 0x1E));
    gui::Div box = gui::div()
                       .id("popup")
                       .relative()
                       .flex_none()
                       .min_w(std::min(std::ceil(one_line), max_width))
                       .max_w(max_width)
                       .bg(light ? hex(0xFFFFFF) : hex(0x1D1D1D))
                       .border(1)
                       .border_color(light ? hex(0x000000, 0x14) : hex(0xFFFFFF, 0x0F))
                       .rounded(RADIUS)
                       .shadow({gui::BoxShadow{hex(0x000000, 0x0D).to_rgba(), {0, 4}, 6, -1},
                                gui::BoxShadow{hex(0x000000, 0x0D).to_rgba(), {0, 2}, 4, -2}})
                       .text_size(TEXT_SIZE)
                       .line_height(LINE_HEIGHT)
                       .text_color(light ? hex(0x262626) : hex(0xF5F5F5))
                       .child(gui::div().padding_x(PADDING_X).padding_y(PADDING_Y).child(gui::text(text_)))
                       .child(std::move(bevel));
    box = gui::Div(std::move(box).on_hover(
        [key](bool hovered, gui::Window& w, gui::App& a) { hover_update(key, true, hovered, w, a); }));
    if (*o < 1) box.opacity(*o);
    // The popup can appear or move under a resting pointer, so its hover flag is also set from its
    // painted bounds. `s` is written first because `hover_update` reads the entry anew; writing it
    // afterwards would restore the old flag.
    box.child(bounds_recorder([key](gui::Bounds b, gui::Window& w, gui::App& a) {
      TooltipState s = read(key, a.clock().now());
      s.popup_bounds = b;
      write(key, s);
      hover_update(key, true, b.contains(w.mouse_position()), w, a);
    }));

    // These bounds come from an earlier paint, as this frame's trigger has not been painted yet.
    const gui::Bounds anchor = state.trigger_bounds.value_or(gui::Bounds{});
    // The row spans the trigger so that centring the box in it centres the box over the trigger,
    // even when the box is wider.
    gui::Div row =
        gui::div().flex_row().justify_center().w(std::max(anchor.size.width, 1.0f)).child(std::move(box));
    wrapper.child(gui::deferred(gui::anchored()
                                    .position({anchor.left(), anchor.top() - offset_})
                                    .anchor(gui::Corner::BottomLeft)
                                    .snap_to_window_with_margin(WINDOW_MARGIN)
                                    .child(std::move(row)))
                      .with_priority(OVERLAY_PRIORITY));
  }
  const bool hovered = state.trigger_hovered || state.popup_hovered;
  // Passing time raises no event, so frames are requested through the delay and both fades; at
  // full opacity or once gone, they stop.
  const bool running = hovered ? (!o || *o < 1) : o.has_value();
  if (running) window.request_animation_frame();
  return wrapper;
}

}  // namespace tarvic_ui::tooltip
