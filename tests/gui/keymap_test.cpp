/*
 * Checks how keystrokes and context predicates are parsed, how a keymap ranks the bindings that
 * match a keystroke, and how the action registry builds actions by name. Context strings go
 * through path() into the list that both the predicates and the keymap are tested against. The
 * small action types declared here are the values that bindings carry, and Undo, Copy and Enter
 * are also registered during static initialisation, before a test body runs. Most tests loop over
 * a table of cases and print the source text when a row fails.
 */
#include "gui/keymap.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using gui::KeyBinding;
using gui::KeyContext;
using gui::Keystroke;

struct Undo : gui::UnitAction<Undo> {
  static constexpr std::string_view NAME = "test::Undo";
};
struct Redo : gui::UnitAction<Redo> {
  static constexpr std::string_view NAME = "test::Redo";
};
struct SelectAll : gui::UnitAction<SelectAll> {
  static constexpr std::string_view NAME = "test::SelectAll";
};
struct SelectDocument : gui::UnitAction<SelectDocument> {
  static constexpr std::string_view NAME = "test::SelectDocument";
};
struct Copy : gui::UnitAction<Copy> {
  static constexpr std::string_view NAME = "test::Copy";
};
// Unlike the unit actions above, this one holds data, so it writes out name, equals and clone
// itself, and equality has to take the flag into account.
struct Enter : gui::Action {
  static constexpr std::string_view NAME = "test::Enter";
  bool secondary = false;
  explicit Enter(bool s) : secondary(s) {}
  std::string_view name() const override { return NAME; }
  bool equals(const gui::Action& other) const override {
    // The cast gives null for an action of another type, so comparing different actions yields
    // false instead of reading a field that is not there.
    auto* o = dynamic_cast<const Enter*>(&other);
    return o && o->secondary == secondary;
  }
  std::unique_ptr<gui::Action> clone() const override { return std::make_unique<Enter>(secondary); }
};

GUI_REGISTER_ACTION(Undo);
GUI_REGISTER_ACTION(Copy);
// The name is registered with a builder that refuses every input. Building it therefore reports
// this message, which the registry test compares word for word.
const gui::RegisterAction<Enter> register_enter{
    [](const nlohmann::ordered_json&) -> Result<std::unique_ptr<gui::Action>> {
      return fail("test::Enter cannot be built from JSON");
    }};

TEST(Keystroke, ParsesModifiersInAnyOrder) {
  struct Case {
    const char* source;
    bool cmd, ctrl, alt, shift;
    const char* key;
  };
  // The last dash can be the key itself: "cmd--" is cmd plus "-", and a lone "-" is a key without
  // modifiers. "secondary" is expected to set the same flag as "cmd".
  for (auto c : std::vector<Case>{{"cmd-shift-z", true, false, false, true, "z"},
                                  {"shift-cmd-z", true, false, false, true, "z"},
                                  {"secondary-enter", true, false, false, false, "enter"},
                                  {"ctrl-cmd-space", true, true, false, false, "space"},
                                  {"alt-shift-left", false, false, true, true, "left"},
                                  {"cmd--", true, false, false, false, "-"},
                                  {"-", false, false, false, false, "-"},
                                  {"cmd-]", true, false, false, false, "]"},
                                  {"pageup", false, false, false, false, "pageup"}}) {
    auto k = Keystroke::parse(c.source);
    // A failed parse has to end the test here, because the checks below dereference the result.
    ASSERT_TRUE(k) << c.source;
    EXPECT_EQ(k->modifiers.platform, c.cmd) << c.source;
    EXPECT_EQ(k->modifiers.control, c.ctrl) << c.source;
    EXPECT_EQ(k->modifiers.alt, c.alt) << c.source;
    EXPECT_EQ(k->modifiers.shift, c.shift) << c.source;
    EXPECT_EQ(k->key, c.key) << c.source;
  }
  EXPECT_EQ(Keystroke::parse("shift-cmd-z")->unparse(), "shift-cmd-z");
  EXPECT_TRUE(Keystroke::parse("cmd-enter")->matches(*Keystroke::parse("secondary-enter")));
  EXPECT_FALSE(Keystroke::parse("hyper-z"));
  // With nothing after the dash there is a modifier but no key, so this is an error, unlike
  // "cmd--".
  EXPECT_FALSE(Keystroke::parse("cmd-"));
}

// Entries run from the outermost context to the innermost. Each one must parse, since the result
// is dereferenced unchecked.
std::vector<KeyContext> path(std::vector<std::string> entries) {
  std::vector<KeyContext> out;
  for (auto& e : entries) out.push_back(*KeyContext::parse(e));
  return out;
}

