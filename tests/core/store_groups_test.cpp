// Sidebar groups on a real database file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/support/store_fixture.h"

namespace {
using testing_support::StoreTest;

// Exercises sidebar groups through the store's calls for creating, renaming, deleting and
// reordering them, then checks the effect in the replies, the listings and raw SQL counts.
// group_titles() is the shared probe: it turns the stored order into plain titles. The counts and
// listings expected here name just what each test made itself, so they hold only if the tables
// start empty.
class StoreGroups : public StoreTest {
 protected:
  std::vector<std::string> group_titles() {
    auto groups = db().list_groups();
    // A failed listing is recorded here and then read as an empty list, so the caller's comparison
    // still runs.
    EXPECT_TRUE(groups) << groups.error().message;
    std::vector<std::string> out;
    for (const auto& g : groups.value_or(std::vector<store::SidebarGroup>{})) out.push_back(g.title);
    return out;
  }
};

// A title's length is measured before trimming, but the trimmed text is what gets stored. Thus 512
// letters with a space on each side count as 514 bytes and are refused, although they would trim
// to 512.
TEST_F(StoreGroups, TitlesAreCheckedUntrimmedAndStoredTrimmed) {
  auto made = db().create_group("  Projetos \u00A0");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->title, "Projetos");
  EXPECT_EQ(made->id.size(), 36u);
  EXPECT_EQ(*db().list_groups(), (std::vector<store::SidebarGroup>{*made}));

  ASSERT_TRUE(db().rename_group(made->id, "\tLeituras  "));
  EXPECT_EQ(group_titles(), (std::vector<std::string>{"Leituras"}));

  const std::string title_error = "Title must contain 1–512 bytes";
  for (const std::string& bad :
       {std::string(), std::string("  \u00A0 "), " " + std::string(512, 'g') + " "}) {
    auto created = db().create_group(bad);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, title_error);
    auto renamed = db().rename_group(made->id, bad);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message, title_error);
  }
  EXPECT_TRUE(db().create_group(std::string(512, 'g')));
  // One renamed group plus the 512-byte one; the three refused creations added no row.
  EXPECT_EQ(query("SELECT count(*) FROM sidebar_groups"), "2");
}

TEST_F(StoreGroups, MissingGroupIsNotFound) {
  const store::SidebarGroup g = group("G");
  ASSERT_TRUE(db().delete_group(g.id));
  auto renamed = db().rename_group(g.id, "new");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().message, "Group not found");
  auto deleted = db().delete_group(g.id);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message, "Group not found");
  // The title is checked first.
  auto blank = db().rename_group(g.id, " ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "Title must contain 1–512 bytes");
}

TEST_F(StoreGroups, DeletingAGroupKeepsItsPagesAsUngroupedRootPages) {
  const store::SidebarGroup g = group("G");
  std::vector<std::string> ids;
  for (const char* title : {"p1", "p2", "p3"}) {
    auto page = db().create_in_group(title, "", g.id);
    ASSERT_TRUE(page);
    ids.push_back(page->id);
  }
  // This title sorts before p1, p2 and p3, so finding it last at the end shows that stored
  // positions outrank titles.
  const store::Note loose = make("a-loose");
  // Gives p3, p1 and p2 the positions 0, 1 and 2 within the group.
  ASSERT_TRUE(db().reorder_sidebar({ids[2], ids[0], ids[1]}, false, std::nullopt, g.id));
  // Writes an order row for the group, so that the zero count after the deletion means a row was
  // removed.
  ASSERT_TRUE(db().reorder_sidebar({g.id}, true, std::nullopt, std::nullopt));

  ASSERT_TRUE(db().delete_group(g.id));
  EXPECT_EQ(query("SELECT count(*) FROM sidebar_membership"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM sidebar_group_order"), "0");
  auto summaries = db().list_summaries();
  ASSERT_TRUE(summaries);
  ASSERT_EQ(summaries->size(), 4u);
  for (const auto& summary : *summaries) {
    EXPECT_EQ(summary.group_id, std::nullopt);
    EXPECT_EQ(summary.revision, 1);
  }
  // They keep their page positions, which now sort among the ungrouped root pages.
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"p3", "p1", "p2", "a-loose"}));
  EXPECT_EQ(loose.revision, 1);
}

TEST_F(StoreGroups, OrderIsCreationOrderUntilPositionsAreWritten) {
  const store::SidebarGroup b = group("b");
  const store::SidebarGroup a = group("a");
  const store::SidebarGroup c = group("c");
  EXPECT_EQ(group_titles(), (std::vector<std::string>{"b", "a", "c"}));
  ASSERT_TRUE(db().reorder_sidebar({c.id, a.id, b.id}, true, std::nullopt, std::nullopt));
  EXPECT_EQ(group_titles(), (std::vector<std::string>{"c", "a", "b"}));
  // A new group lists after the positioned ones.
  group("new");
  EXPECT_EQ(group_titles(), (std::vector<std::string>{"c", "a", "b", "new"}));
  // Four groups exist by now and the list names three: leaving out "new" is a conflict.
  auto partial = db().reorder_sidebar({c.id, a.id, b.id}, true, std::nullopt, std::nullopt);
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().message,
            "ids must contain every current sibling exactly once; refresh get_sidebar_tree on conflict");
}

}  // namespace
