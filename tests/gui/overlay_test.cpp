// Deferred overlays and anchored placement.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/canvas.h"
#include "gui/div.h"
#include "gui/media.h"
#include "gui/overlay.h"
#include "gui/text.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

using gui::Bounds;
using gui::Corner;
using gui::MouseButton;
using gui::Point;
using gui::Size;
using overlay_test::Harness;

// The handler refers to the log but copies the name, so the log has to outlive the harness that
// holds the handler. The tests here declare the log first, which destroys it last.
auto logging(std::vector<std::string>& log, std::string name) {
  return [&log, name](const gui::MouseDownEvent&, gui::Window&, gui::App&) { log.push_back(name); };
}

// A panel at (50, 50) 100 x 100 that takes presses and hides what is below it.
gui::Div panel(std::string id, std::vector<std::string>& log) {
  // The id doubles as the log entry, so drawn order and press order can be compared by the same
  // names. The box covers 50 to 150 on both axes.
  return gui::div().id(id).absolute().left(50).top(50).size(100).occlude().on_mouse_down(MouseButton::Left,
                                                                                         logging(log, id));
}

TEST(DeferredTest, AnOverlayTakesThePressOverContentPaintedAfterIt) {
  std::vector<std::string> log;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div()
        .size_full()
        .relative()
        .child(gui::div().id("host").size_full().child(gui::deferred(panel("overlay", log)).with_priority(1)))
        // Painted after the overlay's host, over the same place.
        .child(panel("below", log));
  });
  // The point lies inside both panels. Comparing the whole log also catches a press that reaches
  // the overlay and then goes on to the panel below.
  h.input().click({100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"overlay"}));
  // The overlay is drawn last, on top.
  auto elements = h.window().scene().elements();
  ASSERT_FALSE(elements.empty());
  EXPECT_NE(elements.back().id.find("overlay"), std::string::npos);
  // Outside the overlay the content below is reached as usual.
  log.clear();
  // At y 160 the press is below both panels, which end at 150, so neither handler logs anything.
  h.input().click({60, 160});
  EXPECT_TRUE(log.empty());
}

TEST(DeferredTest, HigherPrioritiesDrawAndHitAboveLowerOnesWhateverTheTreeOrder) {
  std::vector<std::string> log;
  // The highest priority comes first in the tree, so plain tree order would put it at the bottom.
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div()
        .size_full()
        .relative()
        .child(gui::deferred(panel("high", log)).with_priority(5))
        .child(gui::deferred(panel("low", log)).with_priority(1))
        .child(gui::deferred(panel("same-as-low", log)).with_priority(1));
  });
  h.input().click({100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"high"}));
  std::vector<std::string> order;
  // Keeps the last segment of the element path. An id without a slash stays whole, because rfind
  // then returns npos and adding 1 wraps to 0.
  for (auto& e : h.window().scene().elements()) order.push_back(e.id.substr(e.id.rfind('/') + 1));
  // Equal priorities keep the tree order.
  EXPECT_EQ(order, (std::vector<std::string>{"low", "same-as-low", "high"}));
}

TEST(DeferredTest, ADeferredElementKeepsTheLayoutItHasInPlaceAndEscapesClipping) {
  gui::ScrollHandle scroll;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    // A row inside a clipped, scrolled column; its indicator is absolutely placed by insets.
    return gui::div()
        .id("column")
        .w(300)
        .h(100)
        .flex_col()
        .overflow_y_scroll()
        .track_scroll(scroll)
        .child(gui::div().h(80).flex_none())
        .child(gui::div().id("row").relative().h(40).flex_none().child(
            gui::deferred(
                gui::div().id("bar").absolute().left(58).right(0).bottom(-5).h(2).bg(gui::rgb(0xD4D4D4)))
                .with_priority(4)))
        .child(gui::div().h(200).flex_none());
  });
  // A negative offset moves the content up. The column holds 80 + 40 + 200 = 320 px in a height of
  // 100, so 10 px is within the scroll range.
  scroll.set_offset({0, -10});
  h.redraw();
  auto row = h.bounds_of("row");
  auto bar = h.bounds_of("bar");
  ASSERT_TRUE(row && bar);
  // The 80 px spacer less 10 px of scroll; the row therefore ends at 110.
  EXPECT_EQ(row->top(), 70);
  // Left 58 and right 0 in a 300 px row leave a width of 242. The bottom inset of -5 puts the
  // lower edge at 115, so the 2 px bar starts at 113, past the clip at 100.
  EXPECT_EQ(*bar, (Bounds{{58, 113}, {242, 2}}));
  // Drawn although it lies outside the column's clip.
  EXPECT_EQ(h.scene().quads_of("bar").size(), 1u);
  // The element path of the deferred element is the one it has in place.
  EXPECT_TRUE(h.scene().find("column/row/bar"));
}

