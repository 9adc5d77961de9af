// A scrolled list with a popup anchored to one of its items, rasterised by the Qt painter.
#include <gtest/gtest.h>

#include "gui/anchored.h"
#include "gui/deferred.h"
#include "gui/div.h"
#include "gui/list.h"
#include "gui/qt/screenshot.h"
#include "tests/gui/support/overlay_harness.h"
#include "tests/gui/support/qt_support.h"

namespace {

using gui::Bounds;
namespace support = testing_support;

const gui::Rgba kEven = gui::rgb(0x2563EB);   // blue rows
const gui::Rgba kOdd = gui::rgb(0x16A34A);    // green rows
const gui::Rgba kPopup = gui::rgb(0xEA580C);  // orange popup

int distance(QColor a, gui::Rgba b) {
  return std::abs(a.red() - static_cast<int>(b.r * 255)) + std::abs(a.green() - static_cast<int>(b.g * 255)) +
         std::abs(a.blue() - static_cast<int>(b.b * 255));
}

TEST(OverlayScreenshot, ScrolledListWithAPopupAnchoredToAnItem) {
  support::start_offscreen_qt();
  gui::ListState state(100, gui::ListAlignment::Top, 0);
  const std::size_t anchor_item = 7;
  overlay_test::Harness h({320, 240}, [&](gui::Window&, gui::App&) {
    auto root = gui::div().size_full().bg(gui::rgb(0xF2F2F2)).padding(20);
    root.child(gui::div().w(200).h(200).child(gui::list(state, [](std::size_t ix, gui::Window&, gui::App&) {
                                                return gui::AnyElement(gui::div()
                                                                           .id(gui::ElementId("row", ix))
                                                                           .w_full()
                                                                           .h(ix % 2 ? 30 : 50)
                                                                           .flex_none()
                                                                           .bg(ix % 2 ? kOdd : kEven));
                                              }).size_full()));
    // The popup hangs from the anchor row's bottom left corner as painted last frame, kept inside
    // the window with an 8 px margin.
    if (auto row = state.bounds_for_item(anchor_item)) {
      root.child(gui::deferred(gui::anchored()
                                   .position(row->bottom_left() + gui::Point{60, 0})
                                   .snap_to_window_with_margin(8)
                                   .child(gui::div().id("popup").w(180).h(60).rounded(8).bg(kPopup)))
                     .with_priority(1));
    }
    return root;
  });
  // Rows 0..7 are 50, 30, 50, 30, ... tall: row 7 spans 290..320 from the list's top.
  state.scroll_to({3, 10});  // 140 px scrolled
  h.redraw();
  h.redraw();  // the popup follows the bounds of the frame before
  auto row = state.bounds_for_item(anchor_item);
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, (Bounds{{20, 170}, {200, 30}}));
  // Hanging down to 260 would pass the bottom: shifted up to end 8 px inside the window.
  EXPECT_EQ(h.bounds_of("popup"), (Bounds{{80, 172}, {180, 60}}));

  const QImage image =
      gui::qt::render_scene(h.window().scene(), {320, 240}, 1, support::qt_text_system_with_fonts(), nullptr);
  ASSERT_TRUE(gui::qt::save_png(image, support::screenshot_path("overlay_scrolled_list")));
  const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
  // The list is clipped to its 200 px: row 3 is cut at the top, the page shows below the list.
  EXPECT_LT(distance(at(100, 21), kOdd), 30);   // row 3, 20 px of it left
  EXPECT_LT(distance(at(100, 45), kEven), 30);  // row 4
  EXPECT_LT(distance(at(30, 195), kOdd), 30);   // row 7, the anchor
  EXPECT_GT(at(30, 230).lightness(), 200);      // below the list: the page
  // The popup lies over the rows and over the page beyond the list's clip.
  EXPECT_LT(distance(at(150, 200), kPopup), 30);
  EXPECT_LT(distance(at(250, 225), kPopup), 30);
  EXPECT_GT(at(150, 236).lightness(), 200);  // the 8 px margin below it
  EXPECT_GT(at(290, 200).lightness(), 200);  // the page right of it
}

}  // namespace
