/*
 * Builds a button from chained setters and turns it into an element tree. Rendering consumes the
 * button object, so its hover fade and press flash live in two per-thread maps keyed by the id's
 * string; two buttons with the same id on one thread share them. Event closures write timestamps
 * into the maps and ask for a refresh, and the next render turns those timestamps into blend
 * values with hover_value and press_value. While something is still moving, render requests
 * another animation frame. A paint callback also runs settle_hover, which ends a hover left behind
 * by a button that went away.
 */
#include "tarvic-ui/src/button.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "gui/canvas.h"
#include "gui/text.h"
#include "tarvic-ui/src/color.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::button {

namespace {

using Seconds = std::chrono::duration<float>;

constexpr float HOVER_FADE_SECONDS = 0.18f;
constexpr float PRESS_FLASH_SECONDS = 0.18f;
constexpr float CLICK_RING_SECONDS = 0.55f;
constexpr float CLICK_RING_GROWTH = 6;
// Checked with a greater-than before a write, so a map can reach 513 entries before the next write
// empties it.
constexpr std::size_t MAP_LIMIT = 512;
constexpr float DISABLED_OPACITY = 0.64f;
constexpr float ICON_OPACITY = 0.8f;
constexpr float LABEL_WEIGHT = 500;
constexpr float FOCUS_RING_OUTSET = 3;
constexpr float RING_WIDTH = 2;

// The fade is not stored as a value: it is derived from the last change and its direction, so
// nothing has to tick between frames. The window pointer is compared but not dereferenced.
struct HoverRecord {
  bool hovered = false;
  gui::Instant changed;
  // The frame, and its window, in which a button of this id was last painted under the pointer.
  const gui::Window* pointer_window = nullptr;
  // Means something only together with pointer_window, because the count is read from that window.
  std::uint64_t pointer_frame = 0;
};

// Per-thread state of every button, keyed by element id.
thread_local std::map<std::string, HoverRecord> HOVERS;
// Time of the last click per id. An entry outlives its flash and ring and stays until the map is
// emptied.
thread_local std::map<std::string, gui::Instant> PRESSES;

gui::Hsla hex(std::uint32_t rgb, float alpha = 1) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha);
}

float seconds_since(gui::Instant then, gui::Instant now) {
  return std::chrono::duration_cast<Seconds>(now - then).count();
}

gui::Hsla focus_ring_grey(bool light) {
  return light ? hex(0xA3A3A3) : hex(0x737373);
}

// Marks a button's place once it has been painted there.
struct Placed {
  bool painted = false;
};

// A button painted for the first time at its place, away from the pointer, while its id counts as
// hovered stands in for one that went away under the pointer (a toolbar that moved to another row)
// and never heard it leave: that hover ends here, at once. A twin painted under the pointer earlier
// in the same frame keeps it.
void settle_hover(const std::string& key, gui::Bounds bounds, gui::Window& window, gui::App& app) {
  // The place is marked before the early returns below. Otherwise a button first painted with no
  // hover record would still count as new later on, and its first real fade-out would be cut
  // short.
  const bool first = !std::exchange(window.element_state<Placed>()->painted, true);
  const auto it = HOVERS.find(key);
  if (it == HOVERS.end()) return;
  HoverRecord& record = it->second;
  if (bounds.contains(window.mouse_position())) {
    record.pointer_window = &window;
    record.pointer_frame = window.frame_count();
    return;
  }
  if (!first || !record.hovered) return;
  // Both the window and the frame must match: a mark from an earlier frame says nothing about a
  // twin in this one.
  if (record.pointer_window == &window && record.pointer_frame == window.frame_count()) return;
  record.hovered = false;
  // Backdating the change by a full fade makes hover_value give 1 - 0.18 / 0.18 = 0 at once, so no
  // fade-out is seen at the new place.
  record.changed = app.clock().now() - std::chrono::duration_cast<gui::Duration>(Seconds(HOVER_FADE_SECONDS));
  // This runs during paint, after render has already used the old hover value, so another frame is
  // needed to show the change.
  window.refresh();
}

}  // namespace

// The square sizes have no side padding because render sets their width from the height. Icon
// leaves the switch and takes the final return, which also keeps the function returning a value
// for a number outside the enum.
SizeMetrics metrics(ButtonSize size) {
  switch (size) {
    case ButtonSize::Xs:
      return {24, 7, 4, 12, 14, 8, false};
    case ButtonSize::Sm:
      return {28, 9, 6, 14, 16, 10, false};
    case ButtonSize::Md:
      return {32, 11, 8, 14, 16, 10, false};
    case ButtonSize::Lg:
      return {36, 13, 8, 14, 16, 10, false};
    case ButtonSize::Xl:
      return {40, 15, 8, 16, 18, 10, false};
    case ButtonSize::IconXs:
      return {24, 0, 4, 12, 14, 8, true};
    case ButtonSize::IconSm:
      return {28, 0, 6, 14, 16, 10, true};
    case ButtonSize::Icon:
      break;
  }
  return {32, 0, 8, 14, 16, 10, true};
}

