// Drag and drop through the framework's divs: typed payloads, drag moves heard by every listener
// with its own bounds, drops bubbling from the innermost target outward until one stops them, and
// ending without a drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/text.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

using gui::Bounds;
using gui::MouseButton;
using overlay_test::Harness;

// Payload of the sources here. A drop listener is matched by this C++ type, and the name shows
// that the value given to the source is the one that arrives.
struct Card {
  std::string name;
};
// Nothing here drags one, so a drop listener registered for it has to stay silent while a Card is
// released over the same element.
struct Other {};

// What follows the pointer in a drag whose look no test reads.
std::function<gui::AnyElement(gui::Window&, gui::App&)> plain_drag_view(const Card&, gui::Point, gui::Window&,
                                                                        gui::App&) {
  // The returned builder captures nothing, so it stays valid after this call ends. The id is what
  // a test looks up in the scene to tell whether a drag is being drawn.
  return [](gui::Window&, gui::App&) { return gui::AnyElement(gui::div().id("drag-view").w(20).h(20)); };
}

class DragTest : public ::testing::Test {
 protected:
  // One call of a drag-move listener: which element heard it and the bounds it was handed.
  struct Move {
    std::string target;
    Bounds bounds;
  };
  // Drops in the order they were handled, as the listener's element followed by the card's name.
  std::vector<std::string> log;
  // Grows with each drag move heard, including those made while a drag is being set up, so a test
  // clears it just before the move it measures.
  std::vector<Move> moves;
  // Read through `this` when a drop arrives, not copied into the listener when the tree is built.
  bool inner_stops = false;
  // Declared after the log, the moves and the flag because its render closure and listeners reach
  // them through `this`: members are constructed in this order and destroyed in reverse, so the
  // harness never outlives what it writes to.
  Harness h{
      {400, 300}, [this](gui::Window&, gui::App&) {
        // The card comes in by reference but the returned builder runs later, so the builder
        // captures its own copy.
        auto view = [](const Card& c, gui::Point, gui::Window&, gui::App&) {
          return std::function<gui::AnyElement(gui::Window&, gui::App&)>([c](gui::Window&, gui::App&) {
            return gui::AnyElement(
                gui::div().id("drag-view").w(80).h(20).child(gui::text("dragging " + c.name)));
          });
        };
        // The source covers x 0 to 50 and y 0 to 50, outer covers x 200 to 400 and y 0 to 300, and
        // inner takes outer's top left corner, x 200 to 300 and y 0 to 100. So {250, 50} is over
        // both targets, {300, 200} over outer alone and {100, 200} over neither.
        return gui::div()
            .size_full()
            .relative()
            .child(gui::div().id("source").absolute().left(0).top(0).size(50).on_drag(Card{"A"}, view))
            .child(
                gui::div()
                    .id("outer")
                    .absolute()
                    .left(200)
                    .top(0)
                    .w(200)
                    .h(300)
                    .on_drag_move<Card>([this](const gui::DragMoveEvent<Card>& e, gui::Window&, gui::App&) {
                      moves.push_back({"outer", e.bounds});
                    })
                    .on_drop<Card>(
                        [this](const Card& c, gui::Window&, gui::App&) { log.push_back("outer " + c.name); })
                    .on_drop<Other>([this](const Other&, gui::Window&, gui::App&) { log.push_back("other"); })
                    .child(gui::div()
                               .id("inner")
                               .w(100)
                               .h(100)
                               .on_drag_move<Card>(
                                   [this](const gui::DragMoveEvent<Card>& e, gui::Window&, gui::App&) {
                                     moves.push_back({"inner", e.bounds});
                                   })
                               .on_drop<Card>([this](const Card& c, gui::Window&, gui::App& app) {
                                 log.push_back("inner " + c.name);
                                 // Stopping comes after the log entry: inner still takes the drop,
                                 // and just the way outward is cut.
                                 if (inner_stops) app.stop_propagation();
                               })));
      }};
};

