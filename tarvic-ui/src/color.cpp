#include "tarvic-ui/src/color.h"

#include <algorithm>

namespace tarvic_ui::color {

namespace {
// Below this blended alpha the result is fully transparent black.
constexpr float ALPHA_EPSILON = 1.1920929e-7f;
}  // namespace

gui::Hsla lerp(gui::Hsla a, gui::Hsla b, float t) {
  const gui::Rgba x = a.to_rgba(), y = b.to_rgba();
  t = std::clamp(t, 0.0f, 1.0f);
  const float alpha = x.a + t * (y.a - x.a);
  if (alpha <= ALPHA_EPSILON) return gui::TRANSPARENT.to_hsla();
  auto channel = [&](float cx, float cy) { return (x.a * cx + t * (y.a * cy - x.a * cx)) / alpha; };
  return gui::Rgba{channel(x.r, y.r), channel(x.g, y.g), channel(x.b, y.b), alpha}.to_hsla();
}

}  // namespace tarvic_ui::color
