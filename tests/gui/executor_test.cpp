/*
 * Drives coroutines and posted callbacks on the foreground executor with a clock that moves only
 * when a test advances it, so deadlines can be checked to the millisecond. Spawning gives a handle
 * that owns the task: dropping it cancels, detaching lets the task go on alone. The coroutines
 * report through references to a test's locals, which therefore have to outlive them. The last
 * test ties a task to an entity's lifetime instead.
 */
#include "gui/executor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/test/test_platform.h"

namespace {

using namespace std::chrono_literals;
using gui::Task;

class ExecutorTest : public ::testing::Test {
 protected:
  gui::test::TestAppContext cx;
  gui::App& app = cx.app();
  gui::ForegroundExecutor& executor = app.executor();
};

// `log` is held by reference across the wait, while `what` is taken by value so that the coroutine
// keeps its own copy after the caller's temporary is gone.
Task<void> wait_then_log(gui::ForegroundExecutor& ex, gui::Duration d, std::vector<std::string>& log,
                         std::string what) {
  co_await ex.timer(d);
  log.push_back(what);
}

TEST_F(ExecutorTest, TimersResumeInDeadlineOrderOnlyWhenTheClockReachesThem) {
  std::vector<std::string> log;
  auto a = executor.spawn(wait_then_log(executor, 300ms, log, "300"));
  auto b = executor.spawn(wait_then_log(executor, 100ms, log, "100"));
  auto c = executor.spawn(wait_then_log(executor, 100ms, log, "100 again"));
  cx.run_until_parked();
  EXPECT_TRUE(log.empty());
  cx.advance_clock(99ms);
  EXPECT_TRUE(log.empty());
  // 99 + 1 reaches the 100 ms deadline exactly. The two tasks that share it resume in the order
  // they were spawned.
  cx.advance_clock(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"100", "100 again"}));
  cx.advance_clock(1s);
  EXPECT_EQ(log.back(), "300");
  EXPECT_TRUE(a.is_finished());
}

Task<int> add_later(gui::ForegroundExecutor& ex, int a, int b) {
  co_await ex.timer(10ms);
  co_return a + b;
}

Task<void> sum_twice(gui::ForegroundExecutor& ex, int& out) {
  // The second wait begins only after the first has returned, so the sum takes 20 ms in all: 1 + 2
  // = 3, then 3 + 10 = 13.
  int first = co_await add_later(ex, 1, 2);
  int second = co_await add_later(ex, first, 10);
  out = second;
}

TEST_F(ExecutorTest, TasksAwaitOtherTasksAndTheirValues) {
  int out = 0;
  auto t = executor.spawn(sum_twice(executor, out));
  cx.advance_clock(10ms);
  EXPECT_EQ(out, 0);
  cx.advance_clock(10ms);
  EXPECT_EQ(out, 13);
  EXPECT_TRUE(t.is_finished());
}

TEST_F(ExecutorTest, DroppingTheHandleCancelsAndDetachKeepsRunning) {
  std::vector<std::string> log;
  { auto cancelled = executor.spawn(wait_then_log(executor, 10ms, log, "cancelled")); }
  // Without the detach the temporary handle would die at the end of this statement and cancel the
  // task, as the closing brace does above.
  executor.spawn(wait_then_log(executor, 10ms, log, "detached")).detach();
  cx.advance_clock(20ms);
  EXPECT_EQ(log, (std::vector<std::string>{"detached"}));
}

TEST_F(ExecutorTest, ZeroDelayStillYieldsAndPostRunsOnTheNextTurn) {
  std::vector<std::string> log;
  auto t = executor.spawn(wait_then_log(executor, 0ms, log, "timer"));
  executor.post([&] { log.push_back("posted"); });
  log.push_back("spawned");
  cx.run_until_parked();
  // The timer was spawned first but comes last: even a zero wait suspends, and the posted callback
  // runs before it resumes.
  EXPECT_EQ(log, (std::vector<std::string>{"spawned", "posted", "timer"}));
}

TEST_F(ExecutorTest, PostAfterRunsOnceAndCanBeCancelled) {
  int fired = 0, cancelled = 0;
  auto keep = executor.post_after(1500ms, [&] { ++fired; });
  auto drop = executor.post_after(1500ms, [&] { ++cancelled; });
  drop.cancel();
  cx.advance_clock(1499ms);
  EXPECT_EQ(fired, 0);
  cx.advance_clock(1ms);
  cx.advance_clock(10s);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
}

// The entity owns the handle of its own loop, so the loop holds it weakly and does not keep it
// alive.
struct Ticker {
  int ticks = 0;
  gui::TaskHandle task;
};

// The tick loop of a view: waits, then updates itself, until the entity is gone.
Task<void> tick_loop(gui::WeakEntity<Ticker> self, gui::App& app, int& resumed) {
  for (;;) {
    co_await app.timer(100ms);
    // Counted before the update, so a wake-up after the entity is gone would still show.
    ++resumed;
    if (!self.update(app, [](Ticker& t, gui::Context<Ticker>&) { ++t.ticks; })) co_return;
  }
}

TEST_F(ExecutorTest, EntityTasksEndWhenTheEntityIsGone) {
  int resumed = 0;
  std::optional<gui::Entity<Ticker>> ticker = app.new_entity<Ticker>([&](gui::Context<Ticker>& tcx) {
    Ticker t;
    t.task =
        tcx.spawn([&](gui::WeakEntity<Ticker> weak, gui::App& a) { return tick_loop(weak, a, resumed); });
    return t;
  });
  // Covers the ticks at 100, 200 and 300 ms.
  cx.advance_clock(350ms);
  EXPECT_EQ(ticker->read(app).ticks, 3);
  // Keep the task beyond the entity to see that it stops on its own.
  auto task = ticker->update(app, [](Ticker& t, gui::Context<Ticker>&) { return std::move(t.task); });
  ticker.reset();
  cx.advance_clock(1s);
  // A wake-up at 400 ms would have made this four, so the task ended without one.
  EXPECT_EQ(resumed, 3);
  EXPECT_TRUE(task.is_finished());
}

}  // namespace
