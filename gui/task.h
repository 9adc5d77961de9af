// Coroutine tasks for the foreground executor.
//
// A `Task<T>` is lazy: it runs when awaited by another task or when spawned on the executor. Tasks
// run only on the UI thread; they suspend on timers (`co_await executor.timer(d)`) or on other tasks.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace gui {

class ForegroundExecutor;

template <class T = void>
class Task;

namespace detail {

struct TaskState;

template <class Promise>
struct TaskAwaiter {
  std::coroutine_handle<Promise> handle;
  bool await_ready() noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
    handle.promise().state = parent.promise().state;
    handle.promise().continuation = parent;
    return handle;
  }
  auto await_resume() {
    if constexpr (requires { handle.promise().value; }) {
      return std::move(*handle.promise().value);
    }
  }
};

struct PromiseBase {
  TaskState* state = nullptr;  // the spawned root this coroutine runs under
  std::coroutine_handle<> continuation;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      if (auto c = h.promise().continuation) return c;
      mark_root_finished(h.promise().state);
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  // Errors are values in this code base; an exception escaping a task is a bug.
  void unhandled_exception() noexcept { std::terminate(); }

  static void mark_root_finished(TaskState* state) noexcept;
};

// Where a task's result waits for the awaiting task; a `Task<void>` has none.
template <class T>
struct TaskResult {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskResult<void> {
  void return_void() {}
};

template <class T>
struct TaskPromise : PromiseBase, TaskResult<T> {
  Task<T> get_return_object();
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;

  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  auto operator co_await() && noexcept { return detail::TaskAwaiter<promise_type>{handle_}; }

  std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

 private:
  friend promise_type;
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() {
  return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

}  // namespace gui