// Optional colours left unset mean that render skips that effect. Ghost has a hover but no
// background, so its fill fades in from transparent, while Link sets neither and gets no fill at
// all. The theme is read on each call, so a change of mode shows at the next render.
ButtonStyle style(ButtonVariant variant) {
  const bool light = theme::is_light();
  const gui::Hsla foreground = light ? hex(0x262626) : hex(0xF5F5F5);
  const gui::Hsla red = light ? hex(0xEF4444) : hex(0xF15757);
  const gui::Hsla faint = light ? hex(0x000000, 10 / 255.0f) : hex(0xFFFFFF, 10 / 255.0f);
  const gui::Hsla outline_fill = light ? hex(0xFFFFFF) : hex(0xFFFFFF, 20 / 255.0f * 0.32f);
  const gui::Hsla outline_hover =
      light ? hex(0x000000, 10 / 255.0f * 0.5f) : hex(0xFFFFFF, 20 / 255.0f * 0.64f);
  const gui::Hsla outline_border = light ? hex(0x000000, 26 / 255.0f) : hex(0xFFFFFF, 20 / 255.0f);
  const gui::Hsla outline_shadow = hex(0x000000, 13 / 255.0f);
  ButtonStyle s;
  s.text = foreground;
  switch (variant) {
    case ButtonVariant::Primary:
      s.background = foreground;
      s.hover = foreground.opacity(0.9f);
      s.border = foreground;
      s.shadow = foreground.with_alpha(0.24f);
      s.text = light ? hex(0xFAFAFA) : hex(0x262626);
      s.highlight = true;
      break;
    case ButtonVariant::Secondary:
      s.background = faint;
      s.hover = faint.opacity(0.9f);
      // Secondary is the one variant with a pressed colour, so the press flash changes the fill of
      // no other variant.
      s.pressed = faint.opacity(0.8f);
      break;
    case ButtonVariant::Outline:
      s.background = outline_fill;
      s.hover = outline_hover;
      s.border = outline_border;
      s.shadow = outline_shadow;
      s.edge = true;
      break;
    case ButtonVariant::Ghost:
      s.hover = faint;
      break;
    case ButtonVariant::Link:
      s.underline = true;
      break;
    case ButtonVariant::Destructive:
      s.background = red;
      s.hover = red.opacity(0.9f);
      s.border = red;
      s.shadow = red.with_alpha(0.24f);
      s.text = hex(0xFFFFFF);
      s.highlight = true;
      break;
    case ButtonVariant::DestructiveOutline:
      s.background = outline_fill;
      s.hover = red.with_alpha(0.04f);
      s.border = outline_border;
      s.hover_border = red.with_alpha(0.32f);
      s.shadow = outline_shadow;
      s.text = light ? hex(0xB91C1C) : hex(0xF87171);
      s.edge = true;
      break;
  }
  return s;
}

// An id without a record counts as not hovered. For example, 0.09 s after entering the value is
// 0.09 / 0.18 = 0.5, and 0.045 s after leaving it is 1 - 0.25 = 0.75.
float hover_value(const gui::ElementId& id, gui::Instant now) {
  auto it = HOVERS.find(id.to_string());
  if (it == HOVERS.end()) return 0;
  const float a = std::min(seconds_since(it->second.changed, now) / HOVER_FADE_SECONDS, 1.0f);
  return it->second.hovered ? a : 1 - a;
}

// Runs from the click itself, however long the button was held: 0.09 s after the click the value
// is 0.5, and from 0.18 s on the clamp holds it at 0.
float press_value(const gui::ElementId& id, gui::Instant now) {
  auto it = PRESSES.find(id.to_string());
  if (it == PRESSES.end()) return 0;
  return std::clamp(1 - seconds_since(it->second, now) / PRESS_FLASH_SECONDS, 0.0f, 1.0f);
}

std::size_t hover_entries() {
  return HOVERS.size();
}

std::size_t press_entries() {
  return PRESSES.size();
}

Button Button::new_(gui::ElementId id, std::string label) {
  Button b(std::move(id));
  b.label_ = std::move(label);
  return b;
}

