#pragma once

// Qt's input events in the framework's terms. Qt's Control modifier is the primary command modifier
// ("cmd"), Qt's Meta modifier is "ctrl": Ctrl+C copies on Linux and the bindings read as on macOS.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <optional>

#include "gui/input_event.h"

namespace gui::qt {

Modifiers modifiers_from(Qt::KeyboardModifiers qt_modifiers);

// None for keys that make no keystroke (a modifier pressed alone).
std::optional<Keystroke> keystroke_from(const QKeyEvent& event);

std::optional<MouseButton> mouse_button_from(Qt::MouseButton button);

// The button held during a move: the left one first, as drags use it.
std::optional<MouseButton> pressed_button_from(Qt::MouseButtons buttons);

ScrollWheelEvent scroll_event_from(const QWheelEvent& event);

}  // namespace gui::qt
