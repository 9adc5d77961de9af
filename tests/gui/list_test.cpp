// The variable-height list and its state.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/div.h"
#include "gui/list.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

using gui::Bounds;
using gui::ListAlignment;
using gui::ListOffset;
using gui::ListState;
using overlay_test::Harness;

// A list 200 x 100 at the window's origin over items named and sized by the fixture.
class ListTest : public ::testing::Test {
 protected:
  void open(std::size_t count, ListAlignment alignment, float overdraw) {
    for (std::size_t i = 0; i < count; ++i) {
      names.push_back("n" + std::to_string(i));
      heights.push_back(i % 3 == 0 ? 40 : 20);
    }
    state.emplace(count, alignment, overdraw);
    built.clear();
    h.emplace(gui::Size{400, 300}, [this](gui::Window&, gui::App&) {
      return gui::div().w(200).h(100).child(
          gui::list(*state, [this](std::size_t ix, gui::Window&, gui::App&) {
            built.insert(ix);
            return gui::AnyElement(gui::div().id(names[ix]).w_full().h(heights[ix]).flex_none());
          }).size_full());
    });
  }
  // Items built by the frames so far (after open: the first frame's), then cleared.
  std::set<std::size_t> take_built() { return std::exchange(built, {}); }
  // Items built by the next frame.
  std::set<std::size_t> frame() {
    built.clear();
    h->redraw();
    return built;
  }
  void splice(std::size_t start, std::size_t end, std::vector<std::string> new_names, float height) {
    names.erase(names.begin() + start, names.begin() + end);
    heights.erase(heights.begin() + start, heights.begin() + end);
    names.insert(names.begin() + start, new_names.begin(), new_names.end());
    heights.insert(heights.begin() + start, new_names.size(), height);
    state->splice(start, end, new_names.size());
  }

  std::vector<std::string> names;
  std::vector<float> heights;
  std::set<std::size_t> built;
  std::optional<ListState> state;
  std::optional<Harness> h;
};

TEST_F(ListTest, BuildsTheVisibleItemsAtTheirMeasuredHeights) {
  open(100, ListAlignment::Top, 0);
  EXPECT_EQ(take_built(), (std::set<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(state->bounds_for_item(3), (Bounds{{0, 80}, {200, 40}}));
  EXPECT_EQ(h->bounds_of("n3"), (Bounds{{0, 80}, {200, 40}}));
  EXPECT_FALSE(state->bounds_for_item(50));
  EXPECT_EQ(state->viewport_bounds(), (Bounds{{0, 0}, {200, 100}}));
  // Items outside the list's bounds are clipped away, not drawn.
  EXPECT_FALSE(h->scene().find("n4"));
}

TEST_F(ListTest, TheWheelMovesTheScrollTopThroughItemsAndStopsAtBothEnds) {
  open(30, ListAlignment::Top, 0);
  h->input().scroll({50, 50}, {0, 10});
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{0, 0}));
  h->input().scroll({50, 50}, {0, -30});
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{0, 30}));
  h->input().scroll({50, 50}, {0, -20});
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{1, 10}));
  // Far past the end: the last item ends on the viewport's bottom.
  state->scroll_by(1e6f);
  frame();
  ASSERT_TRUE(state->bounds_for_item(29));
  EXPECT_EQ(state->bounds_for_item(29)->bottom(), 100);
  auto end = state->logical_scroll_top();
  h->input().scroll({50, 50}, {0, -40});
  frame();
  EXPECT_EQ(state->logical_scroll_top(), end);
  EXPECT_EQ(state->bounds_for_item(29)->bottom(), 100);
}

TEST_F(ListTest, ASpliceKeepsTheItemAtTheTopWhereItWas) {
  open(100, ListAlignment::Top, 0);
  state->scroll_to({20, 5});
  frame();
  EXPECT_EQ(h->bounds_of("n20")->top(), -5);
  // Items replaced above: the same item stays at the top, at the same offset.
  splice(0, 2, {"a", "b", "c", "d", "e"}, 20);
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{23, 5}));
  frame();
  EXPECT_EQ(h->bounds_of("n20")->top(), -5);
  EXPECT_EQ(state->bounds_for_item(23)->top(), -5);
  // Items replaced below: nothing moves.
  splice(40, 41, {}, 0);
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{23, 5}));
  // The top item itself replaced: the first new item takes the top.
  splice(22, 25, {"x"}, 20);
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{22, 0}));
  frame();
  EXPECT_EQ(h->bounds_of("x")->top(), 0);
}

