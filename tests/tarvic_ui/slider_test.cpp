/*
 * Checks a slider's rounding, events, keys, thumbs, focus ring and painted fill by sending real
 * pointer and key input to a test window. Harness builds the slider, records the events it sends
 * and converts values to window positions with at() and up_at(), so tests speak in values instead
 * of pixels. Its layout constants and those two functions must agree, because a pointer aimed by
 * them has to hit the thumb. Events may be delivered late, so tests run pending work before they
 * count them.
 */
#include "tarvic-ui/src/slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tests/gui/support/test_view.h"

namespace {

using tarvic_ui::slider::quantize;
using tarvic_ui::slider::Slider;
using tarvic_ui::slider::SliderEvent;
using Kind = SliderEvent::Kind;

// Used both as the view's left padding and in at(), which keeps the aim and the layout together.
constexpr float kLeft = 20;
// A 216 px track: 200 px of thumb travel, so with bounds 0 to 100 a value is 2 px per unit.
constexpr float kTrack = 216;
// The top padding of 20 plus 8 px, the middle of a 16 px thumb. A vertical slider uses the same
// number as its x, since the left padding is 20 too.
constexpr float kTrackY = 28;

// The view and the subscription both capture this, so a Harness must not be moved or copied after
// construction.
struct Harness {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
  std::optional<gui::Entity<Slider>> slider;
  std::vector<SliderEvent> events;
  // Held for the Harness's lifetime so that events keep arriving in the list above.
  gui::Subscription subscription;

  // The track of a vertical slider runs down from y 20; its values grow upwards.
  static gui::Point up_at(float v) { return {kTrackY, 20 + kTrack - 8 - 2 * v}; }

  explicit Harness(std::function<Slider(gui::Context<Slider>&)> build, bool vertical = false) {
    slider = cx.app().new_entity<Slider>([&](gui::Context<Slider>& c) { return build(c); });
    // Subscribed before the window opens, so events are recorded from the first input onwards.
    subscription = cx.app().subscribe<SliderEvent>(
        *slider, [this](gui::Entity<Slider>, const SliderEvent& e, gui::App&) { events.push_back(e); });
    window =
        &gui_test::open(cx, {400, 300}, [this, vertical](gui::Window&, gui::Context<gui_test::ClosureView>&) {
          return gui::AnyElement(
              gui::div().size_full().padding_left(kLeft).padding_top(20).items_start().child(
                  (vertical ? gui::div().h(kTrack) : gui::div().w(kTrack)).child(gui::AnyElement(*slider))));
        });
    input.emplace(cx, *window);
    // The pointer needs a laid-out slider to hit, so frames are drawn before a test sends input.
    for (int i = 0; i < 2; ++i) cx.draw(*window);
  }
  const Slider& read() { return slider->read(cx.app()); }
  std::vector<float> values() { return read().values(); }
  // Where value v lies on the track, for bounds 0 to 100.
  static gui::Point at(float v) { return {kLeft + 8 + 2 * v, kTrackY}; }
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    for (const auto& e : events) out.push_back(e.kind);
    return out;
  }
  template <class F>
  void update(F&& fn) {
    // Changes the slider from code rather than by input, then draws so that the next pointer event
    // meets the new layout.
    slider->update(cx.app(), [&](Slider& s, gui::Context<Slider>& c) { fn(s, c); });
    cx.draw(*window);
  }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
};

