/*
 * Turns the time since an animation's first draw into eased progress, keeping the start time in
 * the window's element state.
 */
#include "gui/animation.h"

#include <algorithm>
#include <chrono>

namespace gui {

float linear(float t) {
  return t;
}

float ease_out_cubic(float t) {
  float u = 1 - t;
  return 1 - u * u * u;
}

float ease_in_out(float t) {
  // The halves join without a jump: at 0.5 both formulas give 0.5.
  if (t < 0.5f) return 2 * t * t;
  float u = -2 * t + 2;
  return 1 - u * u / 2;
}

namespace detail {

float animation_progress(Window& window, App& app, const Animation& animation) {
  auto state = window.element_state<AnimationState>();
  Instant now = app.clock().now();
  if (!state->start) state->start = now;
  float t = 1;
  if (animation.duration.count() > 0) {
    auto elapsed = std::chrono::duration<float>(now - *state->start).count();
    t = std::clamp(elapsed / std::chrono::duration<float>(animation.duration).count(), 0.0f, 1.0f);
  }
  // Tests raw time, so an easing that reaches 1 early does not stop the frames. A zero duration
  // leaves `t` at 1 and requests none.
  if (t < 1) window.request_animation_frame();
  return animation.easing ? animation.easing(t) : t;
}

}  // namespace detail
}  // namespace gui