TEST_F(DragTest, MovesReachEveryListenerAndTheDropBubblesFromTheInnermostTarget) {
  auto& in = h.input();
  in.mouse_move({10, 10});
  in.mouse_down({10, 10});
  // One pixel from the press is too little to start a drag; the 20 pixels of the next move are
  // enough.
  in.mouse_move({11, 10}, MouseButton::Left);
  EXPECT_FALSE(h.app().has_active_drag());
  in.mouse_move({30, 10}, MouseButton::Left);
  ASSERT_TRUE(h.app().has_active_drag());
  ASSERT_TRUE(h.app().active_drag_payload<Card>());
  EXPECT_EQ(h.app().active_drag_payload<Card>()->name, "A");
  // The payload is asked for by type, so the same active drag answers for Card and gives nothing
  // for Other.
  EXPECT_FALSE(h.app().active_drag_payload<Other>());
  EXPECT_NE(h.scene().all_text().find("dragging A"), std::string::npos);
  moves.clear();
  // x 150 is left of both targets, which begin at 200. Both still hear the move, which is why a
  // listener gets its bounds and has to check for itself whether the pointer is inside.
  in.mouse_move({150, 50}, MouseButton::Left);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].target, "inner");
  EXPECT_EQ(moves[0].bounds, (Bounds{{200, 0}, {100, 100}}));
  EXPECT_EQ(moves[1].target, "outer");
  EXPECT_EQ(moves[1].bounds, (Bounds{{200, 0}, {200, 300}}));
  in.mouse_move({250, 50}, MouseButton::Left);
  in.mouse_up({250, 50});
  // Innermost first, then outward to the other target of that type; the one for another type
  // hears nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"inner A", "outer A"}));
  EXPECT_FALSE(h.app().has_active_drag());
  EXPECT_EQ(h.scene().all_text().find("dragging A"), std::string::npos);
}

TEST_F(DragTest, ATargetThatStopsTheDropKeepsItFromTheTargetsAroundIt) {
  inner_stops = true;
  h.redraw();
  h.input().drag({10, 10}, {250, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"inner A"}));
  EXPECT_FALSE(h.app().has_active_drag());
}

TEST_F(DragTest, AReleaseOverNoTargetOrACancelledDragDropsNothing) {
  // x 100 is past the source's right edge at 50 and short of outer's left edge at 200.
  h.input().drag({10, 10}, {100, 200});
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(h.app().has_active_drag());
  auto& in = h.input();
  in.mouse_move({10, 10});
  in.mouse_down({10, 10});
  in.mouse_move({250, 50}, MouseButton::Left);
  ASSERT_TRUE(h.app().has_active_drag());
  // The drag ends while the button is still down and the pointer is over inner, so the release
  // that follows finds no payload to drop.
  h.app().end_drag();
  in.mouse_up({250, 50});
  EXPECT_TRUE(log.empty());
  // Over the outer target alone the drop lands there.
  h.input().drag({10, 10}, {300, 200});
  // The log was empty up to here, so this one entry also shows that the cancelled drag left
  // nothing behind that would block or double the next one.
  EXPECT_EQ(log, (std::vector<std::string>{"outer A"}));
}

