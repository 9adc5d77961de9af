// Colour helpers of the library.
#pragma once

#include "gui/color.h"

namespace tarvic_ui::color {

// The blend from a (t = 0) to b (t = 1) with the channels premultiplied by alpha, so that blending
// towards a transparent colour does not darken.
gui::Hsla lerp(gui::Hsla a, gui::Hsla b, float t);

}  // namespace tarvic_ui::color
