#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "input/state.h"

namespace input_test {

// The text style an owner gives its input: by default 20 px characters on 20 px rows.
struct EditMetrics {
  float font_size = 20;
  float line_height = 20;
};

// A headless window: an owner view (key context "Owner") holding one input's element, which declares
// "Input", attaches the input's handlers, draws the input's own view (its text element) and paints its
// pointer listeners. The monospace test text system at 20 px makes every character 10 px wide; rows
// are 20 px high. Actions that reach the owner are recorded by name.
class EditHarness {
 public:
  using InputState = input::state::InputState;
  using Build = std::function<InputState(InputState)>;

  // The input element fills (0, 0, 400, 100) of a 400 by 300 window.
  static constexpr gui::Bounds kInputBounds{{0, 0}, {400, 100}};
  static constexpr float kFontSize = 20;
  static constexpr float kCharWidth = 10;
  static constexpr float kLineHeight = 20;

  explicit EditHarness(Build build = {}, bool bind_default_keys = true, EditMetrics metrics = EditMetrics{});

  gui::test::TestAppContext& cx() { return cx_; }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput& input() { return *test_input_; }
  const gui::Entity<InputState>& entity() const { return *input_; }
  const InputState& state() { return input_->read(app()); }
  std::string value() { return state().value(); }
  input::Range selection() { return state().selection_range(); }
  size_t caret() { return state().cursor(); }

  template <class F>
  decltype(auto) with(F&& fn) {
    return input_->update(app(),
                          [&](InputState& s, gui::Context<InputState>& c) { return fn(s, *window_, c); });
  }
  void set_value(std::string_view text);
  void select(size_t start, size_t end);
  void focus();
  // Sends the keystroke through the window; true when something handled it.
  bool key(std::string_view keystroke) { return test_input_->keystroke(keystroke); }
  // The centre of the byte cell at (column, row).
  static gui::Point cell(size_t column, size_t row = 0) {
    return {(static_cast<float>(column) + 0.25f) * kCharWidth,
            (static_cast<float>(row) + 0.5f) * kLineHeight};
  }

  std::vector<std::string>& owner_actions() { return *owner_actions_; }
  std::vector<input::state::InputEvent>& events() { return events_; }
  std::vector<size_t> tags() const;
  std::string clipboard();
  void set_clipboard(std::string text);

 private:
  struct Host {
    gui::Entity<InputState> input;
    std::shared_ptr<std::vector<std::string>> owner_actions;
    EditMetrics metrics;
    gui::AnyElement render(gui::Window&, gui::Context<Host>&);
  };

  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<InputState>> input_;
  std::optional<gui::Entity<Host>> host_;
  std::optional<gui::test::TestInput> test_input_;
  std::shared_ptr<std::vector<std::string>> owner_actions_ = std::make_shared<std::vector<std::string>>();
  std::vector<input::state::InputEvent> events_;
  gui::Subscription subscription_;
};

}  // namespace input_test
