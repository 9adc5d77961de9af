// The caret blink of a focused input restarts when its window becomes active again, driven by the
// headless window's activation and the fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "input/blink_cursor.h"
#include "input/state.h"
#include "tests/input/support/input_harness.h"

namespace {

using input::state::InputState;
using input_test::InputHarness;
using namespace std::chrono_literals;

class ActivationTest : public ::testing::Test {
 protected:
  const input::blink_cursor::BlinkCursor& blink() { return input.state().blink_state(input.app()); }
  void set_active(bool active) {
    static_cast<gui::test::TestWindow&>(input.window().platform_window()).set_active(active);
    input.cx().run_until_parked();
  }
  void focus() {
    input.with([](InputState& s, gui::Window& w, auto& c) { s.focus(w, c); });
    input.cx().run_until_parked();
  }
  // The caret phase sampled every 100 ms over `span`: "1" shown, "0" hidden.
  std::string trace(gui::Duration span) {
    std::string out;
    for (gui::Duration t{}; t < span; t += 100ms) {
      input.advance(100ms);
      out += blink().visible() ? '1' : '0';
    }
    return out;
  }

  InputHarness input;
};

TEST_F(ActivationTest, BecomingActiveWhileFocusedRestartsTheBlink) {
  focus();
  input.advance(200ms);
  set_active(false);
  input.advance(100ms);  // 300 ms into the blink that began with the focus
  const bool before = blink().visible();
  const size_t epoch = blink().epoch();
  set_active(true);
  // The restart flips the phase at once and holds it a full interval: the old chain would have
  // flipped 200 ms from now.
  EXPECT_EQ(blink().visible(), !before);
  EXPECT_GT(blink().epoch(), epoch);
  const char now = before ? '0' : '1', next = before ? '1' : '0';
  EXPECT_EQ(trace(1s), std::string(4, now) + std::string(5, next) + now);
}

TEST_F(ActivationTest, OnlyBecomingActiveWithTheInputFocusedTouchesTheBlink) {
  // Unfocused: switching windows leaves the blink alone.
  size_t epoch = blink().epoch();
  set_active(false);
  set_active(true);
  EXPECT_EQ(blink().epoch(), epoch);
  // Focused: losing the activation does not restart it, and neither does a repeated activation.
  focus();
  epoch = blink().epoch();
  set_active(false);
  EXPECT_EQ(blink().epoch(), epoch);
  set_active(true);
  const size_t restarted = blink().epoch();
  EXPECT_GT(restarted, epoch);
  set_active(true);
  EXPECT_EQ(blink().epoch(), restarted);
}

}  // namespace