TEST(ContextPredicate, MatchesOnTheContextPath) {
  struct Case {
    const char* predicate;
    std::vector<std::string> path;
    bool matches;
  };
  // A plain name has to match the last entry, so "Input" fails once "Menu" lies inside it. The ">"
  // operator accepts entries in between: "BlockEditor > Input" matches through "Row".
  for (auto& c : std::vector<Case>{
           {"Input", {"Velmora", "BlockEditor", "Input"}, true},
           {"Input", {"Velmora", "Input", "Menu"}, false},
           {"BlockEditor > Input", {"Velmora", "BlockEditor", "Input"}, true},
           {"BlockEditor > Input", {"BlockEditor", "Row", "Input"}, true},
           {"BlockEditor > Input", {"Velmora", "Input"}, false},
           {"BlockEditor > Input", {"BlockEditor"}, false},
           {"Velmora > BlockEditor > Input", {"Velmora", "Panel", "BlockEditor", "Input"}, true},
           {"Input && !BlockEditor", {"Input"}, true},
           {"Editor && mode == full", {"Editor mode=full"}, true},
           {"Editor && mode != full", {"Editor mode=full"}, false},
           {"Menu || Popover", {"Popover"}, true},
           {"(Menu || Popover) > Input", {"Popover", "Input"}, true},
       }) {
    auto p = gui::ContextPredicate::parse(c.predicate);
    ASSERT_TRUE(p) << c.predicate;
    EXPECT_EQ((*p)->eval(path(c.path)), c.matches) << c.predicate;
  }
  EXPECT_FALSE(gui::ContextPredicate::parse("Input >"));
  EXPECT_FALSE(gui::ContextPredicate::parse("(Input"));
}

TEST(Keymap, DeepestContextWinsThenTheLaterBinding) {
  gui::Keymap keymap;
  keymap.add_bindings({KeyBinding("cmd-a", SelectAll{}, "Input"), KeyBinding("cmd-z", Undo{}, "Input"),
                       KeyBinding("cmd-c", Copy{}, "Input")});
  // Added second on purpose: at equal depth these beat the first batch, so cmd-c in "Input" gives
  // Undo before Copy.
  keymap.add_bindings({KeyBinding("cmd-a", SelectDocument{}, "BlockEditor > Input"),
                       KeyBinding("cmd-a", SelectDocument{}, "BlockEditor"), KeyBinding("cmd-z", Redo{}),
                       KeyBinding("cmd-c", Undo{}, "Input")});

  struct Case {
    const char* keystroke;
    std::vector<std::string> path;
    std::vector<std::string_view> actions;  // best first
  };
  for (auto& c : std::vector<Case>{
           // Same depth: the binding registered later wins.
           {"cmd-a",
            {"BlockEditor", "Input"},
            {"test::SelectDocument", "test::SelectAll", "test::SelectDocument"}},
           {"cmd-a", {"Velmora", "Input"}, {"test::SelectAll"}},
           // Only the editor: its own binding, at depth 1.
           {"cmd-a", {"BlockEditor"}, {"test::SelectDocument"}},
           // A context-free binding has the lowest precedence even when registered last.
           {"cmd-z", {"Input"}, {"test::Undo", "test::Redo"}},
           {"cmd-z", {}, {"test::Redo"}},
           {"cmd-c", {"Input"}, {"test::Undo", "test::Copy"}},
           {"cmd-x", {"Input"}, {}},
       }) {
    auto typed = *Keystroke::parse(c.keystroke);
    auto contexts = path(c.path);
    std::vector<std::string_view> got;
    // For cmd-a in BlockEditor, Input, two bindings match at depth 2 and the later one,
    // "BlockEditor > Input", comes first, followed by "Input". The plain "BlockEditor" binding
    // matches at depth 1 and comes last. Weaker matches stay in the list, so the order matters as
    // much as the content.
    for (auto* b : keymap.bindings_for_input(typed, contexts)) got.push_back(b->action->name());
    EXPECT_EQ(got, c.actions) << c.keystroke;
  }
  auto shortcuts = keymap.bindings_for_action(SelectDocument{});
  ASSERT_EQ(shortcuts.size(), 2u);
  // Looking up by action lists the later binding first: the plain "BlockEditor" one was added
  // after "BlockEditor > Input", and its predicate is a single identifier.
  EXPECT_EQ(shortcuts[0]->context->kind, gui::ContextPredicate::Kind::Identifier);
}

TEST(ActionRegistry, BuildsRegisteredActionsFromJson) {
  auto& registry = gui::ActionRegistry::global();
  // A unit action has no fields to fill, so the JSON passed along does not stop it from being
  // built.
  auto undo = registry.build("test::Undo", nlohmann::ordered_json{{"ignored", true}});
  ASSERT_TRUE(undo);
  EXPECT_EQ((*undo)->name(), "test::Undo");
  EXPECT_TRUE((*undo)->equals(Undo{}));
  EXPECT_FALSE((*undo)->equals(Copy{}));
  auto enter = registry.build("test::Enter", nullptr);
  ASSERT_FALSE(enter);
  EXPECT_EQ(enter.error().message, "test::Enter cannot be built from JSON");
  // An unregistered name is reported as a failed result, just like a builder that refuses.
  EXPECT_FALSE(registry.build("test::Missing", nullptr));
  EXPECT_TRUE(Enter(true).equals(Enter(true)));
  EXPECT_FALSE(Enter(true).equals(Enter(false)));
  EXPECT_TRUE(Enter(true).clone()->equals(Enter(true)));
  EXPECT_EQ(registry.name_of(typeid(Copy)), "test::Copy");
}

}  // namespace
