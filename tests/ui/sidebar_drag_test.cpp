// Drop planning for a page dragged over the sidebar's rows.
#include "src/sidebar_drag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/support/sidebar_fixture.h"

namespace {

using note_tree::NoteTree;
using note_tree::TreeRow;
using sidebar_drag::Destination;
using sidebar_drag::Edge;
using ui_test::page;

using Id = std::optional<std::string>;
constexpr std::nullopt_t none = std::nullopt;

// The key and the anchor can differ. The key gives the row whose edge takes the drop, the anchor
// the sibling to land beside: after the expanded page a, the key is empty:d, the last row under a,
// but the anchor is a.
Destination dest(std::string key, Edge edge, std::size_t depth, Id parent, Id group, Id anchor) {
  return Destination{.key = std::move(key),
                     .parent_id = std::move(parent),
                     .group_id = std::move(group),
                     .anchor_id = std::move(anchor),
                     .edge = edge,
                     .depth = depth};
}

class SidebarDragTest : public testing::Test {
 protected:
  SidebarDragTest() {
    tree = fixture.build();
    // Keep the row numbers below honest.
    EXPECT_EQ(ui_test::describe(tree, fixture.summaries),
              (std::vector<std::string>{"r", "a+", "..b+", "....c", "..d", "....-d", "x", "~", "[g1]+", "p",
                                        "~", "[g2]", "(g2)"}));
  }
  std::optional<Destination> plan(std::string_view dragged, std::size_t row, float fraction,
                                  std::size_t desired) {
    // at() throws on a row number past the end, so a wrong number in a case fails the test.
    return sidebar_drag::plan(tree, fixture.summaries, dragged, tree.rows.at(row), fraction, desired);
  }