// Leaves the label unset, so render draws the icon alone. A later call to size replaces the square
// Icon size, so pass one of the Icon sizes there to keep the shape.
Button Button::icon(gui::ElementId id, std::string icon_path) {
  Button b(std::move(id));
  b.icon_before_ = std::move(icon_path);
  b.size_ = ButtonSize::Icon;
  return b;
}

// Like the other setters, this works on an rvalue and moves the whole button into the result. A
// button kept in a variable must be moved into the call and assigned from it, since the old object
// is left moved-from.
Button Button::icon_before(std::string path) && {
  icon_before_ = std::move(path);
  return std::move(*this);
}

Button Button::icon_after(std::string path) && {
  icon_after_ = std::move(path);
  return std::move(*this);
}

Button Button::on_click(ClickHandler handler) && {
  on_click_ = std::move(handler);
  return std::move(*this);
}

Button Button::size(ButtonSize size) && {
  size_ = size;
  return std::move(*this);
}

Button Button::variant(ButtonVariant variant) && {
  variant_ = variant;
  return std::move(*this);
}

Button Button::disabled(bool disabled) && {
  disabled_ = disabled;
  return std::move(*this);
}

Button Button::focus(const gui::FocusHandle& handle) && {
  focus_ = handle;
  return std::move(*this);
}

gui::SvgElement Button::render_icon(float size, std::string path, gui::Hsla colour) {
  return gui::svg().path(std::move(path)).size(size).flex_none().text_color(colour.opacity(ICON_OPACITY));
}

