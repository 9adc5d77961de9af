// Hierarchy moves and manual sidebar order on a real database file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/support/store_fixture.h"

namespace {
using testing_support::StoreTest;

// Moves pages between parents, groups and the root, and writes their manual order. A scope is the
// set of pages listed together: the children of one parent, the pages of one group, or the
// ungrouped root pages. move_note and move_to_group change where a page belongs, relocate_note
// also places it beside an anchor, and reorder_sidebar numbers a whole scope. The tests read
// positions and memberships straight from the tables, and several pin down which check answers
// first when a call has more than one thing wrong.
constexpr const char* kMoveConflict = "Note changed externally (revision conflict)";

class StoreMoves : public StoreTest {
 protected:
  // The stored manual position of a page, or "NULL".
  std::string position(const std::string& id) {
    // The outer SELECT returns one row even when the page has no position; the inner one then
    // yields NULL, which query() reports as "NULL".
    return query("SELECT (SELECT position FROM sidebar_note_order WHERE note_id='" + id + "')");
  }
  // "NULL" here means that no membership row exists, whether the page is at the root or under a
  // parent.
  std::string group_of(const std::string& id) {
    return query("SELECT (SELECT group_id FROM sidebar_membership WHERE note_id='" + id + "')");
  }
};

// The walk up from the new parent comes before the revision check: with c as parent and the wrong
// revision 9, the answer is still the subtree error. A missing page is reported like a stale
// revision, since neither matches a stored id and revision together.
TEST_F(StoreMoves, MoveNoteRefusesItsOwnSubtreeAndMissingParents) {
  const store::Note a = make("a");
  const store::Note b = make("b", a.id);
  const store::Note c = make("c", b.id);
  struct Case {
    std::string name;
    std::optional<std::string> parent;
    int64_t revision;
    std::string error;
  } cases[] = {
      {"itself", a.id, 1, "A note cannot be moved into itself or one of its descendants"},
      {"a grandchild", c.id, 1, "A note cannot be moved into itself or one of its descendants"},
      {"a missing parent", std::string("missing"), 1, "Parent note not found"},
      {"the walk before the revision", c.id, 9,
       "A note cannot be moved into itself or one of its descendants"},
      {"a stale revision", std::nullopt, 2, "Note changed externally or was deleted (revision conflict)"},
  };
  // Inside the loop, c is the table row and hides the note c, whose id was already copied into the
  // table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto moved = db().move_note(a.id, c.parent, c.revision);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message, c.error);
    // Comparing the whole record also keeps the table valid: each row counts on the page still
    // having revision 1.
    EXPECT_EQ(*db().get(a.id), a);
  }
  auto gone = db().move_note("missing", std::nullopt, 1);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "Note changed externally or was deleted (revision conflict)");
}

TEST_F(StoreMoves, MoveNoteRaisesTheRevisionEvenUnderTheSameParent) {
  const store::Note a = make("a");
  const store::Note b = make("b", a.id);
  // Sets the time far back, so that the move must yield a larger value without the test waiting
  // for the clock to advance.
  sql("UPDATE notes SET updated_at=5 WHERE id='" + b.id + "'");
  auto same = db().move_note(b.id, a.id, 1);
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_EQ(same->revision, 2);
  EXPECT_EQ(same->parent_id, a.id);
  EXPECT_GT(same->updated_at, 5);
  // The move under the same parent already raised the revision to 2, so that is the value to name
  // now.
  auto to_root = db().move_note(b.id, std::nullopt, 2);
  ASSERT_TRUE(to_root);
  EXPECT_EQ(to_root->revision, 3);
  EXPECT_EQ(to_root->parent_id, std::nullopt);
}

TEST_F(StoreMoves, MoveNoteOfAGroupedRootPageLeavesTheGroupAndItsPosition) {
  const store::SidebarGroup g = group("G");
  auto page = db().create_in_group("p", "", g.id);
  ASSERT_TRUE(page);
  ASSERT_TRUE(db().reorder_sidebar({page->id}, false, std::nullopt, g.id));
  ASSERT_EQ(position(page->id), "0");
  // The page is already a root page, so its parent stays empty. The call still takes it out of the
  // group, drops its position and raises the revision from 1 to 2.
  auto moved = db().move_note(page->id, std::nullopt, 1);
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(moved->parent_id, std::nullopt);
  EXPECT_EQ(moved->revision, 2);
  EXPECT_EQ(group_of(page->id), "NULL");
  EXPECT_EQ(position(page->id), "NULL");
}

