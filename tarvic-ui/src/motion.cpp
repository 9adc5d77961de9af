/*
 * Computes an eased scalar from the clock on every read, so nothing has to tick it. Retargeting
 * starts from the value showing at that instant, which keeps a reversed motion free of jumps.
 */
#include "tarvic-ui/src/motion.h"

#include <chrono>

namespace tarvic_ui::motion {

gui::Duration Duration::to_std() const {
  return std::chrono::duration_cast<gui::Duration>(std::chrono::seconds(secs) +
                                                   std::chrono::nanoseconds(nanos));
}

Tween Tween::new_(float value, const gui::Clock& clock) {
  Tween t;
  t.clock_ = &clock;
  t.start = clock.now();
  t.from = value;
  t.to = value;
  return t;
}

float Tween::value_at(gui::Instant now) const {
  // A tween that was never set has a zero duration; returning here also avoids a division by zero.
  if (duration.is_zero()) return to;
  const float elapsed = std::chrono::duration<float>(now - start).count();
  const float total = std::chrono::duration<float>(duration.to_std()).count();
  float p = elapsed / total;
  if (p > 1) p = 1;
  if (p == 1) return to;
  const float rest = 1 - p;
  // Cubic ease-out: halfway through, rest is 0.5, so 1 - 0.125 = 0.875 of the way is already
  // covered.
  return from + (1 - rest * rest * rest) * (to - from);
}

void Tween::set(std::uint64_t milliseconds, float target) {
  const gui::Instant now = clock_->now();
  if (target == to) return;
  from = value_at(now);
  to = target;
  start = now;
  duration = {milliseconds / 1000, static_cast<std::uint32_t>((milliseconds % 1000) * 1'000'000)};
}

float Tween::value() const {
  return value_at(clock_->now());
}

bool Tween::moving() const {
  if (from == to) return false;
  return clock_->now() - start < duration.to_std();
}

}  // namespace tarvic_ui::motion