TEST(Slider, Quantize) {
  struct Case {
    float value, min, max, step, expected;
  };
  // With step 5, 12.5 is 2.5 steps and rounds to 3, giving 15, while 12.4 rounds down to 10. A
  // step of 0 or less turns snapping off but still clamps, so 101 becomes 100. With step 7 the top
  // is not a multiple, and 99 lands on 98.
  const Case cases[] = {
      {12.5f, 0, 100, 5, 15},  // halves away from zero
      {12.4f, 0, 100, 5, 10},    {-3, 0, 100, 5, 0},         {130, 0, 100, 5, 100},
      {12.5f, 0, 100, 0, 12.5f}, {12.5f, 0, 100, -1, 12.5f}, {99, 0, 100, 7, 98},
      {45, 40, 100, 0, 45},      {43, 40, 100, 5, 45},       {101, 40, 100, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(quantize(c.value, c.min, c.max, c.step), c.expected)
        << c.value << " in " << c.min << ".." << c.max << " step " << c.step;
}

TEST(Slider, ConstructionSortsAndBuildersSnap) {
  gui::test::TestAppContext cx;
  struct Case {
    std::vector<float> values;
    float step, lo, hi;
    std::vector<float> expected;
  };
  // An empty list becomes a single thumb at the minimum. The fractions in the rows with step 0
  // show that nothing rounds a value before the builders have run.
  const Case cases[] = {
      {{}, 1, 0, 100, {0}},
      {{70, 20}, 1, 0, 100, {20, 70}},
      {{12.5f}, 5, 0, 100, {15}},
      {{12.5f}, 0, 0, 100, {12.5f}},
      {{30, 120}, 0, 100, 40, {40, 100}},  // bounds in either order; values
                                           // clamped
      {{50.4f}, 0, 40, 100, {50.4f}},
  };
  for (const Case& c : cases) {
    auto e = cx.app().new_entity<Slider>(
        [&](gui::Context<Slider>& s) { return Slider::range(c.values, s).step(c.step).bounds(c.lo, c.hi); });
    EXPECT_EQ(e.read(cx.app()).values(), c.expected);
    // Bounds given as 100, 40 must come out ordered, or clamping between them would have no
    // meaning.
    EXPECT_LE(e.read(cx.app()).minimum(), e.read(cx.app()).maximum());
  }
}

// The values are snapped and sorted as in construction: 12.5 becomes 15 and moves ahead of 90.
// Setting values from code must not send events, or a listener that writes back could set off
// itself.
TEST(Slider, SettersAreSilent) {
  Harness h([](gui::Context<Slider>& c) { return Slider::range({20, 80}, c).step(5); });
  h.update([](Slider& s, gui::Context<Slider>& c) { s.set_values({90, 12.5f}, c); });
  EXPECT_EQ(h.values(), (std::vector<float>{15, 90}));
  h.update([](Slider& s, gui::Context<Slider>& c) { s.set_values({}, c); });
  EXPECT_EQ(h.values(), std::vector<float>{0});
  // Queued events would otherwise arrive after the check and an unwanted one would go unnoticed.
  h.cx.run_until_parked();
  EXPECT_TRUE(h.events.empty());
}

TEST(Slider, EventsOfEachInput) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> act;
    std::vector<Kind> kinds;
    float value;
  };
  // Change is sent when a value moves and Commit once at the end of an interaction. Pressing the
  // thumb's centre moves nothing, so it gives Commit alone; pressing the track moves the thumb at
  // once, so a drag of two moves from there gives three Changes. A handled key commits even when
  // it cannot move the thumb, and an ignored key sends nothing.
  const Case cases[] = {
      {"drag the thumb",
       [](Harness& h) { h.input->drag(Harness::at(50), Harness::at(75)); },
       {Kind::Change, Kind::Change, Kind::Change, Kind::Change, Kind::Commit},
       75},
      {"press and release the thumb",
       [](Harness& h) { h.input->click(Harness::at(50)); },
       {Kind::Commit},
       50},
      {"press the track and release",
       [](Harness& h) { h.input->click(Harness::at(20)); },
       {Kind::Change, Kind::Commit},
       20},
      {"press the track and follow",
       [](Harness& h) { h.input->drag(Harness::at(20), Harness::at(10), 2); },
       {Kind::Change, Kind::Change, Kind::Change, Kind::Commit},
       10},
      {"an arrow key",
       [](Harness& h) {
         h.input->click(Harness::at(50));
         // The click serves to focus the slider; its own events are removed so that the key's are
         // counted alone.
         h.events.clear();
         h.input->keystroke("right");
       },
       {Kind::Change, Kind::Commit},
       51},
      {"a key that cannot move it",
       [](Harness& h) {
         h.input->click(Harness::at(0));
         h.events.clear();
         h.input->keystroke("home");
       },
       {Kind::Commit},
       0},
      {"press the track and release before the next frame (a quick tap)",
       [](Harness& h) {
         h.input->mouse_move(Harness::at(20));
         // Sent straight to the window, because both events have to be handled before a frame is
         // drawn. The release must end the drag even though the slider has not been painted as
         // dragged.
         h.window->dispatch_event(gui::MouseDownEvent{gui::MouseButton::Left, Harness::at(20), {}, 1, false});
         h.window->dispatch_event(gui::MouseUpEvent{gui::MouseButton::Left, Harness::at(20), {}, 1});
         h.cx.run_until_parked();
         h.input->mouse_move(Harness::at(70));  // the drag is over: the thumb stays
       },
       {Kind::Change, Kind::Commit},
       20},
      {"a key the slider ignores",
       [](Harness& h) {
         h.input->click(Harness::at(50));
         h.events.clear();
         h.input->keystroke("a");
       },
       {},
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h([](gui::Context<Slider>& cx) { return Slider::new_(50, cx); });
    c.act(h);
    h.cx.run_until_parked();
    EXPECT_EQ(h.kinds(), c.kinds);
    EXPECT_FLOAT_EQ(h.read().value(), c.value);
    // Every event carries the values as they were when it was sent; the last one the final ones.
    if (!h.events.empty()) {
      EXPECT_EQ(h.events.back().values, h.values());
    }
    // Whatever the input was, no thumb may remain held after it.
    EXPECT_FALSE(h.read().dragged_thumb());
  }
}

TEST(Slider, Keys) {
  struct Case {
    float step, lo, hi, start;
    const char* key;
    float expected;
  };
  // An arrow moves one step and a page key ten. With step 0 they move 1 % and 10 % of the range:
  // over 40 to 100 that is 0.6 and 6, so 50 goes to 50.6 or 44. From 26 in 25 to 100, a page down
  // of 7.5 would pass the lower bound and stops at 25.
  const Case cases[] = {
      {1, 0, 100, 50, "right", 51},     {1, 0, 100, 50, "up", 51},     {1, 0, 100, 50, "left", 49},
      {1, 0, 100, 50, "down", 49},      {1, 0, 100, 50, "pageup", 60}, {1, 0, 100, 50, "pagedown", 40},
      {1, 0, 100, 50, "home", 0},       {1, 0, 100, 50, "end", 100},   {1, 0, 100, 100, "right", 100},
      {0, 40, 100, 50, "right", 50.6f},  // 1 % of the range
      {0, 40, 100, 50, "pagedown", 44}, {5, 0, 100, 50, "right", 55},  {0, 25, 100, 26, "pagedown", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " from " << c.start << " step " << c.step);
    Harness h(
        [&](gui::Context<Slider>& cx) { return Slider::new_(c.start, cx).step(c.step).bounds(c.lo, c.hi); });
    // Focused directly, because a click would also change the starting value; the draw then puts
    // the focus into effect before the key.
    h.read().focus_handle().focus(*h.window);
    h.cx.draw(*h.window);
    h.input->keystroke(c.key);
    EXPECT_NEAR(h.read().value(), c.expected, 1e-4);
  }
}

// A press takes the nearest thumb, the lower one on a tie: 50 is 30 away from both 20 and 80,
// while 60 is 40 from the first and 20 from the second. Thumbs keep their order, so a dragged one
// stops at its neighbour's value.
TEST(Slider, SeveralThumbs) {
  auto two = [](gui::Context<Slider>& c) { return Slider::range({20, 80}, c); };
  {
    SCOPED_TRACE("a press exactly between two thumbs moves the first");
    Harness h(two);
    h.input->click(Harness::at(50));
    EXPECT_EQ(h.values(), (std::vector<float>{50, 80}));
    EXPECT_EQ(h.read().active_thumb(), 0u);
  }
  {
    SCOPED_TRACE("a press nearer the second moves the second");
    Harness h(two);
    h.input->click(Harness::at(60));
    EXPECT_EQ(h.values(), (std::vector<float>{20, 60}));
    EXPECT_EQ(h.read().active_thumb(), 1u);
  }
  {
    SCOPED_TRACE("a thumb stops at its neighbour");
    Harness h(two);
    h.input->drag(Harness::at(20), Harness::at(95));
    EXPECT_EQ(h.values(), (std::vector<float>{80, 80}));
  }
  {
    SCOPED_TRACE("a drag beyond the track's ends clamps to the bounds, outside the slider too");
    Harness h(two);
    // By x, 390 corresponds to value (390 - 28) / 2 = 181, which clamps to 100. The y of 110 is
    // far below the track and must not end the drag.
    h.input->drag(Harness::at(80), {390, 110});
    EXPECT_EQ(h.values(), (std::vector<float>{20, 100}));
    h.input->drag(Harness::at(20), {1, 5});
    EXPECT_EQ(h.values(), (std::vector<float>{0, 100}));
  }
  {
    SCOPED_TRACE("keys move the thumb pressed last");
    Harness h(two);
    h.input->click(Harness::at(80));
    h.input->keystroke("left");
    EXPECT_EQ(h.values(), (std::vector<float>{20, 79}));
  }
}

TEST(Slider, KeysSetTheFocusRingFlagAndPressesClearIt) {
  Harness h([](gui::Context<Slider>& c) { return Slider::new_(50, c); });
  // The flag is shared between tests, so a known start is set here.
  tarvic_ui::focus_ring::set_keyboard(false);
  h.input->click(Harness::at(50));
  EXPECT_FALSE(tarvic_ui::focus_ring::keyboard());
  // The click did give focus, so the missing ring below is due to the keyboard flag alone.
  EXPECT_TRUE(h.read().focus_handle().is_focused(*h.window));
  auto rings = [&] {
    int n = 0;
    for (const auto& q : h.scene().quads_of(gui::ElementId("slider", h.slider->entity_id()).to_string()))
      if (q.border_widths.top == 3) ++n;
    return n;
  };
  EXPECT_EQ(rings(), 0);
  h.input->keystroke("right");
  h.cx.draw(*h.window);
  EXPECT_TRUE(tarvic_ui::focus_ring::keyboard());
  EXPECT_EQ(rings(), 1);
  h.input->click(Harness::at(20));
  h.cx.draw(*h.window);
  EXPECT_FALSE(tarvic_ui::focus_ring::keyboard());
  EXPECT_EQ(rings(), 0);
}

TEST(Slider, FillRunsToTheThumbCentre) {
  struct Case {
    std::vector<float> values;
    float left, width;
  };
  // The fill is inset 2 px at the track's start and ends at the thumb's centre, 8 + 2v from the
  // left: for 0 that is 2 + 6 = 8, for 50 it is 2 + 106 = 108. With two thumbs it runs between
  // their centres, from 58 to 158.
  const Case cases[] = {
      {{0}, 2, 6},
      {{100}, 2, kTrack - 8 - 2},
      {{50}, 2, 106},
      {{25, 75}, 8 + 50, 100},
  };
  for (const Case& c : cases) {
    Harness h([&](gui::Context<Slider>& cx) { return Slider::range(c.values, cx); });
    h.cx.draw(*h.window);
    // The fill is the second rounded quad of the track, after the rail.
    std::vector<gui::Quad> quads;
    for (const auto& q : h.scene().quads_of(gui::ElementId("slider", h.slider->entity_id()).to_string()))
      if (q.bounds.size.height == 4) quads.push_back(q);
    ASSERT_GE(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].bounds.left() - kLeft, c.left);
    EXPECT_FLOAT_EQ(quads[1].bounds.size.width, c.width);
  }
}

