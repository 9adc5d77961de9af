/*
 * Drives a popover through clicks, keys, direct calls and clock steps, then compares three views
 * of it: the open flag, the events it emitted and what the scene really contains. The harness
 * hosts one popover entity in a test window and records its events and content builds. Open state
 * and visibility are checked separately because a closing panel can stay painted while it fades.
 * Fades depend on the test clock, so tests advance it before they look at the scene.
 */
#include "tarvic-ui/src/popover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "tarvic-ui/src/dialog.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tests/gui/support/test_view.h"

namespace {

using std::chrono::milliseconds;
using tarvic_ui::menu::Align;
using tarvic_ui::menu::Side;
using tarvic_ui::popover::Popover;
using tarvic_ui::popover::PopoverEvent;

const PopoverEvent kOpened = PopoverEvent::open_changed(true);
const PopoverEvent kClosed = PopoverEvent::open_changed(false);

// Hosts one popover in a window. The content builder, the event listener and the window's render
// closure all capture this, so a harness must stay where it was constructed. Members are destroyed
// in reverse order, which lets the subscription, the entity handle and the input go before the app
// context.
struct Harness {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
  std::optional<gui::Entity<Popover>> popover;
  std::vector<PopoverEvent> events;
  gui::Subscription subscription;
  int builds = 0;
  std::string text = "first";

