// Enter animations: an element that, the first time it is drawn under its id, is rebuilt every
// frame with the eased progress from 0 to 1 over the duration, then stays at 1 while it keeps
// being drawn. An element that misses a frame loses its state and plays again when it returns.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "gui/clock.h"
#include "gui/element.h"
#include "gui/window.h"

namespace gui {

using Easing = std::function<float(float)>;

float linear(float t);
// 1 - (1 - t)^3.
float ease_out_cubic(float t);
float ease_in_out(float t);

struct Animation {
  Duration duration{};
  Easing easing = linear;

  explicit Animation(Duration d) : duration(d) {}
  Animation&& with_easing(Easing e) && {
    easing = std::move(e);
    return std::move(*this);
  }
};

namespace detail {
struct AnimationState {
  std::optional<Instant> start;
};
// The eased progress of the animation under the current element id path; asks for the next
// frame while it is below 1.
float animation_progress(Window& window, App& app, const Animation& animation);
}  // namespace detail

// Animates a copy-free element value: `animator(element, progress)` returns the element to draw.
template <class E>
class AnimationElement final : public Element {
 public:
  using Animator = std::function<E(E, float)>;
  AnimationElement(ElementId id, E element, Animation animation, Animator animator)
      : id_(std::move(id)),
        element_(std::make_unique<E>(std::move(element))),
        animation_(std::move(animation)),
        animator_(std::move(animator)) {}

  std::optional<ElementId> element_id() const override { return id_; }
  LayoutId request_layout(Window& window, App& app) override {
    float progress = detail::animation_progress(window, app, animation_);
    child_ = AnyElement(animator_(std::move(*element_), progress));
    return child_.request_layout(window, app);
  }
  void prepaint(Bounds, Window& window, App& app) override { child_.prepaint(window, app); }
  void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

 private:
  ElementId id_;
  std::unique_ptr<E> element_;
  Animation animation_;
  Animator animator_;
  AnyElement child_;
};

// element.with_animation(...) in the style of the builders: with_animation(div()..., "id", anim, fn).
template <class E, class F>
AnimationElement<std::remove_cvref_t<E>> with_animation(E&& element, ElementId id, Animation animation,
                                                        F animator) {
  using T = std::remove_cvref_t<E>;
  return AnimationElement<T>(std::move(id), std::forward<E>(element), std::move(animation),
                             typename AnimationElement<T>::Animator(std::move(animator)));
}

}  // namespace gui
