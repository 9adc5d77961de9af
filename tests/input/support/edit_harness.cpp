/*
 * Opens a headless window whose root view wraps one input in an owner element, so tests can drive
 * it by keystroke, pointer or direct update. The constructor binds keys, opens the window, then
 * sets up the simulated input and the event subscription, as both need what the window callback
 * created. Actions that reach the owner are logged in a vector shared with the view. set_value,
 * select and focus run the app until it is idle, so a test reads settled state after them.
 */
#include "tests/input/support/edit_harness.h"

#include <algorithm>
#include <cmath>

#include "gui/canvas.h"
#include "gui/div.h"
#include "input/rope_ext.h"

namespace input_test {

using input::state::InputState;

namespace {

// What an owner binds for itself over an input ("a deeper context wins").
struct OwnerSelectDocument : gui::UnitAction<OwnerSelectDocument> {
  static constexpr std::string_view NAME = "test::SelectDocument";
};

// The handler keeps its own reference to the log, so it stays valid however often the element
// carrying it is rebuilt.
template <class A>
gui::Div record(gui::Div div, std::shared_ptr<std::vector<std::string>> log) {
  return std::move(div).on_action<A>(
      [log](const A& action, gui::Window&, gui::App&) { log->push_back(std::string(action.name())); });
}

}  // namespace

gui::AnyElement EditHarness::Host::render(gui::Window&, gui::Context<Host>& cx) {
  namespace st = input::state;
  auto element = st::attach_actions(gui::div().id("input").relative().size_full(), input, cx.app());
  // The state's own view (the text element), and over it the pointer's hitbox.
  gui::Div painted = std::move(element)
                         .child(gui::AnyElement(input))
                         .child(gui::canvas([](gui::Bounds bounds, gui::Window& window,
                                               gui::App&) { return window.insert_hitbox(bounds, false); },
                                            [input = input](gui::Bounds, gui::Hitbox& hitbox,
                                                            gui::Window& window, gui::App&) {
                                              // Receives the hitbox that the first callback
                                              // returned, which ties the listeners to the bounds
                                              // of the frame being painted.
                                              st::paint_pointer_listeners(window, hitbox, input);
                                            })
                                    .absolute()
                                    .inset(0));
  element = std::move(painted);
  auto owner = gui::div()
                   .key_context("Owner")
                   .w(kInputBounds.size.width)
                   .h(kInputBounds.size.height)
                   .text_size(metrics.font_size)
                   .line_height(metrics.line_height);
  owner = record<st::Enter>(std::move(owner), owner_actions);
  owner = record<st::Escape>(std::move(owner), owner_actions);
  owner = record<st::IndentInline>(std::move(owner), owner_actions);
  owner = record<st::OutdentInline>(std::move(owner), owner_actions);
  owner = record<st::Backspace>(std::move(owner), owner_actions);
  owner = record<st::Paste>(std::move(owner), owner_actions);
  owner = record<st::Undo>(std::move(owner), owner_actions);
  owner = record<st::MoveUp>(std::move(owner), owner_actions);
  owner = record<st::MoveDown>(std::move(owner), owner_actions);
  owner = record<st::SelectUp>(std::move(owner), owner_actions);
  owner = record<st::MovePageDown>(std::move(owner), owner_actions);
  owner = record<OwnerSelectDocument>(std::move(owner), owner_actions);
  return std::move(owner).child(std::move(element));
}

EditHarness::EditHarness(Build build, bool bind_default_keys, EditMetrics metrics) {
  if (bind_default_keys) {
    input::state::init(app());
    kit::popup_menu::init(app());
    app().bind_keys({gui::KeyBinding("cmd-a", OwnerSelectDocument{}, "Owner > Input")});
  }
  window_ = &cx_.open_window({400, 300}, [&](gui::Window& window, gui::App& app) {
    input_ = app.new_entity<InputState>([&](gui::Context<InputState>& c) {
      InputState state = InputState::new_(window, c);
      // An empty build leaves the state as new_ made it.
      return build ? build(std::move(state)) : std::move(state);
    });
    // Host copies the pointer to the log, not the log, so owner_actions() sees what the view's
    // handlers append.
    host_ = app.new_entity<Host>([&](gui::Context<Host>&) { return Host{*input_, owner_actions_, metrics}; });
    return gui::AnyView(*host_);
  });
  test_input_.emplace(cx_, *window_);
  // The window callback fills input_, so subscribing any earlier would dereference an empty
  // optional.
  subscription_ = app().subscribe<input::state::InputEvent>(
      *input_, [this](gui::Entity<InputState>, const input::state::InputEvent& event, gui::App&) {
        events_.push_back(event);
      });
  cx_.run_until_parked();
}

void EditHarness::set_value(std::string_view text) {
  with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) { s.set_value(text, w, c); });
  cx_.run_until_parked();
  // Cleared after the app has gone idle, so events caused by the set-up, late ones included, are
  // not mistaken for the test's own.
  events_.clear();
}

// Offsets count bytes, not characters: in "é1" the digit starts at 2. Unlike set_value and focus,
// this keeps the events it causes.
void EditHarness::select(size_t start, size_t end) {
  with(
      [&](InputState& s, gui::Window&, gui::Context<InputState>& c) { s.set_byte_selection(start, end, c); });
  cx_.run_until_parked();
}

void EditHarness::focus() {
  with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) { s.focus(w, c); });
  cx_.run_until_parked();
  events_.clear();
}

std::vector<size_t> EditHarness::tags() const {
  std::vector<size_t> out;
  for (const auto& event : events_) out.push_back(event.tag());
  return out;
}

// An empty clipboard and one without a plain text entry both give "", so a test cannot tell them
// apart here.
std::string EditHarness::clipboard() {
  const auto item = app().read_from_clipboard();
  if (!item) return "";
  const std::string* text = item->find("text/plain");
  return text ? *text : "";
}

void EditHarness::set_clipboard(std::string text) {
  app().write_to_clipboard(gui::ClipboardItem::plain_text(std::move(text)));
}

}  // namespace input_test
