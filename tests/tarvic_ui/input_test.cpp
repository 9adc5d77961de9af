// The framed text field: its metrics, the frame following focus, the ring's fade on the fake clock,
// the clear button, the blur on an outside click, typing through it, and the unstyled form.
#include "tarvic-ui/src/input.h"
#include "tests/tarvic_ui/support/theme_mode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "input/actions.h"
#include "input/state.h"
#include "kit/popup_menu.h"
#include "tarvic-ui/src/theme.h"
#include "tests/gui/support/test_view.h"

namespace {

using tarvic_test::Mode;

using namespace std::chrono_literals;
using tarvic_ui::input::Input;
using tarvic_ui::input::RingTransition;
using InputState = ::input::state::InputState;

// One window with a field built by `configure` at the top and an empty area ("outside") below it.
struct Harness {
  // Called again on each render, since the element is rebuilt for every frame; whatever the
  // callable captures by reference must outlive the harness.
  std::function<Input(Input)> configure;
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  // Empty until the first render, which creates it because a window is needed. Later frames reuse
  // it, so value and focus survive redraws.
  std::optional<gui::Entity<InputState>> state;
  std::optional<gui::test::TestInput> input;

  // Without an argument the field is left as built, which gives the tests the default framed form.
  // The render closure keeps `this`, so a harness has to stay where it was constructed.
  explicit Harness(std::function<Input(Input)> c = [](Input i) { return i; }) : configure(std::move(c)) {
    // The focus records outlive a harness and are looked up by entity id. Clearing them first
    // makes a new field count as never seen, so it starts without a fade.
    tarvic_ui::input::forget_focus_transitions();
    ::input::state::init(cx.app());
    kit::popup_menu::init(cx.app());
    window = &gui_test::open(cx, {400, 300}, [this](gui::Window& w, gui::Context<gui_test::ClosureView>& v) {
      if (!state) state = tarvic_ui::input::single_line(w, v.app());
      return gui::AnyElement(gui::div()
                                 .flex_col()
                                 .padding(20)
                                 .gap(20)
                                 .child(gui::div().w(300).child(configure(Input::new_(*state))))
                                 .child(gui::div().id("outside").w(300).h(100)));
    });
    input.emplace(cx, *window);
    cx.run_until_parked();
  }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  std::optional<gui::PaintedElement> find(std::string_view id) const { return scene().find(id); }
  gui::Bounds bounds(std::string_view id) const { return find(id).value().bounds; }
  gui::Point centre(std::string_view id) const {
    const gui::Bounds b = bounds(id);
    return {b.left() + b.size.width / 2, b.top() + b.size.height / 2};
  }
  // The text element carries its entity id in its name, so the id can only be formed once the
  // first render has set `state`.
  std::string inner_id() const { return "input#" + std::to_string(state->entity_id()); }
  std::string value() { return state->read(cx.app()).value(); }
  bool focused() { return state->read(cx.app()).focus_handle().is_focused(*window); }
  // Moving the clock alone is not enough for the checks: opacities are read from the drawn scene,
  // so a new frame has to follow.
  void advance(gui::Duration d) {
    cx.advance_clock(d);
    cx.draw(*window);
  }
  // The frame's own quad: its bounds are the frame's.
  std::optional<gui::Quad> frame_quad() const {
    // Other quads may be painted under the same element, so the frame's own is picked by equal
    // bounds. No match gives nullopt, while a missing frame element makes `bounds` throw.
    const gui::Bounds b = bounds("frame");
    for (const gui::Quad& q : scene().quads_of("frame"))
      if (q.bounds == b) return q;
    return std::nullopt;
  }
  bool frame_has_shadow() const {
    // An element's paint is the half-open range from `first` to `last` in the scene's primitives,
    // so a shadow painted by something nested in the frame counts too.
    const gui::PaintedElement e = find("frame").value();
    for (std::size_t i = e.first; i < e.last; ++i)
      if (std::holds_alternative<gui::Shadow>(window->scene().primitives()[i])) return true;
    return false;
  }
  // The ring's opacity: the layer opened just before it, or 1 when it is drawn as is.
  std::optional<float> ring_opacity() const {
    // Keeps apart a ring that is absent (nullopt) and one that is present but fully faded (0),
    // because the tests check both states.
    const auto ring = find("focus-ring");
    if (!ring) return std::nullopt;
    // A ring at opacity 0 paints nothing at all.
    if (ring->first == ring->last) return 0.0f;
    const auto& p = window->scene().primitives();
    for (std::size_t i = ring->first; i < ring->last; ++i)
      if (const auto* o = std::get_if<gui::PushOpacity>(&p[i])) return o->opacity;
    // The check on `first` keeps the unsigned index from wrapping when the ring's range starts at
    // primitive 0.
    if (ring->first > 0)
      if (const auto* o = std::get_if<gui::PushOpacity>(&p[ring->first - 1])) return o->opacity;
    return 1.0f;
  }
};

// Alpha is given on the 0 to 255 scale, so 26 becomes about 0.10 and 61 about 0.24. The colour
// passes through HSLA and back, which can shift the channels slightly.
gui::Rgba rgba(std::uint32_t rgb, float alpha255) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha255 / 255.0f).to_rgba();
}

