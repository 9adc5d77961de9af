#include "gui/animation.h"

namespace gui {

float linear(float t) {
  return t;
}

float ease_in_out(float t) {
  if (t < 0.5f) return 2 * t * t;
  float u = 2 - 2 * t;
  return 1 - u * u / 2;
}

float ease_out_quint(float t) {
  float u = 1 - t;
  return 1 - u * u * u * u * u;
}

}  // namespace gui