// Reads the clock once, so that the fade, the flash and the click ring of a frame agree on the
// time. A disabled button ignores its map entries and gets no event closures, focus tracking or
// click ring.
gui::AnyElement Button::render(gui::Window& window, gui::App& app) && {
  const bool light = theme::is_light();
  const SizeMetrics m = metrics(size_);
  const float r = m.radius;
  const ButtonStyle s = style(variant_);
  const float icon_size = icon_size_.value_or(m.icon_size);
  const bool enabled = !disabled_;
  const gui::Instant now = app.clock().now();
  const float h = enabled ? hover_value(id_, now) : 0;
  const float p = enabled ? press_value(id_, now) : 0;
  const bool focused = enabled && focus_ && focus_->is_focused(window);

  gui::Div outer = gui::div()
                       .id(id_)
                       .relative()
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .gap(m.gap)
                       .h(m.height)
                       .text_size(m.text_size)
                       .border_color(s.border.value_or(gui::TRANSPARENT.to_hsla()))
                       .font_weight(LABEL_WEIGHT)
                       .text_color(s.text);
  outer = group::Join::borders(join_, group::Join::rounded(r, join_, std::move(outer)));
  if (m.square) {
    outer.w(m.height).flex_none();
  } else {
    outer.padding_x(m.padding_x);
    if (full_width_)
      outer.w_full();
    else
      outer.flex_none();
  }

  // Hover is blended first and the press on top of that result, so a click in the middle of a
  // hover fade starts from the colour then showing. The fill stays empty when there is nothing to
  // paint.
  std::optional<gui::Hsla> fill;
  if (s.background) {
    fill = *s.background;
    if (h > 0 && s.hover) fill = color::lerp(*fill, *s.hover, h);
    if (p > 0 && s.pressed) fill = color::lerp(*fill, *s.pressed, p);
  } else if (h > 0 && s.hover) {
    fill = color::lerp(gui::TRANSPARENT.to_hsla(), *s.hover, h);
  }
  if (fill) outer.bg(*fill);

  if (enabled) {
    if (s.shadow) outer.shadow({gui::BoxShadow{s.shadow->to_rgba(), {0, 1}, 2, 0}});
    outer.cursor_pointer();
    const ButtonStyle hs = s;
    // The border colour and underline go through the toolkit's hover style and so skip the timed
    // fade that the fill gets. The style is captured by value because the closure outlives this
    // call.
    outer = gui::Div(std::move(outer).hover([hs](gui::StyleBuilder b) {
      if (hs.hover_border) b.border_color(*hs.hover_border);
      if (hs.underline) b.underline(gui::UnderlineStyle{hs.text.to_rgba(), 1, false});
      return b;
    }));
    outer = gui::Div(std::move(outer).active([hs](gui::StyleBuilder b) {
      if (hs.pressed) b.bg(*hs.pressed);
      // Primary and Destructive lose their shadow while held down. The outline variants have a
      // shadow but no highlight, and keep it.
      if (hs.shadow && hs.highlight) b.shadow({});
      return b;
    }));
    const std::string key = id_.to_string();
    outer = gui::Div(std::move(outer).on_click(
        [key, handler = on_click_](const gui::ClickEvent& event, gui::Window& w, gui::App& a) {
          if (focus_ring::take_keyboard()) w.refresh();
          // Emptying the map also cuts short the flashes and rings of other buttons that are still
          // running. It comes before the write, so this click's own entry survives.
          if (PRESSES.size() > MAP_LIMIT) PRESSES.clear();
          PRESSES[key] = a.clock().now();
          w.refresh();
          // The caller's code runs last, after the press has been recorded. The test matters
          // because calling an empty std::function throws.
          if (handler) handler(event, w, a);
        }));
    outer = gui::Div(std::move(outer).on_hover([key](bool hovered, gui::Window& w, gui::App& a) {
      // A full map is emptied and this event recorded afresh. Otherwise a repeat of the state
      // already stored keeps its old timestamp, since writing a new one would restart the fade.
      if (HOVERS.size() > MAP_LIMIT) {
        HOVERS.clear();
      } else if (auto it = HOVERS.find(key); it != HOVERS.end() && it->second.hovered == hovered) {
        w.refresh();
        return;
      }
      HoverRecord& record = HOVERS[key];
      record.hovered = hovered;
      record.changed = a.clock().now();
      w.refresh();
    }));
    // An absolute canvas with zero insets takes the button's area without taking part in its row
    // layout. Its paint callback is where the bounds become known, which settle_hover needs.
    outer.child(
        gui::canvas([](gui::Bounds, gui::Window&, gui::App&) { return 0; },
                    [key](gui::Bounds b, int&, gui::Window& w, gui::App& a) { settle_hover(key, b, w, a); })
            .absolute()
            .inset(0));
    if (focus_) outer = gui::Div(std::move(outer).track_focus(*focus_));
  } else {
    outer.opacity(DISABLED_OPACITY);
  }

  if (icon_before_) outer.child(render_icon(icon_size, *icon_before_, s.text));
  if (label_) outer.child(gui::div().flex_none().child(gui::text(*label_)));
  if (icon_after_) outer.child(render_icon(icon_size, *icon_after_, s.text));

  if (s.highlight) {
    gui::Div highlight =
        group::Join::overlay(-1, -0.5f, r, join_).border_top(1).border_color(hex(0xFFFFFF, 41 / 255.0f));
    // The id gives the highlight its own active state: its light line turns dark while it is
    // pressed.
    if (enabled)
      highlight = gui::Div(std::move(highlight).id("top-highlight").active([](gui::StyleBuilder b) {
        b.border_color(hex(0x000000, 20 / 255.0f));
        return b;
      }));
    outer.child(std::move(highlight));
  }
  if (s.edge) {
    gui::Div edge = group::Join::overlay(-1, -0.5f, r, join_);
    if (light)
      edge.border_bottom(1).border_color(hex(0x000000, 10 / 255.0f));
    else
      edge.border_top(1).border_color(hex(0xFFFFFF, 30 / 255.0f));
    outer.child(std::move(edge));
  }
  // Focus alone is not enough: the ring also needs the keyboard flag, which a click on an enabled
  // button clears. Its radius grows by the outset so that the curve stays parallel to the button's
  // corner.
  if (focused && focus_ring::keyboard()) {
    outer.child(group::Join::overlay(-FOCUS_RING_OUTSET, 0, r + FOCUS_RING_OUTSET, join_)
                    .border(RING_WIDTH)
                    .border_color(focus_ring_grey(light)));
  }
  bool ring = false;
  if (enabled) {
    // The map is read again because press_value is already 0 after 0.18 s, while the ring runs for
    // 0.55 s.
    if (auto it = PRESSES.find(id_.to_string()); it != PRESSES.end()) {
      const float age = seconds_since(it->second, now);
      if (age < CLICK_RING_SECONDS) {
        ring = true;
        const float q = age / CLICK_RING_SECONDS;
        const float rest = 1 - std::clamp(q, 0.0f, 1.0f);
        // Cubic ease-out: the ring grows fast and then slows. At an age of 0.275 s, q is 0.5 and e
        // is 1 - 0.125 = 0.875, so the ring stands 5.25 px out, with 0.25 passed as its opacity.
        const float e = 1 - rest * rest * rest;
        const gui::Hsla grey = focus_ring_grey(light);
        outer.child(group::Join::overlay(-CLICK_RING_GROWTH * e, 0, r + CLICK_RING_GROWTH * e, join_)
                        .border(RING_WIDTH)
                        .border_color(grey.opacity((1 - q) * 0.5f)));
      }
    }
  }
  // A settled hover of exactly 0 or 1 asks for no frame, so an idle button does not keep the
  // window repainting.
  if (ring || p > 0 || (h > 0 && h < 1)) window.request_animation_frame();
  return outer;
}

}  // namespace tarvic_ui::button