// The tolerance of 0.01 is about two and a half steps of an 8-bit channel, enough to absorb
// rounding in the colour conversions.
void expect_near(gui::Rgba a, gui::Rgba b) {
  EXPECT_NEAR(a.r, b.r, 0.01f);
  EXPECT_NEAR(a.g, b.g, 0.01f);
  EXPECT_NEAR(a.b, b.b, 0.01f);
  EXPECT_NEAR(a.a, b.a, 0.01f);
}

// A framed field loses 1 px to the border at top and bottom, so its line is 2 less than its frame:
// 32 gives 30 and 44 gives 42. An unstyled field takes the same 2 px off the requested height, so
// 28 gives 26 for both, and its frame and line are equally tall.
TEST(FramedField, FrameAndLineHeights) {
  struct Case {
    bool unstyled;
    std::optional<float> height;
    float frame, line;
  };
  const Case cases[] = {{false, std::nullopt, 32, 30},
                        {false, 28, 28, 26},
                        {true, 28, 26, 26},
                        {true, std::nullopt, 30, 30},
                        {false, 44, 44, 42}};
  for (const Case& c : cases) {
    // A height of -1 in the trace stands for a case that sets none.
    SCOPED_TRACE(testing::Message() << "unstyled " << c.unstyled << " height " << c.height.value_or(-1));
    Harness h([&](Input i) {
      if (c.height) i = std::move(i).height(*c.height);
      if (c.unstyled) i = std::move(i).unstyled();
      return i;
    });
    EXPECT_FLOAT_EQ(h.bounds("frame").size.height, c.frame);
    EXPECT_FLOAT_EQ(h.bounds(h.inner_id()).size.height, c.line);
    EXPECT_FLOAT_EQ(h.bounds("frame").size.width, 300);
  }
}

// Text starts after the 1 px border and 11 px of padding, 12 in all. `pad_x` replaces the 11
// instead of adding to it. A prefix takes the text's place at 12, and the text follows 7 px after
// it: 12 + 16 + 7 = 35 from the frame's left edge.
TEST(FramedField, PaddingAndPrefixPlaceTheText) {
  Harness plain;
  EXPECT_FLOAT_EQ(plain.bounds(plain.inner_id()).left() - plain.bounds("frame").left(), 1 + 11);
  Harness padded([](Input i) { return std::move(i).pad_x(4); });
  EXPECT_FLOAT_EQ(padded.bounds(padded.inner_id()).left() - padded.bounds("frame").left(), 1 + 4);
  Harness prefixed(
      [](Input i) { return std::move(i).prefix(gui::AnyElement(gui::div().id("lens").w(16).h(16))); });
  const gui::Bounds lens = prefixed.bounds("lens");
  EXPECT_FLOAT_EQ(lens.left() - prefixed.bounds("frame").left(), 1 + 11);
  EXPECT_FLOAT_EQ(prefixed.bounds(prefixed.inner_id()).left(), lens.right() + 7);
}

