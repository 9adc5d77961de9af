// The contexts divs declare: parsed once per source and shared by their copies, while a change to
// one copy stays in that copy, and a malformed source fails every time it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/keymap.h"
#include "gui/test/test_platform.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::KeyContext;
using gui::Window;
using gui_test::ClosureView;

UNIT_ACTION(Poke, "div_key_context_test::Poke");

// Changes are made on both sides of a copy, first to the copy and later to the original (built),
// and neither may show on the other side. Parsing the same source again must also give just its
// own entries, whatever was done to earlier results.
TEST(KeyContextSharing, AChangeToOneCopyLeavesTheOthersAndTheNextParseAsTheyWere) {
  KeyContext parsed = *KeyContext::parse("Editor mode=full");
  KeyContext copy = parsed;
  copy.add("Extra");
  copy.set("mode", "other");
  EXPECT_TRUE(copy.contains("Extra"));
  EXPECT_FALSE(parsed.contains("Extra"));
  EXPECT_EQ(parsed.get("mode"), "full");

  KeyContext again = *KeyContext::parse("Editor mode=full");
  EXPECT_TRUE(again.contains("Editor"));
  EXPECT_FALSE(again.contains("Extra"));
  EXPECT_EQ(again.get("mode"), "full");
  again.add("Mine");
  EXPECT_FALSE(KeyContext::parse("Editor mode=full")->contains("Mine"));

  KeyContext built;
  EXPECT_TRUE(built.empty());
  built.add("Alone");
  KeyContext built_copy = built;
  built.add("Later");
  EXPECT_FALSE(built_copy.contains("Later"));
  EXPECT_TRUE(built.contains("Alone"));
  EXPECT_FALSE(KeyContext().contains("Alone"));
  EXPECT_EQ(KeyContext().get("mode"), std::nullopt);
}

TEST(KeyContextSharing, ManyDistinctSourcesEachParseToTheirOwnEntries) {
  // More sources than are kept, twice over: the ones pushed out parse again correctly.
  for (int round = 0; round < 3; ++round) {
    // Each round goes through the same 40 sources, so a name comes up again only after the 39
    // others. Looking for the next number too, such as Ctx8 in the context of Ctx7, catches a
    // result mixed up with its neighbour's.
    for (int i = 0; i < 40; ++i) {
      const std::string name = "Ctx" + std::to_string(i);
      auto context = KeyContext::parse(name + " index=" + std::to_string(i));
      ASSERT_TRUE(context.has_value()) << name;
      EXPECT_TRUE(context->contains(name)) << name;
      EXPECT_FALSE(context->contains("Ctx" + std::to_string(i + 1))) << name;
      EXPECT_EQ(context->get("index"), std::to_string(i)) << name;
    }
  }
  // The second round repeats the same malformed source: the failure and its message must not
  // depend on this being the first parse.
  for (int round = 0; round < 2; ++round) {
    auto bad = KeyContext::parse("Editor =full");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message.find("Missing key"), std::string::npos);
  }
  EXPECT_TRUE(KeyContext::parse("")->empty());
  EXPECT_TRUE(KeyContext::parse("   ")->empty());
}

// The binding matches only if Field with mode=edit sits below Outer on the focused element's path,
// so each "p" heard shows that the contexts of that frame were in place.
TEST(KeyContextSharing, ADivDeclaringAContextEveryFrameKeepsItsBindingsAndAParsedOneWorksAlike) {
  gui::test::TestAppContext cx;
  cx.app().bind_keys({gui::KeyBinding("p", Poke{}, "Outer > Field && mode == edit")});
  std::vector<std::string> heard;
  // Made once outside the render closure, so the div of each new frame tracks the same handle and
  // focus survives the refreshes.
  gui::FocusHandle focus{cx.app()};
  bool pre_parsed = false;
  const KeyContext field = *KeyContext::parse("Field mode=edit");
  auto& window = gui_test::open(cx, {100, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto inner = gui::div().track_focus(focus).size(50).on_action<Poke>(
        [&](const Poke&, Window&, App&) { heard.push_back(pre_parsed ? "parsed" : "source"); });
    inner =
        pre_parsed ? std::move(inner).key_context(field) : std::move(inner).key_context("Field mode=edit");
    return gui::div().key_context("Outer").size_full().child(std::move(inner));
  });
  window.focus(focus);
  cx.run_until_parked();
  gui::test::TestInput input(cx, window);
  for (int frame = 0; frame < 3; ++frame) {
    window.refresh();
    cx.run_until_parked();
    EXPECT_TRUE(input.keystroke("p"));
  }
  // The flag picks the key_context argument while rendering, so a frame must be drawn before the
  // key is sent. The handler reads the flag only when the action arrives, which is why this last
  // press logs "parsed".
  pre_parsed = true;
  window.refresh();
  cx.run_until_parked();
  EXPECT_TRUE(input.keystroke("p"));
  EXPECT_EQ(heard, (std::vector<std::string>{"source", "source", "source", "parsed"}));
}

}  // namespace
