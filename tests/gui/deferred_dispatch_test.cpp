// Keys, actions and focus inside overlays: a field drawn deferred (in a popup) stays on the key
// path of the place it was deferred from, so the window's bindings, the key contexts around that
// place and its ancestors' action handlers all reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/overlay.h"
#include "gui/test/test_platform.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::FocusHandle;
using gui::KeyBinding;
using gui::Window;
using gui_test::ClosureView;

UNIT_ACTION(ReadMode, "deferred_dispatch::ReadMode");
UNIT_ACTION(HidePanel, "deferred_dispatch::HidePanel");
UNIT_ACTION(FieldEnter, "deferred_dispatch::FieldEnter");
UNIT_ACTION(PopupClose, "deferred_dispatch::PopupClose");

// A window-like root ("Velmora") holding an owner with a focus handle, which opens a popup: a
// deferred, anchored box with a text field ("Input") inside.
class DeferredDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the application binds them: the field's own keys first, the window's after them (so
    // that at equal depth the window's binding wins).
    cx.app().bind_keys({
        KeyBinding("cmd-enter", FieldEnter{}, "Input"),
        KeyBinding("enter", FieldEnter{}, "Input"),
        KeyBinding("cmd-w", PopupClose{}, "Popup"),
        KeyBinding("cmd-enter", ReadMode{}),
        KeyBinding("cmd-enter", ReadMode{}, "Velmora > Input"),
        KeyBinding("escape", HidePanel{}),
    });
    window = &gui_test::open(cx, {400, 300}, [this](Window&, Context<ClosureView>&) -> AnyElement {
      auto field = gui::div()
                       .id("field")
                       .key_context("Input")
                       .track_focus(field_focus)
                       .w(100)
                       .h(20)
                       .on_action<FieldEnter>(
                           [this](const FieldEnter&, Window&, App&) { log.push_back("field enter"); });
      auto popup = gui::div()
                       .id("popup")
                       .key_context("Popup")
                       .w(120)
                       .h(40)
                       .child(std::move(field))
                       .on_action<PopupClose>(
                           [this](const PopupClose&, Window&, App&) { log.push_back("popup close"); });
      return gui::div()
          .id("velmora")
          .key_context("Velmora")
          .size_full()
          .on_action<ReadMode>([this](const ReadMode&, Window&, App&) { log.push_back("read mode"); })
          .on_action<HidePanel>([this](const HidePanel&, Window&, App&) { log.push_back("hide panel"); })
          .child(gui::div()
                     .id("owner")
                     .track_focus(owner_focus)
                     .w(200)
                     .h(100)
                     .child(gui::deferred(gui::anchored().child(std::move(popup))).with_priority(1)));
    });
    input.emplace(cx, *window);
    field_focus.focus(*window);
    cx.run_until_parked();
  }

  gui::test::TestAppContext cx;
  FocusHandle field_focus{cx.app()};
  FocusHandle owner_focus{cx.app()};
  Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
  std::vector<std::string> log;
};

TEST_F(DeferredDispatchTest, AFieldInAPopupReachesTheWindowBindingsAndTheContextsAroundIt) {
  struct Case {
    std::string keystroke;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // "Velmora > Input" holds only with the root's context on the field's path; it takes the key
      // from the field's own binding, and the handler of the root around the popup's place runs.
      {"cmd-enter", {"read mode"}},
      // A binding without context, handled by the root.
      {"escape", {"hide panel"}},
      // The field's own binding still reaches the field.
      {"enter", {"field enter"}},
      // The popup's own context and handler, between the field and the root.
      {"cmd-w", {"popup close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keystroke);
    log.clear();
    EXPECT_TRUE(input->keystroke(c.keystroke));
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(DeferredDispatchTest, TheContextPathAndFocusContainmentRunThroughThePlaceOfTheOverlay) {
  std::vector<std::string> contexts;
  for (const auto& context : window->context_stack())
    for (const char* name : {"Velmora", "Popup", "Input"})
      if (context.contains(name)) contexts.push_back(name);
  EXPECT_EQ(contexts, (std::vector<std::string>{"Velmora", "Popup", "Input"}));
  // The owner that opened the popup contains the focused field, and the field lies within it.
  EXPECT_TRUE(owner_focus.contains_focused(*window));
  EXPECT_TRUE(field_focus.is_focused(*window));
  owner_focus.focus(*window);
  cx.run_until_parked();
  EXPECT_TRUE(field_focus.within_focused(*window));
}

TEST_F(DeferredDispatchTest, ClickingTheFieldInThePopupFocusesItAndKeepsTheOwnerContaining) {
  window->blur();
  cx.run_until_parked();
  EXPECT_FALSE(owner_focus.contains_focused(*window));
  auto field = gui::test::SceneQuery(window->scene()).find("field");
  ASSERT_TRUE(field);
  input->click(field->bounds.center());
  EXPECT_TRUE(field_focus.is_focused(*window));
  EXPECT_TRUE(owner_focus.contains_focused(*window));
  log.clear();
  EXPECT_TRUE(input->keystroke("cmd-enter"));
  EXPECT_EQ(log, (std::vector<std::string>{"read mode"}));
}

}  // namespace
