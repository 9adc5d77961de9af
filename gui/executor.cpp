/*
 * Runs callbacks and coroutine tasks from one loop, run_ready. spawn registers a task in tasks_,
 * which holds the lasting strong reference to its state, while handles and timer entries hold weak
 * ones. A suspended task comes back by way of schedule, which files it in timers_, and resume,
 * which first asks whether it may still run. Its frame is destroyed by destroy_task or, if the
 * task is left over, by the executor's destructor.
 */
#include "gui/executor.h"

namespace gui {

void detail::PromiseBase::mark_root_finished(TaskState* state) noexcept {
  if (state) state->finished = true;
}

TaskHandle& TaskHandle::operator=(TaskHandle&& o) noexcept {
  if (this != &o) {
    cancel();
    state_ = std::move(o.state_);
  }
  return *this;
}

TaskHandle::~TaskHandle() {
  cancel();
}

void TaskHandle::cancel() {
  if (auto s = state_.lock()) s->executor->cancel(s.get());
  state_.reset();
}

bool TaskHandle::is_finished() const {
  auto s = state_.lock();
  // An expired state counts as finished, and so does an empty or detached handle, which has
  // nothing to lock.
  return !s || s->finished || s->cancelled;
}

ForegroundExecutor::ForegroundExecutor(const Clock& clock, Waker* waker) : clock_(clock), waker_(waker) {}

ForegroundExecutor::~ForegroundExecutor() {
  timers_.clear();
  callbacks_.clear();
  // Destroying a frame can destroy TaskHandles it owns, which call cancel; with the map moved
  // aside, that cannot erase from the map being walked.
  auto tasks = std::move(tasks_);
  for (auto& [raw, state] : tasks) {
    if (state->root) state->root.destroy();
    state->root = {};
  }
}

ForegroundExecutor::Timer ForegroundExecutor::timer(Duration delay) {
  return Timer(this, clock_.now() + delay);
}

TaskHandle ForegroundExecutor::spawn(Task<void> task, std::function<bool()> alive) {
  auto state = std::make_shared<detail::TaskState>();
  auto handle = task.release();
  handle.promise().state = state.get();
  state->root = handle;
  state->alive = std::move(alive);
  state->executor = this;
  // Must precede schedule, which ignores a state it cannot find in tasks_.
  tasks_.emplace(state.get(), state);
  schedule(clock_.now(), state.get(), handle);
  return TaskHandle(state);
}

void ForegroundExecutor::post(std::function<void()> fn) {
  callbacks_.push_back(std::move(fn));
  if (waker_) waker_->wake();
}

TaskHandle ForegroundExecutor::post_after(Duration delay, std::function<void()> fn) {
  auto run = [](ForegroundExecutor& self, Duration d, std::function<void()> f) -> Task<void> {
    co_await self.timer(d);
    f();
  };
  return spawn(run(*this, delay, std::move(fn)));
}

void ForegroundExecutor::schedule(Instant deadline, detail::TaskState* state, std::coroutine_handle<> h) {
  auto it = tasks_.find(state);
  if (it == tasks_.end()) return;
  // Taken before the insert. With a timer at 50 and the clock at 10, adding 30 calls wake_at(30),
  // while adding 80 calls nothing, because run_ready re-arms the waker when it ends.
  bool earliest = timers_.empty() || deadline < timers_.begin()->first.first;
  timers_.emplace(std::pair{deadline, sequence_++}, Entry{it->second, h});
  if (!waker_) return;
  if (deadline <= clock_.now()) {
    waker_->wake();
  } else if (earliest) {
    waker_->wake_at(deadline);
  }
}

void ForegroundExecutor::destroy_task(detail::TaskState* state) {
  auto it = tasks_.find(state);
  if (it == tasks_.end()) return;
  auto keep = it->second;  // the state outlives the frame's destruction
  // Erased first, so a cancel coming from a destructor inside the frame finds no entry and cannot
  // destroy the frame twice.
  tasks_.erase(it);
  if (keep->root) keep->root.destroy();
  keep->root = {};
}

void ForegroundExecutor::cancel(detail::TaskState* state) {
  state->cancelled = true;
  // A task that cancels itself while running is destroyed once it suspends.
  if (state == running_) return;
  destroy_task(state);
}

std::function<void()> ForegroundExecutor::resumer(detail::TaskState* state, std::coroutine_handle<> handle) {
  auto it = tasks_.find(state);
  if (it == tasks_.end()) return {};
  // The state, not the executor, is what the callback may outlive.
  return [weak = std::weak_ptr(it->second), handle] {
    auto s = weak.lock();
    if (!s || !s->root || !s->executor) return;
    s->executor->schedule(s->executor->clock_.now(), s.get(), handle);
  };
}

void ForegroundExecutor::resume(Entry entry) {
  // Cancelling leaves timer entries in place; they surface here at their deadline and are dropped,
  // as the state has expired or its root is null.
  auto state = entry.state.lock();
  if (!state || !state->root) return;
  if (state->cancelled || (state->alive && !state->alive())) {
    state->cancelled = true;
    destroy_task(state.get());
    return;
  }
  auto* previous = running_;
  running_ = state.get();
  entry.handle.resume();
  running_ = previous;
  if (state->finished || state->cancelled) destroy_task(state.get());
}

std::size_t ForegroundExecutor::run_ready() {
  std::size_t steps = 0;
  for (;;) {
    if (!callbacks_.empty()) {
      auto fn = std::move(callbacks_.front());
      callbacks_.pop_front();
      fn();
      ++steps;
      continue;
    }
    if (!timers_.empty() && timers_.begin()->first.first <= clock_.now()) {
      // The entry leaves the map before the task runs, since the task may add timers; equal
      // deadlines come out in sequence_ order.
      auto node = timers_.extract(timers_.begin());
      resume(std::move(node.mapped()));
      ++steps;
      continue;
    }
    break;
  }
  if (waker_ && !timers_.empty()) waker_->wake_at(timers_.begin()->first.first);
  return steps;
}

std::optional<Instant> ForegroundExecutor::next_deadline() const {
  if (!callbacks_.empty()) return clock_.now();
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

bool ForegroundExecutor::has_pending_work() const {
  return !callbacks_.empty() || !timers_.empty();
}

}  // namespace gui
