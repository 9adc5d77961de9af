#pragma once

// Helpers the component library's tests share: a theme mode for one scope, and the tones the
// screenshots are checked with.

#include <QColor>

#include "gui/color.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_test {

// Switches the library to `mode` for the life of the object; the tests' default is dark.
struct Mode {
  explicit Mode(tarvic_ui::theme::ThemeMode mode) { tarvic_ui::theme::set_theme(mode); }
  ~Mode() { tarvic_ui::theme::set_theme(tarvic_ui::theme::ThemeMode::Dark); }
  Mode(const Mode&) = delete;
  Mode& operator=(const Mode&) = delete;
};

// The text colour of each mode.
inline gui::Hsla ink(bool light) {
  return gui::rgb(light ? 0x262626 : 0xF5F5F5).to_hsla();
}

inline int brightness(const QColor& c) {
  return (c.red() + c.green() + c.blue()) / 3;
}

}  // namespace tarvic_test
