// The input's right-click menu: its rows, choosing one, closing it, and focus while it is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "input/state.h"
#include "kit/popup_menu.h"
#include "tests/input/support/edit_harness.h"

namespace {

using input::Range;
using input::state::ActivePopup;
using input_test::EditHarness;

const kit::popup_menu::PopupMenu& menu(EditHarness& h) {
  return h.state().context_menu().read(h.app());
}

gui::test::SceneQuery scene(EditHarness& h) {
  return gui::test::SceneQuery(h.window().scene());
}

// The centre of a painted menu row.
gui::Point row_centre(EditHarness& h, size_t row) {
  const auto painted = scene(h).find("popup-menu-item#" + std::to_string(row));
  EXPECT_TRUE(painted) << "row " << row << " is not painted";
  if (!painted) return {};
  return painted->bounds.center();
}

TEST(ContextMenuTest, ARightClickOpensFourRowsEnabledAsTheInputAllows) {
  struct Case {
    bool disabled;
    Range selection;
    bool clipboard;
    std::vector<bool> enabled;  // Cut, Copy, Paste, Select All
  };
  const std::vector<Case> cases = {
      {false, {0, 5}, true, {true, true, true, true}},
      {false, {3, 3}, true, {false, false, true, true}},
      {false, {0, 5}, false, {true, true, false, true}},
      {true, {0, 5}, true, {false, true, false, true}},
  };
  for (const auto& c : cases) {
    EditHarness h;
    h.set_value("hello world");
    h.focus();
    if (c.clipboard) h.set_clipboard("x");
    h.with([&](auto& s, auto&, auto&) { s.set_disabled(c.disabled); });
    h.select(c.selection.start, c.selection.end);
    // The menu is made by the first right-click.
    EXPECT_FALSE(h.state().has_context_menu());
    h.input().click(EditHarness::cell(3), gui::MouseButton::Right);
    h.cx().run_until_parked();

    ASSERT_EQ(h.state().active_popup(), ActivePopup::ContextMenu);
    const auto& rows = menu(h).rows();
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::string> labels = {"Cut", "Copy", "Paste", "", "Select All"};
    const std::vector<std::string> actions = {"input::Cut", "input::Copy", "input::Paste", "",
                                              "input::SelectAll"};
    std::vector<bool> enabled;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].label, labels[i]);
      EXPECT_EQ(rows[i].is_separator(), i == 3);
      if (rows[i].is_separator()) continue;
      EXPECT_EQ(rows[i].action->name(), actions[i]);
      enabled.push_back(rows[i].enabled);
      EXPECT_EQ(scene(h).text_of("popup-menu-item#" + std::to_string(i)), labels[i]);
    }
    EXPECT_EQ(enabled, c.enabled) << "disabled " << c.disabled << ", selection " << c.selection.start << ".."
                                  << c.selection.end << ", clipboard " << c.clipboard;
    // Drawn at the pointer, above the input.
    const auto panel = scene(h).find("popup-menu");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->bounds.origin, EditHarness::cell(3));
  }
}

TEST(ContextMenuTest, TheMenuStaysInsideTheWindowNearItsCorner) {
  EditHarness h;
  h.set_value("hello world");
  h.focus();
  const gui::Point corner{395, 95};
  h.input().click(corner, gui::MouseButton::Right);
  h.cx().run_until_parked();
  const auto panel = scene(h).find("popup-menu");
  ASSERT_TRUE(panel);
  EXPECT_LE(panel->bounds.right(), 400 - kit::popup_menu::kWindowMargin);
  EXPECT_GE(panel->bounds.left(), kit::popup_menu::kWindowMargin);
  EXPECT_LE(panel->bounds.bottom(), 300 - kit::popup_menu::kWindowMargin);
}

