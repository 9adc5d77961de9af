// Weak window handles: a task that keeps one learns that its window is gone, and a handle typed on
// the root view reaches that view.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::Window;
using gui_test::ClosureView;
using namespace std::chrono_literals;

// A view type that no window here has as its root, so the downcast has something to refuse.
struct Other {
  AnyElement render(Window&, Context<Other>&) { return gui::div(); }
};

TEST(WindowHandle, ATaskLoopingOnItsWindowEndsWhenTheWindowIsClosed) {
  gui::test::TestAppContext cx;
  App& app = cx.app();
  Window& window = gui_test::open(
      cx, {200, 100}, [](Window&, Context<ClosureView>&) -> AnyElement { return gui::div().size_full(); });
  const gui::WindowHandle<ClosureView> handle(window.handle());
  std::vector<std::string> log;
  // Like a tick: wait, reach the window's root view, leave once the window is gone.
  auto tick = [](App& app, gui::WindowHandle<ClosureView> handle,
                 std::vector<std::string>& log) -> gui::Task<void> {
    // The handle is copied into the coroutine, while app and log are references and must outlive
    // the suspended task.
    for (;;) {
      co_await app.timer(100ms);
      // With a callback that returns nothing, update tells whether the window was reached; once it
      // is closed the callback does not run.
      const bool reached = handle.update(app, [&](ClosureView&, Window& w, Context<ClosureView>&) {
        log.push_back("tick " + std::to_string(static_cast<int>(w.viewport_size().width)));
      });
      if (!reached) break;
    }
    log.push_back("window gone");
  };
  auto task = app.spawn(tick(app, handle, log));
  // Covers the ticks at 100 and 200 ms; the third is due at 300.
  cx.advance_clock(250ms);
  EXPECT_EQ(log, (std::vector<std::string>{"tick 200", "tick 200"}));
  // A callback's result comes back in an optional, which is empty once the window is gone.
  EXPECT_EQ(handle.update(app, [](ClosureView&, Window&, Context<ClosureView>&) { return 7; }),
            std::optional(7));

  app.close_window(window);
  EXPECT_FALSE(handle.is_open());
  // The clock reaches 350 ms, so the pending timer fires, update fails and the loop ends. Closing
  // the window does not itself finish the task.
  cx.advance_clock(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"tick 200", "tick 200", "window gone"}));
  EXPECT_TRUE(task.is_finished());
  EXPECT_FALSE(handle.any().update(app, [](Window&, App&) {}));
  EXPECT_EQ(handle.update(app, [](ClosureView&, Window&, Context<ClosureView>&) { return 7; }), std::nullopt);
}

TEST(WindowHandle, TheRootViewIsReachedByItsType) {
  gui::test::TestAppContext cx;
  Window& window =
      gui_test::open(cx, {100, 100}, [](Window&, Context<ClosureView>&) -> AnyElement { return gui::div(); });
  EXPECT_TRUE(window.root().downcast<ClosureView>().has_value());
  EXPECT_FALSE(window.root().downcast<Other>().has_value());
  EXPECT_TRUE(window.handle() == window.handle());
}

}  // namespace
