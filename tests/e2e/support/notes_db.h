// The database as the tests read it after each step: straight through SQLite, beside the window and the
// agents, never through the program's own store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace e2e {

struct StoredNote {
  std::string id;
  std::string title;
  std::string markdown;
  std::optional<std::string> parent_id;
  long long revision = 0;
  std::optional<std::string> icon;
  std::optional<std::string> cover;
};

class NotesDb {
 public:
  // Opens an existing database; `ok()` says whether it could.
  explicit NotesDb(const std::filesystem::path& path);
  ~NotesDb();
  NotesDb(const NotesDb&) = delete;
  NotesDb& operator=(const NotesDb&) = delete;

  bool ok() const { return db_ != nullptr; }
  std::vector<StoredNote> notes();
  std::optional<StoredNote> note(const std::string& id);
  std::optional<StoredNote> note_titled(const std::string& title);
  std::optional<std::string> setting(const std::string& key);
  // The sidebar's groups as (id, title), in the order the sidebar lists them.
  std::vector<std::pair<std::string, std::string>> groups();
  // The group whose section holds page `id`, if any.
  std::optional<std::string> group_of(const std::string& id);
  // The titles of the pages under `parent` (the roots when none) in the sidebar's order, with the
  // group each root belongs to ahead of its title as "group/title" when it has one.
  std::vector<std::string> ordered_titles(const std::optional<std::string>& parent);
  // The first row of `PRAGMA integrity_check`: "ok" for a sound file.
  std::string integrity();

 private:
  std::vector<StoredNote> query(const std::string& where, const std::string& value);
  sqlite3* db_ = nullptr;
};

}  // namespace e2e
