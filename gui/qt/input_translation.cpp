/*
 * Converts Qt key, mouse and wheel events into the framework's own event values. The functions
 * keep no state between calls; the key and wheel conversions share one modifier mapping, so a
 * chord means the same in both. Input without a counterpart gives an empty optional, which leaves
 * it to the caller to drop the event or report something else.
 */
#include "gui/qt/input_translation.h"

#include <QGuiApplication>
#include <QStyleHints>

#include "gui/qt/key_names.h"

namespace gui::qt {
namespace {

// Qt reports wheels in eighths of a degree; one notch is 15 degrees.
constexpr float kAngleUnitsPerNotch = 120.0f;

// A notch scrolls the lines the desktop sets (three unless changed), as every other program here does.
float lines_per_notch() {
  // Read for every event, so a changed desktop setting applies from the next notch.
  return static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
}

}  // namespace

Modifiers modifiers_from(Qt::KeyboardModifiers qt_modifiers) {
  Modifiers modifiers;
  modifiers.platform = qt_modifiers.testFlag(Qt::ControlModifier);
  modifiers.control = qt_modifiers.testFlag(Qt::MetaModifier);
  modifiers.alt = qt_modifiers.testFlag(Qt::AltModifier);
  modifiers.shift = qt_modifiers.testFlag(Qt::ShiftModifier);
  return modifiers;
}

std::optional<Keystroke> keystroke_from(const QKeyEvent& event) {
  const std::string text = event.text().toStdString();
  auto name = key_name(event.key(), text);
  if (!name) return std::nullopt;
  Keystroke keystroke;
  keystroke.modifiers = modifiers_from(event.modifiers());
  // Shift+A gives the key "a" with shift set and, as typed text, "A": bindings match on the key,
  // text entry uses key_char.
  keystroke.key = std::move(*name);
  // Control characters (Ctrl+C gives U+0003) are no text; neither is what a command chord types.
  const bool printable = !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text != "\x7f";
  // Alt does not suppress the text, so key_char is still set when Qt reports text for an Alt
  // chord.
  if (printable && !keystroke.modifiers.platform && !keystroke.modifiers.control) keystroke.key_char = text;
  return keystroke;
}

std::optional<MouseButton> mouse_button_from(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    case Qt::BackButton:
      return MouseButton::Back;
    case Qt::ForwardButton:
      return MouseButton::Forward;
    default:
      return std::nullopt;
  }
}

std::optional<MouseButton> pressed_button_from(Qt::MouseButtons buttons) {
  for (Qt::MouseButton button :
       {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
    if (buttons.testFlag(button)) return mouse_button_from(button);
  // Reached when nothing is held, or only buttons outside the five above.
  return std::nullopt;
}

ScrollWheelEvent scroll_event_from(const QWheelEvent& event) {
  ScrollWheelEvent scroll;
  scroll.position = {static_cast<float>(event.position().x()), static_cast<float>(event.position().y())};
  scroll.modifiers = modifiers_from(event.modifiers());
  // Pixel deltas are preferred where the device supplies them; the flag set to true marks the
  // delta as pixels rather than lines.
  if (!event.pixelDelta().isNull()) {
    scroll.delta = {{static_cast<float>(event.pixelDelta().x()), static_cast<float>(event.pixelDelta().y())},
                    true};
  } else {
    // With three lines per notch the factor is 0.025: a full notch of 120 scrolls 3 lines, and a
    // fine wheel's step of 30 scrolls 0.75.
    const float lines = lines_per_notch() / kAngleUnitsPerNotch;
    scroll.delta = {{event.angleDelta().x() * lines, event.angleDelta().y() * lines}, false};
  }
  switch (event.phase()) {
    case Qt::ScrollBegin:
      scroll.touch_phase = TouchPhase::Started;
      break;
    case Qt::ScrollEnd:
      scroll.touch_phase = TouchPhase::Ended;
      break;
    // Covers updates, momentum and plain wheels, which report no phase at all.
    default:
      scroll.touch_phase = TouchPhase::Moved;
      break;
  }
  return scroll;
}

}  // namespace gui::qt
