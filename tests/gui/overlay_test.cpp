// Deferred overlays and anchored placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/anchored.h"
#include "gui/deferred.h"
#include "gui/div.h"
#include "gui/text.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

using gui::AnchoredFitMode;
using gui::Bounds;
using gui::Corner;
using gui::MouseButton;
using gui::Point;
using gui::Size;
using overlay_test::Harness;

auto logging(std::vector<std::string>& log, std::string name) {
  return [&log, name](const gui::MouseDownEvent&, gui::Window&, gui::App&) { log.push_back(name); };
}

// A panel at (50, 50) 100 x 100 that takes presses and hides what is below it.
gui::Div panel(std::string id, std::vector<std::string>& log) {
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
  h.input().click({100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"overlay"}));
  // The overlay is drawn last, on top.
  auto elements = h.window().scene().elements();
  ASSERT_FALSE(elements.empty());
  EXPECT_NE(elements.back().id.find("overlay"), std::string::npos);
  // Outside the overlay the content below is reached as usual.
  log.clear();
  h.input().click({60, 160});
  EXPECT_TRUE(log.empty());
}

TEST(DeferredTest, HigherPrioritiesDrawAndHitAboveLowerOnesWhateverTheTreeOrder) {
  std::vector<std::string> log;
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
  scroll.set_offset({0, -10});
  h.redraw();
  auto row = h.bounds_of("row");
  auto bar = h.bounds_of("bar");
  ASSERT_TRUE(row && bar);
  EXPECT_EQ(row->top(), 70);
  EXPECT_EQ(*bar, (Bounds{{58, 113}, {242, 2}}));
  // Drawn although it lies outside the column's clip.
  EXPECT_EQ(h.scene().quads_of("bar").size(), 1u);
  // The element path of the deferred element is the one it has in place.
  EXPECT_TRUE(h.scene().find("column/row/bar"));
}

struct FitCase {
  const char* name;
  Corner corner;
  Point point;
  AnchoredFitMode mode;
  Point expected;
};

TEST(AnchoredTest, FittingNearEachWindowEdge) {
  const Size viewport{400, 300};
  const Size size{100, 50};
  const auto margin = AnchoredFitMode::snap_to_window_with_margin(8);
  const auto snap = AnchoredFitMode::snap_to_window();
  const auto flip = AnchoredFitMode::switch_anchor();
  const FitCase cases[] = {
      {"fits as asked", Corner::TopLeft, {100, 100}, margin, {100, 100}},
      {"right edge, margin", Corner::TopLeft, {380, 100}, margin, {292, 100}},
      {"bottom edge, margin", Corner::TopLeft, {100, 280}, margin, {100, 242}},
      {"left edge, margin", Corner::TopRight, {2, 100}, margin, {8, 100}},
      {"top edge, margin", Corner::BottomLeft, {100, 3}, margin, {100, 8}},
      {"bottom right corner, margin", Corner::TopLeft, {395, 295}, margin, {292, 242}},
      {"right edge, no margin", Corner::TopLeft, {380, 100}, snap, {300, 100}},
      {"right edge flips to the other corner", Corner::TopLeft, {380, 100}, flip, {280, 100}},
      {"bottom edge flips upwards", Corner::TopLeft, {100, 280}, flip, {100, 230}},
      {"left edge flips rightwards", Corner::TopRight, {30, 100}, flip, {30, 100}},
      {"top edge flips downwards", Corner::BottomRight, {200, 20}, flip, {100, 20}},
  };
  for (const auto& c : cases) {
    Bounds b = gui::fit_anchored(c.corner, c.point, size, viewport, c.mode);
    EXPECT_EQ(b.origin, c.expected) << c.name;
    EXPECT_EQ(b.size, size) << c.name;
  }
  // Wider than the room: the left edge stays inside.
  EXPECT_EQ(gui::fit_anchored(Corner::TopLeft, {50, 10}, {500, 20}, viewport, margin).origin, (Point{8, 10}));
  // Flipping when neither corner fits falls back to shifting.
  EXPECT_EQ(gui::fit_anchored(Corner::TopLeft, {200, 10}, {300, 20}, viewport, flip).origin,
            (Point{100, 10}));
}

TEST(AnchoredTest, AnAnchoredOverlayIsPlacedByItsCornerAndKeptInsideTheWindow) {
  Point anchor{390, 290};
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div().size_full().child(gui::deferred(gui::anchored()
                                                          .position(anchor)
                                                          .anchor(Corner::BottomRight)
                                                          .snap_to_window_with_margin(8)
                                                          .child(gui::div().id("popup").w(120).h(60)))
                                            .with_priority(1));
  });
  EXPECT_EQ(h.bounds_of("popup"), (Bounds{{270, 230}, {120, 60}}));
  anchor = {395, 10};
  h.redraw();
  // The bottom right corner at (395, 10) would put it above the window: shifted down and in.
  EXPECT_EQ(h.bounds_of("popup"), (Bounds{{272, 8}, {120, 60}}));
}

TEST(AnchoredTest, ALocalPositionIsRelativeToWhereTheLayoutPutsTheElement) {
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div().size_full().padding(20).child(gui::anchored()
                                                        .position({10, 5})
                                                        .position_mode(gui::AnchoredPositionMode::Local)
                                                        .child(gui::div().id("menu").w(50).h(30)));
  });
  EXPECT_EQ(h.bounds_of("menu"), (Bounds{{30, 25}, {50, 30}}));
}

}  // namespace
