// A slider: one or more thumb values between bounds, optionally snapped to a step, moved by
// dragging a thumb, pressing the track (the nearest thumb jumps there and follows) or with the
// keyboard. User changes are reported as `SliderEvent`s; the owner's setters change silently.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/input_event.h"
#include "gui/window.h"

namespace tarvic_ui::slider {

inline constexpr float DEFAULT_MIN = 0;
inline constexpr float DEFAULT_MAX = 100;
inline constexpr float DEFAULT_STEP = 1;
// Differences below this count as none.
inline constexpr float EPSILON = 1.1920929e-7f;
inline constexpr float THUMB_SIZE = 16;
inline constexpr float DRAGGED_THUMB_SIZE = 19.2f;
inline constexpr float TRACK_THICKNESS = 4;
// How far the press area reaches beyond the track on each side.
inline constexpr float HIT_SLOP = 6;
inline constexpr float MIN_LENGTH = 176;
// Room around the track across it.
inline constexpr float ROOT_PADDING = 6;
inline constexpr float DISABLED_OPACITY = 0.64f;
// Keys move by this share of the range when there is no step.
inline constexpr float CONTINUOUS_KEY_SHARE = 0.01f;
inline constexpr float PAGE_STEPS = 10;
// Thumb element ids are the thumb's index plus this times the slider's id number.
inline constexpr std::uint64_t THUMB_ID_STRIDE = 256;

struct SliderEvent {
  enum class Kind : std::uint8_t { Change = 0, Commit = 1 };
  Kind kind = Kind::Change;
  std::vector<float> values;
  friend bool operator==(const SliderEvent&, const SliderEvent&) = default;
};

// `value` clamped to [minimum, maximum] and, for a step above 0, snapped to the nearest step
// from the minimum (halves away from zero).
float quantize(float value, float minimum, float maximum, float step);

class Slider {
 public:
  static Slider new_(float value, gui::Context<Slider>& cx);
  static Slider range(std::vector<float> values, gui::Context<Slider>& cx);

  Slider step(float step) &&;
  Slider bounds(float a, float b) &&;
  Slider vertical(bool vertical) &&;
  Slider disabled(bool disabled) &&;

  float value() const { return values_.front(); }
  const std::vector<float>& values() const { return values_; }
  float minimum() const { return min_; }
  float maximum() const { return max_; }
  std::size_t active_thumb() const { return active_; }
  std::optional<std::size_t> dragged_thumb() const { return dragged_; }
  const gui::FocusHandle& focus_handle() const { return focus_; }

  // The owner's setter: snaps, sorts and redraws without any event.
  void set_values(std::vector<float> values, gui::Context<Slider>& cx);
  // The change step of every user action: moves thumb `index` towards `value`, never past its
  // neighbours, and reports a change when it moved.
  void set_thumb(std::size_t index, float value, gui::Context<Slider>& cx);
  // The keyboard handler of the focused slider.
  void teclado(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<Slider>& cx);

  gui::AnyElement render(gui::Window& window, gui::Context<Slider>& cx);

 private:
  explicit Slider(gui::FocusHandle focus) : focus_(std::move(focus)) {}
  float position_share(float value) const;
  float track_length() const;
  float pointer_value(gui::Point pointer) const;
  void snap_all();
  void thumb_press(std::size_t index, gui::Window& window, gui::Context<Slider>& cx);
  void track_press(gui::Point pointer, gui::Window& window, gui::Context<Slider>& cx);
  void release(gui::Window& window, gui::Context<Slider>& cx);

  std::optional<std::size_t> dragged_;
  std::vector<float> values_;
  gui::FocusHandle focus_;
  std::size_t active_ = 0;
  gui::Bounds track_;
  std::uint64_t id_number_ = 0;
  float min_ = DEFAULT_MIN;
  float max_ = DEFAULT_MAX;
  float step_ = DEFAULT_STEP;
  bool vertical_ = false;
  bool disabled_ = false;
};

}  // namespace tarvic_ui::slider
