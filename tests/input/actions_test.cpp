/*
 * Checks the path from a keystroke to an input field's action, first on its own and then in a
 * running field. The first two tests look at the keymap and the action registry directly, without
 * a window. The others type into a focused field through the edit harness, whose owner logs the
 * actions that reach it; that log tells whether the field took a key or passed it on, and the
 * value, caret and selection tell what the field did.
 */
#include "input/actions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "gui/keymap.h"
#include "tests/input/support/edit_harness.h"

namespace {

namespace st = input::state;
using input_test::EditHarness;

// Each key must find exactly one binding inside an "Input" context and none without a context.
// Several keys may lead to one action, but no two rows may be the same keystroke.
TEST(ActionsTest, EveryKeystrokeOfInputProducesItsAction) {
  const std::pair<const char*, const char*> table[] = {
      {"backspace", "input::Backspace"},
      {"delete", "input::Delete"},
      {"cmd-backspace", "input::DeleteToBeginningOfLine"},
      {"cmd-delete", "input::DeleteToEndOfLine"},
      {"alt-backspace", "input::DeleteToPreviousWordStart"},
      {"alt-delete", "input::DeleteToNextWordEnd"},
      {"enter", "input::Enter"},
      {"shift-enter", "input::Enter"},
      {"secondary-enter", "input::Enter"},
      {"escape", "input::Escape"},
      {"tab", "input::IndentInline"},
      {"shift-tab", "input::OutdentInline"},
      {"cmd-]", "input::Indent"},
      {"cmd-[", "input::Outdent"},
      {"cmd-z", "input::Undo"},
      {"cmd-shift-z", "input::Redo"},
      {"cmd-x", "input::Cut"},
      {"cmd-v", "input::Paste"},
      {"cmd-.", "input::ToggleCodeActions"},
      {"cmd-c", "input::Copy"},
      {"cmd-a", "input::SelectAll"},
      {"left", "input::MoveLeft"},
      {"right", "input::MoveRight"},
      {"shift-left", "ui::SelectLeft"},
      {"shift-right", "ui::SelectRight"},
      {"home", "input::MoveHome"},
      {"ctrl-a", "input::MoveHome"},
      {"cmd-left", "input::MoveHome"},
      {"end", "input::MoveEnd"},
      {"ctrl-e", "input::MoveEnd"},
      {"cmd-right", "input::MoveEnd"},
      {"cmd-up", "input::MoveToStart"},
      {"cmd-down", "input::MoveToEnd"},
      {"alt-left", "input::MoveToPreviousWord"},
      {"alt-right", "input::MoveToNextWord"},
      {"shift-home", "input::SelectToStartOfLine"},
      {"ctrl-shift-a", "input::SelectToStartOfLine"},
      {"shift-cmd-left", "input::SelectToStartOfLine"},
      {"shift-end", "input::SelectToEndOfLine"},
      {"ctrl-shift-e", "input::SelectToEndOfLine"},
      {"shift-cmd-right", "input::SelectToEndOfLine"},
      {"alt-shift-left", "input::SelectToPreviousWordStart"},
      {"alt-shift-right", "input::SelectToNextWordEnd"},
      {"cmd-shift-up", "input::SelectToStart"},
      {"cmd-shift-down", "input::SelectToEnd"},
      {"ctrl-cmd-space", "input::ShowCharacterPalette"},
      {"cmd-f", "input::Search"},
      {"up", "input::MoveUp"},
      {"down", "input::MoveDown"},
      {"shift-up", "ui::SelectUp"},
      {"shift-down", "ui::SelectDown"},
      {"pageup", "input::MovePageUp"},
      {"pagedown", "input::MovePageDown"},
  };
  // Ties the table to the number of default bindings at compile time: when that count changes, the
  // test does not build until the table has as many rows.
  static_assert(std::size(table) == st::kBindingCount);
  gui::Keymap keymap;
  keymap.add_bindings(st::default_bindings());
  ASSERT_EQ(keymap.size(), st::kBindingCount);
  const std::vector<gui::KeyContext> path{*gui::KeyContext::parse("Input")};
  std::set<std::string> keystrokes;
  for (const auto& [keys, name] : table) {
    const auto typed = gui::Keystroke::parse(keys);
    ASSERT_TRUE(typed) << keys;
    // The set holds the parsed keystroke written out again, so duplicates are found by keystroke
    // and not by the spelling in the table.
    keystrokes.insert(typed->unparse());
    const auto found = keymap.bindings_for_input(*typed, path);
    ASSERT_EQ(found.size(), 1u) << keys;
    EXPECT_EQ(found[0]->action->name(), name) << keys;
    // Outside an input these keys mean nothing.
    EXPECT_TRUE(keymap.bindings_for_input(*typed, {}).empty()) << keys;
  }
  EXPECT_EQ(keystrokes.size(), st::kBindingCount);  // no keystroke twice
  // Enter carries its flag.
  const auto shift_enter = keymap.bindings_for_input(*gui::Keystroke::parse("shift-enter"), path);
  // The cast is unchecked and relies on the table above, which maps this key to input::Enter. Both
  // keys share that action, and only the flag tells them apart.
  EXPECT_TRUE(static_cast<const st::Enter&>(*shift_enter[0]->action).secondary);
  const auto enter = keymap.bindings_for_input(*gui::Keystroke::parse("enter"), path);
  EXPECT_FALSE(static_cast<const st::Enter&>(*enter[0]->action).secondary);
}

TEST(ActionsTest, AllActionNamesResolveAndOnlyEnterRefusesJson) {
  // Some of these, such as input::GoToDefinition, have no row in the key table, so they are
  // registered without a default key.
  const char* names[] = {"input::Backspace",
                         "input::MoveToStartOfLine",
                         "input::MoveToEndOfLine",
                         "input::GoToDefinition",
                         "ui::SelectLeft",
                         "ui::SelectDown",
                         "input::Copy"};
  for (const char* name : names) {
    EXPECT_TRUE(gui::ActionRegistry::global().build(name, nlohmann::ordered_json::object())) << name;
  }
  size_t count = 0;
  for (const auto& name : gui::ActionRegistry::global().names()) {
    // Each match adds one. The prefixes keep out actions that other code in the same program
    // registers, such as the harness's test actions.
    count += name.starts_with("input::") || name.starts_with("ui::Select");
  }
  EXPECT_EQ(count, st::kActionTypeCount);
  // Enter's build gives back an error with a message instead of an action, so callers must check
  // the result before using it.
  const auto enter = gui::ActionRegistry::global().build("input::Enter", nullptr);
  ASSERT_FALSE(enter);
  EXPECT_EQ(enter.error().message, "input::Enter cannot be built from JSON");
  // Equality looks at the flag as well as the type, and a clone has to keep the flag.
  EXPECT_TRUE(st::Enter(true).equals(st::Enter(true)));
  EXPECT_FALSE(st::Enter(true).equals(st::Enter(false)));
  EXPECT_TRUE(st::Backspace().equals(st::Backspace()));
  EXPECT_TRUE(static_cast<const st::Enter&>(*st::Enter(true).clone()).secondary);
}

TEST(ActionsTest, ADeeperContextsBindingWins) {
  EditHarness h;
  h.set_value("hello");
  h.focus();
  ASSERT_TRUE(h.key("cmd-a"));
  EXPECT_EQ(h.owner_actions(), std::vector<std::string>{"test::SelectDocument"});
  // The caret sits after "hello" and nothing is selected. Had the input's own SelectAll run, the
  // range would be 0 to 5.
  EXPECT_EQ(h.selection(), (input::Range{5, 5}));
  // Other keys still reach the input.
  ASSERT_TRUE(h.key("home"));
  EXPECT_EQ(h.caret(), 0u);
}

TEST(ActionsTest, SingleLineFieldsPassVerticalKeysToTheirOwner) {
  EditHarness h;
  h.set_value("field");
  h.focus();
  // A field with one line has no row to move to, so these actions go on to the owner, in the order
  // typed, and the caret stays where it was.
  for (const char* key : {"up", "down", "shift-up", "pagedown"}) h.key(key);
  EXPECT_EQ(h.owner_actions(), (std::vector<std::string>{"input::MoveUp", "input::MoveDown", "ui::SelectUp",
                                                         "input::MovePageDown"}));
  EXPECT_EQ(h.caret(), 5u);
}

TEST(ActionsTest, ADisabledInputStillMovesSelectsAndCopies) {
  EditHarness h;
  h.set_value("locked text");
  h.with([](auto& s, auto&, auto& c) {
    s.set_disabled(true);
    // The changed state needs a redraw, and running until parked lets it happen before the first
    // key is sent.
    c.notify();
  });
  h.cx().run_until_parked();
  h.focus();
  // A known content beforehand shows that the later copy really replaces it.
  h.set_clipboard("before");
  h.key("left");
  // "locked text" is 11 bytes with the caret at its end, so one step left gives 10, and shift-home
  // then selects 0 to 10.
  EXPECT_EQ(h.caret(), 10u);
  h.key("shift-home");
  EXPECT_EQ(h.selection(), (input::Range{0, 10}));
  h.key("cmd-a");  // the owner's binding wins here; select with the input's own action
  h.with([](auto& s, auto&, auto& c) { s.select_all(c); });
  h.key("cmd-c");
  EXPECT_EQ(h.clipboard(), "locked text");
  // The cmd-a above was logged by the owner; clearing leaves only the three editing keys to
  // compare.
  h.owner_actions().clear();
  h.key("backspace");
  h.key("cmd-v");
  h.key("cmd-z");
  EXPECT_EQ(h.value(), "locked text");
  // The disabled input does not take the editing actions, so they reach the owner while the text
  // stays as it was.
  EXPECT_EQ(h.owner_actions(), (std::vector<std::string>{"input::Backspace", "input::Paste", "input::Undo"}));
}

TEST(ActionsTest, ShowCharacterPaletteAsksTheWindow) {
  EditHarness h;
  h.focus();
  ASSERT_TRUE(h.key("ctrl-cmd-space"));
  // The palette belongs to the platform, so the action ends as a request that the test window
  // counts: one keystroke, one request.
  auto& window = static_cast<gui::test::TestWindow&>(h.window().platform_window());
  EXPECT_EQ(window.character_palette_requests(), 1);
}

}  // namespace