TEST_F(StoreMoves, AncestorLoopInStoredDataEndsTheWalk) {
  const store::Note x = make("x");
  const store::Note y = make("y", x.id);
  // The store refuses such a move, so the loop is written directly: x is under y and y is under x.
  sql("UPDATE notes SET parent_id='" + y.id + "' WHERE id='" + x.id + "'");
  const store::Note page = make("page");
  // The page itself is not in the loop. Walking up from x gives y, then x again, and reaches
  // neither the root nor the page; the walk has to notice the repeat. Both calls report it as a
  // move into a descendant, each in its own wording.
  auto moved = db().move_note(page.id, x.id, 1);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message, "A note cannot be moved into itself or one of its descendants");
  auto dropped = db().relocate_note(page.id, x.id, std::nullopt, std::nullopt, false, 1);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().message, "A note cannot be moved into itself or its descendants");
  EXPECT_EQ(*db().get(page.id), page);
}

TEST_F(StoreMoves, MoveToGroupChecksInOrder) {
  const store::Note page = make("p");
  // Each row clears one obstacle of the row before it. The first has a missing page, a missing
  // group and a wrong revision; the last has just the missing group left.
  struct Case {
    std::string name;
    std::string id;
    std::optional<std::string> group;
    int64_t revision;
    std::string error;
  } cases[] = {
      {"missing page", "missing", std::string("missing"), 9, "Note not found"},
      {"stale before unknown group", page.id, std::string("missing"), 2, kMoveConflict},
      {"unknown group", page.id, std::string("missing"), 1, "Group not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto moved = db().move_to_group(c.id, c.group, c.revision);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message, c.error);
  }
}

TEST_F(StoreMoves, MoveToGroupRaisesTheRevisionOnlyWhenTheParentChanges) {
  const store::SidebarGroup g1 = group("one");
  const store::SidebarGroup g2 = group("two");
  auto root = db().create_in_group("root", "", g1.id);
  ASSERT_TRUE(root);
  const store::Note child = make("child", root->id);

  // The page goes from one group to another while its parent stays empty, so the revision remains
  // 1.
  auto regrouped = db().move_to_group(root->id, g2.id, 1);
  ASSERT_TRUE(regrouped) << regrouped.error().message;
  EXPECT_EQ(regrouped->revision, 1);
  EXPECT_EQ(group_of(root->id), g2.id);

  // The child had a parent and loses it on entering the group, which counts as a change of the
  // page: 1 becomes 2.
  auto lifted = db().move_to_group(child.id, g1.id, 1);
  ASSERT_TRUE(lifted) << lifted.error().message;
  EXPECT_EQ(lifted->revision, 2);
  EXPECT_EQ(lifted->parent_id, std::nullopt);
  EXPECT_EQ(group_of(child.id), g1.id);

  const store::Note loose = make("loose");
  // Gives the page position 0, so that the "NULL" below shows a removal. Moving it to no group,
  // where it already is, still clears the position but leaves the revision alone.
  ASSERT_TRUE(db().reorder_sidebar({loose.id}, false, std::nullopt, std::nullopt));
  auto ungrouped = db().move_to_group(loose.id, std::nullopt, 1);
  ASSERT_TRUE(ungrouped);
  EXPECT_EQ(ungrouped->revision, 1);
  EXPECT_EQ(position(loose.id), "NULL");
  EXPECT_EQ(group_of(loose.id), "NULL");
}

TEST_F(StoreMoves, RelocateWithinTheSameScopeOnlyReorders) {
  const store::Note a = make("a");
  const store::Note b = make("b");
  const store::Note c = make("c");
  // The arguments are page, parent, group, anchor, whether to go before the anchor, and the
  // expected revision. Taking c out leaves a, b; placing it before a gives c, a, b.
  auto first = db().relocate_note(c.id, std::nullopt, std::nullopt, a.id, true, 1);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->revision, 1);
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"c", "a", "b"}));
  // Pages that did not move get positions too: the three texts "0", "1" and "2" joined make "012".
  EXPECT_EQ(position(c.id) + position(a.id) + position(b.id), "012");

  // With `before` false the page lands behind the anchor: c leaves a, b and follows b.
  auto last = db().relocate_note(c.id, std::nullopt, std::nullopt, b.id, false, 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"a", "b", "c"}));

  auto after_first = db().relocate_note(c.id, std::nullopt, std::nullopt, a.id, false, 1);
  ASSERT_TRUE(after_first);
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"a", "c", "b"}));

  // Without an anchor the page goes to the end; `before` does not matter then.
  auto end = db().relocate_note(a.id, std::nullopt, std::nullopt, std::nullopt, true, 1);
  ASSERT_TRUE(end);
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"c", "b", "a"}));
  // Four moves within one scope have passed, the last one of this page, and the revision is still
  // the first.
  EXPECT_EQ(revision_of(a.id), 1);
}

