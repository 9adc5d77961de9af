/*
 * Keeps one flag per thread; take_keyboard reads and clears it in one step, so a second call
 * returns false.
 */
#include "tarvic-ui/src/focus_ring.h"

#include <utility>

namespace tarvic_ui::focus_ring {

namespace {
thread_local bool KEYBOARD = false;
}  // namespace

bool keyboard() {
  return KEYBOARD;
}

void set_keyboard(bool on) {
  KEYBOARD = on;
}

bool take_keyboard() {
  return std::exchange(KEYBOARD, false);
}

}  // namespace tarvic_ui::focus_ring
