// Opening the store on real files: folders, schema, migration and connection settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "src/sqlite.h"
#include "src/store.h"
#include "tests/common/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using testing_support::TempDir;

// Each test opens a store on a path in its own temporary folder, then checks the file on disk, the
// paths the store reports, the error it returns or the rows seen through its connection.
// query_text turns the first column of one row into text and names_of gathers object names from
// sqlite_master, so schema, settings and rows compare with plain literals. Some tests first
// prepare the disk with an older table layout, a plain file where a folder is needed, or a second
// connection that holds the write lock.
std::string query_text(sqlite::Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt) << stmt.error().message;
  auto row = stmt->step();
  EXPECT_TRUE(row && *row);
  if (stmt->is_null(0)) return "NULL";
  // A column that gives no text is read as an integer, so a count of one row comes back as "1".
  auto text = stmt->text(0);
  if (text) return *text;
  return std::to_string(*stmt->int64(0));
}

std::set<std::string> names_of(sqlite::Connection& conn, const std::string& type) {
  // The name filter drops SQLite's own objects, such as the automatic indexes behind TEXT primary
  // keys, which would otherwise turn up among the indexes.
  auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%'");
  EXPECT_TRUE(stmt->bind(1, type));
  std::set<std::string> names;
  while (*stmt->step()) names.insert(*stmt->text(0));
  return names;
}

