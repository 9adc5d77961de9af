// What reaches an input from outside: a new value starts a fresh history with both stacks empty,
// and ill-formed UTF-8 from the clipboard, the input method and the owner is repaired on entry.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "input/state.h"
#include "tests/input/support/edit_harness.h"
#include "tests/input/support/input_harness.h"

namespace {

using input::state::InputState;
using input_test::EditHarness;
using input_test::InputHarness;
using namespace std::chrono_literals;

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(InputValue, SetValueEmptiesTheRedoStackToo) {
  InputHarness h;
  h.type("a");
  h.advance(2s);
  h.type("b");
  h.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  ASSERT_EQ(h.value(), "a");
  ASSERT_FALSE(h.state().history().redos().empty());
  h.with([](InputState& s, gui::Window& w, auto& c) { s.set_value("outra página", w, c); });
  EXPECT_TRUE(h.state().history().undos().empty());
  EXPECT_TRUE(h.state().history().redos().empty());
  // A redo right after the switch would put the old "b" into the new text.
  h.with([](InputState& s, gui::Window& w, auto& c) { s.redo(w, c); });
  EXPECT_EQ(h.value(), "outra página");
}

TEST(InputValue, IllFormedTextFromOutsideIsRepaired) {
  const struct {
    const char* source;
    std::function<void(EditHarness&)> enter;
  } cases[] = {
      {"clipboard",
       [](EditHarness& h) {
         h.set_clipboard("x\xC3");
         h.key("cmd-v");
       }},
      {"input method",
       [](EditHarness& h) {
         h.with([](InputState& s, gui::Window& w, auto& c) {
           s.replace_and_mark_text_in_range(std::nullopt, "x\xC3", std::nullopt, w, c);
         });
         h.with([](InputState& s, gui::Window& w, auto& c) {
           s.replace_text_in_range(std::nullopt, "x\xC3", w, c);
         });
       }},
      {"set_value", [](EditHarness& h) { h.set_value("x\xC3"); }},
      {"insert",
       [](EditHarness& h) {
         h.with([](InputState& s, gui::Window& w, auto& c) { s.insert("x\xC3", w, c); });
       }},
  };
  for (const auto& c : cases) {
    EditHarness h;
    h.focus();
    c.enter(h);
    EXPECT_EQ(h.value(), std::string("x") + kReplacement) << c.source;
    EXPECT_EQ(h.caret(), h.value().size()) << c.source;
  }
}

}  // namespace
