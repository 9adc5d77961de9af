#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/error.h"
#include "src/sqlite.h"

namespace store {

// The database location: `VELMORA_DB`, else `TIDEWELL_DB`, else the default under `HOME`. An empty
// variable counts as unset (an empty path would open a private temporary database and lose every note).
Result<std::filesystem::path> default_path();

// The current default location under `home`, or the legacy one when only the legacy database exists.
std::filesystem::path storage_path(const std::filesystem::path& home);

// The note store: one SQLite connection, used from one thread, plus the agent-session folder beside it.
class Store {
 public:
  // Creates the missing folders, opens or creates the database and brings its schema up to date.
  static Result<Store> open(const std::filesystem::path& path);

  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;

  const std::filesystem::path& mcp_sessions_dir() const { return sessions_dir; }

  // The folder of imported images beside the database ("<database file name>.assets").
  std::filesystem::path assets_dir() const;

  sqlite::Connection& connection() { return conn; }

  // --- Settings: plain text values under text keys; a key without a row is not set.

  // The stored value of `key`, none when the key has no row.
  Result<std::optional<std::string>> setting(std::string_view key);
  // Writes one value (last writer wins).
  Result<void> set_setting(std::string_view key, std::string_view value);
  // Writes every pair in list order in one transaction: all of them or none.
  Result<void> set_settings(const std::vector<std::pair<std::string, std::string>>& pairs);
  // A counter that changes whenever another connection has committed since the last call; this
  // connection's own commits leave it alone.
  Result<int64_t> data_version();

 private:
  Store(std::filesystem::path sessions, sqlite::Connection connection)
      : sessions_dir(std::move(sessions)), conn(std::move(connection)) {}

  std::filesystem::path sessions_dir;
  sqlite::Connection conn;
};

}  // namespace store
