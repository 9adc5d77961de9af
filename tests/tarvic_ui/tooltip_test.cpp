/*
 * Moves a simulated pointer and clock over a tooltip and reads the result from the painted scene.
 * The numbers throughout follow one timeline: a 600 ms delay, then a 150 ms fade-in, and a 150 ms
 * fade-out on leaving. A frame must be drawn after the clock moves, or the expectations would read
 * the old scene. Tooltip state is looked up by id and not by window, so the tests use different
 * ids to stay apart.
 */
#include "tarvic-ui/src/tooltip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <variant>

#include "gui/test/test_platform.h"
#include "tarvic-ui/src/theme.h"
#include "tests/gui/support/test_view.h"

namespace {

using namespace std::chrono_literals;
using tarvic_ui::tooltip::Tooltip;

// The window's closure captures `this` and reads `id` and `text` whenever it builds, so a harness
// must not be copied or moved.
struct Harness {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
  std::string id;

  std::string text;

  // The padding of 100 above the trigger leaves room for a popup that opens upwards.
  explicit Harness(std::string tooltip_id, gui::Size size = {400, 300}, std::string tip = "Negrito")
      : id(std::move(tooltip_id)), text(std::move(tip)) {
    window = &gui_test::open(cx, size, [this](gui::Window&, gui::Context<gui_test::ClosureView>&) {
      return gui::AnyElement(gui::div().padding_top(100).padding_left(40).flex_row().items_start().child(
          Tooltip::new_(id, text).child(gui::div().id("target").size(40))));
    });
    input.emplace(cx, *window);
  }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  // Draws after moving the clock, so one call gives one frame at the new time. Frames in between
  // are not drawn.
  void advance(gui::Duration d) {
    cx.advance_clock(d);
    cx.draw(*window);
  }
  // The popup's opacity as painted: none when absent, 1 when drawn without an opacity layer.
  std::optional<float> painted_opacity() const {
    const auto popup = scene().find("popup");
    if (!popup) return std::nullopt;
    // A layer inside the popup's own range is looked for first, and the first one found decides.
    for (std::size_t i = popup->first; i < popup->last; ++i)
      if (const auto* o = std::get_if<gui::PushOpacity>(&window->scene().primitives()[i])) return o->opacity;
    // The layer opens just before the element's own primitives.
    if (popup->first > 0)
      if (const auto* o = std::get_if<gui::PushOpacity>(&window->scene().primitives()[popup->first - 1]))
        return o->opacity;
    return 1.0f;
  }
  // The target is 40 by 40, so 20 px in from its corner is the centre. Throws if the target is not
  // in the scene.
  gui::Point over_target() const {
    const gui::Bounds b = scene().find("target").value().bounds;
    return {b.left() + 20, b.top() + 20};
  }
};

TEST(Tooltip, ShortHoverShowsNothing) {
  Harness h("short");
  h.input->mouse_move(h.over_target());
  h.advance(500ms);
  EXPECT_EQ(h.painted_opacity(), std::nullopt);
  h.input->mouse_move({5, 5});
  // The steps bring the total from 500 to 700 ms, past the 600 ms delay, so a timer that leaving
  // had not cancelled would show up here.
  for (int i = 0; i < 4; ++i) {
    h.advance(50ms);
    EXPECT_EQ(h.painted_opacity(), std::nullopt);
  }
}

TEST(Tooltip, AppearsAfterTheDelayFadesAndResumes) {
  Harness h("fades");
  h.input->mouse_move(h.over_target());
  struct Step {
    gui::Duration after;
    std::optional<float> opacity;
  };
  // 599 ms stops one millisecond short of the delay. The last 75 ms bring the total to 750 ms, the
  // end of the fade-in.
  const Step in[] = {{599ms, std::nullopt}, {76ms, 0.5f}, {75ms, 1.0f}};
  // 599 + 76 = 675 ms: halfway through the fade-in.
  for (const Step& s : in) {
    h.advance(s.after);
    // An absent popup is read as -1, far outside the tolerance, so it fails the expectation
    // instead of throwing.
    if (!s.opacity)
      EXPECT_EQ(h.painted_opacity(), std::nullopt);
    else
      EXPECT_NEAR(h.painted_opacity().value_or(-1), *s.opacity, 0.01);
  }
  // The popup sits above the trigger, centred on it, 4 px away, and says its text.
  const gui::Bounds trigger = h.scene().find("trigger").value().bounds;
  const gui::Bounds popup = h.scene().find("popup").value().bounds;
  EXPECT_NEAR(popup.bottom(), trigger.top() - 4, 0.5);
  EXPECT_NEAR(popup.left() + popup.size.width / 2, trigger.left() + trigger.size.width / 2, 0.5);
  EXPECT_EQ(h.scene().text_of("popup"), "Negrito");

  h.input->mouse_move({5, 5});
  // Half of the 150 ms fade-out, so the opacity falls from 1 to 0.5.
  h.advance(75ms);
  EXPECT_NEAR(h.painted_opacity().value_or(-1), 0.5f, 0.01);
  // Back on the trigger while fading out: straight back into the fade-in from 0.5.
  h.input->mouse_move(h.over_target());
  // Only a redraw, with the clock standing still: the turn itself must not make the opacity jump.
  h.cx.draw(*h.window);
  EXPECT_NEAR(h.painted_opacity().value_or(-1), 0.5f, 0.01);
  // The fade-in goes on as if 675 ms had passed, so the remaining 75 ms reach full opacity without
  // a new delay.
  h.advance(75ms);
  EXPECT_NEAR(h.painted_opacity().value_or(-1), 1.0f, 0.01);
}

// The fade-out takes its full 150 ms whatever opacity it starts from: from 0.5 it is at 0.25 after
// 75 ms and gone after 150 ms. At a fixed speed it would already be gone after 75 ms.
TEST(Tooltip, LeavingHalfwayFadesFromTheReachedOpacity) {
  Harness h("half");
  h.input->mouse_move(h.over_target());
  h.advance(675ms);
  EXPECT_NEAR(h.painted_opacity().value_or(-1), 0.5f, 0.01);
  h.input->mouse_move({5, 5});
  h.cx.draw(*h.window);
  EXPECT_NEAR(h.painted_opacity().value_or(-1), 0.5f, 0.01);
  h.advance(75ms);
  EXPECT_NEAR(h.painted_opacity().value_or(-1), 0.25f, 0.01);
  h.advance(75ms);
  EXPECT_EQ(h.painted_opacity(), std::nullopt);
}

TEST(Tooltip, PointerOnThePopupKeepsItShown) {
  Harness h("onto");
  h.input->mouse_move(h.over_target());
  h.advance(800ms);
  const gui::Bounds popup = h.scene().find("popup").value().bounds;
  h.input->mouse_move({popup.left() + popup.size.width / 2, popup.top() + popup.size.height / 2});
  // 500 ms is well beyond the 150 ms fade-out, so a popup that had begun to fade on leaving the
  // trigger would be gone by now.
  h.advance(500ms);
  EXPECT_EQ(h.painted_opacity(), 1.0f);
  // This point lies outside both the trigger and the popup, so now the fade-out starts.
  h.input->mouse_move({390, 290});
  h.advance(75ms);
  EXPECT_NEAR(h.painted_opacity().value_or(-1), 0.5f, 0.01);
}

TEST(Tooltip, PopupOpeningUnderARestingPointerCountsAsHovered) {
  Harness h("resting");
  h.input->mouse_move(h.over_target());
  h.advance(800ms);
  const gui::Bounds popup = h.scene().find("popup").value().bounds;
  // The pointer jumps onto the popup's place without the trigger noticing in between.
  auto* platform = static_cast<gui::test::TestWindow*>(&h.window->platform_window());
  // Sets the position the platform window itself reports, besides the event sent next, so both
  // agree when the frame is drawn.
  platform->set_mouse({popup.left() + 4, popup.top() + 4});
  h.input->mouse_move({popup.left() + 4, popup.top() + 4});
  h.cx.draw(*h.window);
  // Reads the stored state directly, since an opaque popup alone would not tell which of the two
  // is hovered.
  const auto state = tarvic_ui::tooltip::state_of(gui::ElementId("resting"), h.cx.clock().now());
  EXPECT_TRUE(state.popup_hovered);
  EXPECT_FALSE(state.trigger_hovered);
  EXPECT_TRUE(state.popup_bounds.has_value());
}

TEST(Tooltip, MaximumWidthNeverBelow96) {
  // resume_elapsed turns an opacity into the time on the showing timeline at which the fade-in
  // reaches it: 600 ms plus 150 ms times the opacity. So 0.5 gives 675 ms, and 3 is held to 1 and
  // gives 750 ms. Zero or less starts over with the whole delay.
  EXPECT_EQ(tarvic_ui::tooltip::resume_elapsed(0), gui::Duration::zero());
  EXPECT_EQ(tarvic_ui::tooltip::resume_elapsed(-1), gui::Duration::zero());
  EXPECT_EQ(tarvic_ui::tooltip::resume_elapsed(0.5f), std::chrono::microseconds(675000));
  EXPECT_EQ(tarvic_ui::tooltip::resume_elapsed(3), std::chrono::milliseconds(750));

  // The text is much wider than the 100 px window, so the limit and not the text sets the width.
  Harness h("narrow", {100, 300}, "Um texto de dica bem mais longo que a janela");
  h.input->mouse_move(h.over_target());
  h.advance(800ms);
  const auto popup = h.scene().find("popup");
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->bounds.size.width, 96);
}

