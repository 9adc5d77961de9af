/*
 * Pins down the timing and blending rules that animated widgets rely on. Each tween test builds a
 * tween on its own fake clock, so time passes only through advance and the sampled values are
 * exact. The remaining tests call the curve and colour functions directly, with no clock. The
 * theme test changes state that belongs to the running thread, so it sets that state back before
 * it ends.
 */
#include "tarvic-ui/src/motion.h"

#include <gtest/gtest.h>

#include <thread>

#include "gui/test/test_platform.h"
#include "tarvic-ui/src/color.h"
#include "tarvic-ui/src/dialog.h"
#include "tarvic-ui/src/theme.h"

namespace {

using namespace std::chrono_literals;
using tarvic_ui::motion::Tween;

TEST(Tween, SamplesTheEaseOutOnTheClock) {
  gui::test::FakeClock clock;
  Tween t = Tween::new_(0, clock);
  EXPECT_FALSE(t.moving());
  t.set(160, 1);
  struct Case {
    gui::Duration after;
    float value;
    bool moving;
  };
  // The waits add up, so the samples fall at 0, 80, 160 and 660 ms. Halfway, the ease-out gives 1
  // - 0.5^3 = 0.875.
  const Case cases[] = {{0ms, 0, true}, {80ms, 0.875f, true}, {80ms, 1, false}, {500ms, 1, false}};
  for (const Case& c : cases) {
    clock.advance(c.after);
    EXPECT_NEAR(t.value(), c.value, 1e-5);
    EXPECT_EQ(t.moving(), c.moving);
  }
  EXPECT_EQ(t.target(), 1);
}

TEST(Tween, SettingTheSameTargetKeepsTheMotion) {
  gui::test::FakeClock clock;
  Tween t = Tween::new_(0, clock);
  t.set(160, 1);
  const auto start = t.start;
  clock.advance(40ms);
  // A repeated target must be ignored, new duration included. A caller that sets the target on
  // each render would otherwise restart the motion every time.
  t.set(500, 1);
  EXPECT_EQ(t.start, start);
  EXPECT_EQ(t.duration.nanos, 160'000'000u);
  EXPECT_EQ(t.duration.secs, 0u);
}

TEST(Tween, ReversedHalfwayContinuesFromWhereItWas) {
  gui::test::FakeClock clock;
  Tween t = Tween::new_(0, clock);
  t.set(160, 1);
  clock.advance(80ms);
  t.set(160, 0);
  EXPECT_NEAR(t.from, 0.875f, 1e-5);
  EXPECT_NEAR(t.value(), 0.875f, 1e-5);
  clock.advance(80ms);
  // The new motion runs from 0.875 to 0, so halfway through it 1 - 0.875 = 0.125 of the distance
  // is left.
  EXPECT_NEAR(t.value(), 0.875f * 0.125f, 1e-5);
  EXPECT_TRUE(t.moving());
  clock.advance(80ms);
  EXPECT_EQ(t.value(), 0);
  EXPECT_FALSE(t.moving());
}

TEST(Tween, ZeroDurationJumpsAndNeverMoves) {
  gui::test::FakeClock clock;
  Tween t = Tween::new_(2, clock);
  t.set(0, 5);
  EXPECT_EQ(t.value(), 5);
  EXPECT_FALSE(t.moving());
  // 1500 ms is stored as 1 s plus 500,000,000 ns.
  t.set(1500, 5.5f);
  EXPECT_EQ(t.duration.secs, 1u);
  EXPECT_EQ(t.duration.nanos, 500'000'000u);
}

TEST(Tween, EqualEndsNeverMove) {
  gui::test::FakeClock clock;
  Tween t = Tween::new_(0.5f, clock);
  t.from = 1;
  t.set(160, 1);  // target 1 differs from 0.5: from becomes the sampled 0.5
  EXPECT_TRUE(t.moving());
  Tween still = Tween::new_(0.5f, clock);
  // A whole second of duration is not enough to count as moving when from and target are both 0.5.
  still.duration = {1, 0};
  EXPECT_FALSE(still.moving());
}

TEST(CubicBezier, EndsAndClamping) {
  struct Case {
    float t;
    float expected;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {-3, 0}, {7, 1}};
  for (const Case& c : cases)
    EXPECT_NEAR(tarvic_ui::dialog::cubic_bezier(0.4f, 0, 0.2f, 1, c.t), c.expected, 1e-5) << c.t;
  // The linear curve gives t back; the ease-out curve is ahead of linear at its middle.
  EXPECT_NEAR(tarvic_ui::dialog::cubic_bezier(0.25f, 0.25f, 0.75f, 0.75f, 0.3f), 0.3f, 1e-4);
  EXPECT_GT(tarvic_ui::dialog::cubic_bezier(0.4f, 0, 0.2f, 1, 0.5f), 0.5f);
}

TEST(ColorLerp, PremultipliedBlend) {
  using tarvic_ui::color::lerp;
  const gui::Hsla clear = gui::Rgba{1, 1, 1, 0}.to_hsla();
  const gui::Rgba none = lerp(clear, gui::Rgba{0, 1, 0, 0}.to_hsla(), 0.5f).to_rgba();
  EXPECT_EQ(none, gui::TRANSPARENT);

  // Premultiplied, the middle is (0.5, 0, 0, 0.5), and dividing by alpha gives pure red again. A
  // plain channel blend would let the invisible white lift green and blue to 0.5.
  const gui::Rgba red = lerp(gui::rgb(0xFF0000).to_hsla(), clear, 0.5f).to_rgba();
  EXPECT_NEAR(red.r, 1, 1e-5);
  EXPECT_NEAR(red.g, 0, 1e-5);
  EXPECT_NEAR(red.b, 0, 1e-5);
  EXPECT_NEAR(red.a, 0.5f, 1e-5);

  // t is clamped; the middle of black and white is mid grey.
  const gui::Hsla black = gui::rgb(0).to_hsla(), white = gui::rgb(0xFFFFFF).to_hsla();
  EXPECT_NEAR(lerp(black, white, 2).to_rgba().r, 1, 1e-5);
  EXPECT_NEAR(lerp(black, white, -1).to_rgba().r, 0, 1e-5);
  EXPECT_NEAR(lerp(black, white, 0.5f).to_rgba().g, 0.5f, 1e-5);
}

TEST(ThemeMode, PerThreadAndDarkAtStart) {
  using namespace tarvic_ui::theme;
  set_theme(ThemeMode::Light);
  EXPECT_EQ(theme_mode(), ThemeMode::Light);
  // Starts as Light so that the Dark seen below can only come from the new thread.
  ThemeMode other = ThemeMode::Light;
  std::thread([&] { other = theme_mode(); }).join();
  EXPECT_EQ(other, ThemeMode::Dark);
  EXPECT_TRUE(eq(static_cast<ThemeMode>(3), ThemeMode::Light));
  EXPECT_FALSE(eq(static_cast<ThemeMode>(2), ThemeMode::Light));
  set_theme(ThemeMode::Dark);
}

}  // namespace