TEST_F(StoreMoves, RelocateIntoAnotherScope) {
  const store::SidebarGroup g = group("G");
  const store::Note parent = make("parent");
  const store::Note child = make("child", parent.id);
  const store::Note other_child = make("other", parent.id);

  auto to_root = db().relocate_note(child.id, std::nullopt, std::nullopt, std::nullopt, false, 1);
  ASSERT_TRUE(to_root) << to_root.error().message;
  EXPECT_EQ(to_root->revision, 2);
  EXPECT_EQ(to_root->parent_id, std::nullopt);
  // By title alone "child" would come first, so this order shows that the destination scope
  // received positions.
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"parent", "child"}));
  // The scope it left keeps its positions as they were (none here).
  EXPECT_EQ(position(other_child.id), "NULL");

  // Leaving the parent for a group empties parent_id, so the revision rises from 1 to 2.
  auto into_group = db().relocate_note(other_child.id, std::nullopt, g.id, std::nullopt, false, 1);
  ASSERT_TRUE(into_group);
  EXPECT_EQ(into_group->revision, 2);
  EXPECT_EQ(group_of(other_child.id), g.id);
  EXPECT_EQ(titles(std::nullopt, g.id), (std::vector<std::string>{"other"}));

  // A change of group alone keeps the revision.
  auto out_of_group = db().relocate_note(other_child.id, std::nullopt, std::nullopt, parent.id, true, 2);
  ASSERT_TRUE(out_of_group);
  EXPECT_EQ(out_of_group->revision, 2);
  EXPECT_EQ(group_of(other_child.id), "NULL");
  // The anchor was "parent" with `before` true, which puts "other" at the front of the ungrouped
  // root pages.
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"other", "parent", "child"}));

  // Revision 2 dates from the child's move to the root; going back under a parent makes it 3.
  auto under = db().relocate_note(child.id, parent.id, std::nullopt, std::nullopt, false, 2);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->revision, 3);
  EXPECT_EQ(under->parent_id, parent.id);
}