TEST(ContextMenuTest, ChoosingARowRunsItsActionOnTheInputAndGivesTheFocusBack) {
  EditHarness h;
  h.set_value("hello world");
  h.focus();
  h.select(0, 5);
  h.input().click(EditHarness::cell(2), gui::MouseButton::Right);
  h.cx().run_until_parked();
  EXPECT_EQ(h.selection(), (Range{0, 5}));  // a press inside the selection keeps it

  h.input().click(row_centre(h, 4));  // "Select All"
  h.cx().run_until_parked();
  EXPECT_EQ(h.selection(), (Range{0, 11}));
  EXPECT_FALSE(menu(h).is_open());
  EXPECT_EQ(h.state().active_popup(), ActivePopup::None);
  EXPECT_FALSE(scene(h).find("popup-menu"));
  EXPECT_TRUE(h.state().focus_handle().is_focused(h.window()));
  for (const auto& e : h.events()) EXPECT_FALSE(e.is<input::state::InputEvent::Blur>());

  // Cut goes through the input's own operation: the clipboard gets the text and the input loses it.
  h.select(6, 11);
  h.input().click(EditHarness::cell(7), gui::MouseButton::Right);
  h.cx().run_until_parked();
  h.input().click(row_centre(h, 0));
  h.cx().run_until_parked();
  EXPECT_EQ(h.clipboard(), "world");
  EXPECT_EQ(h.value(), "hello ");

  // Paste puts it back at the caret.
  h.input().click(EditHarness::cell(0), gui::MouseButton::Right);
  h.cx().run_until_parked();
  h.input().click(row_centre(h, 2));
  h.cx().run_until_parked();
  EXPECT_EQ(h.value(), "worldhello ");
}

TEST(ContextMenuTest, ADisabledRowDoesNothingAndTheMenuStaysOpen) {
  EditHarness h;
  h.set_value("hello");
  h.focus();
  h.input().click(EditHarness::cell(2), gui::MouseButton::Right);  // no selection: no cut, no copy
  h.cx().run_until_parked();
  h.input().click(row_centre(h, 0));
  h.cx().run_until_parked();
  EXPECT_TRUE(menu(h).is_open());
  EXPECT_EQ(h.value(), "hello");
}

TEST(ContextMenuTest, APressOutsideOrEscapeClosesTheMenuAndKeepsTheSelection) {
  for (const bool by_escape : {false, true}) {
    EditHarness h;
    h.set_value("hello world");
    h.focus();
    h.select(0, 5);
    h.input().click(EditHarness::cell(1), gui::MouseButton::Right);
    h.cx().run_until_parked();
    ASSERT_TRUE(menu(h).is_open());
    if (by_escape) {
      EXPECT_TRUE(h.key("escape"));
    } else {
      h.input().mouse_down({300, 250});  // below the input, outside the menu
      h.input().mouse_up({300, 250});
    }
    h.cx().run_until_parked();
    EXPECT_FALSE(menu(h).is_open()) << "by escape " << by_escape;
    EXPECT_EQ(h.state().active_popup(), ActivePopup::None);
    EXPECT_EQ(h.selection(), (Range{0, 5}));
    EXPECT_EQ(h.value(), "hello world");  // escape went to the menu, not to the input
    EXPECT_TRUE(h.state().focus_handle().is_focused(h.window()));
  }
}

TEST(ContextMenuTest, TheInputIsNotBlurredByItsOwnMenuButIsWhenTheFocusMovesOn) {
  EditHarness h;
  h.set_value("hello world");
  h.focus();
  h.select(0, 5);
  h.input().click(EditHarness::cell(2), gui::MouseButton::Right);
  h.cx().run_until_parked();
  // The menu holds the focus now; the input reports nothing and keeps its selection and caret.
  EXPECT_TRUE(menu(h).focus_handle().is_focused(h.window()));
  EXPECT_FALSE(h.state().focus_handle().is_focused(h.window()));
  EXPECT_EQ(h.selection(), (Range{0, 5}));
  for (const auto& e : h.events()) EXPECT_FALSE(e.is<input::state::InputEvent::Blur>());
  EXPECT_TRUE(h.with([](auto& s, auto& w, auto& c) { return s.show_cursor(w, c); }));

  // The focus leaves the menu for something else: the menu closes and the input is blurred.
  h.window().blur();
  h.cx().run_until_parked();
  EXPECT_FALSE(menu(h).is_open());
  EXPECT_EQ(h.state().active_popup(), ActivePopup::None);
  size_t blurs = 0;
  for (const auto& e : h.events()) blurs += e.is<input::state::InputEvent::Blur>();
  EXPECT_EQ(blurs, 1u);
  EXPECT_FALSE(h.with([](auto& s, auto& w, auto& c) { return s.show_cursor(w, c); }));
}

}  // namespace
