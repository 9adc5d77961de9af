// The application's neutral grey look in light and dark mode, over the ready-made views' theme.
#pragma once

#include <cstdint>

#include "gui/app.h"
#include "gui/color.h"

namespace app_theme {

// The interface font family (the embedded sans family).
inline constexpr const char* INTERFACE_FONT_FAMILY = "QX Legible Next";

// Switches the component library's mode, the global theme's colour set and font family, and the
// application's own slots to light or dark. The caller redraws.
void apply(bool light, gui::App& app);

// The opaque colour of a dark-mode grey `rgb` (0xRRGGBB), or of its light counterpart in light mode.
gui::Hsla neutral(std::uint32_t rgb);

}  // namespace app_theme
