// Element animations: an element rebuilt each frame from the progress of a timed animation that
// starts the first time the element (by its id) is drawn.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "gui/element.h"
#include "gui/window.h"

namespace gui {

float linear(float t);
// 2t² below one half, 1 - (2 - 2t)² / 2 above.
float ease_in_out(float t);
float ease_out_quint(float t);

struct Animation {
  Duration duration = std::chrono::milliseconds(150);
  bool repeat = false;
  std::function<float(float)> easing = linear;

  Animation with_easing(std::function<float(float)> e) && {
    easing = std::move(e);
    return std::move(*this);
  }
  Animation repeating() && {
    repeat = true;
    return std::move(*this);
  }
};

template <class E>
class AnimationElement final : public Element {
 public:
  using Animator = std::function<E(E, float)>;
  AnimationElement(ElementId id, E element, Animation animation, Animator animator)
      : id_(std::move(id)),
        element_(std::move(element)),
        animation_(std::move(animation)),
        animator_(std::move(animator)) {}

  std::optional<ElementId> element_id() const override { return id_; }
  LayoutId request_layout(Window& window, App& app) override {
    struct Started {
      std::optional<Instant> at;
    };
    auto state = window.element_state<Started>();
    Instant now = app.clock().now();
    if (!state->at) state->at = now;
    float duration = std::chrono::duration<float>(animation_.duration).count();
    float t = duration <= 0 ? 1 : std::chrono::duration<float>(now - *state->at).count() / duration;
    if (animation_.repeat) {
      t -= static_cast<float>(static_cast<long>(t));
      window.request_animation_frame();
    } else if (t < 1) {
      window.request_animation_frame();
    } else {
      t = 1;
    }
    child_ = AnyElement(animator_(std::move(element_), animation_.easing(std::clamp(t, 0.0f, 1.0f))));
    return child_.request_layout(window, app);
  }
  void prepaint(Bounds, Window& window, App& app) override { child_.prepaint(window, app); }
  void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

 private:
  ElementId id_;
  E element_;
  Animation animation_;
  Animator animator_;
  AnyElement child_;
};

// with_animation(id, div()..., Animation{150ms}, [](Div d, float delta) { return d.opacity(delta); })
template <class E, class F>
AnimationElement<E> with_animation(ElementId id, E element, Animation animation, F animator) {
  return AnimationElement<E>(std::move(id), std::move(element), std::move(animation), std::move(animator));
}

}  // namespace gui