TEST(StoreOpen, FreshDatabaseInMissingFoldersHasTheWholeSchema) {
  TempDir dir;
  // Neither a nor b exists yet, so opening has to create both folders before the file.
  const fs::path db = dir / "a/b/notes.sqlite3";
  auto store = store::Store::open(db);
  ASSERT_TRUE(store) << store.error().message;
  EXPECT_TRUE(fs::is_regular_file(db));
  auto& conn = store->connection();
  // Whole sets are compared, so an extra table fails the test just as a missing one does.
  EXPECT_EQ(names_of(conn, "table"),
            (std::set<std::string>{"notes", "settings", "note_presentation", "sidebar_groups",
                                   "sidebar_membership", "sidebar_note_order", "sidebar_group_order"}));
  EXPECT_EQ(names_of(conn, "index"),
            (std::set<std::string>{"notes_parent", "notes_parent_idx", "sidebar_membership_group"}));
  EXPECT_EQ(query_text(conn, "PRAGMA journal_mode"), "wal");
  // Foreign key enforcement is a setting of each connection and not of the file, so it has to be
  // asked on the store's own connection.
  EXPECT_EQ(query_text(conn, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(query_text(conn, "SELECT group_concat(name, ',') FROM pragma_table_info('notes')"),
            "id,title,markdown,revision,created_at,updated_at,parent_id");
  // Opening only names the two side folders; it must not create them.
  EXPECT_FALSE(fs::exists(dir / "a/b/notes.sqlite3.mcp-sessions"));
  EXPECT_FALSE(fs::exists(dir / "a/b/notes.sqlite3.assets"));
}

TEST(StoreOpen, StoredSchemaTextIsTheStatementsAsWritten) {
  TempDir dir;
  auto store = store::Store::open(dir / "notes.sqlite3");
  ASSERT_TRUE(store);
  auto& conn = store->connection();
  // SQLite keeps the text of a CREATE statement, inner spaces and line breaks included. ALTER
  // TABLE ADD COLUMN splices the new column in before the closing bracket, which is why parent_id
  // follows a line break and a comma.
  EXPECT_EQ(query_text(conn, "SELECT sql FROM sqlite_master WHERE name = 'notes'"),
            "CREATE TABLE notes (\n"
            "                id TEXT PRIMARY KEY, title TEXT NOT NULL, markdown TEXT NOT NULL,\n"
            "                revision INTEGER NOT NULL DEFAULT 1,\n"
            "                created_at INTEGER NOT NULL DEFAULT (unixepoch()),\n"
            "                updated_at INTEGER NOT NULL DEFAULT (unixepoch())\n"
            "            , parent_id TEXT REFERENCES notes(id) ON DELETE RESTRICT)");
  EXPECT_EQ(query_text(conn, "SELECT sql FROM sqlite_master WHERE name = 'note_presentation'"),
            "CREATE TABLE note_presentation (\n"
            "            note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,\n"
            "            icon TEXT, cover TEXT)");
  EXPECT_EQ(query_text(conn, "SELECT sql FROM sqlite_master WHERE name = 'sidebar_group_order'"),
            "CREATE TABLE sidebar_group_order (\n"
            "            group_id TEXT PRIMARY KEY REFERENCES sidebar_groups(id) ON DELETE CASCADE, position "
            "INTEGER NOT NULL)");
  EXPECT_EQ(query_text(conn, "SELECT sql FROM sqlite_master WHERE name = 'sidebar_membership_group'"),
            "CREATE INDEX sidebar_membership_group ON sidebar_membership(group_id)");
}

TEST(StoreOpen, ReopeningChangesNothing) {
  TempDir dir;
  const fs::path db = dir / "notes.sqlite3";
  std::string before;
  {
    auto store = store::Store::open(db);
    ASSERT_TRUE(store);
    // Automatic indexes have a NULL sql, which makes the joined value NULL, and group_concat skips
    // it. The text is taken before the insert, which changes rows but not the schema.
    before =
        query_text(store->connection(), "SELECT group_concat(type || name || sql, '|') FROM sqlite_master");
    ASSERT_TRUE(
        store->connection().execute_batch("INSERT INTO notes (id, title, markdown) VALUES ('n', 't', 'm')"));
  }
  // The first store went out of scope with the block above, so this open starts from the closed
  // file.
  auto again = store::Store::open(db);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(
      query_text(again->connection(), "SELECT group_concat(type || name || sql, '|') FROM sqlite_master"),
      before);
  EXPECT_EQ(query_text(again->connection(), "SELECT count(*) FROM notes"), "1");
}

TEST(StoreOpen, OldShapeGainsParentColumnAndKeepsRows) {
  TempDir dir;
  const fs::path db = dir / "notes.sqlite3";
  {
    // A plain connection builds the older layout, without parent_id or the presentation and
    // sidebar tables, and closes at the end of the block.
    auto conn = sqlite::Connection::open(db.string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch(
        "CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT NOT NULL, markdown TEXT NOT NULL, revision "
        "INTEGER "
        "NOT NULL DEFAULT 1, created_at INTEGER NOT NULL DEFAULT (unixepoch()), updated_at INTEGER NOT NULL "
        "DEFAULT (unixepoch()));"
        "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO notes (id, title, markdown, revision) VALUES ('a', 'A', '# A', 7), ('b', 'B', '', 2);"));
  }
  auto store = store::Store::open(db);
  ASSERT_TRUE(store) << store.error().message;
  auto& conn = store->connection();
  // Joining with NULL gives NULL and would drop the row from the list, so ifnull writes a missing
  // parent as root. The revisions 7 and 2 must come through the migration unchanged.
  EXPECT_EQ(query_text(conn,
                       "SELECT group_concat(id || ':' || revision || ':' || ifnull(parent_id, 'root'), ',') "
                       "FROM (SELECT * FROM notes ORDER BY id)"),
            "a:7:root,b:2:root");
  // The two tables that were already there plus the five that opening adds.
  EXPECT_EQ(names_of(conn, "table").size(), 7u);
}

TEST(StoreOpen, BareFileNameOpensInTheWorkingFolder) {
  TempDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  auto store = store::Store::open("bare.sqlite3");
  // The working folder belongs to the whole process, so it is put back before any assertion can
  // leave the test.
  fs::current_path(previous);
  ASSERT_TRUE(store) << store.error().message;
  EXPECT_TRUE(fs::is_regular_file(dir / "bare.sqlite3"));
  // The path stays relative as it was given, so the sessions folder is relative too.
  EXPECT_EQ(store->mcp_sessions_dir(), fs::path("bare.sqlite3.mcp-sessions"));
}

TEST(StoreOpen, FolderCreationFailureIsReported) {
  TempDir dir;
  { std::ofstream(dir / "file").put('x'); }
  // A regular file stands where a folder is needed, so file/sub cannot be created.
  auto store = store::Store::open(dir / "file/sub/notes.sqlite3");
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().message.find("(os error"), std::string::npos) << store.error().message;
}

TEST(StoreOpen, SideFoldersAreNamedAfterTheDatabaseFile) {
  TempDir dir;
  fs::create_directories(dir / "tmp/a");
  auto store = store::Store::open(dir / "tmp/a/notes.sqlite3");
  ASSERT_TRUE(store);
  // The suffix goes after the full file name, extension included: notes.sqlite3 gives
  // notes.sqlite3.mcp-sessions.
  EXPECT_EQ(store->mcp_sessions_dir(), dir / "tmp/a/notes.sqlite3.mcp-sessions");
  EXPECT_EQ(store->assets_dir(), dir / "tmp/a/notes.sqlite3.assets");
}

TEST(StoreOpen, BusyDatabaseFailsAfterTheTimeout) {
  TempDir dir;
  const fs::path db = dir / "notes.sqlite3";
  // This store is a temporary that closes at once, leaving a complete schema and no lock.
  ASSERT_TRUE(store::Store::open(db));
  auto holder = sqlite::Connection::open(db.string());
  ASSERT_TRUE(holder);
  // BEGIN IMMEDIATE takes the write lock, and without a COMMIT the holder keeps it until the test
  // ends.
  ASSERT_TRUE(holder->execute_batch("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('k', 'v');"));
  auto store = store::Store::open(db, std::chrono::milliseconds(200));
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().message, "database is locked");
}

}  // namespace
