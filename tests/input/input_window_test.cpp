// Typing into an input in a real window on a real X server: the test re-runs itself in an X server of its
// own, opens a window through the Qt platform, and lets xdotool type into it the way a person would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/qt_window.h"
#include "gui/window.h"
#include "input/actions.h"
#include "input/input.h"
#include "input/state.h"
#include "kit/popup_menu.h"
#include "tests/common/qt_events.h"
#include "tests/common/xvfb.h"

namespace {

using testing_support::process_events_until;
using testing_support::xdotool;

using input::state::InputState;

constexpr const char* kChildVariable = "VELMORA_INPUT_WINDOW_CHILD";

struct Field {
  gui::Entity<InputState> input;
  gui::AnyElement render(gui::Window&, gui::Context<Field>&) {
    return gui::div()
        .size_full()
        .padding(20)
        .bg(gui::rgb(0xffffff))
        .child(input::input::Input::new_(input).into_element());
  }
};

// The window half, run inside the X server that the test below starts.
void type_into_a_real_window() {
  gui::qt::QtPlatform platform;
  gui::App app(platform);
  input::state::init(app);
  kit::popup_menu::init(app);
  gui::WindowOptions options;
  options.title = "Velmora input test";
  options.bounds = gui::Bounds{{40, 40}, {360, 120}};
  std::optional<gui::Entity<InputState>> state;
  std::optional<gui::Entity<Field>> view;  // the window holds its root weakly
  gui::Window& window = app.open_window(options, [&](gui::Window& w, gui::App& a) {
    state = a.new_entity<InputState>([&](gui::Context<InputState>& cx) { return InputState::new_(w, cx); });
    view = a.new_entity<Field>([&](gui::Context<Field>&) { return Field{*state}; });
    return gui::AnyView(*view);
  });
  auto& native = dynamic_cast<gui::qt::QtWindow&>(window.platform_window()).native();
  ASSERT_TRUE(process_events_until([&] { return native.isExposed() && native.frames_painted() > 0; }));
  const QString id = QString::number(native.winId());
  ASSERT_EQ(xdotool({"windowfocus", "--sync", id}), 0);
  ASSERT_TRUE(process_events_until([&] { return native.isActive(); }));

  // A click on the field focuses it; typed keys become its text and carry the caret along.
  ASSERT_EQ(xdotool({"mousemove", "--window", id, "60", "36", "click", "1"}), 0);
  ASSERT_TRUE(process_events_until([&] { return state->read(app).focus_handle().is_focused(window); }));
  ASSERT_EQ(xdotool({"type", "--delay", "20", "Hello vl"}), 0);
  ASSERT_TRUE(process_events_until([&] { return state->read(app).value() == "Hello vl"; }))
      << "text: " << state->read(app).value();
  EXPECT_EQ(state->read(app).cursor(), 8u);
  // The painted caret follows: it sits after the last character.
  ASSERT_TRUE(process_events_until([&] {
    const auto& layout = state->read(app).last_layout();
    return layout && layout->cursor_bounds && state->read(app).last_cursor() == 8u;
  }));
  const float caret_after_typing = state->read(app).last_layout()->cursor_bounds->origin.x;

  // Left moves the caret back over one character; what is typed next goes in there.
  ASSERT_EQ(xdotool({"key", "Left", "Left"}), 0);
  ASSERT_TRUE(process_events_until([&] { return state->read(app).cursor() == 6u; }));
  ASSERT_EQ(xdotool({"type", "X"}), 0);
  ASSERT_TRUE(process_events_until([&] { return state->read(app).value() == "Hello Xvl"; }))
      << "text: " << state->read(app).value();
  EXPECT_EQ(state->read(app).cursor(), 7u);
  ASSERT_TRUE(process_events_until([&] { return state->read(app).last_cursor() == 7u; }));
  EXPECT_LT(state->read(app).last_layout()->cursor_bounds->origin.x, caret_after_typing);

  // Backspace removes the character before the caret.
  ASSERT_EQ(xdotool({"key", "BackSpace"}), 0);
  ASSERT_TRUE(process_events_until([&] { return state->read(app).value() == "Hello vl"; }));
  native.close();
}

TEST(InputRealWindow, TypingIntoAFieldChangesItsTextAndMovesTheCaretUnderXvfb) {
  if (std::getenv(kChildVariable)) return type_into_a_real_window();
  testing_support::expect_passes_under_xvfb(
      "InputRealWindow.TypingIntoAFieldChangesItsTextAndMovesTheCaretUnderXvfb", kChildVariable);
}

}  // namespace
