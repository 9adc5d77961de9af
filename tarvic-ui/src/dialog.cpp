/*
 * Evaluates a CSS-style easing curve by bisection: it finds the curve parameter whose x equals the
 * time, then returns y there.
 */
#include "tarvic-ui/src/dialog.h"

#include <algorithm>

namespace tarvic_ui::dialog {

namespace {

constexpr int BISECTION_STEPS = 20;

float bezier(float s, float p1, float p2) {
  const float r = 1 - s;
  return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

}  // namespace

float cubic_bezier(float x1, float y1, float x2, float y2, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float lo = 0, hi = 1;
  // Halving needs x to rise with s, which holds for x1 and x2 within 0..1.
  for (int i = 0; i < BISECTION_STEPS; ++i) {
    const float s = (lo + hi) / 2;
    if (bezier(s, x1, x2) < t)
      lo = s;
    else
      hi = s;
  }
  return bezier((lo + hi) / 2, y1, y2);
}

}  // namespace tarvic_ui::dialog
