/*
 * Hosts one input's state in a headless window without its full element: the root view tracks
 * focus and registers the text handler, while type and compose call the state's text methods
 * directly. Events gather in events_ once the constructor has subscribed, and no method here
 * clears them.
 */
#include "tests/input/support/input_harness.h"

namespace input_test {

gui::AnyElement InputHarness::Host::render(gui::Window&, gui::Context<Host>&) {
  return gui::div().track_focus(focus).child(
      gui::canvas([](gui::Bounds, gui::Window&, gui::App&) { return 0; },
                  [focus = focus, input = input](gui::Bounds, int&, gui::Window& window, gui::App&) {
                    // Registered from the paint callback, so each paint of the canvas renews it.
                    window.handle_input(focus, std::make_shared<input::state::InputHandler>(input, window));
                  }));
}

InputHarness::InputHarness(Build build) {
  window_ = &cx_.open_window({400, 300}, [&](gui::Window& window, gui::App& app) {
    input_ = app.new_entity<InputState>([&](gui::Context<InputState>& c) {
      InputState state = InputState::new_(window, c);
      return build ? build(std::move(state)) : std::move(state);
    });
    const gui::FocusHandle focus = input_->read(app).focus_handle();
    // The view's handle is weak; input_ is the strong one that keeps the state alive.
    host_ = app.new_entity<Host>([&](gui::Context<Host>&) { return Host{focus, input_->downgrade()}; });
    return gui::AnyView(*host_);
  });
  subscription_ = app().subscribe<input::state::InputEvent>(
      *input_, [this](gui::Entity<InputState>, const input::state::InputEvent& event, gui::App&) {
        events_.push_back(event);
      });
  cx_.run_until_parked();
}

// No range is passed, so the state decides where the text goes. The app is not run to idle
// afterwards.
void InputHarness::type(std::string_view text) {
  with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) {
    s.replace_text_in_range(std::nullopt, text, w, c);
  });
}

void InputHarness::compose(std::string_view text) {
  with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) {
    s.replace_and_mark_text_in_range(std::nullopt, text, std::nullopt, w, c);
  });
}

size_t InputHarness::count(size_t tag) const {
  size_t n = 0;
  for (const auto& event : events_) n += event.tag() == tag;
  return n;
}

std::vector<size_t> InputHarness::tags() const {
  std::vector<size_t> out;
  for (const auto& event : events_) out.push_back(event.tag());
  return out;
}

}  // namespace input_test
