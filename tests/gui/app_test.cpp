/*
 * Exercises the application object through a headless test context: entities and their updates,
 * typed events, notifications, globals, quit hooks, the awaited file dialog and frame scheduling.
 * Entity state is reached through handles, and what an update emits is queued and delivered when
 * the outermost update returns, so the tests compare logs written on both sides of that moment.
 * Subscriptions and hooks last as long as the returned object, which is why each is kept in a
 * local. Tasks and frames, unlike events, need run_until_parked before their effects can be
 * checked.
 */
#include "gui/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"

namespace {

using gui::App;
using gui::Context;
using gui::Entity;

// Carries the count as it was at emission, so a late delivery still tells successive increments
// apart.
struct Changed {
  int value;
};

struct Counter {
  int count = 0;
  // Raises both signals: the typed event for subscribers and the notification for observers and
  // views. Tests that count one of the two rely on it sending each once per call.
  void increment(Context<Counter>& cx) {
    ++count;
    cx.emit(Changed{count});
    cx.notify();
  }
};

struct Log {
  std::vector<std::string> lines;
};

class AppTest : public ::testing::Test {
 protected:
  // Must stay declared before app: members are initialised in declaration order, and app binds to
  // what this context returns.
  gui::test::TestAppContext cx;
  App& app = cx.app();
};

TEST_F(AppTest, UpdateAndReadReachTheSameValueAndIdsAreDistinct) {
  auto a = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  auto b = app.new_entity<Counter>([](Context<Counter>&) { return Counter{5}; });
  // update hands back what the callback returns, here the count after the increment.
  int seen = a.update(app, [](Counter& c, Context<Counter>&) { return ++c.count; });
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(a.read(app).count, 1);
  EXPECT_EQ(b.read(app).count, 5);
  EXPECT_NE(a.entity_id(), b.entity_id());
}

TEST_F(AppTest, EventsArriveAfterTheEmittingUpdateReturnsInEmissionOrder) {
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  std::vector<std::string> log;
  auto sub = app.subscribe<Changed>(counter, [&](Entity<Counter>, const Changed& e, App&) {
    log.push_back("event " + std::to_string(e.value));
  });
  // Both increments finish before anything is delivered. The events still read 1 and 2, not 2
  // twice, because each took its value when it was emitted.
  counter.update(app, [&](Counter& c, Context<Counter>& ctx) {
    c.increment(ctx);
    c.increment(ctx);
    log.push_back("update returns");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"update returns", "event 1", "event 2"}));
}

TEST_F(AppTest, NestedUpdatesDeliverWhenTheOutermostReturns) {
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  auto other = app.new_entity<Log>([](Context<Log>&) { return Log{}; });
  std::vector<std::string> log;
  auto sub =
      app.subscribe<Changed>(counter, [&](Entity<Counter>, const Changed&, App&) { log.push_back("event"); });
  // The inner update ends while the outer one on another entity is still running, so its event has
  // to wait: "inner returned" is logged first.
  other.update(app, [&](Log&, Context<Log>&) {
    counter.update(app, [](Counter& c, Context<Counter>& ctx) { c.increment(ctx); });
    log.push_back("inner returned");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"inner returned", "event"}));
}

TEST_F(AppTest, SubscriberMayUpdateTheEmitterAndItsEventsQueueBehind) {
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  auto listener = app.new_entity<Log>([](Context<Log>&) { return Log{}; });
  // Subscribing through the listener's own context gives the callback mutable access to its Log.
  // The subscription is returned out of the update so that it outlives the callback.
  auto sub = listener.update(app, [&](Log&, Context<Log>& cx) {
    return cx.subscribe<Changed>(
        counter, [](Log& self, Entity<Counter> emitter, const Changed& e, Context<Log>& cx) {
          self.lines.push_back("got " + std::to_string(e.value));
          // Re-entrant: the emitter is free again, and what it emits now comes after this event.
          if (e.value < 3) emitter.update(cx, [](Counter& c, Context<Counter>& ccx) { c.increment(ccx); });
          // Logged before the event emitted just above is delivered. Event 1 raises the count to 2
          // and queues event 2, yet "handled 1" comes before "got 2"; the chain ends at 3, where
          // the condition fails.
          self.lines.push_back("handled " + std::to_string(e.value));
        });
  });
  counter.update(app, [](Counter& c, Context<Counter>& ctx) { c.increment(ctx); });
  EXPECT_EQ(listener.read(app).lines,
            (std::vector<std::string>{"got 1", "handled 1", "got 2", "handled 2", "got 3", "handled 3"}));
  EXPECT_EQ(counter.read(app).count, 3);
}

