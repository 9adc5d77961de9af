// Observing a window's activation through the headless backend.
#include <gtest/gtest.h>

#include <vector>

#include "gui/div.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

TEST(WindowActivationTest, ObserversHearEachChangeUntilTheirSubscriptionIsDropped) {
  overlay_test::Harness h({200, 100}, [](gui::Window&, gui::App&) { return gui::AnyElement(gui::div()); });
  // Through this handle the test plays the system that switches the window's active state.
  auto& platform = static_cast<gui::test::TestWindow&>(h.window().platform_window());
  std::vector<bool> seen;
  gui::Subscription subscription =
      h.window().observe_activation([&](gui::Window& w, gui::App&) { seen.push_back(w.is_window_active()); });
  const auto frames = h.window().frame_count();
  platform.set_active(false);
  platform.set_active(false);  // no change, no news
  // Turns the window active again, which is the "true" in the log.
  h.window().activate();
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  h.cx().run_until_parked();
  EXPECT_GT(h.window().frame_count(), frames);  // an activation change redraws
  // Assigning an empty subscription drops the old one. The window is active at this point, so the
  // next call is a real change and the silence comes from the drop.
  subscription = gui::Subscription();
  platform.set_active(false);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
