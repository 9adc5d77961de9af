#pragma once

#include <chrono>
#include <cstddef>

#include "gui/app.h"

namespace input::blink_cursor {

// A focused, idle caret alternates shown and hidden at this interval.
inline constexpr gui::Duration kBlinkInterval = std::chrono::milliseconds(500);
// After an edit or a caret move the caret stays solid this long before blinking again.
inline constexpr gui::Duration kPauseDelay = std::chrono::milliseconds(300);

// The caret's blink phase, consulted by the text element before it draws the caret. At most one timer
// is pending; a timer whose epoch is no longer current only shows the caret and ends the chain.
class BlinkCursor {
 public:
  BlinkCursor() = default;

  // Begins blinking (on focus): flips the phase and schedules the next blink. While paused it only
  // shows the caret.
  void start(gui::Context<BlinkCursor>& cx);
  void blink(size_t epoch, gui::Context<BlinkCursor>& cx);
  // Shows the caret solid and resumes blinking kPauseDelay after the last pause.
  void pause(gui::Context<BlinkCursor>& cx);
  // Ends the chain (on blur): the pending step finds a stale epoch. The epoch keeps counting up, so
  // that no old timer can ever match a later epoch.
  void stop(gui::Context<BlinkCursor>& cx);

  bool visible() const { return visible_; }
  bool paused() const { return paused_; }
  size_t epoch() const { return epoch_; }
  // Started and not stopped since: only then do edits pause it (an idle caret needs no timer).
  bool running() const { return running_; }

 private:
  void schedule(gui::Duration delay, size_t epoch, bool resume, gui::Context<BlinkCursor>& cx);

  bool visible_ = false;
  bool paused_ = false;
  size_t epoch_ = 0;
  bool running_ = false;
  gui::TaskHandle timer_;
};

}  // namespace input::blink_cursor
