// The database as the tests read it after each step: straight through SQLite, beside the window and the
// agents, never through the program's own store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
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
  // The first row of `PRAGMA integrity_check`: "ok" for a sound file.
  std::string integrity();

 private:
  std::vector<StoredNote> query(const std::string& where, const std::string& value);
  sqlite3* db_ = nullptr;
};

}  // namespace e2e
