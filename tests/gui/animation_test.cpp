// Enter animations keyed by element id.
#include "gui/animation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/div.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

using namespace std::chrono_literals;
using overlay_test::Harness;

TEST(AnimationTest, EasingsRunFromZeroToOne) {
  EXPECT_EQ(gui::ease_out_cubic(0), 0);
  EXPECT_FLOAT_EQ(gui::ease_out_cubic(0.5f), 0.875f);
  EXPECT_EQ(gui::ease_out_cubic(1), 1);
  EXPECT_EQ(gui::ease_in_out(0), 0);
  EXPECT_FLOAT_EQ(gui::ease_in_out(0.5f), 0.5f);
  EXPECT_EQ(gui::ease_in_out(1), 1);
}

TEST(AnimationTest, AnEnterAnimationPlaysOncePerIdWhileItsElementStaysShown) {
  bool shown = true;
  std::vector<float> toolbar, tools;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    auto root = gui::div().size_full();
    if (shown) {
      root.child(gui::with_animation(gui::div().id("toolbar").w(10).h(10), "toolbar-enter",
                                     gui::Animation(120ms).with_easing(gui::ease_out_cubic),
                                     [&](gui::Div d, float p) {
                                       toolbar.push_back(p);
                                       return std::move(d).opacity(p);
                                     }));
    }
    root.child(gui::with_animation(gui::div().id("tools").w(10).h(10), "tools-enter", gui::Animation(240ms),
                                   [&](gui::Div d, float p) {
                                     tools.push_back(p);
                                     return d;
                                   }));
    return root;
  });
  ASSERT_FALSE(toolbar.empty());
  EXPECT_EQ(toolbar.front(), 0);
  // While it runs, frames keep coming by themselves.
  EXPECT_TRUE(h.window().is_dirty());
  h.cx().advance_clock(60ms);
  EXPECT_FLOAT_EQ(toolbar.back(), 0.875f);
  EXPECT_FLOAT_EQ(tools.back(), 0.25f);
  h.cx().advance_clock(60ms);
  EXPECT_EQ(toolbar.back(), 1);
  h.cx().advance_clock(200ms);
  EXPECT_EQ(tools.back(), 1);
  // Finished: no more frames are asked for, and a redraw does not play it again.
  EXPECT_FALSE(h.window().is_dirty());
  h.redraw();
  h.cx().advance_clock(10ms);
  EXPECT_EQ(toolbar.back(), 1);
  EXPECT_EQ(tools.back(), 1);

  // Gone for a frame and shown again: it enters anew; the other element is untouched.
  shown = false;
  h.redraw();
  shown = true;
  h.redraw();
  EXPECT_EQ(toolbar.back(), 0);
  EXPECT_EQ(tools.back(), 1);
  h.cx().advance_clock(120ms);
  EXPECT_EQ(toolbar.back(), 1);
}

}  // namespace