TEST_F(AppTest, DroppedSubscriptionAndGoneSubscriberReceiveNothing) {
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  int calls = 0;
  {
    auto sub = app.subscribe<Changed>(counter, [&](Entity<Counter>, const Changed&, App&) { ++calls; });
    counter.update(app, [](Counter& c, Context<Counter>& ctx) { c.increment(ctx); });
  }
  counter.update(app, [](Counter& c, Context<Counter>& ctx) { c.increment(ctx); });
  EXPECT_EQ(calls, 1);

  // Held in an optional so that the one strong handle can be released mid-test; the subscription
  // below does not keep the entity alive.
  std::optional<Entity<Log>> listener = app.new_entity<Log>([](Context<Log>&) { return Log{}; });
  auto sub = listener->update(app, [&](Log&, Context<Log>& cx) {
    return cx.subscribe<Changed>(counter,
                                 [&](Log&, Entity<Counter>, const Changed&, Context<Log>&) { ++calls; });
  });
  auto weak = listener->downgrade();
  listener.reset();
  EXPECT_TRUE(weak.expired());
  // Updating through a weak handle whose entity is gone reports failure through its result instead
  // of ending the program.
  EXPECT_FALSE(weak.update(app, [](Log&, Context<Log>&) {}));
  // The subscription object still exists here; it is the subscriber's end that silences it, so
  // calls stays at 1.
  counter.update(app, [](Counter& c, Context<Counter>& ctx) { c.increment(ctx); });
  EXPECT_EQ(calls, 1);
}

TEST_F(AppTest, EventsAreTypedAndObserversSeeNotify) {
  struct Other {};
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  int changed = 0, other = 0, observed = 0;
  auto s1 = app.subscribe<Changed>(counter, [&](Entity<Counter>, const Changed&, App&) { ++changed; });
  auto s2 = app.subscribe<Other>(counter, [&](Entity<Counter>, const Other&, App&) { ++other; });
  auto s3 = app.observe(counter, [&](Entity<Counter>, App&) { ++observed; });
  counter.update(app, [](Counter& c, Context<Counter>& ctx) { c.increment(ctx); });
  // Emits without notifying, so the observer count stays at 1 while the Other subscriber runs.
  counter.update(app, [](Counter&, Context<Counter>& ctx) { ctx.emit(Other{}); });
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(observed, 1);
}

TEST_F(AppTest, UpdatingAnEntityInsideItsOwnUpdateIsFatal) {
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  // The statement runs in a child process, so the abort does not end the test run; the text is
  // matched against what the child writes to stderr.
  EXPECT_DEATH(
      counter.update(
          app, [&](Counter&, Context<Counter>&) { counter.update(app, [](Counter&, Context<Counter>&) {}); }),
      "already being updated");
}

TEST_F(AppTest, GlobalsAndTheirObservers) {
  struct Theme {
    std::string name;
  };
  EXPECT_FALSE(app.has_global<Theme>());
  EXPECT_EQ(app.try_global<Theme>(), nullptr);
  int observed = 0;
  // Observing is allowed before the global exists. Setting it and updating it each count once,
  // giving 2.
  auto sub = app.observe_global<Theme>([&](App&) { ++observed; });
  app.set_global(Theme{"dark"});
  EXPECT_EQ(app.global<Theme>().name, "dark");
  app.update_global<Theme>([](Theme& t, App&) { t.name = "light"; });
  EXPECT_EQ(app.global<Theme>().name, "light");
  EXPECT_EQ(observed, 2);
}

TEST_F(AppTest, QuitHooksRunInOrderOnceAndEndTheLoop) {
  std::vector<int> order;
  auto a = app.on_app_quit([&](App&) { order.push_back(1); });
  auto b = app.on_app_quit([&](App&) { order.push_back(2); });
  {
    // Unregistered at the end of this block, before quit, so 3 is missing from the order.
    auto dropped = app.on_app_quit([&](App&) { order.push_back(3); });
  }
  app.quit();
  app.quit();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(cx.platform().quit_requested());
}

