// Easing shared by the popups.
#pragma once

namespace tarvic_ui::dialog {

// The CSS cubic-bezier easing with control points (x1, y1) and (x2, y2), at t clamped to 0..1.
float cubic_bezier(float x1, float y1, float x2, float y2, float t);

}  // namespace tarvic_ui::dialog
