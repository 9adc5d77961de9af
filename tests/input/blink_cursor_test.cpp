#include "input/blink_cursor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "gui/test/test_platform.h"

namespace {

using input::blink_cursor::BlinkCursor;
using namespace std::chrono_literals;

class BlinkTest : public ::testing::Test {
 protected:
  BlinkTest() : blink_(cx_.app().new_entity<BlinkCursor>([](auto&) { return BlinkCursor(); })) {}

  template <class F>
  void with(F&& fn) {
    blink_.update(cx_.app(), [&](BlinkCursor& b, gui::Context<BlinkCursor>& c) { fn(b, c); });
  }
  const BlinkCursor& blink() { return blink_.read(cx_.app()); }
  // The caret phase sampled every 100 ms over `span`: "1" shown, "0" hidden.
  std::string trace(gui::Duration span) {
    std::string out;
    for (gui::Duration t{}; t < span; t += 100ms) {
      cx_.advance_clock(100ms);
      out += blink().visible() ? '1' : '0';
    }
    return out;
  }

  gui::test::TestAppContext cx_;
  gui::Entity<BlinkCursor> blink_;
};

TEST_F(BlinkTest, StartTogglesEveryHalfSecond) {
  EXPECT_FALSE(blink().visible());
  with([](auto& b, auto& c) { b.start(c); });
  EXPECT_TRUE(blink().visible());
  EXPECT_EQ(trace(2s), "11110000011111000001");
  EXPECT_FALSE(blink().paused());
}

TEST_F(BlinkTest, TypingKeepsTheCaretSolidUntil300MsAfterTheLastKey) {
  with([](auto& b, auto& c) { b.start(c); });
  for (int key = 0; key < 10; ++key) {
    with([](auto& b, auto& c) { b.pause(c); });
    EXPECT_EQ(trace(200ms), "11");
  }
  EXPECT_TRUE(blink().paused());
  // The last keystroke was 200 ms ago: hidden for the first time 300 ms after it, then toggling
  // every 500 ms.
  EXPECT_EQ(trace(1500ms), "000001111100000");
  EXPECT_FALSE(blink().paused());
}

TEST_F(BlinkTest, StartWhilePausedOnlyShowsTheCaret) {
  with([](auto& b, auto& c) { b.pause(c); });
  const size_t epoch = blink().epoch();
  with([](auto& b, auto& c) { b.start(c); });
  EXPECT_TRUE(blink().visible());
  EXPECT_EQ(blink().epoch(), epoch);
}

TEST_F(BlinkTest, StopEndsTheChainShownAndKeepsTheEpochCounting) {
  with([](auto& b, auto& c) { b.start(c); });
  cx_.advance_clock(500ms);  // hidden now
  ASSERT_FALSE(blink().visible());
  const size_t before = blink().epoch();
  with([](auto& b, auto& c) { b.stop(c); });
  EXPECT_GT(blink().epoch(), before);
  // The pending step finds a stale epoch: it shows the caret and nothing toggles after it.
  EXPECT_EQ(trace(2s), "00001111111111111111");
  // Starting again runs one chain only.
  with([](auto& b, auto& c) { b.start(c); });
  EXPECT_EQ(trace(1s), "0000111110");
}

}  // namespace
