/*
 * Sends simulated mouse input to test windows and checks which listeners run, in which order, and
 * what the scene shows afterwards. Listeners append to a list, so a test compares a whole sequence
 * and an extra call fails it just as a missing one does. Render closures capture test locals by
 * reference and build the elements afresh, so a changed local takes effect only once the window
 * has been rendered again. The drag test keeps its state in an entity instead, whose notify calls
 * bring about the frames that add or drop its window listeners.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/canvas.h"
#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::DispatchPhase;
using gui::MouseButton;
using gui::MouseDownEvent;
using gui::Window;
using gui_test::ClosureView;

class DispatchTest : public ::testing::Test {
 protected:
  gui::test::TestAppContext cx;
  App& app = cx.app();
  std::vector<std::string> log;
};

// Three nested boxes, each logging its capture and bubble listeners.
gui::Div logged(std::vector<std::string>& log, std::string name, std::string stop_at = "") {
  // The closures hold log by reference, so the vector must outlive the use of any window built
  // from it, while name and stop_at are copied. To stop an event, stop_at has to equal a logged
  // entry in full, such as "capture middle"; that entry is pushed before the stop and so ends the
  // log.
  return gui::div()
      .id(name)
      .capture_mouse_down(MouseButton::Left,
                          [&log, name, stop_at](const MouseDownEvent&, Window&, App& app) {
                            log.push_back("capture " + name);
                            if (stop_at == "capture " + name) app.stop_propagation();
                          })
      .on_mouse_down(MouseButton::Left, [&log, name, stop_at](const MouseDownEvent&, Window&, App& app) {
        log.push_back("bubble " + name);
        if (stop_at == "bubble " + name) app.stop_propagation();
      });
}

// The boxes are 300, 200 and 100 px and nest at the window's origin, so the press at (50, 50) lies
// in all three. Stopping at "capture middle" leaves two entries: inner hears nothing and the
// bubble phase does not start.
TEST_F(DispatchTest, CaptureRunsRootToTargetThenBubbleTargetToRoot) {
  struct Case {
    std::string stop_at;
    std::vector<std::string> expected;
  };
  for (auto& c : std::vector<Case>{
           {"",
            {"capture outer", "capture middle", "capture inner", "bubble inner", "bubble middle",
             "bubble outer"}},
           {"bubble inner", {"capture outer", "capture middle", "capture inner", "bubble inner"}},
           {"capture middle", {"capture outer", "capture middle"}},
       }) {
    gui::test::TestAppContext tcx;
    std::vector<std::string> events;
    auto& window = gui_test::open(tcx, {300, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
      return logged(events, "outer", c.stop_at)
          .size(300)
          .child(logged(events, "middle", c.stop_at)
                     .size(200)
                     .child(logged(events, "inner", c.stop_at).size(100)));
    });
    gui::test::TestInput(tcx, window).mouse_down({50, 50});
    EXPECT_EQ(events, c.expected) << c.stop_at;
  }
}

// At (20, 20) both bottom (150 px) and top (100 px, absolute at the origin) are under the pointer
// though neither contains the other: these siblings capture in child order and bubble in reverse.
// Once top occludes, bottom drops out of both phases there.
TEST_F(DispatchTest, ListenersOutsideThePointerAreSkippedAndOcclusionHidesWhatIsBelow) {
  bool occlude = false;
  auto& window = gui_test::open(cx, {300, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto top = logged(log, "top").absolute().left(0).top(0).size(100);
    if (occlude) top = std::move(top).occlude();
    return gui::div()
        .size(300)
        .child(logged(log, "bottom").size(150))
        .child(logged(log, "elsewhere").size(50))
        .child(std::move(top));
  });
  gui::test::TestInput input(cx, window);
  input.mouse_down({20, 20});
  EXPECT_EQ(log, (std::vector<std::string>{"capture bottom", "capture top", "bubble top", "bubble bottom"}));
  log.clear();
  occlude = true;
  // The flag is read while rendering, so without a new frame the second press would still meet the
  // boxes of the old one.
  window.refresh();
  cx.run_until_parked();
  input.mouse_down({20, 20});
  EXPECT_EQ(log, (std::vector<std::string>{"capture top", "bubble top"}));
  log.clear();
  // Outside the overlay the box below is reached again.
  input.mouse_down({120, 120});
  EXPECT_EQ(log, (std::vector<std::string>{"capture bottom", "bubble bottom"}));
}

// The second click call passes a count of 2 and adds a single entry of 2, hence the expected 1, 2.
// The two split presses and the right click add nothing.
TEST_F(DispatchTest, ClicksNeedPressAndReleaseOverTheElementAndCarryTheCount) {
  std::vector<int> clicks;
  auto& window = gui_test::open(cx, {300, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().size(300).child(gui::div().id("button").size(100).on_click(
        [&](const gui::ClickEvent& e, Window&, App&) { clicks.push_back(e.click_count()); }));
  });
  gui::test::TestInput input(cx, window);
  input.click({10, 10});
  input.click({10, 10}, MouseButton::Left, 2);
  input.mouse_down({10, 10});
  input.mouse_up({200, 200});  // released outside: no click
  input.mouse_down({200, 200});
  input.mouse_up({10, 10});  // pressed outside: no click
  input.click({10, 10}, MouseButton::Right);
  EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
}

// A thumb that, while dragged, listens to the whole window during paint, like a slider.
struct Thumb {
  bool dragging = false;
  float x = 0;
  std::vector<std::string> log;
  AnyElement render(Window&, Context<Thumb>& cx) {
    auto weak = cx.weak_entity();
    return gui::div()
        .size(400)
        .child(gui::div().id("thumb").w(20).h(20).on_mouse_down(
            MouseButton::Left,
            cx.listener([](Thumb& self, const MouseDownEvent&, Window&, Context<Thumb>& cx) {
              self.dragging = true;
              self.log.push_back("down");
              // Rendering copies dragging into the paint closure, so without a repaint here the
              // canvas would not add its move and up listeners and the drag would go unseen.
              cx.notify();
            })))
        .child(gui::canvas([](gui::Bounds, Window&, App&) { return 0; },
                           [weak, dragging = dragging](gui::Bounds, int&, Window& window, App&) {
                             // Returning early leaves this frame without window listeners, which
                             // is what keeps the moves before the press and after the release out
                             // of the log.
                             if (!dragging) return;
                             window.on_mouse_event<gui::MouseMoveEvent>([weak](const gui::MouseMoveEvent& e,
                                                                               DispatchPhase p, Window&,
                                                                               App& app) {
                               // The listener is told the phase and acts in only one of them, so a
                               // move is logged once and not twice.
                               if (p != DispatchPhase::Bubble) return;
                               weak.update(app, [&](Thumb& t, Context<Thumb>& cx) {
                                 t.x = e.position.x;
                                 t.log.push_back("move " + std::to_string(static_cast<int>(e.position.x)));
                                 cx.notify();
                               });
                             });
                             window.on_mouse_event<gui::MouseUpEvent>(
                                 [weak](const gui::MouseUpEvent&, DispatchPhase p, Window&, App& app) {
                                   if (p != DispatchPhase::Bubble) return;
                                   weak.update(app, [](Thumb& t, Context<Thumb>& cx) {
                                     t.dragging = false;
                                     t.log.push_back("up");
                                     cx.notify();
                                   });
                                 });
                           }));
  }
};

// The drag covers x = 10 to 300 in 2 steps of 145 px, hence the moves at 155 and 300. Both points
// lie outside the 20 px thumb, so they arrive only through the window listeners.
TEST_F(DispatchTest, WindowLevelListenersKeepADragGoingOutsideTheElement) {
  std::optional<gui::Entity<Thumb>> thumb;
  auto& window = cx.open_window({400, 400}, [&](Window&, App& a) {
    thumb = a.new_entity<Thumb>([](Context<Thumb>&) { return Thumb{}; });
    return gui::AnyView(*thumb);
  });
  gui::test::TestInput input(cx, window);
  input.mouse_move({100, 100});  // not dragging: nobody listens
  input.drag({10, 10}, {300, 250}, 2);
  input.mouse_move({50, 50});  // the drag ended with the release
  EXPECT_EQ(thumb->read(app).log, (std::vector<std::string>{"down", "move 155", "move 300", "up"}));
  EXPECT_EQ(thumb->read(app).x, 300);
}

// Going from (50, 50) to (60, 60) stays within the 100 px row, so on_hover reports the entry and
// the exit but nothing for the move between them.
TEST_F(DispatchTest, HoverListenersAndHoverStylesFollowThePointer) {
  std::vector<bool> hovers;
  auto& window = gui_test::open(cx, {300, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().size(300).child(
        gui::div()
            .id("row")
            .size(100)
            .bg(gui::rgb(0x000000))
            .hover([](gui::StyleBuilder s) { return std::move(s).bg(gui::rgb(0xff0000)); })
            .cursor_pointer()
            .on_hover([&](bool h, Window&, App&) { hovers.push_back(h); }));
  });
  auto& tw = static_cast<gui::test::TestWindow&>(window.platform_window());
  gui::test::TestInput input(cx, window);
  // Looks the scene up anew at each call, since a hover style shows only in a newly drawn frame;
  // at(0) throws if row painted no quad.
  auto background = [&] {
    return gui::test::SceneQuery(window.scene()).quads_of("row").at(0).background.solid;
  };
  EXPECT_EQ(background(), gui::rgb(0x000000));
  input.mouse_move({50, 50});
  EXPECT_EQ(background(), gui::rgb(0xff0000));
  EXPECT_EQ(tw.cursor(), gui::CursorStyle::PointingHand);
  input.mouse_move({60, 60});
  input.mouse_move({200, 200});
  EXPECT_EQ(background(), gui::rgb(0x000000));
  EXPECT_EQ(tw.cursor(), gui::CursorStyle::Arrow);
  EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
}

TEST_F(DispatchTest, ScrollingMovesTheContentWithinItsLimits) {
  auto& window = gui_test::open(cx, {300, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto list = gui::div().id("list").flex_col().w(100).h(100).overflow_y_scroll();
    // If they could shrink, the five 50 px items would be squeezed into the list's 100 px and
    // there would be nothing to scroll.
    for (int i = 0; i < 5; ++i) list.child(gui::div().id(gui::ElementId("item", i)).h(50).flex_shrink_0());
    return gui::div().size(300).child(std::move(list));
  });
  gui::test::TestInput input(cx, window);
  // The position read includes the scroll: item 2 starts at 100 and stands at 70 after scrolling
  // by 30.
  auto item_top = [&](int i) {
    return gui::test::SceneQuery(window.scene()).find("item#" + std::to_string(i))->bounds.top();
  };
  EXPECT_EQ(item_top(0), 0);
  input.scroll({50, 50}, {0, -30});
  EXPECT_EQ(item_top(0), -30);
  EXPECT_EQ(item_top(2), 70);
  input.scroll({50, 50}, {0, -1000});
  EXPECT_EQ(item_top(4), 50);          // 250 px of content in 100 px: at most 150 px up
  // Had this scroll reached the list, item 4 would have moved from 50 down to 150.
  input.scroll({200, 200}, {0, 100});  // outside the list
  EXPECT_EQ(item_top(4), 50);
}

}  // namespace
