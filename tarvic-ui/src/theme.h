// The light or dark mode of the component library, one per thread (the UI thread's is the app's).
#pragma once

#include <cstdint>

namespace tarvic_ui::theme {

enum class ThemeMode : std::uint8_t { Dark = 0, Light = 1 };

// Two modes are equal when their lowest bits are equal.
bool eq(ThemeMode a, ThemeMode b);

// The mode of this thread; dark on a fresh thread.
ThemeMode theme_mode();
// Replaces the mode of this thread; the caller redraws.
void set_theme(ThemeMode mode);
inline bool is_light() {
  return eq(theme_mode(), ThemeMode::Light);
}

}  // namespace tarvic_ui::theme
