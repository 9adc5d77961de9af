// The window root's record of the focused input: set by the focused input's paint, cleared when it
// loses focus, and cleared a frame later when an unfocused input finds itself still recorded.
#include <gtest/gtest.h>

#include <optional>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/state.h"
#include "kit/root.h"
#include "tests/input/support/input_harness.h"

namespace {

using input::state::InputState;

// Two inputs, one above the other, in a window whose root view is the kit root.
struct Two {
  gui::Entity<InputState> first;
  gui::Entity<InputState> second;
  gui::AnyElement render(gui::Window&, gui::Context<Two>&) {
    return gui::div()
        .flex_col()
        .w(400)
        .text_size(20)
        .line_height(20)
        .child(gui::div().h(20).child(gui::AnyElement(first)))
        .child(gui::div().h(20).child(gui::AnyElement(second)));
  }
};

class FocusedInputRecord : public ::testing::Test {
 protected:
  FocusedInputRecord() {
    window = &cx.open_window({400, 300}, [this](gui::Window& w, gui::App& app) {
      const auto make = [&] {
        return app.new_entity<InputState>(
            [&](gui::Context<InputState>& c) { return InputState::new_(w, c); });
      };
      auto first = make();
      auto second = make();
      two = app.new_entity<Two>([&](gui::Context<Two>&) { return Two{first, second}; });
      root = kit::new_root(app, *two);
      return gui::AnyView(*root);
    });
    cx.run_until_parked();
  }

  std::optional<gui::EntityId> recorded() { return root->read(cx.app()).focused_input; }
  const gui::Entity<InputState>& first() { return two->read(cx.app()).first; }
  const gui::Entity<InputState>& second() { return two->read(cx.app()).second; }
  void focus(const gui::Entity<InputState>& input) {
    input.update(cx.app(), [&](InputState& s, gui::Context<InputState>& c) { s.focus(*window, c); });
    cx.run_until_parked();
  }

  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::Entity<Two>> two;
  std::optional<gui::Entity<kit::Root>> root;
};

TEST_F(FocusedInputRecord, FollowsTheFocusedInputAndIsClearedOnBlur) {
  EXPECT_EQ(kit::root_of(*window, cx.app()), root);
  EXPECT_EQ(recorded(), std::nullopt);
  focus(first());
  EXPECT_EQ(recorded(), first().entity_id());
  // The first input's blur clears the record; the second input's paint sets it.
  focus(second());
  EXPECT_EQ(recorded(), second().entity_id());
  // Within the frame that reports the blur: its paint only scheduled the clearing, the blur did it.
  window->blur();
  cx.draw(*window);
  EXPECT_EQ(recorded(), std::nullopt);
  cx.run_until_parked();
  EXPECT_EQ(recorded(), std::nullopt);
}

TEST_F(FocusedInputRecord, AnUnfocusedInputStillRecordedIsClearedAtTheNextFrame) {
  focus(second());
  // The record names the first input, which is not focused (as when its focus went elsewhere without
  // a blur of its own).
  root->update(cx.app(),
               [&](kit::Root& r, gui::Context<kit::Root>&) { r.focused_input = first().entity_id(); });
  window->refresh();
  cx.draw(*window);
  // The second input, focused and not recorded, takes the record back at once.
  EXPECT_EQ(recorded(), second().entity_id());

  root->update(cx.app(),
               [&](kit::Root& r, gui::Context<kit::Root>&) { r.focused_input = first().entity_id(); });
  window->blur();
  cx.run_until_parked();
  // The blur cleared it; now the unfocused first input is recorded again and painted.
  root->update(cx.app(),
               [&](kit::Root& r, gui::Context<kit::Root>&) { r.focused_input = first().entity_id(); });
  window->refresh();
  cx.draw(*window);
  EXPECT_EQ(recorded(), first().entity_id());  // this paint only schedules the clearing
  cx.draw(*window);
  EXPECT_EQ(recorded(), std::nullopt);
  // Nothing is left to clear: the window settles.
  cx.run_until_parked();
  EXPECT_FALSE(window->is_dirty());
}

TEST(FocusedInputRecordWithoutKitRoot, AnotherKindOfRootViewIsNotFound) {
  input_test::InputHarness h;
  EXPECT_EQ(kit::root_of(h.window(), h.app()), std::nullopt);
}

}  // namespace