  // An 80 x 32 trigger with its top-left corner at `at`.
  Harness(std::function<Popover(Popover)> configure, gui::Point at = {20, 20}, gui::Size size = {400, 300}) {
    popover = cx.app().new_entity<Popover>([&](gui::Context<Popover>& c) {
      return configure(Popover::new_(c)
                           .trigger([](bool, gui::Window&, gui::App&) {
                             return gui::AnyElement(gui::div().id("opener").w(80).h(32));
                           })
                           .content([this](gui::Window&, gui::App&) {
                             ++builds;
                             std::vector<gui::AnyElement> out;
                             out.push_back(gui::div().id("body").w(120).h(40).child(gui::text(text)));
                             return out;
                           }));
    });
    subscription = cx.app().subscribe<PopoverEvent>(
        *popover, [this](gui::Entity<Popover>, const PopoverEvent& e, gui::App&) { events.push_back(e); });
    // The entity has to exist by now, because the render closure dereferences popover.
    window = &gui_test::open(cx, size, [this, at](gui::Window&, gui::Context<gui_test::ClosureView>&) {
      return gui::AnyElement(gui::div().size_full().relative().child(
          gui::div().absolute().left(at.x).top(at.y).child(gui::AnyElement(*popover))));
    });
    input.emplace(cx, *window);
    for (int i = 0; i < 2; ++i) cx.draw(*window);
  }
  const Popover& read() { return popover->read(cx.app()); }
  template <class F>
  void update(F&& fn) {
    // Runs the change inside the entity's update, then lets pending work finish and draws, so that
    // callers can query the scene straight away.
    popover->update(cx.app(), [&](Popover& p, gui::Context<Popover>& c) { fn(p, c); });
    cx.run_until_parked();
    cx.draw(*window);
  }
  void focus() {
    cx.app().update([&](gui::App&) { read().focus_handle().focus(*window); });
    cx.draw(*window);
  }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  // Looks for the painted body, not the open flag. During a fade-out this is still true while
  // is_open() is already false.
  bool shown() { return scene().find("body").has_value(); }
};

// The configure step for tests that want the popover's defaults.
Popover same(Popover p) {
  return p;
}

TEST(Popover, TriggerTogglesAndPressesOutsideClose) {
  Harness h(same);
  // The middle of the trigger: 20 + 80 / 2 and 20 + 32 / 2.
  const gui::Point trigger = {60, 36};
  h.input->click(trigger);
  EXPECT_TRUE(h.read().is_open());
  // A press on the trigger of an open popover must not count as an outside press that closes it,
  // followed by a click that opens it again. The two recorded events prove there was a single
  // close.
  h.input->click(trigger);
  EXPECT_FALSE(h.read().is_open());
  EXPECT_EQ(h.events, (std::vector<PopoverEvent>{kOpened, kClosed}));

  h.input->click(trigger);
  ASSERT_TRUE(h.shown());
  h.input->click(h.scene().find("body")->bounds.center());
  EXPECT_TRUE(h.read().is_open());
  h.events.clear();
  // The press alone closes the popover, with no release needed. The point lies near the window's
  // bottom right corner, clear of both trigger and panel.
  h.input->mouse_down({390, 290});
  EXPECT_FALSE(h.read().is_open());
  EXPECT_FALSE(h.shown());
  EXPECT_EQ(h.events, std::vector<PopoverEvent>{kClosed});
}

TEST(Popover, KeysOpenAndClose) {
  Harness h(same);
  h.focus();
  struct Step {
    const char* key;
    bool open;
  };
  // Escape does nothing while closed; enter and space nothing while open.
  const Step steps[] = {{"escape", false}, {"enter", true}, {"enter", true}, {"space", true},
                        {"escape", false}, {"space", true}, {"a", true},     {"escape", false}};
  for (const Step& s : steps) {
    // Clears the flag left by the previous key, so each step works without keyboard mode being on
    // beforehand.
    tarvic_ui::focus_ring::set_keyboard(false);
    gui::test::TestInput(h.cx, *h.window).keystroke(s.key);
    EXPECT_EQ(h.read().is_open(), s.open) << s.key;
  }
  // Of the eight keys only four change the state: the first enter, the first escape that finds it
  // open, the second space and the last escape.
  EXPECT_EQ(h.events, (std::vector<PopoverEvent>{kOpened, kClosed, kOpened, kClosed}));
  h.input->keystroke("enter");
  EXPECT_TRUE(tarvic_ui::focus_ring::keyboard());
  h.input->click({60, 36});
  EXPECT_FALSE(tarvic_ui::focus_ring::keyboard());
}

TEST(Popover, CloseAndDismiss) {
  Harness h([](Popover p) { return std::move(p).motion(true); });
  // Closing or dismissing a popover that is already closed must stay silent, or listeners would
  // hear of a change that never happened.
  h.update([](Popover& p, gui::Context<Popover>& c) { p.close(c); });
  EXPECT_TRUE(h.events.empty());
  h.update([](Popover& p, gui::Context<Popover>& c) { p.dismiss(c); });
  EXPECT_TRUE(h.events.empty());

  h.input->click({60, 36});
  // Lets the opening animation finish, so the close below starts from a fully shown panel.
  h.cx.advance_clock(milliseconds(200));
  h.update([](Popover& p, gui::Context<Popover>& c) { p.close(c); });
  EXPECT_EQ(h.events, (std::vector<PopoverEvent>{kOpened, kClosed}));
  // close fades out with motion on; dismiss ends the fade at once.
  h.cx.advance_clock(milliseconds(40));
  EXPECT_TRUE(h.shown());
  h.update([](Popover& p, gui::Context<Popover>& c) { p.dismiss(c); });
  EXPECT_FALSE(h.shown());
  // The close was already reported when the fade began, so cutting the fade short adds no third
  // event.
  EXPECT_EQ(h.events.size(), 2u);
}

TEST(Popover, FadeInWithoutMotionAndInstantClose) {
  Harness h(same);
  h.input->click({60, 36});
  const gui::Instant now = h.cx.app().clock().now();
  EXPECT_EQ(h.read().opacity(now), 0);
  // 75 ms is half of the 150 ms fade, hence the curve's value at 0.5.
  h.cx.clock().advance(milliseconds(75));
  EXPECT_FLOAT_EQ(h.read().opacity(now + milliseconds(75)),
                  tarvic_ui::dialog::cubic_bezier(0.4f, 0, 0.2f, 1, 0.5f));
  EXPECT_EQ(h.read().opacity(now + milliseconds(150)), 1);
  h.input->click({60, 36});
  EXPECT_FALSE(h.shown());

  // With motion, the panel follows the open tween both ways.
  Harness m([](Popover p) { return std::move(p).motion(true); });
  m.input->click({60, 36});
  m.cx.advance_clock(milliseconds(200));
  m.input->click({60, 36});
  m.cx.advance_clock(milliseconds(80));
  EXPECT_TRUE(m.shown());
  // 80 + 100 = 180 ms after the closing click the fade is over and the body has left the scene.
  m.cx.advance_clock(milliseconds(100));
  EXPECT_FALSE(m.shown());
}

TEST(Popover, ContentIsBuiltInEveryRender) {
  Harness h(same);
  // The content builder is not called while the popover is closed.
  EXPECT_EQ(h.builds, 0);
  h.input->click({60, 36});
  h.cx.advance_clock(milliseconds(200));  // past the fade-in: text at opacity 0 is not drawn
  EXPECT_EQ(h.scene().text_of("body"), "first");
  h.text = "second";
  // The text is a plain string in the harness that the popover does not watch, so notify has to
  // ask for the new render.
  h.update([](Popover&, gui::Context<Popover>& c) { c.notify(); });
  EXPECT_EQ(h.scene().text_of("body"), "second");
}

// Although Top is requested, the first height is the room below the trigger: 600 - 132 - 4 - 8 =
// 456, against 100 - 4 - 8 = 88 above. The final 8 is the margin kept to the window's edge.
TEST(Popover, HeightLimitAndPlacementNearEveryEdge) {
  // A 32 px trigger 100 px below the top of a 600 px window.
  EXPECT_EQ(tarvic_ui::menu::available_height(Side::Top, {{0, 100}, {80, 32}}, 4, 600), 456);
  // Only 38 px are free above and 26 below, yet the result is 96: the limit does not shrink down
  // to the free space.
  EXPECT_EQ(tarvic_ui::menu::available_height(Side::Top, {{0, 50}, {80, 32}}, 4, 120), 96);
  // To the right of the trigger 400 - 180 - 4 - 8 = 208 is left. Below it, the trigger takes no
  // width away, so only the two margins count: 400 - 16 = 384.
  EXPECT_EQ(tarvic_ui::popover::available_width(Side::Right, {{100, 0}, {80, 32}}, 4, 400), 208);
  EXPECT_EQ(tarvic_ui::popover::available_width(Side::Bottom, {{100, 0}, {80, 32}}, 4, 400), 384);

  struct Case {
    gui::Point at;
    Side side;
    Align align;
  };
  // Each trigger sits 2 px from at least one window edge and asks for a side with no room, so the
  // panel has to be moved to fit.
  const Case cases[] = {
      {{2, 2}, Side::Top, Align::Start},        {{318, 2}, Side::Top, Align::End},
      {{318, 266}, Side::Bottom, Align::Start}, {{2, 266}, Side::Bottom, Align::End},
      {{2, 140}, Side::Left, Align::Start},     {{318, 140}, Side::Right, Align::End},
  };
  for (const Case& c : cases) {
    Harness h([&](Popover p) { return std::move(p).side(c.side).align(c.align); }, c.at);
    h.input->click({c.at.x + 40, c.at.y + 16});
    const gui::Bounds panel = h.read().panel_bounds().value();
    EXPECT_GE(panel.left(), 8) << c.at.x << "," << c.at.y;
    EXPECT_GE(panel.top(), 8) << c.at.x << "," << c.at.y;
    // The 8 px margin, seen from the far edges of the 400 x 300 window: 392 and 292.
    EXPECT_LE(panel.right(), 392) << c.at.x << "," << c.at.y;
    EXPECT_LE(panel.bottom(), 292) << c.at.x << "," << c.at.y;
  }
}

}  // namespace
