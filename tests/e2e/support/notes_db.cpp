/*
 * Reads the notes database directly through SQLite, so that what was stored can be compared with
 * what was shown. The constructor opens one connection that the reading methods share, and each of
 * them prepares, steps and finalizes a statement of its own. Without a connection they return an
 * empty list, none or, for the integrity check, a message, so a caller cannot tell a missing
 * database from an empty one by the lists alone.
 */
#include "tests/e2e/support/notes_db.h"

#include <sqlite3.h>

namespace e2e {

namespace {

// Keeps SQL NULL (none) apart from empty text (an empty string). The length comes from SQLite
// rather than from a terminator, so text with zero bytes inside is copied whole.
std::optional<std::string> column_text(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                     static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

}  // namespace

NotesDb::NotesDb(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return;
  // Without the create flag, opening can never make a new database.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it has to be closed.
    // Clearing `db_` then stops the other methods from using it and the destructor from closing it
    // twice.
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  // Waits up to 5 seconds for a lock held by another connection instead of failing at once.
  sqlite3_busy_timeout(db_, 5000);
}

NotesDb::~NotesDb() {
  sqlite3_close(db_);
}

// `where` is pasted into the SQL, so it must be fixed text with `?1` as its only parameter; the
// data goes in through `value`, which is bound only when there is a condition. The left join keeps
// notes that have no presentation row, with no icon and no cover.
std::vector<StoredNote> NotesDb::query(const std::string& where, const std::string& value) {
  std::vector<StoredNote> found;
  if (!db_) return found;
  const std::string sql =
      "SELECT n.id, n.title, n.markdown, n.parent_id, n.revision, p.icon, p.cover FROM notes n "
      "LEFT JOIN note_presentation p ON p.note_id = n.id " +
      where + " ORDER BY n.created_at, n.rowid";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return found;
  if (!where.empty())
    sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    found.push_back({.id = *column_text(stmt, 0),
                     .title = *column_text(stmt, 1),
                     .markdown = *column_text(stmt, 2),
                     .parent_id = column_text(stmt, 3),
                     .revision = sqlite3_column_int64(stmt, 4),
                     .icon = column_text(stmt, 5),
                     .cover = column_text(stmt, 6)});
  }
  sqlite3_finalize(stmt);
  return found;
}

std::vector<StoredNote> NotesDb::notes() {
  return query("", "");
}

std::optional<StoredNote> NotesDb::note(const std::string& id) {
  auto found = query("WHERE n.id = ?1", id);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// When several notes share the title, the one created first is returned, as `query` sorts by
// creation.
std::optional<StoredNote> NotesDb::note_titled(const std::string& title) {
  auto found = query("WHERE n.title = ?1", title);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<std::string> NotesDb::setting(const std::string& key) {
  if (!db_) return std::nullopt;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE key = ?1", -1, &stmt, nullptr) != SQLITE_OK)
    return std::nullopt;
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::optional<std::string> value;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = column_text(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

// A group without a saved position gets the largest 64-bit integer, which puts it last: positions
// 1, none and 0 come out as 0, 1, none. Ties fall back to the row order.
std::vector<std::pair<std::string, std::string>> NotesDb::groups() {
  std::vector<std::pair<std::string, std::string>> found;
  if (!db_) return found;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT g.id, g.title FROM sidebar_groups g LEFT JOIN sidebar_group_order o ON "
                         "o.group_id = g.id ORDER BY COALESCE(o.position, 9223372036854775807), g.rowid",
                         -1, &stmt, nullptr) != SQLITE_OK)
    return found;
  while (sqlite3_step(stmt) == SQLITE_ROW) found.emplace_back(*column_text(stmt, 0), *column_text(stmt, 1));
  sqlite3_finalize(stmt);
  return found;
}

std::optional<std::string> NotesDb::group_of(const std::string& id) {
  if (!db_) return std::nullopt;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT group_id FROM sidebar_membership WHERE note_id = ?1", -1, &stmt,
                         nullptr) != SQLITE_OK)
    return std::nullopt;
  sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
  std::optional<std::string> group;
  if (sqlite3_step(stmt) == SQLITE_ROW) group = column_text(stmt, 0);
  sqlite3_finalize(stmt);
  return group;
}

std::vector<std::string> NotesDb::ordered_titles(const std::optional<std::string>& parent) {
  std::vector<std::string> found;
  if (!db_) return found;
  // The sidebar lists the ungrouped root pages, then each group's pages, groups in their own order;
  // a page's position counts among its section's pages, and unordered pages follow the ordered ones
  // by title.
  const std::string sql =
      "SELECT g.title, n.title FROM notes n LEFT JOIN sidebar_membership m ON m.note_id = n.id "
      "LEFT JOIN sidebar_groups g ON g.id = m.group_id LEFT JOIN sidebar_group_order go ON go.group_id = "
      "g.id "
      "LEFT JOIN sidebar_note_order o ON o.note_id = n.id WHERE " +
      std::string(parent ? "n.parent_id = ?1" : "n.parent_id IS NULL") +
      " ORDER BY g.id IS NOT NULL, COALESCE(go.position, 9223372036854775807), g.rowid, "
      "COALESCE(o.position, 9223372036854775807), n.title COLLATE NOCASE, n.id";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return found;
  if (parent) sqlite3_bind_text(stmt, 1, parent->data(), static_cast<int>(parent->size()), SQLITE_TRANSIENT);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto group = column_text(stmt, 0);
    // A grouped page is listed as "Group/Page", an ungrouped one by its bare title.
    found.push_back((group ? *group + "/" : std::string()) + *column_text(stmt, 1));
  }
  sqlite3_finalize(stmt);
  return found;
}

// Returns only the first row of the check, which is "ok" for a sound database and otherwise the
// first problem found.
std::string NotesDb::integrity() {
  if (!db_) return "cannot open";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
    return sqlite3_errmsg(db_);
  std::string first = "no answer";
  if (sqlite3_step(stmt) == SQLITE_ROW) first = column_text(stmt, 0).value_or("");
  sqlite3_finalize(stmt);
  return first;
}

}  // namespace e2e
