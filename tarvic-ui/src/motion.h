// A timed scalar with a cubic ease-out, sampled from the clock whenever it is drawn.
#pragma once

#include <cstdint>

#include "gui/clock.h"

namespace tarvic_ui::motion {

// Every open and close motion of the library.
inline constexpr std::uint64_t OPEN_CLOSE_MS = 160;

struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
  bool is_zero() const { return secs == 0 && nanos == 0; }
  gui::Duration to_std() const;
};

class Tween {
 public:
  // At rest on `value`; the clock is read by every later call and must outlive the tween.
  static Tween new_(float value, const gui::Clock& clock);

  // Starts a motion towards `target` over `milliseconds`; nothing when `target` is the target.
  void set(std::uint64_t milliseconds, float target);
  float value() const;
  bool moving() const;
  float target() const { return to; }

  gui::Instant start;
  Duration duration;
  float from = 0;
  float to = 0;

 private:
  float value_at(gui::Instant now) const;
  const gui::Clock* clock_ = nullptr;
};

}  // namespace tarvic_ui::motion
