/*
 * Builds scroll areas in a test window, feeds them wheel, pointer and clock input, and checks both
 * the painted scene and the scroll handles. Most tests go through Harness, whose view is rebuilt
 * from its fields, so a test changes a field or sends input, draws a frame and then reads the
 * result from the scene. Scroll positions live in a ScrollHandle and are negative once content has
 * moved, while hover, fade and drag state is looked up by element id through state_of. Pure
 * functions such as thumb_geometry and takes_wheel are checked by tables without a window.
 */
#include "tarvic-ui/src/scroll_area.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tests/gui/support/test_view.h"

namespace {

using namespace std::chrono_literals;
using namespace tarvic_ui::scroll_area;

constexpr float kRow = 40;

// An area `height` high and 200 wide at (20, 20) over `rows` rows of 40 px.
struct Harness {
  // The window and the input both depend on this context. Members are destroyed in reverse order,
  // so declaring it first makes it go last.
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  // Optional because it needs a window, which exists only after the constructor body has opened
  // one.
  std::optional<gui::test::TestInput> input;
  gui::ScrollHandle handle;
  std::string id;
  int rows;
  float height;
  // Read again whenever the view is built. After changing it, call window->refresh() before
  // drawing, as the tests do.
  bool fades = true;
  // Further areas drawn beside the first one, to fill the state map.
  int extra_areas = 0;

