// Sidebar row motion on the fake clock: rows grow and shrink in place on expand and collapse,
// everything else replaces them at once, and the list keeps the row at its top.
#include "src/ui_motion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "tarvic-ui/src/motion.h"
#include "tests/ui/support/sidebar_fixture.h"

namespace {

using namespace std::chrono_literals;
using note_tree::NoteTree;
using ui_motion::IndexRange;
using ui_motion::TreeMotion;
using ui_test::page;

using Keys = std::vector<std::string>;

class TreeMotionTest : public testing::Test {
 protected:
  TreeMotionTest() {
    tree = fixture.build();
    sync(false);
  }
  void sync(bool animate) { ui_motion::sync_list(motion, list, tree, fixture.summaries, animate); }
  void toggle(std::string_view id) {
    tree.toggle(id, fixture.summaries);
    sync(true);
  }
  bool step() { return ui_motion::step_list(motion, list); }
  Keys keys() const {
    Keys result;
    for (const auto& row : motion.rows) result.push_back(row.key);
    return result;
  }
  std::vector<float> heights() const {
    std::vector<float> result;
    for (const auto& row : motion.rows) result.push_back(row.height.value());
    return result;
  }

  ui_test::TreeFixture fixture{
      {page("a"), page("b", "a"), page("c", "a"), page("d", "a"), page("e"), page("p", std::nullopt, "g1")},
      {{"g1", "One"}},
      {"a"}};
  // Declared before the motion, whose rows read it.
  gui::test::FakeClock clock;
  NoteTree tree;
  TreeMotion motion{clock};
  gui::ListState list{0, gui::ListAlignment::Top, 0};
};

const Keys kExpanded{"page:a", "page:b", "page:c", "page:d", "page:e", "space:g1", "group:g1"};
const Keys kCollapsed{"page:a", "page:e", "space:g1", "group:g1"};

TEST(MotionKeyTest, EveryRowShapeHasItsKeys) {
  ui_test::TreeFixture f{
      {page("a"), page("b", std::nullopt, "g1")}, {{"g1", "One"}, {"g2", "Two"}}, {"a", "g2"}};
  NoteTree tree = f.build();
  ASSERT_EQ(ui_test::describe(tree, f.summaries), (Keys{"a", "..-a", "~", "[g1]+", "[g2]", "(g2)"}));
  const Keys motion{"page:a", "empty:page:a", "space:g1", "group:g1", "group:g2", "empty:group:g2"};
  const Keys marker{"a", "empty:a", "", "g1", "g2", "empty:g2"};
  for (std::size_t i = 0; i < tree.rows.size(); ++i) {
    EXPECT_EQ(ui_motion::motion_key(tree, f.summaries, i), motion[i]) << i;
    EXPECT_EQ(ui_motion::drop_marker_key(tree, f.summaries, tree.rows[i]), marker[i]) << i;
  }
  // Rows that do not fit the current slices have no key rather than reading past them.
  EXPECT_EQ(ui_motion::motion_key(tree, f.summaries, tree.rows.size()), "");
  note_tree::TreeRow stale;
  stale.note = f.summaries.size();
  EXPECT_EQ(ui_motion::drop_marker_key(tree, f.summaries, stale), "");
}

TEST_F(TreeMotionTest, CollapsingShrinksTheChildrenInPlaceThenDropsThem) {
  ASSERT_EQ(keys(), kExpanded);
  EXPECT_EQ(list.item_count(), kExpanded.size());
  EXPECT_FALSE(motion.moving());

  toggle("a");
  // The leaving rows stay below their page while they shrink.
  EXPECT_EQ(keys(), kExpanded);
  EXPECT_EQ(list.item_count(), kExpanded.size());
  clock.advance(90ms);
  std::vector<float> h = heights();
  for (std::size_t i : {1, 2, 3}) {
    EXPECT_GT(h[i], 0.0f);
    EXPECT_LT(h[i], 1.0f);
  }
  for (std::size_t i : {0, 4, 5, 6}) EXPECT_EQ(h[i], 1.0f);
  // Halfway in time, an ease-out is seven eighths of the way.
  EXPECT_NEAR(h[1], 0.125f, 1e-4);

  // Only the run of moving rows is re-measured.
  EXPECT_TRUE(step());
  EXPECT_EQ(motion.changed_ranges(), (std::vector<IndexRange>{}));
  clock.advance(10ms);
  EXPECT_EQ(motion.changed_ranges(), (std::vector<IndexRange>{{1, 4}}));

  clock.advance(80ms);
  EXPECT_FALSE(motion.moving());
  EXPECT_FALSE(step());
  EXPECT_EQ(keys(), kCollapsed);
  EXPECT_EQ(list.item_count(), kCollapsed.size());
  EXPECT_EQ(heights(), std::vector<float>(kCollapsed.size(), 1.0f));
}

TEST_F(TreeMotionTest, ExpandingGrowsNewRowsBelowTheirParent) {
  tree.toggle("a", fixture.summaries);
  sync(false);
  ASSERT_EQ(keys(), kCollapsed);

  toggle("a");
  EXPECT_EQ(keys(), kExpanded);
  EXPECT_EQ(heights(), (std::vector<float>{1, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(motion.rows[1].last_height, 0.0f);
  clock.advance(180ms);
  EXPECT_EQ(heights(), std::vector<float>(kExpanded.size(), 1.0f));
  EXPECT_EQ(motion.changed_ranges(), (std::vector<IndexRange>{{1, 4}}));
  EXPECT_FALSE(step());
  EXPECT_EQ(keys(), kExpanded);
}

TEST_F(TreeMotionTest, ExpandingAgainMidShrinkTurnsTheSameRowsAround) {
  toggle("a");
  clock.advance(60ms);
  float shrunk_to = heights()[1];
  ASSERT_LT(shrunk_to, 1.0f);

  toggle("a");
  EXPECT_EQ(keys(), kExpanded);
  // They carry on from where they were instead of starting again from nothing.
  EXPECT_FLOAT_EQ(heights()[1], shrunk_to);
  clock.advance(1ms);
  EXPECT_GT(heights()[1], shrunk_to);
  clock.advance(179ms);
  EXPECT_FALSE(step());
  EXPECT_EQ(keys(), kExpanded);
  EXPECT_EQ(heights(), std::vector<float>(kExpanded.size(), 1.0f));
}

TEST_F(TreeMotionTest, AReloadWhileRowsShrinkReplacesEverythingAtFullHeight) {
  toggle("a");
  clock.advance(60ms);
  sync(false);
  EXPECT_EQ(keys(), kCollapsed);
  EXPECT_EQ(list.item_count(), kCollapsed.size());
  EXPECT_FALSE(motion.moving());
  EXPECT_EQ(heights(), std::vector<float>(kCollapsed.size(), 1.0f));
  EXPECT_EQ(motion.changed_ranges(), (std::vector<IndexRange>{}));
}

TEST_F(TreeMotionTest, RowsGoneAboveEveryStayingRowShrinkAtTheTop) {
  // An animated sync after the first page and its children went away.
  fixture.summaries.erase(fixture.summaries.begin(), fixture.summaries.begin() + 4);
  tree.set_notes(fixture.summaries);
  sync(true);
  EXPECT_EQ(keys(), kExpanded);
  clock.advance(90ms);
  std::vector<float> h = heights();
  for (std::size_t i : {0, 1, 2, 3}) EXPECT_LT(h[i], 1.0f) << i;
  for (std::size_t i : {4, 5, 6}) EXPECT_EQ(h[i], 1.0f) << i;
  // A staying row carries the new row data: its index follows the new summaries.
  EXPECT_EQ(motion.rows[4].row, tree.rows[0]);
  clock.advance(90ms);
  step();
  EXPECT_EQ(keys(), (Keys{"page:e", "space:g1", "group:g1"}));
}

TEST_F(TreeMotionTest, TheRowAtTheTopOfTheListStaysThere) {
  // The view starts 10 px into page e; expanding and collapsing a above keeps e on top.
  list.scroll_to({4, 10});
  toggle("a");
  EXPECT_EQ(list.logical_scroll_top(), (gui::ListOffset{4, 10}));
  clock.advance(180ms);
  step();
  EXPECT_EQ(list.logical_scroll_top(), (gui::ListOffset{1, 10}));
  toggle("a");
  EXPECT_EQ(list.logical_scroll_top(), (gui::ListOffset{4, 10}));
  EXPECT_EQ(list.item_count(), kExpanded.size());

  // Rows dropped while the top row is one of them: the next row takes the top.
  list.scroll_to({2, 7});
  toggle("a");
  clock.advance(180ms);
  step();
  EXPECT_EQ(list.logical_scroll_top(), (gui::ListOffset{1, 0}));
  toggle("a");
  clock.advance(180ms);
  step();

  // A reload that drops the top row's page keeps the position's index.
  list.scroll_to({1, 5});
  fixture.summaries.erase(fixture.summaries.begin() + 1);
  tree.set_notes(fixture.summaries);
  sync(false);
  EXPECT_EQ(list.logical_scroll_top(), (gui::ListOffset{1, 5}));
}

// The row height tween: the library's, at the rows' duration.
TEST(RowTweenTest, EasesOutCubicallyAndRestartsOnlyForANewTarget) {
  gui::test::FakeClock clock;
  auto tween = tarvic_ui::motion::Tween::new_(0, clock);
  EXPECT_FALSE(tween.moving());
  tween.set(ui_motion::kRowAnimationMs, 1);
  EXPECT_TRUE(tween.moving());
  clock.advance(90ms);
  EXPECT_NEAR(tween.value(), 0.875f, 1e-5);
  // The same target again does not restart the motion.
  tween.set(ui_motion::kRowAnimationMs, 1);
  clock.advance(90ms);
  EXPECT_EQ(tween.value(), 1.0f);
  EXPECT_FALSE(tween.moving());
  EXPECT_EQ(tween.target(), 1.0f);
  // A zero duration is at its target at once.
  tween.set(0, 0);
  EXPECT_EQ(tween.value(), 0.0f);
  EXPECT_FALSE(tween.moving());
}

}  // namespace
