// The sidebar tree's rows, lookups and walks over small page fixtures.
#include "src/note_tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/support/sidebar_fixture.h"

namespace {

using note_tree::NoteTree;
using note_tree::TreeRow;
using store::NoteSummary;
using store::SidebarGroup;
using ui_test::describe;
using ui_test::page;
using Fixture = ui_test::TreeFixture;

NoteTree build(const Fixture& f) {
  return f.build();
}

using Lines = std::vector<std::string>;

// How the expected rows read: "[g1]" is a group header, "~" a spacer, and each ".." one level of
// nesting. A "+" means the page or group has pages under it, whether expanded or not. "(g1)" is
// the placeholder of an expanded empty group and "-b" that of an expanded page b without children.
// Pages directly in a group are not indented.
TEST(NoteTreeTest, RowsListRootsThenGroupsWithNestingAndExpansion) {
  const std::vector<SidebarGroup> two_groups{{"g1", "One"}, {"g2", "Two"}};
  struct Case {
    const char* name;
    Fixture fixture;
    Lines rows;
  };
  // A fixture holds the pages, the groups and the expanded ids, in that order; a page is given as
  // id, parent, group. In the last case b names both parent a and group g2, so it is nested under
  // a and g2 is left empty with its placeholder. A spacer stands before a group header unless that
  // header is the first row or follows another header directly.
  const std::vector<Case> cases{
      {"nothing", {}, {}},
      {"collapsed groups follow one another without spacers",
       {{}, {{"g1", "One"}, {"g2", "Two"}, {"g3", "Three"}}, {}},
       {"[g1]", "[g2]", "[g3]"}},
      {"roots, then a spacer before an expanded group with its pages",
       {{page("a"), page("b", std::nullopt, "g1"), page("c", std::nullopt, "g1"), page("d")},
        {{"g1", "One"}},
        {"g1"}},
       {"a", "d", "~", "[g1]+", "b", "c"}},
      {"an expanded empty group shows its placeholder and the next group gets a spacer",
       {{page("a", std::nullopt, "g2")}, two_groups, {"g1"}},
       {"[g1]", "(g1)", "~", "[g2]+"}},
      {"a collapsed group needs no spacer after it",
       {{page("a", std::nullopt, "g1"), page("b", std::nullopt, "g2")}, two_groups, {"g2"}},
       {"[g1]+", "[g2]+", "b"}},
      {"children follow an expanded page depth first, in summary order",
       {{page("a"), page("b", "a"), page("c", "b"), page("d", "a"), page("e")}, {}, {"a", "b"}},
       {"a+", "..b+", "....c", "..d", "e"}},
      {"a collapsed page hides its whole subtree but still says it has children",
       {{page("a"), page("b", "a"), page("c", "b")}, {}, {"b"}},
       {"a+"}},
      {"an expanded childless page shows a placeholder one level deeper",
       {{page("a"), page("b", "a")}, {}, {"a", "b"}},
       {"a+", "..b", "....-b"}},
      {"a page whose parent is not listed is a root, in its group when the group is known",
       {{page("a", "gone"), page("b", "gone", "g1"), page("c", "gone", "nogroup")}, {{"g1", "One"}}, {"g1"}},
       {"a", "c", "~", "[g1]+", "b"}},
      {"a listed parent wins over the page's group",
       {{page("a", std::nullopt, "g1"), page("b", "a", "g2")}, two_groups, {"g1", "g2", "a"}},
       {"[g1]+", "a+", "..b", "~", "[g2]", "(g2)"}},
  };
  for (const Case& c : cases) {
    NoteTree tree = build(c.fixture);
    EXPECT_EQ(describe(tree, c.fixture.summaries), c.rows) << c.name;
  }
}

TEST(NoteTreeTest, SubtreeEndIsTheLastVisibleRowOfEachVisiblePage) {
  // c has no children and is not expanded, so it gets no placeholder, while d is expanded and
  // does. h names no group and lands in g1 only through its parent f.
  Fixture f{{page("a"), page("b", "a"), page("c", "b"), page("d", "a"), page("e"),
             page("f", std::nullopt, "g1"), page("h", "f")},
            {{"g1", "One"}},
            {"a", "b", "d", "g1", "f"}};
  NoteTree tree = build(f);
  // The end rows below are positions in this list, so a different layout stops the test here.
  ASSERT_EQ(describe(tree, f.summaries),
            (Lines{"a+", "..b+", "....c", "..d", "....-d", "e", "~", "[g1]+", "f+", "..h"}));
  struct Case {
    const char* id;
    std::size_t end_row;
  };
  // d's end is its placeholder, which also ends a; the group header cuts e off from f's subtree.
  for (const Case& c :
       std::vector<Case>{{"a", 4}, {"b", 2}, {"c", 2}, {"d", 4}, {"e", 5}, {"f", 9}, {"h", 9}}) {
    std::size_t note = *tree.note_index(c.id);
    // subtree_ends is indexed by page and holds a row number, while subtree_end returns the row
    // itself, or nothing when the page has none.
    EXPECT_EQ(tree.subtree_ends[note], c.end_row) << c.id;
    EXPECT_EQ(tree.subtree_end(note), tree.rows[c.end_row]) << c.id;
  }
  // One past the last page index has no row, and neither has any index in an empty tree.
  EXPECT_EQ(tree.subtree_end(f.summaries.size()), std::nullopt);
  EXPECT_EQ(NoteTree{}.subtree_end(0), std::nullopt);
}

TEST(NoteTreeTest, LookupsAndCounts) {
  Fixture f{
      {page("a"), page("b", "a"), page("c", "b"), page("d", "a"), page("e", std::nullopt, "g1"), page("z")},
      {{"g1", "One"}},
      {}};
  NoteTree tree = build(f);
  EXPECT_EQ(tree.note_index("c"), 2u);
  EXPECT_EQ(tree.note_index("nope"), std::nullopt);
  // Roots, group pages and children hold indexes into the summaries, not row numbers. e sits in g1
  // and is therefore not a root, which leaves a at 0 and z at 5.
  EXPECT_EQ(tree.roots, (std::vector<std::size_t>{0, 5}));
  EXPECT_EQ(tree.group_pages, (std::vector<std::vector<std::size_t>>{{4}}));
  EXPECT_EQ(tree.children[0], (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(tree.last_root(), 5u);
  EXPECT_EQ(NoteTree{}.last_root(), std::nullopt);
  // Counts go over every descendant, expanded or not.
  for (auto [id, count] :
       std::vector<std::pair<std::string, std::size_t>>{{"a", 4}, {"b", 2}, {"c", 1}, {"nope", 0}}) {
    EXPECT_EQ(tree.subtree_count(id), count) << id;
  }
}

TEST(NoteTreeTest, ToggleAndSetNotesKeepOnlyLiveExpandedIds) {
  Fixture f{{page("a"), page("b", "a")}, {{"g1", "One"}}, {}};
  NoteTree tree = build(f);
  // Pages and groups share one set of expanded ids, so the same call opens either; it also
  // rebuilds the rows.
  tree.toggle("a", f.summaries);
  EXPECT_EQ(describe(tree, f.summaries), (Lines{"a+", "..b", "~", "[g1]"}));
  tree.toggle("g1", f.summaries);
  EXPECT_EQ(describe(tree, f.summaries), (Lines{"a+", "..b", "~", "[g1]", "(g1)"}));
  tree.toggle("a", f.summaries);
  EXPECT_EQ(describe(tree, f.summaries), (Lines{"a+", "~", "[g1]", "(g1)"}));
  EXPECT_EQ(tree.expanded, (note_tree::IdSet{"g1"}));
  // Together with the toggle of b below, this makes the expanded ids g1, a and b, so set_notes has
  // one live id to keep and two to drop.
  tree.toggle("a", f.summaries);

  // Deleting the page and the group drops their ids; a gone child keeps its parent expanded.
  tree.toggle("b", f.summaries);
  // set_notes receives only pages, so the groups have to change before it runs for g1 to be
  // dropped.
  tree.groups.clear();
  std::vector<NoteSummary> fewer{page("a")};
  tree.set_notes(fewer);
  EXPECT_EQ(tree.expanded, (note_tree::IdSet{"a"}));
  // a stays expanded but has lost its only child, so the "+" is gone and a placeholder takes the
  // child's place.
  EXPECT_EQ(describe(tree, fewer), (Lines{"a", "..-a"}));
}

TEST(NoteTreeTest, RevealExpandsAncestorsAndGroupOnceAndFindsTheRow) {
  Fixture f{{page("x"), page("a", std::nullopt, "g1"), page("b", "a"), page("c", "b"), page("d", "c")},
            {{"g1", "One"}},
            {}};
  NoteTree tree = build(f);
  // The result is a row number: x, the spacer, g1, a, b and c take rows 0 to 5. Only what lies
  // above d is expanded, not d itself.
  EXPECT_EQ(tree.reveal("d", f.summaries), 6u);
  EXPECT_EQ(describe(tree, f.summaries), (Lines{"x", "~", "[g1]+", "a+", "..b+", "....c+", "......d"}));
  EXPECT_EQ(tree.expanded, (note_tree::IdSet{"g1", "a", "b", "c"}));

  // Nothing new to expand: the rows are not rebuilt (a marker row left in them survives).
  TreeRow marker;
  marker.spacer = true;
  // The seven rows become eight; a rebuild would bring them back to seven.
  tree.rows.push_back(marker);
  EXPECT_EQ(tree.reveal("d", f.summaries), 6u);
  EXPECT_EQ(tree.rows.size(), 8u);

  EXPECT_EQ(tree.reveal("nope", f.summaries), std::nullopt);
  EXPECT_EQ(tree.rows.size(), 8u);
}

// A damaged file can link pages in a cycle. Such pages hang from no root and are not listed, and
// every walk over them ends.
TEST(NoteTreeTest, CyclicParentLinksEndEveryWalk) {
  // a, b and c name each other as parents in a ring and s names itself. All four are expanded, so
  // only the missing root keeps them out of the rows.
  Fixture f{
      {page("r"), page("a", "c"), page("b", "a"), page("c", "b"), page("s", "s")}, {}, {"a", "b", "c", "s"}};
  NoteTree tree = build(f);
  EXPECT_EQ(describe(tree, f.summaries), (Lines{"r"}));
  for (const char* id : {"a", "b", "c", "s"}) {
    EXPECT_EQ(tree.reveal(id, f.summaries), std::nullopt) << id;
    // Only bounds are checked for a ring: at least the page itself and at most every page once.
    EXPECT_LE(tree.subtree_count(id), f.summaries.size()) << id;
    EXPECT_GE(tree.subtree_count(id), 1u) << id;
  }
  EXPECT_EQ(tree.subtree_count("r"), 1u);
}

// Rows read against a different (shorter) slice than the tree was set from name no page.
TEST(NoteTreeTest, AStaleSliceReadsNothingOutOfRange) {
  Fixture f{{page("a"), page("b", "a"), page("c")}, {}, {"a"}};
  NoteTree tree = build(f);
  std::vector<NoteSummary> shorter{page("a")};
  // Only the rows are rebuilt here. The links still come from three pages, so indexes 1 and 2 now
  // lie beyond the slice and must be skipped. a keeps its "+" because its child link is still
  // there.
  tree.rebuild(shorter);
  EXPECT_EQ(describe(tree, shorter), (Lines{"a+"}));
  EXPECT_EQ(tree.reveal("c", shorter), std::nullopt);
  EXPECT_EQ(tree.subtree_end(2), std::nullopt);
}

}  // namespace

namespace {

TEST(IdIndexTest, GrowsKeepsTheFirstOfTwinIdsAndForgetsEverythingOnClear) {
  note_tree::IdIndex index;
  EXPECT_EQ(index.find("a"), std::nullopt);
  // All ids go in before any is looked up, so entries placed early must survive the growth caused
  // by later ones.
  for (std::size_t i = 0; i < 1000; ++i) EXPECT_TRUE(index.emplace("5f0c2a9e-page-" + std::to_string(i), i));
  // A twin is refused and changes nothing: the loop below still finds 7 for this id, not 99, and
  // the size stays at 1000.
  EXPECT_FALSE(index.emplace("5f0c2a9e-page-7", 99));
  EXPECT_EQ(index.size(), 1000u);
  for (std::size_t i = 0; i < 1000; ++i) EXPECT_EQ(index.find("5f0c2a9e-page-" + std::to_string(i)), i);
  EXPECT_FALSE(index.contains("5f0c2a9e-page-1000"));

  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.contains("5f0c2a9e-page-7"));
  // The index must be usable again after clear, and a new entry must not bring old ids back.
  EXPECT_TRUE(index.emplace("b", 3));
  EXPECT_EQ(index.find("b"), 3u);
  EXPECT_EQ(index.find("5f0c2a9e-page-0"), std::nullopt);
}

}  // namespace
