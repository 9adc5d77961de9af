// The foreground executor: callbacks, one-shot timers and coroutine tasks on the UI thread.
//
// The backend drives it: it calls `run_ready` when woken, and arranges a wake-up at
// `next_deadline`. Nothing here blocks or sleeps; time comes only from the injected clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "gui/clock.h"
#include "gui/task.h"

namespace gui {

// What the executor needs of the backend's event loop.
class Waker {
 public:
  virtual ~Waker() = default;
  // New work is ready now: call `run_ready` soon.
  virtual void wake() = 0;
  // The earliest timer changed: call `run_ready` at or after `deadline`.
  virtual void wake_at(Instant deadline) = 0;
};

namespace detail {
struct TaskState {
  std::coroutine_handle<> root;
  std::function<bool()> alive;  // empty: always alive
  ForegroundExecutor* executor = nullptr;
  bool finished = false;
  bool cancelled = false;
};
}  // namespace detail

// The handle of a spawned task. Dropping it cancels the task (its frame is destroyed at its
// current suspension point); `detach` lets the task run to its end on its own.
class [[nodiscard]] TaskHandle {
 public:
  TaskHandle() = default;
  TaskHandle(TaskHandle&& o) noexcept = default;
  TaskHandle& operator=(TaskHandle&& o) noexcept;
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;
  ~TaskHandle();

  void detach() { state_.reset(); }
  void cancel();
  // True once the task returned or was cancelled (also when its entity went away).
  bool is_finished() const;

 private:
  friend class ForegroundExecutor;
  explicit TaskHandle(std::weak_ptr<detail::TaskState> s) : state_(std::move(s)) {}
  std::weak_ptr<detail::TaskState> state_;
};

class ForegroundExecutor {
 public:
  ForegroundExecutor(const Clock& clock, Waker* waker);
  ~ForegroundExecutor();
  ForegroundExecutor(const ForegroundExecutor&) = delete;
  ForegroundExecutor& operator=(const ForegroundExecutor&) = delete;

  // An awaitable that resumes the awaiting task once `delay` has passed on the clock.
  // A zero delay still yields to the next turn.
  class Timer {
   public:
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      executor_->schedule(deadline_, h.promise().state, h);
    }
    void await_resume() const noexcept {}

   private:
    friend class ForegroundExecutor;
    Timer(ForegroundExecutor* e, Instant d) : executor_(e), deadline_(d) {}
    ForegroundExecutor* executor_;
    Instant deadline_;
  };

  Timer timer(Duration delay);
  // Starts `task` on the next turn. With `alive`, the task ends (is destroyed at its suspension
  // point) as soon as `alive()` is false when it would resume.
  TaskHandle spawn(Task<void> task, std::function<bool()> alive = {});
  // Runs `fn` on the next turn.
  void post(std::function<void()> fn);
  // Runs `fn` once after `delay`; dropping the handle cancels it.
  TaskHandle post_after(Duration delay, std::function<void()> fn);

  // Runs every task and callback that is due at the clock's current time, including work they
  // make due meanwhile; returns how many steps ran.
  std::size_t run_ready();
  std::optional<Instant> next_deadline() const;
  bool has_pending_work() const;
  const Clock& clock() const { return clock_; }

  void cancel(detail::TaskState* state);
  // For awaitables answered by a callback: a function that resumes `handle`, suspended in the task
  // `state`, on the next turn; it does nothing once that task has ended.
  std::function<void()> resumer(detail::TaskState* state, std::coroutine_handle<> handle);

 private:
  struct Entry {
    std::weak_ptr<detail::TaskState> state;
    std::coroutine_handle<> handle;
  };
  void schedule(Instant deadline, detail::TaskState* state, std::coroutine_handle<> h);
  void resume(Entry entry);
  void destroy_task(detail::TaskState* state);

  const Clock& clock_;
  Waker* waker_;
  std::unordered_map<detail::TaskState*, std::shared_ptr<detail::TaskState>> tasks_;
  std::map<std::pair<Instant, std::uint64_t>, Entry> timers_;
  std::deque<std::function<void()>> callbacks_;
  std::uint64_t sequence_ = 0;
  detail::TaskState* running_ = nullptr;
};

// A value that a callback delivers later (a dialog's answer), awaited in a task: `co_await`
// resumes with it on the executor's next turn after it arrived, or at once when it is there
// already. A task that ends before the answer comes is simply not resumed.
template <class T>
class Pending {
 public:
  explicit Pending(ForegroundExecutor& executor) : slot_(std::make_shared<Slot>()), executor_(&executor) {}

  // What the producer calls, once, with the value.
  std::function<void(T)> resolver() const {
    return [slot = slot_](T value) {
      if (slot->value) return;
      slot->value.emplace(std::move(value));
      if (auto resume = std::exchange(slot->resume, {})) resume();
    };
  }

  bool await_ready() const noexcept { return slot_->value.has_value(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    slot_->resume = executor_->resumer(h.promise().state, h);
  }
  T await_resume() { return std::move(*slot_->value); }

 private:
  struct Slot {
    std::optional<T> value;
    std::function<void()> resume;
  };
  std::shared_ptr<Slot> slot_;
  ForegroundExecutor* executor_;
};

}  // namespace gui
