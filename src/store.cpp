#include "src/store.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace store {
namespace fs = std::filesystem;
namespace {

constexpr const char* kCurrentLocation = "Library/Application Support/Velmora/notes.sqlite3";
constexpr const char* kLegacyLocation = "Library/Application Support/Tidewell/notes.sqlite3";
constexpr int kBusyTimeoutMs = 5000;

// The batches below are the schema's own text: SQLite keeps each CREATE statement as written.
constexpr const char* kSetupBatch =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;\n"
    "            CREATE TABLE IF NOT EXISTS notes (\n"
    "                id TEXT PRIMARY KEY, title TEXT NOT NULL, markdown TEXT NOT NULL,\n"
    "                revision INTEGER NOT NULL DEFAULT 1,\n"
    "                created_at INTEGER NOT NULL DEFAULT (unixepoch()),\n"
    "                updated_at INTEGER NOT NULL DEFAULT (unixepoch())\n"
    "            );\n"
    "            CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

constexpr const char* kAddParentColumn =
    "ALTER TABLE notes ADD COLUMN parent_id TEXT REFERENCES notes(id) ON DELETE RESTRICT;";
constexpr const char* kParentIndex = "CREATE INDEX IF NOT EXISTS notes_parent ON notes(parent_id);";

constexpr const char* kPresentationBatch =
    "CREATE INDEX IF NOT EXISTS notes_parent_idx ON notes(parent_id);\n"
    "            CREATE TABLE IF NOT EXISTS note_presentation (\n"
    "            note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,\n"
    "            icon TEXT, cover TEXT);";

constexpr const char* kGroupsBatch =
    "CREATE TABLE IF NOT EXISTS sidebar_groups (\n"
    "            id TEXT PRIMARY KEY, title TEXT NOT NULL);\n"
    "            CREATE TABLE IF NOT EXISTS sidebar_membership (\n"
    "            note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,\n"
    "            group_id TEXT NOT NULL REFERENCES sidebar_groups(id) ON DELETE CASCADE);\n"
    "            CREATE INDEX IF NOT EXISTS sidebar_membership_group ON sidebar_membership(group_id);";

constexpr const char* kOrderBatch =
    "CREATE TABLE IF NOT EXISTS sidebar_note_order (\n"
    "            note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE, position INTEGER NOT "
    "NULL);\n"
    "            CREATE TABLE IF NOT EXISTS sidebar_group_order (\n"
    "            group_id TEXT PRIMARY KEY REFERENCES sidebar_groups(id) ON DELETE CASCADE, position INTEGER "
    "NOT NULL);";

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The final component as a path library that ignores trailing separators and "." sees it; empty when
// there is none (the root, an empty path, or "..").
std::string last_component(const std::string& path, std::string& parent) {
  std::string trimmed = path;
  for (;;) {
    if (trimmed.size() > 1 && trimmed.back() == '/') {
      trimmed.pop_back();
    } else if (trimmed.size() >= 2 && trimmed.ends_with("/.")) {
      trimmed.resize(trimmed.size() - 2);
    } else {
      break;
    }
  }
  const size_t slash = trimmed.rfind('/');
  std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  parent = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
  if (name == ".." || name == "." || name == "/") {
    parent = trimmed.empty() || trimmed.back() == '/' ? trimmed : trimmed + "/";
    return {};
  }
  return name;
}

fs::path sessions_dir_for(const fs::path& database) {
  std::string parent;
  const std::string name = last_component(database.native(), parent);
  if (name.empty()) return fs::path(parent + ".mcp-sessions");
  return fs::path(parent + name + ".mcp-sessions");
}

Result<void> migrate(sqlite::Connection& conn) {
  auto tx = sqlite::Transaction::begin(conn, sqlite::Transaction::Kind::Immediate);
  if (!tx) return fail(tx.error());

  auto columns = conn.prepare("PRAGMA table_info(notes)");
  if (!columns) return fail(columns.error());
  bool has_parent = false;
  for (;;) {
    auto row = columns->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto name = columns->text(1);
    if (!name) return fail(name.error());
    if (*name == "parent_id") has_parent = true;
  }
  if (!has_parent) {
    if (auto added = conn.execute_batch(kAddParentColumn); !added) return fail(added.error());
  }
  for (const char* batch : {kParentIndex, kPresentationBatch, kGroupsBatch, kOrderBatch}) {
    if (auto done = conn.execute_batch(batch); !done) return fail(done.error());
  }
  return tx->commit();
}

}  // namespace

Result<fs::path> default_path() {
  if (const char* path = variable("VELMORA_DB")) return fs::path(path);
  if (const char* path = variable("TIDEWELL_DB")) return fs::path(path);
  const char* home = std::getenv("HOME");
  if (!home) return fail("HOME is missing");
  return storage_path(home);
}

fs::path storage_path(const fs::path& home) {
  const fs::path current = home / kCurrentLocation;
  const fs::path legacy = home / kLegacyLocation;
  std::error_code ec;
  if (fs::exists(current, ec)) return current;
  if (fs::exists(legacy, ec)) return legacy;
  return current;
}

Result<Store> Store::open(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(os_error_message(ec.value()));
  }
  auto conn = sqlite::Connection::open(path.native());
  if (!conn) return fail(conn.error());
  if (auto timed = conn->set_busy_timeout(kBusyTimeoutMs); !timed) return fail(timed.error());
  if (auto setup = conn->execute_batch(kSetupBatch); !setup) return fail(setup.error());
  if (auto migrated = migrate(*conn); !migrated) return fail(migrated.error());
  return Store(sessions_dir_for(path), std::move(*conn));
}

fs::path Store::assets_dir() const {
  // The sessions folder with its extension ("mcp-sessions") replaced by "assets".
  std::string parent;
  const std::string name = last_component(sessions_dir.native(), parent);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return fs::path(parent + name + ".assets");
  return fs::path(parent + name.substr(0, dot) + ".assets");
}

}  // namespace store
