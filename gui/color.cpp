/*
 * Converts colours between RGBA and HSLA and composites one over another; inputs are not clamped,
 * and alpha passes through both conversions unchanged.
 */
#include "gui/color.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

float hue_to_channel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 1.0f / 2) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

}  // namespace

Hsla Rgba::to_hsla() const {
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float l = (mx + mn) / 2;
  if (mx == mn) return {0, 0, l, a};
  float d = mx - mn;
  float s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
  float h;
  if (mx == r) {
    // With red largest and g < b the quotient is negative, so 6 is added: r 1, g 0, b 0.5 gives
    // 5.5, a hue of 5.5 / 6.
    h = (g - b) / d + (g < b ? 6 : 0);
  } else if (mx == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  return {h / 6, s, l, a};
}

Rgba Rgba::blend(Rgba over) const {
  float out_a = over.a + a * (1 - over.a);
  if (out_a <= 0) return TRANSPARENT;
  // Each colour counts by its alpha; dividing by out_a makes the result straight alpha again, and
  // the check above rules out zero.
  auto mix = [&](float dst, float src) { return (src * over.a + dst * a * (1 - over.a)) / out_a; };
  return {mix(r, over.r), mix(g, over.g), mix(b, over.b), out_a};
}

Rgba Hsla::to_rgba() const {
  if (s == 0) return {l, l, l, a};
  float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  float p = 2 * l - q;
  float hue = h - std::floor(h);
  return {hue_to_channel(p, q, hue + 1.0f / 3), hue_to_channel(p, q, hue),
          hue_to_channel(p, q, hue - 1.0f / 3), a};
}

Hsla hsla(float hue_degrees, float saturation, float lightness, float alpha) {
  return {hue_degrees / 360.0f, saturation, lightness, alpha};
}

}  // namespace gui
