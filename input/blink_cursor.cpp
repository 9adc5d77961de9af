/*
 * Drives the caret's blinking as a chain of one-shot timers, each step flipping the phase and
 * scheduling the next under a new epoch.
 */
#include "input/blink_cursor.h"

namespace input::blink_cursor {

void BlinkCursor::start(gui::Context<BlinkCursor>& cx) {
  running_ = true;
  if (paused_) {
    visible_ = true;
    return;
  }
  visible_ = !visible_;
  cx.notify();
  schedule(kBlinkInterval, ++epoch_, false, cx);
}

void BlinkCursor::blink(size_t epoch, gui::Context<BlinkCursor>& cx) {
  // If a timer was set with epoch 4 and stop() has since moved on to 5, the step ends here.
  if (paused_ || epoch != epoch_) {
    visible_ = true;
    return;
  }
  visible_ = !visible_;
  cx.notify();
  schedule(kBlinkInterval, ++epoch_, false, cx);
}

void BlinkCursor::pause(gui::Context<BlinkCursor>& cx) {
  visible_ = true;
  paused_ = true;
  cx.notify();
  schedule(kPauseDelay, ++epoch_, true, cx);
}

void BlinkCursor::stop(gui::Context<BlinkCursor>& cx) {
  running_ = false;
  ++epoch_;
  cx.notify();
}

void BlinkCursor::schedule(gui::Duration delay, size_t epoch, bool resume, gui::Context<BlinkCursor>& cx) {
  // Replacing the handle cancels the previous timer: one pending step at most.
  timer_ = cx.app().executor().post_after(delay, [weak = cx.weak_entity(), app = &cx.app(), epoch, resume] {
    weak.update(*app, [&](BlinkCursor& self, gui::Context<BlinkCursor>& cx) {
      // Cleared first, because blink() would otherwise see the pause and end the chain.
      if (resume) self.paused_ = false;
      self.blink(epoch, cx);
    });
  });
}

}  // namespace input::blink_cursor
