/*
 * Draws small trees through a test window and checks what carries over from one frame to the next
 * and what ends up in the scene. Each test opens a window with a render closure, then causes
 * further frames by refreshing, advancing the clock or sending input, and reads the result from
 * the scene or from locals the closure fills. Those locals are captured by reference, so they are
 * declared before the window opens. Opening already draws once, which the expected counts include.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/animation.h"
#include "gui/div.h"
#include "gui/overlay.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "gui/uniform_list.h"
#include "tests/gui/support/test_view.h"

namespace {

using namespace std::chrono_literals;
using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::MouseButton;
using gui::Window;
using gui::test::SceneQuery;
using gui_test::ClosureView;

class FrameTest : public ::testing::Test {
 protected:
  // Comes before `app`, which is a reference taken from it during construction.
  gui::test::TestAppContext cx;
  App& app = cx.app();
};

TEST_F(FrameTest, NextFrameCallbacksRunOnceAtTheStartOfTheNextFrame) {
  std::vector<std::string> log;
  auto& window = gui_test::open(cx, {100, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    log.push_back("render");
    return gui::div();
  });
  // Drops the render that opening the window caused.
  log.clear();
  window.on_next_frame([&](Window&, App&) { log.push_back("next frame"); });
  EXPECT_TRUE(log.empty());
  // No refresh is asked for: the pending callback is enough to bring a frame. The second run shows
  // that the callback is not kept for a later one.
  cx.run_until_parked();
  cx.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"next frame", "render"}));
}

TEST_F(FrameTest, ElementStateLivesWhileTheElementIsDrawn) {
  struct Count {
    int value = 0;
  };
  bool shown = true;
  std::vector<int> seen;
  auto& window = gui_test::open(cx, {100, 100}, [&](Window& w, Context<ClosureView>&) -> AnyElement {
    if (shown) {
      // The id sets the scope in which the state is looked up, so the same id in the next frame
      // finds the same counter.
      w.with_element_id(gui::ElementId("counter"),
                        [&] { seen.push_back(++w.element_state<Count>()->value); });
    }
    return gui::div();
  });
  window.refresh();
  cx.run_until_parked();
  // One frame drawn without the id is enough to discard the state. The counter then starts afresh,
  // which gives 1, 2, 1 rather than 1, 2, 3.
  shown = false;
  window.refresh();
  cx.run_until_parked();
  shown = true;
  window.refresh();
  cx.run_until_parked();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
}

TEST_F(FrameTest, KeyedStateKeepsItsEntityAcrossFrames) {
  struct Model {
    int renders = 0;
  };
  std::vector<gui::EntityId> ids;
  auto& window = gui_test::open(cx, {100, 100}, [&](Window& w, Context<ClosureView>&) -> AnyElement {
    auto model =
        w.use_keyed_state<Model>(gui::ElementId("model"), [](Window&, Context<Model>&) { return Model{}; });
    // One id for each render, so the opening frame and the refresh make two. Equal ids mean that
    // the initialiser did not create a second entity.
    ids.push_back(model.entity_id());
    return gui::div();
  });
  window.refresh();
  cx.run_until_parked();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], ids[1]);
}

TEST_F(FrameTest, AnimationsAdvanceWithTheClockAndStopAskingForFramesAtTheEnd) {
  std::vector<float> opacities;
  auto& window = gui_test::open(cx, {100, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::with_animation("fade", gui::div().id("box").size(10).bg(gui::rgb(0xffffff)),
                               gui::Animation{100ms}, [&](gui::Div d, float delta) {
                                 // The delta is the share of the duration that has passed: 50 of
                                 // 100 ms give 0.5.
                                 opacities.push_back(delta);
                                 return std::move(d).opacity(delta);
                               });
  });
  auto frames = window.frame_count();
  cx.advance_clock(50ms);
  EXPECT_FLOAT_EQ(opacities.back(), 0.5f);
  cx.advance_clock(50ms);
  EXPECT_FLOAT_EQ(opacities.back(), 1.0f);
  auto settled = window.frame_count();
  EXPECT_GT(settled, frames);
  // A finished animation must not keep the window drawing, so a whole second more leaves the frame
  // count as it was.
  cx.advance_clock(1s);
  EXPECT_EQ(window.frame_count(), settled);
  // The two values mirror each other around the middle: 2 × 0.25² = 0.125 in the first half, and 1
  // − 2 × 0.25² = 0.875 in the second.
  EXPECT_FLOAT_EQ(gui::ease_in_out(0.25f), 0.125f);
  EXPECT_FLOAT_EQ(gui::ease_in_out(0.75f), 0.875f);
}

TEST_F(FrameTest, DeferredOverlaysDrawAboveTheTreeAndTakeThePointerFirst) {
  std::vector<std::string> log;
  auto& window = gui_test::open(cx, {400, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    // Without the occlusion a press on the panel could also reach the content that lies beneath
    // it.
    auto panel = gui::div()
                     .id("panel")
                     .w(100)
                     .h(80)
                     .occlude()
                     .bg(gui::rgb(0x222222))
                     .on_mouse_down(MouseButton::Left, [&](const gui::MouseDownEvent&, Window&, App&) {
                       log.push_back("panel");
                     });
    return gui::div()
        .id("root")
        .size_full()
        .child(gui::div().id("trigger").size(20).child(
            gui::deferred(
                gui::anchored().position({350, 20}).snap_to_window_with_margin(8).child(std::move(panel)))
                .with_priority(1)))
        .child(gui::div()
                   .id("content")
                   .w(400)
                   .h(200)
                   .bg(gui::rgb(0xffffff))
                   .on_mouse_down(MouseButton::Left, [&](const gui::MouseDownEvent&, Window&, App&) {
                     log.push_back("content");
                   }));
  });
  SceneQuery scene(window.scene());
  // At the x asked for, 350, the panel would end at 450 in a window 400 wide. With the margin
  // kept, its left edge goes to 400 − 8 − 100 = 292.
  auto panel = scene.find("panel");
  ASSERT_TRUE(panel);
  // Pushed back inside the window, 8 px from its right edge.
  EXPECT_EQ(panel->bounds, (gui::Bounds{{292, 20}, {100, 80}}));
  // The trigger that holds the panel comes before the content in the tree, so plain tree order
  // would paint the panel first. Deferring puts it later in the scene, and so on top.
  EXPECT_GT(panel->first, scene.find("content")->first);
  gui::test::TestInput input(cx, window);
  // This point lies in both the panel and the content, the next one in the content alone. One log
  // entry for each press shows that the panel kept the first to itself.
  input.mouse_down({300, 50});
  input.mouse_down({100, 150});
  EXPECT_EQ(log, (std::vector<std::string>{"panel", "content"}));
}

TEST_F(FrameTest, AnchoredPanelsFlipToTheSideThatFits) {
  // From {380, 290} the menu would reach 480 across and 340 down, outside 400 by 300. It flips on
  // both axes, so that the anchor becomes its bottom right corner: 380 − 100 = 280 and 290 − 50 =
  // 240.
  auto& window = gui_test::open(cx, {400, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().size_full().child(
        gui::deferred(gui::anchored().position({380, 290}).child(gui::div().id("menu").w(100).h(50))));
  });
  EXPECT_EQ(SceneQuery(window.scene()).find("menu")->bounds, (gui::Bounds{{280, 240}, {100, 50}}));
}

struct Payload {
  std::string id;
};

TEST_F(FrameTest, DragsCarryTypedPayloadsToDropTargetsAndDrawTheirView) {
  std::vector<std::string> log;
  auto& window = gui_test::open(cx, {400, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div()
        .size_full()
        .child(gui::div().id("source").size(50).on_drag(
            Payload{"page-1"},
            [](const Payload& p, gui::Point, Window&, App&) {
              // The id is copied into the builder, which runs after the call that was given the
              // payload by reference.
              return std::function<AnyElement(Window&, App&)>([id = p.id](Window&, App&) -> AnyElement {
                return gui::div().id("ghost").size(30).child(gui::text(id));
              });
            }))
        .child(
            gui::div()
                .id("target")
                .absolute()
                .left(200)
                .top(0)
                .size(100)
                .on_drag_move<Payload>([&](const gui::DragMoveEvent<Payload>& e, Window&, App&) {
                  // The listener also hears moves made elsewhere in the window, so the check
                  // against its bounds is what keeps the log to moves over the target.
                  if (e.bounds.contains(e.event.position)) log.push_back("over " + e.payload.id);
                })
                .on_drop<Payload>([&](const Payload& p, Window&, App&) { log.push_back("drop " + p.id); }));
  });
  gui::test::TestInput input(cx, window);
  input.mouse_move({10, 10});
  input.mouse_down({10, 10});
  input.mouse_move({11, 10}, MouseButton::Left);  // below the threshold
  EXPECT_FALSE(app.has_active_drag());
  input.mouse_move({40, 40}, MouseButton::Left);
  ASSERT_TRUE(app.active_drag_payload<Payload>());
  // The source sits at the origin and was pressed 10 pixels in on each axis. The view keeps that
  // grip under the pointer: 40 − 10 = 30.
  EXPECT_EQ(SceneQuery(window.scene()).find("ghost")->bounds.origin, (gui::Point{30, 30}));
  input.mouse_move({250, 50}, MouseButton::Left);
  input.mouse_up({250, 50});
  EXPECT_FALSE(app.has_active_drag());
  EXPECT_FALSE(SceneQuery(window.scene()).find("ghost"));
  EXPECT_EQ(log, (std::vector<std::string>{"over page-1", "drop page-1"}));
}

TEST_F(FrameTest, TextWrapsAtTheWidthItGetsWithTheMonospaceTextSystem) {
  auto& window = gui_test::open(cx, {400, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    // 16 px font: 8 px per character, line height 1.3 × 16.
    return gui::div()
        .flex_col()
        .font_family("Test Mono")
        .child(gui::div().id("narrow").w(72).child(gui::text("hello wide world").id("t")))
        .child(gui::div().id("nowrap").w(40).whitespace_nowrap().child(gui::text("no wrap here")));
  });
  SceneQuery scene(window.scene());
  // "hello wide" and "wide world" are ten characters each, one more than a row holds, so each word
  // gets a row of its own.
  EXPECT_EQ(scene.text_of("narrow/t"), "hello \nwide \nworld");
  EXPECT_FLOAT_EQ(scene.find("narrow")->bounds.size.height, 3 * 1.3f * 16);
  // Twelve characters need 96 px and the box has 40, yet the height stays at one line: the text
  // overflows rather than wraps.
  EXPECT_FLOAT_EQ(scene.find("nowrap")->bounds.size.height, 1.3f * 16);
  // 72 px hold nine characters; the blank after "hello" hangs at the row's end.
  EXPECT_EQ(scene.text_of("nowrap"), "no wrap here");
}

}  // namespace

namespace {

TEST_F(FrameTest, UniformListsRenderOnlyTheRowsInViewAndScroll) {
  std::vector<std::pair<std::size_t, std::size_t>> rendered;
  // Lives outside the render closure, so the scroll position carries over to the next frame's
  // list.
  gui::ScrollHandle handle;
  auto& window = gui_test::open(cx, {200, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().size_full().child(
        gui::uniform_list("rows", 100, 20,
                          [&](gui::ItemRange range, Window&, App&) {
                            // The end of the range is exclusive: 100 px of height over 20 px rows
                            // gives 0 to 5, five rows.
                            rendered.push_back({range.start, range.end});
                            std::vector<AnyElement> rows;
                            for (auto i = range.start; i < range.end; ++i)
                              rows.push_back(gui::div().id(gui::ElementId("row", i)).w_full().h(20));
                            return rows;
                          })
            .w(200)
            .h(100)
            .track_scroll(handle));
  });
  EXPECT_EQ(rendered.back(), (std::pair<std::size_t, std::size_t>{0, 5}));
  // 100 rows of 20 px are 2000 px, less the 100 px in view.
  EXPECT_EQ(handle.max_offset().height, 1900);
  // Scrolled by 45 px, the view spans 45 to 145. 45 / 20 falls in row 2 and 145 / 20 in row 7, so
  // rows cut at either edge are included and the range is 2 to 8.
  gui::test::TestInput(cx, window).scroll({50, 50}, {0, -45});
  EXPECT_EQ(rendered.back(), (std::pair<std::size_t, std::size_t>{2, 8}));
  SceneQuery scene(window.scene());
  // Row 2 begins at 40 in the list, so it is drawn at 40 − 45 = −5. Row 1 ends at 40, wholly above
  // the view, and is not built.
  EXPECT_EQ(scene.find("row#2")->bounds, (gui::Bounds{{0, -5}, {200, 20}}));
  EXPECT_FALSE(scene.find("row#1"));
}

}  // namespace