// A press that became a drag is no click, wherever the drag ends; a press released before the
// drag threshold still is one.
TEST(DragAndClick, APressThatBecameADragIsNoClick) {
  // `release` is where the pointer goes last, `drag` adds a detour that starts a drag first, and
  // `clicks` lists the expected listeners in the order they run.
  struct Case {
    const char* name;
    gui::Point release;
    bool drag;
    std::vector<std::string> clicks;
  };
  // {10, 10} and {12, 10} both lie in inner, 20 pixels wide, and in the source around it. Only the
  // drag separates the first two cases: without it the second would click both elements as well.
  const std::vector<Case> cases{
      {"released where it was pressed", {10, 10}, false, {"inner", "source"}},
      {"dragged away and back onto its source", {12, 10}, true, {}},
      {"dragged onto a clickable target", {250, 50}, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> clicks;
    // Each listener copies the name, since the parameter is gone once this returns, but refers to
    // `clicks`, which is declared before the harness and so outlives the listeners.
    auto clicked = [&](std::string name) {
      return [&clicks, name](const gui::ClickEvent&, gui::Window&, gui::App&) { clicks.push_back(name); };
    };
    // A new harness for each case keeps a press or drag of one case out of the next.
    Harness h({400, 300}, [&](gui::Window&, gui::App&) {
      return gui::div()
          .size_full()
          .relative()
          .child(gui::div()
                     .id("source")
                     .absolute()
                     .size(50)
                     .on_drag(Card{"A"}, plain_drag_view)
                     .on_click(clicked("source"))
                     .child(gui::div().id("inner").size(20).on_click(clicked("inner"))))
          .child(gui::div().id("target").absolute().left(200).w(200).h(300).on_click(clicked("target")));
    });
    auto& in = h.input();
    in.mouse_move({10, 10});
    in.mouse_down({10, 10});
    // The detour is needed for the second case: {12, 10} is just two pixels from the press and
    // would not start a drag by itself.
    if (c.drag) in.mouse_move({100, 100}, MouseButton::Left);
    EXPECT_EQ(h.app().has_active_drag(), c.drag) << c.name;
    in.mouse_move(c.release, MouseButton::Left);
    in.mouse_up(c.release);
    // The pressed element and the one inside it alike: the press went into the drag.
    EXPECT_EQ(clicks, c.clicks) << c.name;
  }
}

// A drag-start hook runs once the pointer crossed the threshold and before the drag begins; it may
// keep the drag from beginning, and it may stop the move that would start it.
TEST(DragStart, AHookRunsBeforeTheDragBeginsAndMayStopIt) {
  // `allow` is what the hook returns and `stop_move` whether it stops the event; the other two are
  // the results expected: a drag begins, and the root hears the move that crossed the threshold.
  struct Case {
    bool allow;
    bool stop_move;
    bool dragging;
    bool root_heard_start;
  };
  // The two answers are independent. Refusing leaves the move to travel on to the root, and
  // stopping the move hides it from the root while the allowed drag still begins.
  for (const Case& c :
       {Case{false, false, false, true}, Case{true, false, true, true}, Case{true, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << "allow " << c.allow << ", stop " << c.stop_move);
    std::vector<std::string> hook_calls;
    std::vector<gui::Point> root_moves;
    std::vector<std::string> drops;
    Harness h({400, 300}, [&](gui::Window&, gui::App&) {
      return gui::div()
          .size_full()
          .relative()
          .on_mouse_move([&](const gui::MouseMoveEvent& e, gui::Window&, gui::App&) {
            root_moves.push_back(e.position);
          })
          .child(gui::div()
                     .id("source")
                     .absolute()
                     .size(50)
                     .on_drag(Card{"A"}, plain_drag_view)
                     .on_drag_start([&](const gui::MouseMoveEvent& e, gui::Window&, gui::App& app) {
                       // Records the pointer's x and the drag state at the moment of the call, so
                       // "30 before the drag" proves both which move ran the hook and that no drag
                       // was active yet.
                       hook_calls.push_back(std::to_string(static_cast<int>(e.position.x)) +
                                            (app.has_active_drag() ? " during a drag" : " before the drag"));
                       if (c.stop_move) app.stop_propagation();
                       return c.allow;
                     }))
          .child(gui::div().id("target").absolute().left(200).w(200).h(300).on_drop<Card>(
              [&](const Card& card, gui::Window&, gui::App&) { drops.push_back(card.name); }));
    });
    auto& in = h.input();
    in.mouse_move({10, 10});
    in.mouse_down({10, 10});
    in.mouse_move({11, 10}, MouseButton::Left);  // under the threshold: no hook yet
    EXPECT_TRUE(hook_calls.empty());
    // Moves below the threshold may reach the root too; clearing them leaves only the one that
    // crosses it to be judged.
    root_moves.clear();
    in.mouse_move({30, 10}, MouseButton::Left);
    EXPECT_EQ(hook_calls, std::vector<std::string>{"30 before the drag"});
    EXPECT_EQ(h.app().has_active_drag(), c.dragging);
    EXPECT_EQ(h.scene().find("drag-view").has_value(), c.dragging);
    EXPECT_EQ(!root_moves.empty(), c.root_heard_start);
    // A refused drag stays refused until the next press: further moves ask nothing.
    in.mouse_move({250, 50}, MouseButton::Left);
    // In the refused case the pointer is now 240 pixels from the press and over the target, yet
    // the hook count stays at one and nothing is dropped.
    in.mouse_up({250, 50});
    EXPECT_EQ(hook_calls.size(), 1u);
    EXPECT_EQ(drops, c.dragging ? std::vector<std::string>{"A"} : std::vector<std::string>{});
  }
}

}  // namespace