TEST(Slider, VerticalValuesGrowUpwards) {
  Harness h([](gui::Context<Slider>& c) { return Slider::new_(0, c).vertical(true); }, true);
  // Pressing at y 168 must give 30, not 70, which is what a track counted from the top would
  // yield.
  h.input->click(Harness::up_at(30));
  EXPECT_FLOAT_EQ(h.read().value(), 30);
  h.input->drag(Harness::up_at(30), Harness::up_at(90));
  EXPECT_FLOAT_EQ(h.read().value(), 90);
  h.input->keystroke("up");
  EXPECT_FLOAT_EQ(h.read().value(), 91);
}

TEST(Slider, DisabledSliderIgnoresPointerAndKeys) {
  Harness h([](gui::Context<Slider>& c) { return Slider::new_(50, c).disabled(true); });
  h.input->click(Harness::at(20));
  h.input->drag(Harness::at(50), Harness::at(80));
  // Focus is forced so that the key really reaches the slider; otherwise the test would pass just
  // because nothing was focused.
  h.read().focus_handle().focus(*h.window);
  h.cx.draw(*h.window);
  h.input->keystroke("right");
  h.cx.run_until_parked();
  EXPECT_FLOAT_EQ(h.read().value(), 50);
  EXPECT_TRUE(h.events.empty());
}

}  // namespace