TEST(FramedField, FrameFollowsFocusAndRingFadesInAndOut) {
  for (const auto mode : {tarvic_ui::theme::ThemeMode::Light, tarvic_ui::theme::ThemeMode::Dark}) {
    Mode m(mode);
    const bool light = mode == tarvic_ui::theme::ThemeMode::Light;
    Harness h;
    // At rest: idle border, resting shadow, bevel, no ring.
    expect_near(h.frame_quad()->border_color, light ? rgba(0x000000, 26) : rgba(0xFFFFFF, 20));
    expect_near(h.frame_quad()->background.solid, light ? rgba(0xFFFFFF, 255) : rgba(0xFFFFFF, 7));
    EXPECT_TRUE(h.frame_has_shadow());
    ASSERT_TRUE(h.find("bevel"));
    EXPECT_EQ(h.find("bevel")->bounds.size.width, 300);
    EXPECT_FALSE(h.find("focus-ring"));

    h.input->click(h.centre(h.inner_id()));
    h.cx.run_until_parked();
    ASSERT_TRUE(h.focused());
    expect_near(h.frame_quad()->border_color, light ? rgba(0xA3A3A3, 255) : rgba(0x737373, 255));
    EXPECT_FALSE(h.frame_has_shadow());
    EXPECT_FALSE(h.find("bevel"));
    ASSERT_TRUE(h.ring_opacity());
    // The clock has not moved since the click, so the fade is at its very start: the ring element
    // exists but is still invisible, while border, shadow and bevel have already switched.
    EXPECT_NEAR(*h.ring_opacity(), 0, 0.01f);
    const gui::Bounds ring = h.bounds("focus-ring");
    // The ring reaches 3 px beyond the frame on each side: 300 + 6 wide and 32 + 6 high.
    EXPECT_FLOAT_EQ(ring.size.width, 306);
    EXPECT_FLOAT_EQ(ring.size.height, 38);
    h.advance(75ms);  // the eased midpoint
    EXPECT_NEAR(*h.ring_opacity(), 0.5f, 0.01f);
    h.advance(38ms);  // three quarters: 1 - (2 - 1.5)² / 2
    EXPECT_NEAR(*h.ring_opacity(), 0.875f, 0.02f);
    // 75 + 38 + 40 = 153 ms, just past the 150 ms fade, so the opacity has reached 1 and must stay
    // there afterwards.
    h.advance(40ms);
    EXPECT_NEAR(*h.ring_opacity(), 1, 0.001f);
    h.advance(10ms);
    EXPECT_NEAR(*h.ring_opacity(), 1, 0.001f);
    for (const gui::Quad& q : h.scene().quads_of("focus-ring"))
      if (q.bounds == ring) expect_near(q.border_color, light ? rgba(0xA3A3A3, 61) : rgba(0x737373, 61));

    // On blur the border, shadow and bevel return at once, but the ring starts its fade from full
    // opacity, so for a while it is drawn around an unfocused frame.
    h.input->click(h.centre("outside"));
    h.cx.run_until_parked();
    EXPECT_FALSE(h.focused());
    expect_near(h.frame_quad()->border_color, light ? rgba(0x000000, 26) : rgba(0xFFFFFF, 20));
    EXPECT_TRUE(h.frame_has_shadow());
    EXPECT_TRUE(h.find("bevel"));
    EXPECT_NEAR(*h.ring_opacity(), 1, 0.01f);
    h.advance(75ms);
    EXPECT_NEAR(*h.ring_opacity(), 0.5f, 0.01f);
    // 155 ms after the blur the fade is over and the ring element is gone, not merely transparent.
    h.advance(80ms);
    EXPECT_FALSE(h.find("focus-ring"));
  }
}

