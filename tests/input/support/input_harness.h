#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/canvas.h"
#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/state.h"

namespace input_test {

// A headless window whose root view tracks one input's focus handle, and the events it emitted.
class InputHarness {
 public:
  using InputState = input::state::InputState;
  using Build = std::function<InputState(InputState)>;

  explicit InputHarness(Build build = {});

  gui::test::TestAppContext& cx() { return cx_; }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  const gui::Entity<InputState>& input() const { return *input_; }
  const InputState& state() { return input_->read(app()); }
  std::string value() { return state().value(); }

  // Runs fn(InputState&, Window&, Context&) as one update of the input.
  template <class F>
  decltype(auto) with(F&& fn) {
    return input_->update(app(),
                          [&](InputState& s, gui::Context<InputState>& c) { return fn(s, *window_, c); });
  }

  void type(std::string_view text);
  void compose(std::string_view text);
  void advance(gui::Duration by) { cx_.advance_clock(by); }

  std::vector<input::state::InputEvent>& events() { return events_; }
  size_t count(size_t tag) const;
  std::vector<size_t> tags() const;

 private:
  // Tracks the input's focus and registers its text-input handler while painting, as the text
  // element does.
  struct Host {
    gui::FocusHandle focus;
    gui::WeakEntity<InputState> input;
    gui::AnyElement render(gui::Window&, gui::Context<Host>&);
  };

  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<InputState>> input_;
  std::optional<gui::Entity<Host>> host_;  // the window holds its root view weakly
  std::vector<input::state::InputEvent> events_;
  gui::Subscription subscription_;
};

}  // namespace input_test
