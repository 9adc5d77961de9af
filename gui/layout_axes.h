// Axis and edge helpers shared by the layout engine's sources.
#pragma once

#include <algorithm>
#include <limits>
#include <optional>

#include "gui/geometry.h"

namespace gui::layout_axes {

inline constexpr float INF = std::numeric_limits<float>::infinity();
inline constexpr int TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3;

// The edge where an axis starts and where it ends: x runs left to right, y top to bottom.
inline int start_edge(int axis) {
  return axis == 0 ? LEFT : TOP;
}
inline int end_edge(int axis) {
  return axis == 0 ? RIGHT : BOTTOM;
}

inline float axis_of(Size s, int axis) {
  return axis == 0 ? s.width : s.height;
}
inline void set_axis(Size& s, int axis, float v) {
  (axis == 0 ? s.width : s.height) = v;
}
inline void set_axis(Point& p, int axis, float v) {
  (axis == 0 ? p.x : p.y) = v;
}

inline float clamp_size(float v, float minimum, float maximum) {
  return std::max(minimum, std::min(v, maximum));
}

// A size less `by`, never below 0; none stays none.
inline std::optional<float> minus(std::optional<float> v, float by) {
  if (!v) return std::nullopt;
  return std::max(0.0f, *v - by);
}

}  // namespace gui::layout_axes