TEST(Tooltip, StatesAreDroppedWholesalePast512) {
  Harness h("many");
  h.input->mouse_move(h.over_target());
  // With "many" this makes 521 ids, enough to pass 512. Each harness dies at the end of its round,
  // yet its entry still counts, because the states outlive the windows.
  for (int i = 0; i < 520; ++i) {
    Harness other("other-" + std::to_string(i), {200, 200});
    other.input->mouse_move(other.over_target());
  }
  // The bound leaves room for one entry beyond 512.
  EXPECT_LE(tarvic_ui::tooltip::state_entries(), 513u);
  // The hovered tooltip's state went with one of the wholesale clears.
  EXPECT_FALSE(tarvic_ui::tooltip::state_of(gui::ElementId("many"), h.cx.clock().now()).trigger_hovered);
}

// A trigger that goes away under the pointer hears no leave; the next trigger of its id, drawn where the
// pointer is not, shows no tip, whether it comes in the same frame (moved to another place) or later.
TEST(Tooltip, ATriggerThatWentAwayUnderThePointerLeavesNoTipBehind) {
  enum class Place { Left, Right, None };
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "shown again later" : "moved in one frame");
    // Each round has its own id, so nothing stored by the first can affect the second.
    const std::string id = later ? "roaming-later" : "roaming";
    Place place = Place::Left;
    gui::test::TestAppContext cx;
    gui::Window& window =
        gui_test::open(cx, {400, 300}, [&](gui::Window&, gui::Context<gui_test::ClosureView>&) {
          // The box keeps its 120 by 40 size with or without the trigger, so moving the trigger
          // does not shift the layout and `left` stays valid for the whole round.
          const auto holder = [&](std::string name, Place here) {
            gui::Div box = gui::div().id(std::move(name)).w(120).h(40);
            if (place == here)
              box.child(Tooltip::new_(id, "Negrito").child(gui::div().id("target").size(40)));
            return gui::AnyElement(std::move(box));
          };
          return gui::AnyElement(gui::div()
                                     .padding_top(100)
                                     .flex_row()
                                     .gap(40)
                                     .child(holder("left", Place::Left))
                                     .child(holder("right", Place::Right)));
        });
    gui::test::TestInput input(cx, window);
    const auto scene = [&] { return gui::test::SceneQuery(window.scene()); };
    const gui::Bounds left = scene().find("left").value().bounds;
    input.mouse_move({left.left() + 20, left.top() + 20});
    cx.advance_clock(800ms);
    cx.draw(window);
    ASSERT_TRUE(scene().find("popup"));

    // Changes what the closure builds and redraws without any pointer event, which is how the
    // trigger vanishes with no leave.
    const auto show = [&](Place next) {
      place = next;
      window.refresh();
      cx.draw(window);
    };
    // Puts a frame without the trigger in between. Otherwise the trigger changes place from one
    // frame to the next.
    if (later) show(Place::None);
    show(Place::Right);
    cx.advance_clock(16ms);
    cx.draw(window);
    EXPECT_FALSE(scene().find("popup"));
    EXPECT_FALSE(tarvic_ui::tooltip::state_of(gui::ElementId(id), cx.clock().now()).trigger_hovered);
    // Coming back under the pointer, it shows again after the delay.
    show(Place::Left);
    // One pixel beside the earlier point, so the pointer really moves and the trigger can notice
    // it.
    input.mouse_move({left.left() + 21, left.top() + 20});
    cx.advance_clock(800ms);
    cx.draw(window);
    EXPECT_TRUE(scene().find("popup"));
  }
}

}  // namespace