TEST_F(ListTest, ASpliceRemeasuresOnlyTheSplicedItems) {
  open(100, ListAlignment::Top, 100);
  // The first frame measures the visible items and those within the overdraw distance.
  EXPECT_EQ(take_built(), (std::set<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  // Later frames build only what they draw.
  EXPECT_EQ(frame(), (std::set<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(state->bounds_for_item(6), (Bounds{{0, 160}, {200, 40}}));
  splice(5, 6, {"taller"}, 30);
  EXPECT_FALSE(state->bounds_for_item(5));
  EXPECT_EQ(frame(), (std::set<std::size_t>{0, 1, 2, 3, 5}));
  EXPECT_EQ(state->bounds_for_item(5), (Bounds{{0, 140}, {200, 30}}));
  // Its neighbour kept its height and moved down by the difference.
  EXPECT_EQ(state->bounds_for_item(6), (Bounds{{0, 170}, {200, 40}}));
  // A reset measures again from scratch.
  state->reset(100);
  EXPECT_EQ(frame(), (std::set<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(ListTest, RevealingAnItemScrollsTheLeastDistanceThatShowsIt) {
  open(100, ListAlignment::Top, 0);
  state->scroll_to_reveal_item(10);
  frame();
  ASSERT_TRUE(state->bounds_for_item(10));
  EXPECT_EQ(state->bounds_for_item(10)->bottom(), 100);
  auto top = state->logical_scroll_top();
  // An item in full view leaves the position alone.
  state->scroll_to_reveal_item(9);
  frame();
  EXPECT_EQ(state->logical_scroll_top(), top);
  // An item above the view comes to the top.
  state->scroll_to_reveal_item(2);
  frame();
  EXPECT_EQ(state->logical_scroll_top(), (ListOffset{2, 0}));
  EXPECT_EQ(state->bounds_for_item(2)->top(), 0);
}

// A reset forgets every height, so the items are placed by their positions until the next paint
// measures them: a reveal asked for in between still brings its item into view.
TEST_F(ListTest, RevealingRightAfterAResetStillShowsTheItem) {
  struct Case {
    const char* name;
    ListOffset top;
    std::size_t item;
    ListOffset expected_top;
  };
  const std::vector<Case> cases{
      {"above the top item", {20, 0}, 15, {15, 0}},
      {"the top item, partly scrolled away", {20, 5}, 20, {20, 0}},
      {"the top item in full view", {20, 0}, 20, {20, 0}},
      // Items 20 to 23 fill the 100 px (40 + 20 + 20 + 40 = 120): item 22 is in full view.
      {"in view below the top item", {20, 0}, 22, {20, 0}},
      // Item 30 (40 px) ends on the viewport's bottom: 29 (20) and 28 (20) above it, 20 px into 27.
      {"below the view", {20, 0}, 30, {27, 20}},
  };
  open(100, ListAlignment::Top, 0);
  for (const Case& c : cases) {
    state->reset(100);
    state->scroll_to(c.top);
    state->scroll_to_reveal_item(c.item);
    frame();
    EXPECT_EQ(state->logical_scroll_top(), c.expected_top) << c.name;
    const auto bounds = state->bounds_for_item(c.item);
    EXPECT_TRUE(bounds) << c.name;
    if (!bounds) continue;
    EXPECT_GE(bounds->top(), 0) << c.name;
    EXPECT_LE(bounds->bottom(), 100) << c.name;
  }
}

TEST_F(ListTest, ABottomAlignedListShowsItsLastItemsAndFollowsNewOnes) {
  open(50, ListAlignment::Bottom, 0);
  frame();
  ASSERT_TRUE(state->bounds_for_item(49));
  EXPECT_EQ(state->bounds_for_item(49)->bottom(), 100);
  splice(50, 50, {"new"}, 20);
  frame();
  EXPECT_EQ(h->bounds_of("new")->bottom(), 100);
}

}  // namespace