TEST(DeferredTest, ADeferredElementDrawsWithTheTextStyleInheritedWhereItWasDeferred) {
  const gui::Rgba red = gui::rgb(0xAA0000);
  struct Seen {
    gui::Rgba color;
    float line_height;
  };
  // Prepaint and paint are recorded apart, so a style that is restored for one phase but lost in
  // the other shows up.
  std::vector<Seen> prepainted, painted;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    auto probe = gui::canvas(
        [&](gui::Bounds, gui::Window& w, gui::App&) {
          prepainted.push_back({w.text_style().color, w.line_height()});
          return 0;
        },
        [&](gui::Bounds, int&, gui::Window& w, gui::App&) {
          painted.push_back({w.text_style().color, w.line_height()});
        });
    return gui::div().size_full().child(gui::div().text_color(red).line_height(30.0f).child(
        gui::deferred(gui::div()
                          .id("menu")
                          .flex_col()
                          .child(gui::svg().size(16).path("icons/check.svg"))
                          .child(std::move(probe).size(10))
                          .child(gui::text("item").id("label")))
            .with_priority(1)));
  });
  // A single frame has been drawn by now, so each callback ran once. The check also guards the [0]
  // accesses below.
  ASSERT_EQ(prepainted.size(), 1u);
  ASSERT_EQ(painted.size(), 1u);
  for (const Seen& seen : {prepainted[0], painted[0]}) {
    EXPECT_EQ(seen.color, red);
    EXPECT_EQ(seen.line_height, 30);
  }
  // An icon in the inherited colour, as a menu row draws it.
  std::vector<gui::Rgba> icons;
  for (const auto& primitive : h.window().scene().primitives())
    if (const auto* mask = std::get_if<gui::SvgMask>(&primitive)) icons.push_back(mask->color);
  EXPECT_EQ(icons, std::vector<gui::Rgba>{red});
  EXPECT_EQ(h.scene().text_of("label"), "item");
}

TEST(AnchoredTest, AnAnchoredOverlayIsPlacedByItsCornerAndKeptInsideTheWindow) {
  // The builder reads the anchor by reference, so a redraw is enough to move the popup after a
  // change.
  Point anchor{390, 290};
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div().size_full().child(gui::deferred(gui::anchored()
                                                          .position(anchor)
                                                          .anchor(Corner::BottomRight)
                                                          .snap_to_window_with_margin(8)
                                                          .child(gui::div().id("popup").w(120).h(60)))
                                            .with_priority(1));
  });
  // The popup's bottom right corner sits at the anchor: 390 - 120 = 270 and 290 - 60 = 230. Its
  // edges stay within the limits of 392 and 292, so the snap changes nothing.
  EXPECT_EQ(h.bounds_of("popup"), (Bounds{{270, 230}, {120, 60}}));
  anchor = {395, 10};
  h.redraw();
  // The bottom right corner at (395, 10) would put it above the window: shifted down and in.
  EXPECT_EQ(h.bounds_of("popup"), (Bounds{{272, 8}, {120, 60}}));
}

}  // namespace

namespace {

// A 120 x 60 popup anchored near each edge and corner of a 400 x 300 window: snapping slides it
// inside with the margin, flipping moves it to the other side of the anchor point.
TEST(AnchoredTest, NearEachWindowEdgeThePopupIsSnappedOrFlippedInside) {
  // A set margin selects snapping, an empty one flipping. The expected point is the popup's top
  // left corner, whichever corner is anchored.
  struct Case {
    const char* name;
    Point at;
    Corner corner;
    std::optional<float> margin;
    Point expected;
  };
  // Snap right: 390 + 120 = 510 is too far, so x becomes 400 - 8 - 120 = 272. Flip at the right:
  // 350 + 120 = 470 exceeds 400, so the popup opens leftwards from 230. The axes are decided
  // separately: in the last case x flips from 380 to 260 while y stays at 200 - 60 = 140.
  const Case cases[] = {
      {"snap left", {2, 100}, Corner::TopLeft, 8, {8, 100}},
      {"snap right", {390, 100}, Corner::TopLeft, 8, {272, 100}},
      {"snap top", {100, 2}, Corner::TopLeft, 8, {100, 8}},
      {"snap bottom", {100, 290}, Corner::TopLeft, 8, {100, 232}},
      {"snap top left corner", {20, 20}, Corner::BottomRight, 8, {8, 8}},
      {"inside stays", {100, 100}, Corner::TopLeft, 8, {100, 100}},
      {"flip at the right", {350, 100}, Corner::TopLeft, std::nullopt, {230, 100}},
      {"flip at the bottom", {100, 280}, Corner::TopLeft, std::nullopt, {100, 220}},
      {"flip at the left and top", {50, 30}, Corner::BottomRight, std::nullopt, {50, 30}},
      {"flip at the bottom right", {350, 280}, Corner::TopLeft, std::nullopt, {230, 220}},
      {"flip at the right only", {380, 200}, Corner::BottomLeft, std::nullopt, {260, 140}},
  };
  // Set before the harness is built, because the harness draws a frame on construction and the
  // builder dereferences this pointer.
  const Case* current = &cases[0];
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    gui::AnchoredElement anchored = current->margin
                                        ? gui::anchored()
                                              .position(current->at)
                                              .anchor(current->corner)
                                              .snap_to_window_with_margin(*current->margin)
                                        : gui::anchored().position(current->at).anchor(current->corner);
    return gui::div().size_full().child(
        gui::deferred(std::move(anchored).child(gui::div().id("popup").w(120).h(60))).with_priority(1));
  });
  for (const Case& c : cases) {
    current = &c;
    h.redraw();
    EXPECT_EQ(h.bounds_of("popup"), (Bounds{c.expected, {120, 60}})) << c.name;
  }
}

}  // namespace