TEST(FramedField, TypingClearingAndTheClearButton) {
  Harness h([](Input i) { return std::move(i).clearable(); });
  // Being clearable is not enough for the button to appear; the field must also hold text.
  EXPECT_FALSE(h.find("clear-button"));
  h.input->click(h.centre(h.inner_id()));
  h.input->type("nota de teste");
  h.cx.run_until_parked();
  EXPECT_EQ(h.value(), "nota de teste");
  EXPECT_NE(h.scene().text_of("frame").find("nota de teste"), std::string::npos);
  ASSERT_TRUE(h.find("clear-button"));
  EXPECT_LT(h.bounds("clear-button").right(), h.bounds("frame").right());
  h.input->click(h.centre("clear-button"));
  h.cx.run_until_parked();
  EXPECT_EQ(h.value(), "");
  // Pressing the button must not count as a click outside the field, so the user can go on typing
  // after clearing.
  EXPECT_TRUE(h.focused());
  EXPECT_FALSE(h.find("clear-button"));

  Harness without;
  without.input->click(without.centre(without.inner_id()));
  without.input->type("x");
  without.cx.run_until_parked();
  EXPECT_FALSE(without.find("clear-button"));
}

TEST(FramedField, UnstyledFieldDrawsNoFrameAndKeepsFocusOnOutsideClicks) {
  Harness h([](Input i) { return std::move(i).unstyled().height(28).text_size(20); });
  // Accepts either no quad with the frame's bounds or one whose top border has no width.
  EXPECT_FALSE(h.frame_quad().has_value() && h.frame_quad()->border_widths.top > 0);
  EXPECT_FALSE(h.frame_has_shadow());
  EXPECT_FALSE(h.find("bevel"));
  h.input->click(h.centre(h.inner_id()));
  h.cx.run_until_parked();
  ASSERT_TRUE(h.focused());
  EXPECT_FALSE(h.find("focus-ring"));
  h.input->click(h.centre("outside"));
  h.cx.run_until_parked();
  // The same click on "outside" blurs a framed field; an unstyled one leaves focus to its owner.
  EXPECT_TRUE(h.focused());
}

TEST(FramedField, TransitionRecord) {
  const gui::Instant t0 = gui::Instant{} + 10s;
  // Records are looked up by this id alone, and the first step relies on there being none for it
  // yet.
  const gui::EntityId id = 900001;
  struct Step {
    bool focused;
    gui::Duration at;
    RingTransition expected;
  };
  // First sight never animates; a change starts a fade that lasts 150 ms.
  const Step steps[] = {
      {false, 0ms, RingTransition::None},           {true, 10ms, RingTransition::Appearing},
      {true, 159ms, RingTransition::Appearing},     {true, 160ms, RingTransition::None},
      {false, 200ms, RingTransition::Disappearing}, {true, 250ms, RingTransition::Appearing},
      {true, 400ms, RingTransition::None}};
  // The fade begun at 10 ms ends at 160, so 159 is still Appearing and 160 is None. The change at
  // 250 interrupts the fade out begun at 200 and gets a full 150 ms of its own, ending at 400.
  for (const Step& s : steps)
    EXPECT_EQ(tarvic_ui::input::focus_transition(id, s.focused, t0 + s.at), s.expected)
        << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count();
}

TEST(FramedField, TransitionMapIsEmptiedPastItsBound) {
  const gui::Instant t0 = gui::Instant{} + 20s;
  const gui::EntityId first = 800000;
  tarvic_ui::input::focus_transition(first, false, t0);
  EXPECT_EQ(tarvic_ui::input::focus_transition(first, true, t0 + 1ms), RingTransition::Appearing);
  // Starting at 1 leaves the record of `first` untouched. The count is tested before each write,
  // so the loop also works with entries left by other tests and stops at 513.
  for (gui::EntityId i = 1; tarvic_ui::input::focus_transition_entries() <= 512; ++i)
    tarvic_ui::input::focus_transition(first + i, false, t0);
  EXPECT_EQ(tarvic_ui::input::focus_transition_entries(), 513u);
  // The next write empties the map, and the running fade of the first field is lost.
  EXPECT_EQ(tarvic_ui::input::focus_transition(first, true, t0 + 2ms), RingTransition::None);
  // Only the record just written remains. It counts as a first sight, which is why the call gave
  // None although the fade had run for just 1 ms.
  EXPECT_EQ(tarvic_ui::input::focus_transition_entries(), 1u);
}

}  // namespace
