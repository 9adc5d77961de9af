#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "src/sqlite.h"

namespace store {

// Stored icon values: readers test the svg prefix first, then the image prefix; any other text is one
// emoji. The common prefix marks both non-emoji forms.
inline constexpr std::string_view kIconPrefix = "velmora:icon:";
inline constexpr std::string_view kIconSvgPrefix = "velmora:icon:svg:";
inline constexpr std::string_view kIconImagePrefix = "velmora:icon:image:";
// Stored cover values: this prefix and a preset id, or else the path of an imported image.
inline constexpr std::string_view kCoverPresetPrefix = "velmora:cover:";
// The largest image file that icon and cover imports accept.
inline constexpr std::size_t kMaxImageBytes = 10'000'000;

// A page. `revision` starts at 1 and rises with every content or hierarchy change; times are Unix seconds.
struct Note {
  std::string id;
  std::string title;
  std::string markdown;
  std::optional<std::string> parent_id;
  int64_t revision = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;

  bool operator==(const Note&) const = default;
};

// A sidebar row: what the tree needs of a page, without its body. `group_id` only for root pages.
struct NoteSummary {
  std::optional<std::string> group_id;
  std::optional<std::string> icon;
  std::string id;
  std::string title;
  std::optional<std::string> parent_id;
  int64_t revision = 0;

  bool operator==(const NoteSummary&) const = default;
};

// A root-level sidebar folder for pages; its title is stored trimmed.
struct SidebarGroup {
  std::string id;
  std::string title;

  bool operator==(const SidebarGroup&) const = default;
};

// A page's icon and cover values.
struct Presentation {
  std::optional<std::string> icon;
  std::optional<std::string> cover;

  bool operator==(const Presentation&) const = default;
};

// A page's icon and cover values and, for a root page, its group.
struct PageMetadata {
  std::optional<std::string> icon;
  std::optional<std::string> cover;
  std::optional<std::string> group_id;

  bool operator==(const PageMetadata&) const = default;
};

// One presentation row's cover: (note id, cover value or none).
using CoverEntry = std::pair<std::string, std::optional<std::string>>;

// JSON forms with their keys in a fixed order; an absent value is written as null.
void to_json(nlohmann::ordered_json& json, const Note& note);
void to_json(nlohmann::ordered_json& json, const NoteSummary& summary);
void to_json(nlohmann::ordered_json& json, const SidebarGroup& group);

// The database location: `VELMORA_DB`, else `TIDEWELL_DB`, else the default under `HOME`. An empty
// variable counts as unset (an empty path would open a private temporary database and lose every note).
Result<std::filesystem::path> default_path();

// The current default location under `home`, or the legacy one when only the legacy database exists.
std::filesystem::path storage_path(const std::filesystem::path& home);

// The note store: one SQLite connection, used from one thread, plus the agent-session folder beside it.
class Store {
 public:
  // How long a write waits for another connection's lock before it fails with "database is locked".
  static constexpr std::chrono::milliseconds BUSY_TIMEOUT{5000};

  // Creates the missing folders, opens or creates the database and brings its schema up to date.
  // Tests may wait less for a lock than the program does.
  static Result<Store> open(const std::filesystem::path& path,
                            std::chrono::milliseconds busy_timeout = BUSY_TIMEOUT);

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

  // --- Pages: reads.

  Result<Note> get(std::string_view id);
  // Every page, newest change first.
  Result<std::vector<Note>> list();
  // Every page in sidebar order: positioned first, then by title (ASCII case folded), then by id.
  Result<std::vector<NoteSummary>> list_summaries();

  // --- Pages: changes. Every content or place change names the revision it was based on.

  // The title must not be blank and at most 512 bytes (untrimmed); the body at most 2,000,000 bytes.
  static Result<void> validate(std::string_view title, std::string_view markdown);
  Result<Note> create(std::string_view title, std::string_view markdown);
  Result<Note> create_child(std::string_view title, std::string_view markdown,
                            std::optional<std::string_view> parent_id);
  Result<Note> create_in_group(std::string_view title, std::string_view markdown, std::string_view group_id);
  Result<Note> update(std::string_view id, std::string_view title, std::string_view markdown,
                      int64_t expected_revision);
  // Deletes one page that has no children (`delete` is a keyword).
  Result<void> delete_(std::string_view id, int64_t expected_revision);
  // Deletes a page with all its descendants; only the root's revision is checked.
  Result<void> delete_subtree(std::string_view id, int64_t expected_revision);

  // --- Hierarchy and sidebar order.

  Result<Note> move_note(std::string_view id, std::optional<std::string_view> parent_id,
                         int64_t expected_revision);
  Result<Note> move_to_group(std::string_view id, std::optional<std::string_view> group_id,
                             int64_t expected_revision);
  // A sidebar drop: into the scope of `parent_id` or `group_id` (neither: ungrouped root pages), beside
  // `anchor_id` (before or after it) or, without an anchor, at the end.
  Result<Note> relocate_note(std::string_view id, std::optional<std::string_view> parent_id,
                             std::optional<std::string_view> group_id,
                             std::optional<std::string_view> anchor_id, bool before,
                             int64_t expected_revision);
  // Sets the complete order of one sibling set (or of the groups); `ids` must be a permutation of it.
  Result<void> reorder_sidebar(const std::vector<std::string>& ids, bool groups,
                               std::optional<std::string_view> parent_id,
                               std::optional<std::string_view> group_id);

  // --- Sidebar groups.

  Result<SidebarGroup> create_group(std::string_view title);
  Result<void> rename_group(std::string_view id, std::string_view title);
  Result<void> delete_group(std::string_view id);
  Result<std::vector<SidebarGroup>> list_groups();

  // --- Selection and presentation. Icons and covers are not content: they never touch a revision.

  // Reads the page, records it as the window's page (`selected_note`) and returns it.
  Result<Note> select(std::string_view id);
  // (none, none) for a page without a row, also for an id that names no page.
  Result<Presentation> presentation(std::string_view id);
  Result<PageMetadata> page_metadata(std::string_view id);
  // Every presentation row's cover, also rows without one, in the engine's order.
  Result<std::vector<CoverEntry>> list_covers();
  // Store any text, or clear with none; the other value of the row is kept.
  Result<void> set_icon(std::string_view id, std::optional<std::string_view> value);
  Result<void> set_cover(std::string_view id, std::optional<std::string_view> value);

  // --- Image import: checks the file, copies it into the assets folder under a fresh name and stores
  // the copy's path as the page's icon or cover. Returns the stored value.

  Result<std::string> import_image(std::string_view id, const std::filesystem::path& source, bool icon);
  Result<std::string> import_icon(std::string_view id, const std::filesystem::path& source) {
    return import_image(id, source, true);
  }
  Result<std::string> import_cover(std::string_view id, const std::filesystem::path& source) {
    return import_image(id, source, false);
  }

 private:
  Store(std::filesystem::path sessions, sqlite::Connection connection)
      : sessions_dir(std::move(sessions)), conn(std::move(connection)) {}

  // Fills a note from a row of (id, title, markdown, revision, created_at, updated_at, parent_id).
  static Result<Note> row(const sqlite::Statement& stmt);

  std::filesystem::path sessions_dir;
  sqlite::Connection conn;
};

}  // namespace store
