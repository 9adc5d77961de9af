// Tab through real text fields: a single-line input lets Tab through to the window, which moves
// focus to the next field (shift-Tab to the previous); a multi-line input keeps Tab and indents.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "input/input.h"
#include "input/state.h"
#include "kit/popup_menu.h"

namespace {

using input::input::Input;
using input::state::InputState;
namespace st = input::state;

struct Form {
  std::vector<gui::Entity<InputState>> fields;
  gui::AnyElement render(gui::Window&, gui::Context<Form>&) {
    auto column = gui::div().flex_col().w(300);
    for (auto& field : fields) column.child(Input::new_(field).into_element());
    return column;
  }
};

TEST(TabOrder, TabAndShiftTabWalkThreeSingleLineFieldsAndAMultiLineFieldKeepsTab) {
  gui::test::TestAppContext cx;
  st::init(cx.app());
  kit::popup_menu::init(cx.app());
  std::vector<gui::Entity<InputState>> fields;
  gui::Window& window = cx.open_window({300, 300}, [&](gui::Window& w, gui::App& app) {
    for (int i = 0; i < 4; ++i)
      fields.push_back(app.new_entity<InputState>([&](gui::Context<InputState>& c) {
        InputState state = InputState::new_(w, c);
        return i == 3 ? std::move(state).multi_line(4) : std::move(state);
      }));
    return gui::AnyView(app.new_entity<Form>([&](gui::Context<Form>&) { return Form{fields}; }));
  });
  gui::test::TestInput keys(cx, window);
  auto focused = [&]() -> int {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].read(cx.app()).focus_handle().is_focused(window)) return static_cast<int>(i);
    return -1;
  };
  fields[0].update(cx.app(), [&](InputState& s, gui::Context<InputState>& c) { s.focus(window, c); });
  cx.run_until_parked();
  ASSERT_EQ(focused(), 0);

  struct Step {
    std::string keystroke;
    int focused;
  };
  const Step walk[] = {{"tab", 1}, {"tab", 2}, {"shift-tab", 1}, {"shift-tab", 0}, {"shift-tab", 3}};
  for (const Step& step : walk) {
    EXPECT_TRUE(keys.keystroke(step.keystroke));
    EXPECT_EQ(focused(), step.focused) << step.keystroke;
  }
  // The multi-line field takes Tab as an indentation and keeps focus; the single-line ones never
  // took a tab into their text.
  EXPECT_TRUE(keys.keystroke("tab"));
  EXPECT_EQ(focused(), 3);
  EXPECT_FALSE(fields[3].read(cx.app()).value().empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fields[i].read(cx.app()).value(), "") << i;
}

}  // namespace
