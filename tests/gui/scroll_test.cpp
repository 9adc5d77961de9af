// Scroll handles, wheel routing between nested scrollers, and the uniform list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/list.h"
#include "gui/scroll.h"
#include "gui/text.h"
#include "gui/uniform_list.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

using gui::Bounds;
using gui::Point;
using overlay_test::Harness;

// flex_none keeps the column from shrinking the block to fit, so a block taller than its scroller
// really overflows it.
gui::AnyElement block(float height) {
  return gui::div().h(height).flex_none();
}

// The outer padding moves the viewport to (10, 10), which shows that bounds() is in window
// coordinates. The 400 px block in a 100 px viewport leaves 300 px to scroll. Offsets run
// downwards as negative numbers, so the valid range here is -300 to 0.
TEST(ScrollHandleTest, OffsetsAreClampedToTheContentAndTheViewportIsReported) {
  gui::ScrollHandle handle;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div().padding(10).child(
        gui::div().w(200).h(100).flex_col().overflow_y_scroll().track_scroll(handle).child(block(400)));
  });
  EXPECT_EQ(handle.bounds(), (Bounds{{10, 10}, {200, 100}}));
  EXPECT_EQ(handle.max_offset().height, 300);
  // Both ends of the range are tried, and the clamped value is read back without a redraw in
  // between.
  handle.set_offset({0, -5000});
  EXPECT_EQ(handle.offset().y, -300);
  handle.set_offset({0, 40});
  EXPECT_EQ(handle.offset().y, 0);
  // A copy is the same handle.
  gui::ScrollHandle copy = handle;
  copy.set_offset({0, -120});
  EXPECT_EQ(handle.offset().y, -120);
}

// The outer scroller holds 50 + 100 + 300 = 450 px in a height of 200, and the inner one 150 px in
// 100. Both can therefore move, by 250 and 50 px, and the offsets show which of them took each
// wheel step.
TEST(ScrollHandleTest, TheWheelScrollsTheInnermostScrollerAndPassesOnAtItsEdges) {
  gui::ScrollHandle outer, inner;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div()
        .w(300)
        .h(200)
        .flex_col()
        .overflow_y_scroll()
        .track_scroll(outer)
        .child(block(50))
        .child(gui::div().w(300).h(100).flex_none().flex_col().overflow_y_scroll().track_scroll(inner).child(
            block(150)))
        .child(block(300));
  });
  // The inner scroller covers y 50 to 150 at first, and 20 to 120 once the outer one has moved by
  // 30, so this point and the later (100, 60) stay over it throughout.
  Point over_inner{100, 80};
  h.input().scroll(over_inner, {0, -30});
  EXPECT_EQ(inner.offset().y, -30);
  EXPECT_EQ(outer.offset().y, 0);
  // The inner scroller reaches its end (50 px of overflow) and takes only what it can.
  h.input().scroll(over_inner, {0, -30});
  // The step would lead to -60 and is cut at -50. The 10 px left over are dropped rather than
  // handed to the outer scroller, which stays at 0.
  EXPECT_EQ(inner.offset().y, -50);
  EXPECT_EQ(outer.offset().y, 0);
  // At its end the next scroll goes to the outer one.
  h.input().scroll(over_inner, {0, -30});
  EXPECT_EQ(inner.offset().y, -50);
  EXPECT_EQ(outer.offset().y, -30);
  // Scrolling back moves the inner one first again (the pointer is still over it).
  h.input().scroll({100, 60}, {0, 20});
  EXPECT_EQ(inner.offset().y, -30);
  EXPECT_EQ(outer.offset().y, -30);
}

