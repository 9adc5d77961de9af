/*
 * Keeps one mode per thread and compares modes by their lowest bit alone, so a value of 2 equals
 * Dark.
 */
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::theme {

namespace {
thread_local ThemeMode CURRENT_MODE = ThemeMode::Dark;
}  // namespace

bool eq(ThemeMode a, ThemeMode b) {
  return (static_cast<std::uint8_t>(a) & 1) == (static_cast<std::uint8_t>(b) & 1);
}

ThemeMode theme_mode() {
  return CURRENT_MODE;
}

void set_theme(ThemeMode mode) {
  CURRENT_MODE = mode;
}

}  // namespace tarvic_ui::theme