  // The view closure captures this, so a Harness must stay where it was constructed; a moved or
  // copied one would leave the window drawing from the old object. Members declared further down,
  // such as extra, are already initialised when the body opens the window.
  Harness(std::string area_id, int row_count = 20, float area_height = 200)
      : id(std::move(area_id)), rows(row_count), height(area_height) {
    window = &gui_test::open(cx, {600, 400}, [this](gui::Window&, gui::Context<gui_test::ClosureView>&) {
      // The padding of 20 fixes the first area's corner, on which center() and the literal pointer
      // positions in the tests depend. Extra areas go to its right and leave that corner where it
      // is.
      gui::Div page = gui::div().size_full().padding(20).flex_row().items_start().gap(4);
      page.child(gui::div().w(200).h(height).child(area(id, handle)));
      for (int i = 0; i < extra_areas; ++i)
        page.child(gui::div().w(1).h(1).child(ScrollArea::new_(gui::ElementId(id + "-extra", i), extra)));
      return gui::AnyElement(std::move(page));
    });
    input.emplace(cx, *window);
    settle();
  }
  // The element is built anew each time. Continuity between frames comes from the id, which keys
  // the bar and drag state, and from the handle, which carries the offset.
  gui::AnyElement area(const std::string& area_id, const gui::ScrollHandle& h) const {
    std::vector<gui::AnyElement> children;
    for (int i = 0; i < rows; ++i)
      children.push_back(gui::div().id(gui::ElementId("row", static_cast<std::uint64_t>(i))).h(kRow));
    return ScrollArea::new_(area_id, h).edge_fades(fades).extend(std::move(children));
  }
  // Describes the last frame drawn, so draw after any input or clock change before querying.
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  // The clock moves before the draw, so the new frame shows animations at the new time. Without
  // the draw, bar_opacity() would still report the earlier frame.
  void advance(gui::Duration d) {
    cx.advance_clock(d);
    cx.draw(*window);
  }
  // Draws several frames with the clock standing still, so that values taken from an earlier
  // frame's layout, such as the scroll range, can settle without advancing any fade.
  void settle() {
    for (int i = 0; i < 3; ++i) cx.draw(*window);
  }
  // The x of 120 is the left edge at 20 plus half of the 200 px width. With the default height, y
  // is 20 + 100 = 120 as well.
  gui::Point center() const { return {120, 20 + height / 2}; }
  // The thumb's painted opacity: none when no bar is drawn.
  std::optional<float> bar_opacity(std::string_view thumb = "scroll-thumb-y") const {
    // Dividing the painted alpha by THUMB_ALPHA gives the progress of the fade: 1 means fully
    // faded in, even though the thumb itself may be translucent.
    const auto quads = scene().quads_of(thumb);
    if (quads.empty()) return std::nullopt;
    return quads.front().background.solid.a / THUMB_ALPHA;
  }
  std::optional<gui::Bounds> thumb(std::string_view name = "scroll-thumb-y") const {
    const auto e = scene().find(name);
    if (!e) return std::nullopt;
    return e->bounds;
  }
  // The lengths of the painted edge fades (gradient quads), by edge, in painting order.
  std::vector<std::pair<Edge, float>> fades_painted() const {
    std::vector<std::pair<Edge, float>> out;
    for (const auto& q : scene().quads_of(id)) {
      // Other quads can carry the area's id too, such as its focus rings, so the gradient
      // background is what marks a fade.
      if (q.background.kind != gui::Background::Kind::LinearGradient) continue;
      const float a = q.background.angle;
      const Edge e = a == 180 ? Edge::Top : a == 0 ? Edge::Bottom : a == 90 ? Edge::Left : Edge::Right;
      // A fade's length is measured away from its edge: the height for top and bottom, the width
      // for left and right.
      const bool across = e == Edge::Top || e == Edge::Bottom;
      out.emplace_back(e, across ? q.bounds.size.height : q.bounds.size.width);
    }
    return out;
  }
  gui::ScrollHandle extra;
};

// An empty expected value demands that no thumb is painted, which is stricter than a thumb with
// zero alpha. ASSERT_TRUE returns from this helper alone, which protects the dereference below it;
// the calling test carries on.
void expect_opacity(const Harness& h, std::optional<float> expected, const char* when) {
  const auto o = h.bar_opacity();
  if (!expected) {
    EXPECT_EQ(o, std::nullopt) << when;
    return;
  }
  ASSERT_TRUE(o) << when;
  EXPECT_NEAR(*o, *expected, 0.01) << when;
}

// Twenty rows of 40 px make 800 px of content, 600 more than the 200 px viewport. With no wheel or
// pointer input, a whole second of frames must paint no thumb.
TEST(ScrollArea, NeverScrolledAreaShowsNoBars) {
  Harness h("quiet");
  EXPECT_EQ(h.handle.max_offset().height, 600);
  for (int i = 0; i < 5; ++i) {
    h.advance(200ms);
    EXPECT_EQ(h.bar_opacity(), std::nullopt);
  }
  // Hidden content below: the bottom fade shows all the same.
  const std::vector<std::pair<Edge, float>> bottom_only{{Edge::Bottom, 24.0f}};
  EXPECT_EQ(h.fades_painted(), bottom_only);
}

TEST(ScrollArea, BarsFadeInWhileScrollingHoldThenFadeOut) {
  Harness h("timeline");
  h.input->scroll(h.center(), {0, -40});
  // Draws with the clock unmoved, so the fade-in is seen at its very start. The next two advances
  // of 50 ms then land at half and at the end of a 100 ms fade-in.
  h.cx.draw(*h.window);
  EXPECT_EQ(h.handle.offset().y, -40);
  expect_opacity(h, std::nullopt, "the fade-in starts from nothing");
  h.advance(50ms);
  expect_opacity(h, 0.5f, "halfway into the fade-in");
  h.advance(50ms);
  expect_opacity(h, 1.0f, "faded in");
  h.advance(2s);
  expect_opacity(h, 1.0f, "the pointer resting over the area keeps the bar");

  // Leaving starts the hold, then the fade-out.
  h.input->mouse_move({500, 300});
  h.cx.draw(*h.window);
  struct Step {
    gui::Duration after;
    std::optional<float> opacity;
    const char* when;
  };
  // The times add up from the moment the pointer left. At 299 ms the 300 ms hold is still running,
  // at 375 ms the 150 ms fade-out is 75 ms in and so at one half, and at 450 ms it is over.
  const Step steps[] = {{299ms, 1.0f, "held"},
                        {76ms, 0.5f, "halfway into the fade-out"},
                        {75ms, std::nullopt, "faded out"},
                        {1s, std::nullopt, "stays hidden"}};
  for (const Step& s : steps) {
    h.advance(s.after);
    expect_opacity(h, s.opacity, s.when);
  }
}

// After 375 ms outside the area the bar is at 0.5. A new scroll must continue from there instead
// of jumping to 0 or 1, and the rest of the way takes the full 100 ms: after 50 ms the opacity is
// 0.5 + 0.5 * 50 / 100 = 0.75.
TEST(ScrollArea, ScrollingDuringTheFadeOutResumesFromTheOpacityReached) {
  Harness h("resume");
  h.input->scroll(h.center(), {0, -40});
  h.advance(100ms);
  h.input->mouse_move({500, 300});
  h.cx.draw(*h.window);
  h.advance(375ms);
  expect_opacity(h, 0.5f, "halfway out");
  h.input->scroll(h.center(), {0, -40});
  h.cx.draw(*h.window);
  expect_opacity(h, 0.5f, "the new fade-in starts where the old one left off");
  h.advance(50ms);
  expect_opacity(h, 0.75f, "halfway back in");
}

TEST(ScrollArea, ThumbGeometry) {
  struct Case {
    float viewport, overflow, scrolled;
    ThumbGeometry expected;
  };
  // The track is the viewport less 8 px, and the thumb's share of it is viewport / (viewport +
  // overflow): 192 * 200 / 800 = 48, leaving 144 px of travel. For 20000 px of overflow the share
  // would be under 2 px, so the 24 px minimum applies and travel is 168. A 22 px track is shorter
  // than that minimum and caps the thumb, which leaves no travel and a ratio of 0 instead of a
  // division by zero.
  const Case cases[] = {
      {200, 600, 0, {192, 48, 0, 600.0f / 144}},
      {200, 600, 600, {192, 48, 144, 600.0f / 144}},
      {200, 600, 900, {192, 48, 144, 600.0f / 144}},  // clamped to the end
      {200, 20000, 0, {192, 24, 0, 20000.0f / 168}},  // the shortest thumb
      {30, 30, 10, {22, 22, 0, 0}},                   // fills its track: no travel
      {4, 100, 50, {0, 0, 0, 0}},                     // no track at all
      {200, 0, 0, {192, 192, 0, 0}},
  };
  for (const Case& c : cases) {
    const ThumbGeometry g = thumb_geometry(c.viewport, c.overflow, c.scrolled);
    // Names the inputs of the row in each failure, since the four checks below do not say which
    // case they belong to.
    SCOPED_TRACE(testing::Message() << c.viewport << " " << c.overflow << " " << c.scrolled);
    EXPECT_FLOAT_EQ(g.track, c.expected.track);
    EXPECT_FLOAT_EQ(g.length, c.expected.length);
    EXPECT_FLOAT_EQ(g.position, c.expected.position);
    EXPECT_FLOAT_EQ(g.ratio, c.expected.ratio);
  }
}

// Moving the thumb 36 px down scrolls the content by 36 * 600 / 144 = 150 px, which makes the
// offset more negative. From -300, the same distance upwards gives -150.
TEST(ScrollArea, ThumbDragScrollsAndNeverPassesTheEnds) {
  struct Case {
    float from_offset;
    float pointer_dy;
    float expected_offset;
  };
  // Thumb 48 px on a 192 px track over 600 px of overflow: 600 / 144 content px per thumb px.
  const Case cases[] = {
      {0, 36, -150},
      {-300, -36, -150},
      {0, 1000, -600},   // far below the window: stops at the end
      {-300, -1000, 0},  // far above: stops at the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer_dy);
    Harness h("drag");
    h.handle.set_offset({0, c.from_offset});
    // The pointer resting over the area brings up the bar, and 100 ms completes its fade-in.
    // Without this there would be no thumb to find and value() would throw.
    h.input->mouse_move(h.center());
    h.advance(100ms);
    const gui::Bounds t = h.thumb().value();
    // Grabbing 10 px below the thumb's top, not at the top itself, also checks that the thumb does
    // not jump to the pointer.
    const gui::Point grab{t.left() + 3, t.top() + 10};
    h.input->mouse_move(grab);
    h.input->mouse_down(grab);
    ASSERT_TRUE(state_of("drag")->drag);
    // In several moves, ending outside the area (and the window) with the button held.
    for (int i = 1; i <= 4; ++i)
      h.input->mouse_move({grab.x + 300, grab.y + c.pointer_dy * i / 4}, gui::MouseButton::Left);
    // The 300 px sideways shift must make no difference: a vertical drag follows the pointer's y
    // alone.
    EXPECT_FLOAT_EQ(h.handle.offset().y, c.expected_offset);
    h.input->mouse_up({grab.x + 300, grab.y + c.pointer_dy});
    EXPECT_FALSE(state_of("drag")->drag);
    // The drag ended: later moves leave the content where it is.
    h.input->mouse_move({grab.x, grab.y + 50});
    // A drag that was still alive would show here: in the first case 50 px would have given about
    // -208 instead of -150.
    EXPECT_FLOAT_EQ(h.handle.offset().y, c.expected_offset);
  }
}

TEST(ScrollArea, ThumbThatFillsItsTrackDoesNotScroll) {
  // A 30 px viewport over 60 px of rows: a 22 px track that the thumb fills.
  Harness h("tiny", 3, 30);
  // At a height of 30 the area covers y 20 to 50, so this point lies inside it and brings up the
  // bar.
  h.input->mouse_move({120, 30});
  h.advance(100ms);
  const gui::Bounds t = h.thumb().value();
  EXPECT_FLOAT_EQ(t.size.height, 22);
  // The pointer moves 35 px, but a thumb as long as its track has no travel, so its ratio is 0 and
  // the offset must not change.
  h.input->drag({t.left() + 3, t.top() + 5}, {t.left() + 3, t.top() + 40});
  EXPECT_EQ(h.handle.offset().y, 0);
}

TEST(ScrollArea, EdgeFadesFollowTheHiddenContent) {
  struct Case {
    float offset;
    std::vector<std::pair<Edge, float>> fades;
  };
  // Each fade is as long as the content hidden beyond its edge, up to 24 px. At -590 the top hides
  // 590 px and gets 24, while the bottom has 600 - 590 = 10 px left; at -600 nothing is hidden
  // below and the bottom fade goes.
  const Case cases[] = {
      {0, {{Edge::Bottom, 24}}},
      {-10, {{Edge::Top, 10}, {Edge::Bottom, 24}}},
      {-300, {{Edge::Top, 24}, {Edge::Bottom, 24}}},
      {-590, {{Edge::Top, 24}, {Edge::Bottom, 10}}},
      {-600, {{Edge::Top, 24}}},
  };
  Harness h("fades");
  for (const Case& c : cases) {
    h.handle.set_offset({0, c.offset});
    h.settle();
    EXPECT_EQ(h.fades_painted(), c.fades) << c.offset;
  }
  h.fades = false;
  // Setting the field does not tell the window anything, so a rebuild has to be requested.
  h.window->refresh();
  h.settle();
  EXPECT_TRUE(h.fades_painted().empty());
}

// Four rows are 160 px in a 200 px viewport. Hovering, which shows the bar elsewhere, must show
// nothing when there is nowhere to scroll.
TEST(ScrollArea, ContentThatFitsGetsNoBar) {
  Harness h("fits", 4);
  EXPECT_EQ(h.handle.max_offset().height, 0);
  h.input->mouse_move(h.center());
  h.advance(200ms);
  EXPECT_EQ(h.bar_opacity(), std::nullopt);
  EXPECT_TRUE(h.fades_painted().empty());
}

TEST(ScrollArea, WheelDecision) {
  struct Case {
    ScrollAxis axis;
    gui::Point delta;
    gui::Point offset;
    gui::Size max;
    bool taken;
  };
  // A wheel delta is taken when the offset can still move in its direction, between 0 and -max. At
  // -599.7 the remaining 0.3 px counts as the end. A single-axis area also accepts a wheel on the
  // other axis, but with Both each delta stays on its own axis, so a vertical wheel over content
  // that is just wide is refused.
  const Case cases[] = {
      {ScrollAxis::Vertical, {0, -10}, {0, 0}, {0, 600}, true},      // room below
      {ScrollAxis::Vertical, {0, -10}, {0, -600}, {0, 600}, false},  // at the bottom
      {ScrollAxis::Vertical, {0, 10}, {0, 0}, {0, 600}, false},      // at the top
      {ScrollAxis::Vertical, {0, 10}, {0, -100}, {0, 600}, true},
      {ScrollAxis::Vertical, {-10, 0}, {0, 0}, {0, 600}, true},  // a sideways wheel moves it too
      {ScrollAxis::Vertical, {0, -10}, {0, -599.7f}, {0, 600}, false},
      {ScrollAxis::Vertical, {0, -10}, {0, 0}, {0, 0}, false},
      {ScrollAxis::Horizontal, {0, -10}, {0, 0}, {300, 0}, true},
      {ScrollAxis::Horizontal, {10, 0}, {-300, 0}, {300, 0}, true},
      {ScrollAxis::Horizontal, {-10, 0}, {-300, 0}, {300, 0}, false},
      {ScrollAxis::Both, {0, -10}, {0, 0}, {300, 0}, false},  // no fallback between the axes
      {ScrollAxis::Both, {-10, 0}, {0, 0}, {300, 600}, true},
      {ScrollAxis::Both, {0, -10}, {0, 0}, {0, 600}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(takes_wheel(c.axis, c.delta, c.offset, c.max), c.taken)
        << static_cast<int>(c.axis) << " " << c.delta.x << "," << c.delta.y << " at " << c.offset.y;
}

// The inner area holds 160 px of rows in 100 px, hence a range of 60. It sits from y 100 to 200 of
// the outer one, so the wheel at y 150 is over both.
TEST(ScrollArea, WheelAtTheEndTravelsToTheEnclosingArea) {
  gui::test::TestAppContext cx;
  gui::ScrollHandle outer_handle, inner_handle;
  gui::Window& window =
      gui_test::open(cx, {400, 400}, [&](gui::Window&, gui::Context<gui_test::ClosureView>&) {
        std::vector<gui::AnyElement> rows;
        for (int i = 0; i < 4; ++i) rows.push_back(gui::div().h(kRow));
        gui::AnyElement inner = ScrollArea::new_("inner", inner_handle).h(100).extend(std::move(rows));
        return gui::AnyElement(gui::div().w(200).h(200).child(ScrollArea::new_("outer", outer_handle)
                                                                  .child(gui::div().h(100))
                                                                  .child(std::move(inner))
                                                                  .child(gui::div().h(400))));
      });
  gui::test::TestInput input(cx, window);
  for (int i = 0; i < 3; ++i) cx.draw(window);
  ASSERT_EQ(inner_handle.max_offset().height, 60);
  input.scroll({50, 150}, {0, -40});
  EXPECT_EQ(inner_handle.offset().y, -40);
  EXPECT_EQ(outer_handle.offset().y, 0);
  // Only 20 px of range are left, so the inner area stops at -60. The other 20 px of this step are
  // dropped, not handed to the outer area.
  input.scroll({50, 150}, {0, -40});
  EXPECT_EQ(inner_handle.offset().y, -60);
  EXPECT_EQ(outer_handle.offset().y, 0);
  // The inner area has nothing more to show: the wheel now moves the page around it.
  input.scroll({50, 150}, {0, -40});
  EXPECT_EQ(inner_handle.offset().y, -60);
  EXPECT_EQ(outer_handle.offset().y, -40);
}

// Ten tiles of 60 px are 600 px across a 200 px viewport, which gives a range of 400. The tiles
// are flex_none because the row could otherwise shrink them to fit and leave nothing to scroll.
TEST(ScrollArea, HorizontalAreaScrollsSideways) {
  gui::test::TestAppContext cx;
  gui::ScrollHandle handle;
  gui::Window& window =
      gui_test::open(cx, {400, 200}, [&](gui::Window&, gui::Context<gui_test::ClosureView>&) {
        return gui::AnyElement(gui::div().w(200).h(100).child(ScrollArea::new_("wide", handle)
                                                                  .axis(ScrollAxis::Horizontal)
                                                                  .child(gui::div().flex_row().children([] {
                                                                    std::vector<gui::AnyElement> tiles;
                                                                    for (int i = 0; i < 10; ++i)
                                                                      tiles.push_back(
                                                                          gui::div().w(60).h(80).flex_none());
                                                                    return tiles;
                                                                  }()))));
      });
  gui::test::TestInput input(cx, window);
  for (int i = 0; i < 3; ++i) cx.draw(window);
  EXPECT_EQ(handle.max_offset().width, 400);
  EXPECT_EQ(handle.max_offset().height, 0);
  input.scroll({100, 50}, {-30, 0});
  cx.advance_clock(100ms);
  cx.draw(window);
  EXPECT_EQ(handle.offset().x, -30);
  gui::test::SceneQuery scene(window.scene());
  EXPECT_TRUE(scene.find("scroll-thumb-x"));
  EXPECT_FALSE(scene.find("scroll-thumb-y"));
}

// Starts a drag, then draws more areas than the state map may hold. Entries have to be dropped,
// but losing the dragged one would end the drag under the user's pointer.
TEST(ScrollArea, CrowdedMapDropsIdleEntriesOnly) {
  Harness h("keeper");
  h.input->mouse_move(h.center());
  h.advance(100ms);
  const gui::Bounds t = h.thumb().value();
  const gui::Point grab{t.left() + 3, t.top() + 10};
  h.input->mouse_move(grab);
  h.input->mouse_down(grab);
  ASSERT_TRUE(state_of("keeper")->drag);

  h.extra_areas = static_cast<int>(STATE_LIMIT) + 100;
  h.window->refresh();
  h.cx.draw(*h.window);
  // The bound allows one entry above the limit.
  EXPECT_LE(state_entries(), STATE_LIMIT + 1);
  EXPECT_FALSE(state_of(gui::ElementId("keeper-extra", 0))) << "an idle entry was dropped";
  ASSERT_TRUE(state_of("keeper"));
  EXPECT_TRUE(state_of("keeper")->drag) << "the entry with a drag in progress survives";
  // And the drag goes on.
  h.input->mouse_move({grab.x, grab.y + 36}, gui::MouseButton::Left);
  // The same sum as in the drag test, 36 * 600 / 144 = 150, shows that the grab point survived as
  // well as the drag flag.
  EXPECT_FLOAT_EQ(h.handle.offset().y, -150);
}

TEST(ScrollArea, KeyboardFocusRingAroundAFocusedArea) {
  gui::test::TestAppContext cx;
  gui::ScrollHandle handle;
  gui::FocusHandle focus(cx.app());
  gui::Window& window =
      gui_test::open(cx, {300, 300}, [&](gui::Window&, gui::Context<gui_test::ClosureView>&) {
        return gui::AnyElement(gui::div().padding(20).child(gui::div().w(100).h(100).child(
            ScrollArea::new_("ringed", handle).focus(focus).corner_radius(6).child(gui::div().h(300)))));
      });
  // The ring widths painted around the area: the inner 1 px ring and the outer 2 px one.
  auto rings = [&] {
    std::vector<float> widths;
    for (const auto& q : gui::test::SceneQuery(window.scene()).quads_of("ringed"))
      if (q.border_widths.top > 0) widths.push_back(q.border_widths.top);
    return widths;
  };
  struct Case {
    bool focused, keyboard;
    std::vector<float> widths;
  };
  // The ring needs both conditions: focus alone, or the keyboard flag alone, paints none.
  const Case cases[] = {{false, true, {}}, {true, false, {}}, {true, true, {1, 2}}};
  for (const Case& c : cases) {
    if (c.focused)
      focus.focus(window);
    else
      window.blur();
    tarvic_ui::focus_ring::set_keyboard(c.keyboard);
    // The keyboard flag is set outside the window, so a refresh is requested before drawing.
    window.refresh();
    cx.draw(window);
    EXPECT_EQ(rings(), c.widths) << c.focused << c.keyboard;
  }
  // The flag is shared beyond this window, so it is put back for the tests that run afterwards.
  tarvic_ui::focus_ring::set_keyboard(false);
}

}  // namespace