TEST(UniformListTest, BuildsOnlyTheVisibleItemsAndFollowsItsHandle) {
  gui::ScrollHandle handle;
  // Collects the indices the list asks for. A set makes the checks independent of how often the
  // callback runs for one frame.
  std::set<std::size_t> built;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div().relative().w(200).h(100).child(
        gui::uniform_list("rows", 1000, 40,
                          [&](gui::ItemRange range, gui::Window&, gui::App&) {
                            std::vector<gui::AnyElement> items;
                            for (auto i = range.start; i < range.end; ++i) {
                              built.insert(i);
                              items.push_back(gui::div().id(gui::ElementId("row", i)).size_full());
                            }
                            return items;
                          })
            .track_scroll(handle)
            .size_full());
  });
  // Rows are 40 px high, so a 100 px view shows rows 0 and 1 whole and the first 20 px of row 2.
  EXPECT_EQ(built, (std::set<std::size_t>{0, 1, 2}));
  EXPECT_EQ(handle.max_offset().height, 1000 * 40 - 100);
  // Emptied so that the next check sees only rows requested after the scroll.
  built.clear();
  h.input().scroll({50, 50}, {0, -130});
  EXPECT_EQ(handle.offset().y, -130);
  // The view now covers 130 to 230 px of the content: 130 / 40 gives row 3 as the first, and row
  // 5, from 200 to 240, is the last one touched.
  EXPECT_EQ(built, (std::set<std::size_t>{3, 4, 5}));
  // Row 3 starts at 120 px in the content, hence 120 - 130 = -10 in the window. Its size comes
  // from the list, as the row itself is only size_full.
  EXPECT_EQ(h.bounds_of("row#3"), (Bounds{{0, -10}, {200, 40}}));
  // Scrolled to the end the wheel no longer moves it.
  handle.set_offset({0, -1e9f});
  // Moving the handle builds no rows by itself; the last row has bounds to look up only after a
  // new frame.
  h.redraw();
  EXPECT_EQ(handle.offset().y, -(1000 * 40 - 100));
  EXPECT_TRUE(h.bounds_of("row#999"));
  // A viewport without height shows no rows, so the range is empty even though there are ten
  // items.
  EXPECT_EQ(gui::UniformList::visible_range(10, 40, 0, 0).end, 0u);
  // 390 / 40 falls in row 9, the last of ten, although the viewport reaches to 490 px, past the
  // 400 px of content.
  EXPECT_EQ(gui::UniformList::visible_range(10, 40, 390, 100).start, 9u);
}

// Three rows of 40 px in a height of 100 leave the list 20 px to scroll, so the second step of 15
// is cut at -20 and the third goes to the outer scroller.
TEST(UniformListTest, AListAtItsEndPassesTheWheelToTheScrollerAroundIt) {
  gui::ScrollHandle outer, rows;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    return gui::div()
        .w(300)
        .h(200)
        .flex_col()
        .overflow_y_scroll()
        .track_scroll(outer)
        .child(gui::div().flex_none().w(300).h(100).child(
            gui::uniform_list("rows", 3, 40,
                              [](gui::ItemRange r, gui::Window&, gui::App&) {
                                // Default-made elements are enough here, since the test needs the
                                // right number of rows and not their content.
                                return std::vector<gui::AnyElement>(r.end - r.start);
                              })
                .track_scroll(rows)
                .size_full()))
        .child(block(400));
  });
  h.input().scroll({50, 50}, {0, -15});
  EXPECT_EQ(rows.offset().y, -15);
  h.input().scroll({50, 50}, {0, -15});
  EXPECT_EQ(rows.offset().y, -20);
  EXPECT_EQ(outer.offset().y, 0);
  h.input().scroll({50, 50}, {0, -15});
  EXPECT_EQ(outer.offset().y, -15);
}

}  // namespace

namespace {

// Twenty items of 28 px make 560 px of content in a 100 px view, so the offset can go down to -460
// and none of the targets below is cut short by the clamp.
TEST(ScrollHandleTest, ScrollingToAChildBringsItWhollyIntoViewByTheLeastDistance) {
  gui::ScrollHandle handle;
  Harness h({400, 300}, [&](gui::Window&, gui::App&) {
    auto column = gui::div().w(200).h(100).flex_col().overflow_y_scroll().track_scroll(handle);
    for (int i = 0; i < 20; ++i) column.child(gui::div().id(gui::ElementId("item", i)).h(28).flex_none());
    return column;
  });
  EXPECT_EQ(handle.bounds_for_item(3), (Bounds{{0, 84}, {200, 28}}));
  // Below the view: its bottom meets the viewport's bottom (15 * 28 + 28 = 448).
  handle.scroll_to_item(15);
  EXPECT_EQ(handle.offset().y, -(448 - 100));
  // bounds_of reports what was last drawn, so the new offset shows there only after a redraw.
  h.redraw();
  EXPECT_EQ(h.bounds_of("item#15")->bottom(), 100);
  EXPECT_EQ(handle.bounds_for_item(15)->bottom(), 100);
  // In view: nothing moves. Above: its top meets the viewport's top.
  handle.scroll_to_item(14);
  // Item 14 spans 392 to 420 px, inside the visible 348 to 448.
  EXPECT_EQ(handle.offset().y, -348);
  handle.scroll_to_item(2);
  // Item 2 starts at 2 * 28 = 56 px.
  EXPECT_EQ(handle.offset().y, -56);
  // The items are numbered 0 to 19, so index 20 has no bounds, and the handle answers with an
  // empty optional.
  EXPECT_FALSE(handle.bounds_for_item(20));
}

}  // namespace
