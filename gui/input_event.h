// Input events as the backends deliver them, and keystrokes in the "cmd-shift-z" notation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "gui/geometry.h"

namespace gui {

// `platform` is the primary command modifier ("cmd"): Qt's Control key on Linux and Command on
// macOS; `control` ("ctrl") is Qt's Meta key. "secondary" in a keystroke means `platform`.
struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;
  bool function = false;

  bool secondary() const { return platform; }
  bool modified() const { return control || alt || shift || platform || function; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Keystroke {
  Modifiers modifiers;
  // The key's name: "a", "enter", "backspace", "left", "pageup", "space", "]", "-", "f1".
  std::string key;
  // The text the key produces with its modifiers, when it produces any ("A" for shift-a).
  std::optional<std::string> key_char;

  // Parses "cmd-shift-z" with the modifiers in any order; fails on an empty key or an unknown
  // modifier.
  static Result<Keystroke> parse(std::string_view source);
  // The canonical notation: modifiers in the order ctrl, alt, shift, cmd, fn.
  std::string unparse() const;
  // Whether a typed keystroke triggers this bound one (same key and modifiers).
  bool matches(const Keystroke& typed) const { return key == typed.key && modifiers == typed.modifiers; }
};

enum class MouseButton { Left, Right, Middle, Back, Forward };

struct KeyDownEvent {
  Keystroke keystroke;
  bool is_held = false;
};

struct KeyUpEvent {
  Keystroke keystroke;
};

struct ModifiersChangedEvent {
  Modifiers modifiers;
};

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
  // The press that activated an inactive window.
  bool first_mouse = false;
};

struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
  bool dragging() const { return pressed_button == MouseButton::Left; }
};

struct MouseExitEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};

enum class TouchPhase { Started, Moved, Ended };

struct ScrollDelta {
  // Pixels for precise (touchpad) scrolling, lines for a wheel.
  Point delta;
  bool precise = true;
  Point pixel_delta(float line_height) const { return precise ? delta : delta * line_height; }
};

struct ScrollWheelEvent {
  Point position;
  ScrollDelta delta;
  Modifiers modifiers;
  TouchPhase touch_phase = TouchPhase::Moved;
};

// A press and release of the same button over the same element.
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
  int click_count() const { return up.click_count; }
  bool is_right_click() const { return down.button == MouseButton::Right; }
};

using PlatformInput = std::variant<KeyDownEvent, KeyUpEvent, ModifiersChangedEvent, MouseDownEvent,
                                   MouseUpEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent>;

// Capture runs from the root to the target, bubble from the target back to the root.
enum class DispatchPhase { Capture, Bubble };

}  // namespace gui