  // d and g2 are expanded but hold nothing, which gives them placeholder rows; r, c and x are
  // childless too, but not expanded, so they have none. p is a root page that belongs to g1, while
  // nested pages carry a parent and no group.
  ui_test::TreeFixture fixture{{page("r"), page("a"), page("b", "a"), page("c", "b"), page("d", "a"),
                                page("x"), page("p", none, "g1")},
                               {{"g1", "One"}, {"g2", "Two"}},
                               {"a", "b", "d", "g1", "g2"}};
  NoteTree tree;
};

TEST_F(SidebarDragTest, PlansEachBandOfARowAndEachKindOfRow) {
  struct Case {
    const char* name;
    std::size_t row;
    float fraction;
    std::size_t desired;
    std::optional<Destination> expected;
  };
  // 0.25 and 0.75 are exact in a float, so those cases hit the borders themselves, and both count
  // as inside. On row 3, which is c at depth 2, a fraction of 0.9 means after: a desired depth of
  // 5 is held to 2 and keeps c as anchor, while 0 climbs from c through b to a.
  const std::vector<Case> cases{
      {"top quarter: before", 0, 0.1f, 0, dest("r", Edge::Before, 0, none, none, "r")},
      {"exactly a quarter: inside", 0, 0.25f, 0, dest("r", Edge::Inside, 1, "r", none, none)},
      {"middle: inside one level deeper", 0, 0.5f, 0, dest("r", Edge::Inside, 1, "r", none, none)},
      {"exactly three quarters: inside", 0, 0.75f, 0, dest("r", Edge::Inside, 1, "r", none, none)},
      {"bottom quarter: after", 0, 0.9f, 0, dest("r", Edge::After, 0, none, none, "r")},
      {"after an expanded page: under its subtree's last row", 1, 0.9f, 0,
       dest("empty:d", Edge::After, 0, none, none, "a")},
      {"after a nested page at its own depth", 3, 0.9f, 2, dest("c", Edge::After, 2, "b", none, "c")},
      {"a desired depth deeper than the row is the row's", 3, 0.9f, 5,
       dest("c", Edge::After, 2, "b", none, "c")},
      {"after at depth 0 climbs to the root ancestor", 3, 0.9f, 0,
       dest("empty:d", Edge::After, 0, none, none, "a")},
      {"before one level up goes on the ancestor's own row", 3, 0.1f, 1,
       dest("b", Edge::Before, 1, "a", none, "b")},
      {"a page placeholder is always inside its page", 5, 0.05f, 0,
       dest("empty:d", Edge::Inside, 2, "d", none, none)},
      {"next to a grouped root page joins the group", 9, 0.1f, 0,
       dest("p", Edge::Before, 0, none, "g1", "p")},
      {"inside a grouped root page has a parent and no group", 9, 0.5f, 0,
       dest("p", Edge::Inside, 1, "p", none, none)},
      {"a group header takes it inside whatever the fraction", 8, 0.05f, 0,
       dest("g1", Edge::Inside, 0, none, "g1", none)},
      {"an empty-group placeholder", 12, 0.95f, 0, dest("empty:g2", Edge::Inside, 0, none, "g2", none)},
      {"a spacer plans nothing", 7, 0.5f, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(plan("x", c.row, c.fraction, c.desired), c.expected) << c.name;
}

TEST_F(SidebarDragTest, RefusesThePageItselfAndItsOwnSubtree) {
  struct Case {
    const char* name;
    std::string dragged;
    std::size_t row;
    float fraction;
    std::size_t desired;
  };
  // What counts is where the drop would end up, not just the row under the pointer. With a dragged
  // over c at 0.9 and a desired depth of 0, the climb ends at a itself; before b at depth 1, the
  // new parent would be a.
  const std::vector<Case> refused{
      {"onto its own row", "a", 1, 0.5f, 0},
      {"before itself", "a", 1, 0.1f, 0},
      {"inside a child", "a", 2, 0.5f, 0},
      {"inside a grandchild", "a", 3, 0.5f, 0},
      {"beside a child", "a", 2, 0.1f, 1},
      {"into its descendant's placeholder", "a", 5, 0.5f, 0},
      {"after itself by climbing out of its subtree", "a", 3, 0.9f, 0},
      {"a leaf onto itself", "c", 3, 0.9f, 2},
  };
  for (const Case& c : refused)
    EXPECT_EQ(plan(c.dragged, c.row, c.fraction, c.desired), std::nullopt) << c.name;

  // Climbing out of its own subtree to a level above it is a real move.
  EXPECT_EQ(plan("b", 3, 0.9f, 0), dest("empty:d", Edge::After, 0, none, none, "a"));
  // Groups take any page.
  EXPECT_EQ(plan("a", 8, 0.5f, 0), dest("g1", Edge::Inside, 0, none, "g1", none));
}

// A row held from before the rows were replaced may point past the current slices.
TEST_F(SidebarDragTest, ARowThatNoLongerFitsPlansNothing) {
  TreeRow stale_page;
  // The fixture's seven pages have indices 0 to 6, so 7 is the first that no longer fits; for its
  // two groups below, that is 2.
  stale_page.note = fixture.summaries.size();
  EXPECT_EQ(sidebar_drag::plan(tree, fixture.summaries, "x", stale_page, 0.5f, 0), std::nullopt);
  TreeRow stale_group;
  stale_group.group = tree.groups.size();
  EXPECT_EQ(sidebar_drag::plan(tree, fixture.summaries, "x", stale_group, 0.5f, 0), std::nullopt);
}

TEST_F(SidebarDragTest, CyclicParentLinksPlanNothingAndEnd) {
  // q's ancestors run round s and t forever; a drop inside q has no sound place.
  std::vector<store::NoteSummary> summaries{page("q", "s"), page("s", "t"), page("t", "s"), page("x")};
  NoteTree cyclic;
  cyclic.set_notes(summaries);
  TreeRow q;
  // The row is made by hand, with q's index in summaries, so the test does not depend on whether
  // set_notes gives pages in a cycle a row. A walk up the parents that never stopped would hang
  // here.
  q.note = 0;
  EXPECT_EQ(sidebar_drag::plan(cyclic, summaries, "x", q, 0.5f, 0), std::nullopt);
}

TEST(SidebarDragDepthTest, OneLevelShallowerPerTwelvePixelsLeftOfTheIndent) {
  struct Case {
    std::size_t row_depth;
    float x;
    std::size_t expected;
  };
  // A step that has begun counts as a whole one. At depth 2 the indent is 32, so 31.9 gives 1, 20
  // is exactly one step and still gives 1, and 19.9 gives 0. At depth 8 the indent is 80, not 104,
  // so it stops growing with depth; x = 0 is then 6.67 steps left, taken as 7, which leaves 1.
  // Results stay between 0 and the row's depth.
  const std::vector<Case> cases{
      {2, 40, 2}, {2, 32, 2}, {2, 31.9f, 1}, {2, 20, 1}, {2, 19.9f, 0}, {2, 0, 0},
      {0, 0, 0},  {0, 90, 0}, {8, 80, 8},    {8, 79, 7}, {8, 0, 1},     {1, -50, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sidebar_drag::desired_depth(c.row_depth, c.x), c.expected) << c.row_depth << " at " << c.x;
  }
}

}  // namespace