// The desktop or a termination signal ending the program goes through the same quit: the hooks
// run once, also when the program quits itself afterwards.
TEST_F(AppTest, AQuitFromOutsideRunsTheQuitHooksOnce) {
  int runs = 0;
  auto hook = app.on_app_quit([&](App&) { ++runs; });
  cx.platform().request_quit_from_outside();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(cx.platform().quit_requested());
  cx.platform().request_quit_from_outside();
  app.quit();
  EXPECT_EQ(runs, 1);
}

// The open-file dialog is awaited in a task: the task resumes with the answer once it comes, the
// dialog got the options, and a task that ended meanwhile is not resumed.
TEST_F(AppTest, TheOpenFileDialogIsAwaitedInATask) {
  using Paths = std::optional<std::vector<std::string>>;
  // A coroutine: the prompt is taken by value so that it lives in the coroutine's frame, while app
  // and answers are references and must outlive the task.
  auto choose = [](App& app, std::string prompt, std::vector<Paths>& answers) -> gui::Task<void> {
    gui::PathPromptOptions options;
    options.prompt = std::move(prompt);
    answers.push_back(co_await app.prompt_for_paths(std::move(options)));
  };
  std::vector<Paths> answers;
  auto first = app.spawn(choose(app, "Escolher ícone da página", answers));
  cx.run_until_parked();
  ASSERT_EQ(cx.platform().path_prompts().size(), 1u);
  EXPECT_EQ(cx.platform().path_prompts()[0].prompt, "Escolher ícone da página");
  EXPECT_TRUE(answers.empty());  // the dialog is still open
  ASSERT_TRUE(cx.platform().answer_path_prompt(std::vector<std::string>{"/tmp/icon.png"}));
  EXPECT_TRUE(answers.empty());  // the task resumes on the executor, not inside the dialog
  cx.run_until_parked();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (Paths{{"/tmp/icon.png"}}));
  EXPECT_TRUE(first.is_finished());

  // Cancelled: none. A dropped task is not resumed by a late answer.
  auto second = app.spawn(choose(app, "Escolher imagem de capa", answers));
  cx.run_until_parked();
  second.cancel();
  // Cancelling the task leaves the dialog open on the platform, so answering still succeeds, but
  // no second entry is added.
  ASSERT_TRUE(cx.platform().answer_path_prompt(std::nullopt));
  cx.run_until_parked();
  EXPECT_EQ(answers.size(), 1u);

  // A scripted answer comes at once.
  cx.platform().set_path_prompt_answer(std::nullopt);
  auto third = app.spawn(choose(app, "", answers));
  cx.run_until_parked();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], Paths{});
  // The scripted answer left no dialog open, so there is nothing to answer.
  EXPECT_FALSE(cx.platform().answer_path_prompt(std::nullopt));
}

// Reads the counter while rendering and subscribes to nothing itself; the counter's notification
// is enough to get it drawn again.
struct CounterView {
  Entity<Counter> counter;
  int renders = 0;
  gui::AnyElement render(gui::Window&, Context<CounterView>&) {
    ++renders;
    return gui::div().id("counter").size(10).child(gui::text(std::to_string(counter.read(*app).count)));
  }
  App* app;
};

TEST_F(AppTest, ManyNotificationsCoalesceIntoOneFrame) {
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  std::optional<Entity<CounterView>> view;
  auto& window = cx.open_window({200, 100}, [&](gui::Window&, App& a) {
    // Aggregate initialisation follows the field order, so the App pointer, declared last, comes
    // third.
    view = a.new_entity<CounterView>([&](Context<CounterView>&) { return CounterView{counter, 0, &a}; });
    return gui::AnyView(*view);
  });
  // The baseline is taken after opening, so frames drawn by then do not count.
  auto frames = window.frame_count();
  for (int i = 0; i < 5; ++i)
    counter.update(app, [](Counter& c, Context<Counter>& ctx) { c.increment(ctx); });
  cx.run_until_parked();
  EXPECT_EQ(window.frame_count(), frames + 1);
  EXPECT_EQ(gui::test::SceneQuery(window.scene()).text_of("counter"), "5");
  // With no new notification, a second run must not draw: the count stays at one above the
  // baseline.
  cx.run_until_parked();
  EXPECT_EQ(window.frame_count(), frames + 1);
}

}  // namespace
