// Selection, icons, covers and page metadata on a real database file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/support/store_fixture.h"

namespace {
using testing_support::StoreTest;

// Covers the selected page, the icon and cover of a page, and the metadata that combines them with
// its sidebar group. The fixture gives each test a fresh database; make and group add rows through
// the store, while sql and query reach the tables directly. Icons and covers live in a table
// beside notes, so writing them leaves the note itself equal to the one first created. An unknown
// page reads as an empty presentation, but is an error for select, page_metadata and both setters.
class StorePresentation : public StoreTest {};

TEST_F(StorePresentation, SelectRecordsAnExistingPageOnly) {
  const store::Note page = make("page");
  auto selected = db().select(page.id);
  ASSERT_TRUE(selected) << selected.error().message;
  EXPECT_EQ(*selected, page);
  EXPECT_EQ(db().setting("selected_note")->value_or("?"), page.id);

  auto missing = db().select("missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Note not found");
  // The refused selection must leave the earlier one in place.
  EXPECT_EQ(db().setting("selected_note")->value_or("?"), page.id);
}

TEST_F(StorePresentation, IconAndCoverAreSetAndClearedIndependently) {
  const store::Note page = make("page");
  EXPECT_EQ(*db().presentation(page.id), (store::Presentation{}));
  EXPECT_EQ(*db().presentation("missing"), (store::Presentation{}));

  ASSERT_TRUE(db().set_cover(page.id, "velmora:cover:sunset"));
  // The cover has already made the row, so this write has to fill in the icon without losing the
  // cover.
  ASSERT_TRUE(db().set_icon(page.id, "🌊"));
  EXPECT_EQ(*db().presentation(page.id), (store::Presentation{"🌊", "velmora:cover:sunset"}));
  ASSERT_TRUE(db().set_icon(page.id, std::nullopt));
  EXPECT_EQ(*db().presentation(page.id), (store::Presentation{std::nullopt, "velmora:cover:sunset"}));
  ASSERT_TRUE(db().set_cover(page.id, std::nullopt));
  // The cleared row stays, with both values absent.
  EXPECT_EQ(query("SELECT count(*) FROM note_presentation"), "1");
  EXPECT_EQ(*db().presentation(page.id), (store::Presentation{}));

  // Presentation is not content: neither the revision nor the change time moves.
  EXPECT_EQ(*db().get(page.id), page);
}

TEST_F(StorePresentation, SettingValuesOfAMissingPageFailsWithTheForeignKeyError) {
  auto icon = db().set_icon("missing", "x");
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error().message, "FOREIGN KEY constraint failed");
  // Clearing also writes a row, so even an absent value needs an existing page.
  auto cover = db().set_cover("missing", std::nullopt);
  ASSERT_FALSE(cover);
  EXPECT_EQ(cover.error().message, "FOREIGN KEY constraint failed");
}

TEST_F(StorePresentation, PageMetadataHasTheGroupOfRootPagesOnly) {
  const store::SidebarGroup g = group("G");
  auto root = db().create_in_group("root", "", g.id);
  ASSERT_TRUE(root);
  const store::Note child = make("child", root->id);
  // The membership is written by SQL so that the child really has one. Its metadata must still be
  // empty, which shows that the group depends on being a root page and not just on the row.
  sql("INSERT INTO sidebar_membership VALUES ('" + child.id + "','" + g.id + "')");
  ASSERT_TRUE(db().set_icon(root->id, "velmora:icon:svg:iconoir/regular/home.svg"));
  EXPECT_EQ(*db().page_metadata(root->id),
            (store::PageMetadata{"velmora:icon:svg:iconoir/regular/home.svg", std::nullopt, g.id}));
  EXPECT_EQ(*db().page_metadata(child.id), (store::PageMetadata{}));
  auto missing = db().page_metadata("missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Note not found");
}

TEST_F(StorePresentation, ListCoversHasEveryPresentationRow) {
  const store::Note a = make("a");
  const store::Note b = make("b");
  // This page gets no icon or cover, so it has no row and must not be listed. Page a has only an
  // icon and is listed with an absent cover.
  make("c");
  ASSERT_TRUE(db().set_icon(a.id, "★"));
  ASSERT_TRUE(db().set_cover(b.id, "/x/cover.png"));
  auto covers = db().list_covers();
  ASSERT_TRUE(covers) << covers.error().message;
  // Both lists are sorted because the test relies on no order from the store.
  std::sort(covers->begin(), covers->end());
  std::vector<store::CoverEntry> expected{{a.id, std::nullopt}, {b.id, "/x/cover.png"}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(*covers, expected);
}

TEST_F(StorePresentation, StoredValuePrefixes) {
  EXPECT_EQ(store::kIconPrefix, "velmora:icon:");
  EXPECT_EQ(store::kIconSvgPrefix, "velmora:icon:svg:");
  EXPECT_EQ(store::kIconImagePrefix, "velmora:icon:image:");
  EXPECT_EQ(store::kCoverPresetPrefix, "velmora:cover:");
  // The general icon prefix also matches SVG and image values, so code that tells the kinds apart
  // has to test the longer prefixes first.
  EXPECT_TRUE(store::kIconSvgPrefix.starts_with(store::kIconPrefix));
  EXPECT_TRUE(store::kIconImagePrefix.starts_with(store::kIconPrefix));
}

}  // namespace