// The order checked is: parent together with group, page, revision, own subtree, parent, group,
// anchor. Unlike in move_note, the revision comes before the subtree walk: the row moving a under
// a1 with revision 2 reports the conflict. The first row also has a missing page and revision 9,
// yet the argument error wins.
TEST_F(StoreMoves, RelocateChecksInOrder) {
  const store::SidebarGroup g = group("G");
  const store::Note a = make("a");
  const store::Note a1 = make("a1", a.id);
  const store::Note b = make("b");
  struct Case {
    std::string name;
    std::string id;
    std::optional<std::string> parent;
    std::optional<std::string> group;
    std::optional<std::string> anchor;
    int64_t revision;
    std::string error;
  } cases[] = {
      {"parent and group", "missing", a.id, g.id, std::nullopt, 9, "Choose a parent or a group"},
      {"missing page", "missing", std::nullopt, std::nullopt, std::nullopt, 1, "Note not found"},
      {"stale revision", a.id, a1.id, std::nullopt, std::nullopt, 2, kMoveConflict},
      {"own descendant", a.id, a1.id, std::nullopt, std::nullopt, 1,
       "A note cannot be moved into itself or its descendants"},
      {"missing parent", a.id, std::string("missing"), std::nullopt, std::nullopt, 1,
       "Parent note not found"},
      {"unknown group", a.id, std::nullopt, std::string("missing"), a1.id, 1, "Group not found"},
      {"anchor in another scope", b.id, std::nullopt, std::nullopt, a1.id, 1,
       "Drop destination changed; try again"},
      {"anchor is the page", b.id, std::nullopt, std::nullopt, b.id, 1,
       "Drop destination changed; try again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto moved = db().relocate_note(c.id, c.parent, c.group, c.anchor, true, c.revision);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message, c.error);
  }
  // A refused call must not leave a partly numbered scope behind.
  EXPECT_EQ(query("SELECT count(*) FROM sidebar_note_order"), "0");
  EXPECT_EQ(*db().get(a.id), a);
}

TEST_F(StoreMoves, ReorderChecksArgumentsBeforeTakingTheLock) {
  // Another process holds the write lock: a check that ran a statement would wait for it.
  store::Store holder = other();
  ASSERT_TRUE(holder.connection().execute_batch("BEGIN IMMEDIATE"));
  // The three forbidden pairings: groups with a parent, groups with a group, and pages with both.
  // "p" and "g" exist nowhere, so an answer about them being missing would show that a lookup ran
  // first.
  for (const auto& [groups, parent, group] :
       {std::tuple{true, std::optional<std::string>("p"), std::optional<std::string>()},
        std::tuple{true, std::optional<std::string>(), std::optional<std::string>("g")},
        std::tuple{false, std::optional<std::string>("p"), std::optional<std::string>("g")}}) {
    auto reordered = db().reorder_sidebar({}, groups, parent, group);
    ASSERT_FALSE(reordered);
    EXPECT_EQ(reordered.error().message,
              "Groups exist only at root; choose one parent_id or group_id for pages");
  }
  ASSERT_TRUE(holder.connection().execute_batch("ROLLBACK"));
}

TEST_F(StoreMoves, ReorderNeedsAPermutationOfTheCurrentSiblings) {
  const store::Note parent = make("parent");
  const store::Note x = make("x", parent.id);
  const store::Note y = make("y", parent.id);
  const store::Note stranger = make("stranger");
  const std::string permutation =
      "ids must contain every current sibling exactly once; refresh get_sidebar_tree on conflict";
  // Comparing lengths would not be enough: x twice, or x with the stranger, has the right count of
  // two but lacks y. The rows with unknown scopes pass no ids, which would be a valid order for an
  // empty scope, so the existence of the parent or group needs its own check.
  struct Case {
    std::string name;
    std::vector<std::string> ids;
    std::optional<std::string> parent;
    std::optional<std::string> group;
    std::string error;
  } cases[] = {
      {"duplicate", {x.id, x.id}, parent.id, std::nullopt, permutation},
      {"missing sibling", {x.id}, parent.id, std::nullopt, permutation},
      {"extra id", {x.id, y.id, stranger.id}, parent.id, std::nullopt, permutation},
      {"other scope's id", {x.id, stranger.id}, parent.id, std::nullopt, permutation},
      {"unknown parent", {}, std::string("missing"), std::nullopt, "Parent note not found"},
      {"unknown group", {}, std::nullopt, std::string("missing"), "Group not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reordered = db().reorder_sidebar(c.ids, false, c.parent, c.group);
    ASSERT_FALSE(reordered);
    EXPECT_EQ(reordered.error().message, c.error);
  }
  EXPECT_EQ(query("SELECT count(*) FROM sidebar_note_order"), "0");

  // The reverse of title order, so the listing below can come only from stored positions. Ordering
  // is not an edit of the pages, and their revisions stay at 1.
  ASSERT_TRUE(db().reorder_sidebar({y.id, x.id}, false, parent.id, std::nullopt));
  EXPECT_EQ(titles(parent.id), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(revision_of(x.id), 1);
  EXPECT_EQ(revision_of(y.id), 1);
}

TEST_F(StoreMoves, ReorderOfAGroupTouchesOnlyItsPages) {
  const store::SidebarGroup g = group("G");
  auto g1 = db().create_in_group("g1", "", g.id);
  auto g2 = db().create_in_group("g2", "", g.id);
  const store::Note r1 = make("r1");
  const store::Note r2 = make("r2");
  ASSERT_TRUE(g1 && g2);
  ASSERT_TRUE(db().reorder_sidebar({r2.id, r1.id}, false, std::nullopt, std::nullopt));
  ASSERT_TRUE(db().reorder_sidebar({g2->id, g1->id}, false, std::nullopt, g.id));
  EXPECT_EQ(titles(std::nullopt, g.id), (std::vector<std::string>{"g2", "g1"}));
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"r2", "r1"}));
  // Both scopes number from 0. Reordering the group afterwards has left the root pages at 0 and 1.
  EXPECT_EQ(position(r2.id) + position(r1.id), "01");
  // The ungrouped root pages are their own set: group members do not belong to it.
  auto mixed = db().reorder_sidebar({r1.id, r2.id, g1->id, g2->id}, false, std::nullopt, std::nullopt);
  EXPECT_FALSE(mixed);
}

}  // namespace
