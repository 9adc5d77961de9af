/*
 * Keeps notes, their hierarchy, sidebar groups and order, settings and imported images in one
 * SQLite database with folders beside it. Store::open creates or upgrades the schema before a
 * Store exists, and the methods then run cached statements on its single connection through the
 * helpers bound, execute, texts, has_row and exists. Changes that take several steps run in a
 * transaction, and an early return on error lets its destructor roll everything back. A page's
 * revision guards edits, moves and deletes: the caller passes the one it last saw, and a mismatch
 * is a conflict. Sibling order lives in separate position tables, so sorting pages does not touch
 * their revisions.
 */
#include "src/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/try.h"
#include "base/utf8.h"
#include "src/uuid.h"

namespace store {
namespace fs = std::filesystem;
namespace {

// Both locations are relative to the home folder; storage_path prefers this one when both files
// exist.
constexpr const char* kCurrentLocation = "Library/Application Support/Velmora/notes.sqlite3";
constexpr const char* kLegacyLocation = "Library/Application Support/Tidewell/notes.sqlite3";
// Some lock waits of a first start do not go through the busy timeout (a journal mode switch, a read
// that must become a write while another process creates the schema): the schema setup is tried again
// after this pause until the busy timeout has passed.
constexpr std::chrono::milliseconds kSchemaRetryPause{5};

// The batches below are the schema's own text: SQLite keeps each CREATE statement as written.
constexpr std::string_view kSelectSetting = "SELECT value FROM settings WHERE key=?1";
constexpr std::string_view kUpsertSetting =
    "INSERT INTO settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value";
constexpr std::string_view kDataVersion = "PRAGMA data_version";

// Limits of page and group titles and page bodies.
constexpr size_t kMaxTitleBytes = 512;
constexpr size_t kMaxBodyBytes = 2'000'000;

// Image import: one byte more than kMaxImageBytes (decimal) is read to tell a larger file.
constexpr mode_t kAssetFileMode = 0644;

constexpr const char* kTitleLimitMessage = "Title must contain 1–512 bytes";
constexpr const char* kBodyLimitMessage = "Note exceeds 2 MB";
constexpr const char* kNoteNotFound = "Note not found";
constexpr const char* kGroupNotFound = "Group not found";
constexpr const char* kParentNotFound = "Parent note not found";
constexpr const char* kUpdateConflict =
    "Note changed externally or was deleted. Read it again before updating (revision conflict).";
constexpr const char* kDeleteConflict = "Note changed externally or was deleted (revision conflict)";
constexpr const char* kMoveConflict = "Note changed externally (revision conflict)";
constexpr const char* kHasChildren = "This note has child notes. Move or delete its children first.";
constexpr const char* kMoveIntoItself = "A note cannot be moved into itself or one of its descendants";
constexpr const char* kRelocateIntoItself = "A note cannot be moved into itself or its descendants";
constexpr const char* kParentOrGroup = "Choose a parent or a group";
constexpr const char* kDropChanged = "Drop destination changed; try again";
constexpr const char* kGroupsAtRoot = "Groups exist only at root; choose one parent_id or group_id for pages";
constexpr const char* kNotAPermutation =
    "ids must contain every current sibling exactly once; refresh get_sidebar_tree on conflict";
constexpr const char* kHierarchyCycle = "The note hierarchy contains a cycle";
constexpr const char* kImageKindMessage = "Escolha uma imagem PNG, JPG, WebP, GIF ou SVG.";
constexpr const char* kImageSizeMessage = "A imagem deve ter no máximo 10 MB.";
constexpr const char* kImageContentMessage = "O arquivo não é uma imagem válida nesse formato.";
constexpr const char* kImagePathMessage = "O caminho da imagem importada não é UTF-8 válido.";

constexpr std::string_view kGetNote =
    "SELECT id,title,markdown,revision,created_at,updated_at,parent_id FROM notes WHERE id=?1";
constexpr std::string_view kListNotes =
    "SELECT id,title,markdown,revision,created_at,updated_at,parent_id FROM notes ORDER BY updated_at "
    "DESC,rowid DESC";
// A page without a saved position gets the largest 64-bit integer in its place and so sorts behind
// the positioned ones, then by title without regard to ASCII case, then by id. The group is
// reported for root pages only, even if a child has a membership row.
constexpr std::string_view kListSummaries =
    "SELECT n.id,n.title,n.parent_id,n.revision,p.icon,CASE WHEN n.parent_id IS NULL THEN m.group_id ELSE "
    "NULL "
    "END FROM notes n LEFT JOIN note_presentation p ON p.note_id=n.id LEFT JOIN sidebar_membership m ON "
    "m.note_id=n.id LEFT JOIN sidebar_note_order o ON o.note_id=n.id ORDER BY "
    "COALESCE(o.position,9223372036854775807),n.title COLLATE NOCASE,n.id";

constexpr std::string_view kInsertNote = "INSERT INTO notes(id,title,markdown,parent_id) VALUES(?1,?2,?3,?4)";
constexpr std::string_view kInsertRootNote =
    "INSERT INTO notes(id,title,markdown,parent_id) VALUES(?1,?2,?3,NULL)";
constexpr std::string_view kInsertMembership =
    "INSERT INTO sidebar_membership(note_id,group_id) VALUES(?1,?2)";
// The revision in the WHERE clause is the guard: zero changed rows means the page is gone or has
// another revision.
constexpr std::string_view kUpdateNote =
    "UPDATE notes SET title=?2,markdown=?3,revision=revision+1,updated_at=unixepoch() WHERE id=?1 AND "
    "revision=?4";
constexpr std::string_view kHasChild = "SELECT EXISTS(SELECT 1 FROM notes WHERE parent_id=?1)";
constexpr std::string_view kDeleteNoteAtRevision = "DELETE FROM notes WHERE id=?1 AND revision=?2";
constexpr std::string_view kSelectRevision = "SELECT revision FROM notes WHERE id=?1";
// A subtree is walked one level at a time with a visited set, so that a loop in stored parent links
// ends the walk instead of running forever.
constexpr std::string_view kSelectChildren = "SELECT id FROM notes WHERE parent_id=?1";
constexpr std::string_view kDeleteNote = "DELETE FROM notes WHERE id=?1";

constexpr std::string_view kSelectParent = "SELECT parent_id FROM notes WHERE id=?1";
constexpr std::string_view kMoveNote =
    "UPDATE notes SET parent_id=?2,revision=revision+1,updated_at=unixepoch() WHERE id=?1 AND revision=?3";
constexpr std::string_view kDeleteMembership = "DELETE FROM sidebar_membership WHERE note_id=?1";
constexpr std::string_view kDeleteNoteOrder = "DELETE FROM sidebar_note_order WHERE note_id=?1";
constexpr std::string_view kSelectParentAndRevision = "SELECT parent_id,revision FROM notes WHERE id=?1";
constexpr std::string_view kGroupExists = "SELECT EXISTS(SELECT 1 FROM sidebar_groups WHERE id=?1)";
constexpr std::string_view kMakeRoot =
    "UPDATE notes SET parent_id=NULL,revision=revision+1,updated_at=unixepoch() WHERE id=?1";
constexpr std::string_view kSelectPlace =
    "SELECT n.parent_id,n.revision,m.group_id FROM notes n LEFT JOIN sidebar_membership m ON m.note_id=n.id "
    "WHERE n.id=?1";
constexpr std::string_view kSelectGroupId = "SELECT id FROM sidebar_groups WHERE id=?1";
constexpr std::string_view kSelectNoteId = "SELECT id FROM notes WHERE id=?1";
// Lists the siblings at a destination: ?1 is the parent, ?2 the group and ?3 the page to leave
// out. With a parent the group is ignored; with neither, the ungrouped root pages match. The IS
// NULL arms are needed because = is not true between two nulls. The ORDER BY must agree with
// kListSummaries, or an anchor would be found at another place than the sidebar shows.
constexpr std::string_view kScopeWithoutPage =
    "SELECT n.id FROM notes n LEFT JOIN sidebar_membership m ON m.note_id=n.id LEFT JOIN sidebar_note_order "
    "o ON "
    "o.note_id=n.id WHERE n.id!=?3 AND (n.parent_id=?1 OR (n.parent_id IS NULL AND ?1 IS NULL)) AND (?1 IS "
    "NOT "
    "NULL OR m.group_id=?2 OR (m.group_id IS NULL AND ?2 IS NULL)) ORDER BY "
    "COALESCE(o.position,9223372036854775807),n.title COLLATE NOCASE,n.id";
// The same scope with no page left out and no order, since reorder_sidebar only compares it as a
// set.
constexpr std::string_view kScope =
    "SELECT n.id FROM notes n LEFT JOIN sidebar_membership m ON m.note_id=n.id\n"
    "                WHERE (n.parent_id=?1 OR (n.parent_id IS NULL AND ?1 IS NULL))\n"
    "                AND (?1 IS NOT NULL OR m.group_id=?2 OR (m.group_id IS NULL AND ?2 IS NULL))";
constexpr std::string_view kReparent =
    "UPDATE notes SET parent_id=?2,revision=revision+1,updated_at=unixepoch() WHERE id=?1";
constexpr std::string_view kUpsertNoteOrder =
    "INSERT INTO sidebar_note_order(note_id,position) VALUES(?1,?2) ON CONFLICT(note_id) DO UPDATE SET "
    "position=excluded.position";
constexpr std::string_view kUpsertGroupOrder =
    "INSERT INTO sidebar_group_order(group_id,position) VALUES(?1,?2) ON CONFLICT(group_id) DO UPDATE SET "
    "position=excluded.position";
constexpr std::string_view kAllGroupIds = "SELECT id FROM sidebar_groups";

constexpr std::string_view kInsertGroup = "INSERT INTO sidebar_groups(id,title) VALUES(?1,?2)";
constexpr std::string_view kRenameGroup = "UPDATE sidebar_groups SET title=?2 WHERE id=?1";
constexpr std::string_view kDeleteGroup = "DELETE FROM sidebar_groups WHERE id=?1";
constexpr std::string_view kListGroups =
    "SELECT g.id,g.title FROM sidebar_groups g LEFT JOIN sidebar_group_order o ON o.group_id=g.id ORDER BY "
    "COALESCE(o.position,9223372036854775807),g.rowid";

constexpr std::string_view kSelectedNoteKey = "selected_note";
constexpr std::string_view kPresentation = "SELECT icon,cover FROM note_presentation WHERE note_id=?1";
constexpr std::string_view kPageMetadata =
    "SELECT p.icon,p.cover,CASE WHEN n.parent_id IS NULL THEN m.group_id ELSE NULL END\n"
    "            FROM notes n LEFT JOIN note_presentation p ON p.note_id=n.id\n"
    "            LEFT JOIN sidebar_membership m ON m.note_id=n.id WHERE n.id=?1";
constexpr std::string_view kListCovers = "SELECT note_id,cover FROM note_presentation";
// The conflict branch writes just the icon, so a cover already stored in the row survives;
// kSetCover does the reverse.
constexpr std::string_view kSetIcon =
    "INSERT INTO note_presentation(note_id,icon) VALUES(?1,?2)\n"
    "            ON CONFLICT(note_id) DO UPDATE SET icon=excluded.icon";
constexpr std::string_view kSetCover =
    "INSERT INTO note_presentation(note_id,cover) VALUES(?1,?2)\n"
    "            ON CONFLICT(note_id) DO UPDATE SET cover=excluded.cover";

constexpr const char* kSetupBatch =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;\n"
    "            CREATE TABLE IF NOT EXISTS notes (\n"
    "                id TEXT PRIMARY KEY, title TEXT NOT NULL, markdown TEXT NOT NULL,\n"
    "                revision INTEGER NOT NULL DEFAULT 1,\n"
    "                created_at INTEGER NOT NULL DEFAULT (unixepoch()),\n"
    "                updated_at INTEGER NOT NULL DEFAULT (unixepoch())\n"
    "            );\n"
    "            CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// ADD COLUMN has no IF NOT EXISTS form, so migrate looks for the column first. RESTRICT makes
// SQLite refuse to delete a page that still has children.
constexpr const char* kAddParentColumn =
    "ALTER TABLE notes ADD COLUMN parent_id TEXT REFERENCES notes(id) ON DELETE RESTRICT;";
constexpr const char* kParentIndex = "CREATE INDEX IF NOT EXISTS notes_parent ON notes(parent_id);";

constexpr const char* kPresentationBatch =
    "CREATE INDEX IF NOT EXISTS notes_parent_idx ON notes(parent_id);\n"
    "            CREATE TABLE IF NOT EXISTS note_presentation (\n"
    "            note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,\n"
    "            icon TEXT, cover TEXT);";

// The cascades remove membership rows together with their page or group. Deleting a group thus
// leaves its pages in place as ungrouped roots.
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

using Kind = sqlite::Transaction::Kind;

// A cached statement with its parameters bound.
template <class... Args>
Result<sqlite::Statement> bound(sqlite::Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = conn.cached(sql);
  TRY(stmt);
  TRY(stmt->bind_all(args...));
  return std::move(*stmt);
}

// Runs a statement to its end; the result is the number of rows it changed.
template <class... Args>
Result<int64_t> execute(sqlite::Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = bound(conn, sql, args...);
  TRY(stmt);
  TRY(stmt->run());
  // The count is valid here because no other write has run since; it means something only for an
  // INSERT, UPDATE or DELETE.
  return conn.changes();
}

// Column 0 of every row, as text.
template <class... Args>
Result<std::vector<std::string>> texts(sqlite::Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = bound(conn, sql, args...);
  TRY(stmt);
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt->step();
    TRY(row);
    if (!*row) return out;
    // The strict text reader makes a NULL in column 0 an error instead of an empty string.
    auto text = stmt->text(0);
    TRY(text);
    out.push_back(std::move(*text));
  }
}

// Whether the statement yields a row (any row).
template <class... Args>
Result<bool> has_row(sqlite::Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = bound(conn, sql, args...);
  TRY(stmt);
  // Stepping once is enough; the statement is reset when it goes out of scope, whether or not more
  // rows would follow.
  return stmt->step();
}

// Column 0 of the first row of an EXISTS query.
template <class... Args>
Result<bool> exists(sqlite::Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = bound(conn, sql, args...);
  TRY(stmt);
  auto row = stmt->step();
  TRY(row);
  if (!*row) return false;
  auto value = stmt->int64(0);
  TRY(value);
  return *value != 0;
}

// Two absent values are equal and an absent one differs from every present one, including an empty
// string. relocate_note uses this to tell whether parent or group really changes.
bool same(const std::optional<std::string>& stored, std::optional<std::string_view> requested) {
  if (!stored || !requested) return !stored && !requested;
  return *stored == *requested;
}

// Climbs from `parent_id` to a root page and fails when the climb meets `id` (a move into its own
// subtree), meets a page twice (a loop in stored data) or names a missing page.
Result<void> check_ancestry(sqlite::Connection& conn, std::string_view id,
                            std::optional<std::string_view> parent_id, const char* into_itself) {
  std::optional<std::string> cursor;
  if (parent_id) cursor.emplace(*parent_id);
  std::unordered_set<std::string> visited;
  while (cursor) {
    // With a above b above c, moving a under c visits c, then b, then a, and stops here. Without
    // this test the move would cut the branch loose from the roots and close it into a loop.
    if (*cursor == id) return fail(into_itself);
    // A loop that does not contain the moved page would otherwise keep the climb running forever;
    // it is reported with the same message.
    if (!visited.insert(*cursor).second) return fail(into_itself);
    auto stmt = bound(conn, kSelectParent, *cursor);
    TRY(stmt);
    auto row = stmt->step();
    TRY(row);
    if (!*row) return fail(kParentNotFound);
    auto parent = stmt->optional_text(0);
    TRY(parent);
    // The text was copied out of the row, so the cursor stays valid after the statement is reset
    // at the end of this pass.
    cursor = std::move(*parent);
  }
  return {};
}

// --- Image files.

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the failure that a late write error may show only here.
  Result<void> close() {
    // The descriptor is forgotten before the close, even if that fails. A second close in the
    // destructor could hit another file that has been given the same number.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(os_error_message(errno));
    return {};
  }

 private:
  int fd_;
};

// Removes a file this import created unless the import got to its end.
class RemoveUnlessKept {
 public:
  explicit RemoveUnlessKept(fs::path path) : path_(std::move(path)) {}
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  ~RemoveUnlessKept() {
    if (keep_) return;
    std::error_code ignored;
    // The error code overload keeps the destructor from throwing; a file that cannot be removed
    // stays behind silently.
    fs::remove(path_, ignored);
  }
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

// The extension in lower case (ASCII only); empty when there is none or it is not valid UTF-8.
std::string image_extension(const fs::path& source) {
  std::string extension = source.extension().native();
  // A name ending in a dot gives the extension "." and counts as having none. For "photo.PNG" the
  // result is "png", which also becomes the extension of the stored copy.
  if (extension.size() <= 1) return {};
  extension.erase(0, 1);
  if (!utf8::is_valid(extension)) return {};
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool is_accepted_extension(std::string_view extension) {
  for (std::string_view accepted : {"png", "jpg", "jpeg", "webp", "gif", "svg"}) {
    if (extension == accepted) return true;
  }
  return false;
}

// Compares the leading signature with the claimed extension and does not decode the image, so a
// damaged file with a correct start passes.
bool content_matches(std::string_view extension, std::string_view bytes) {
  if (extension == "png") return bytes.starts_with("\x89PNG\r\n\x1a\n");
  if (extension == "jpg" || extension == "jpeg") return bytes.starts_with("\xFF\xD8\xFF");
  if (extension == "gif") return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
  // The format name sits at bytes 8 to 11 behind a four-byte field that is not compared. The size
  // test comes first because substr would throw on fewer than 8 bytes.
  if (extension == "webp")
    return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
  // SVG has no fixed signature and may begin with an XML declaration or comments, so the tag is
  // looked for anywhere in valid UTF-8 text.
  if (extension == "svg") return utf8::is_valid(bytes) && bytes.find("<svg") != std::string_view::npos;
  return false;
}

// Reads at most `limit` bytes of a regular file. Opening does not wait (a FIFO without a writer would
// block a plain open), and anything but a regular file is refused before it is read.
Result<std::string> read_regular_file(const fs::path& source, size_t limit) {
  FileDescriptor file(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return fail(os_error_message(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(os_error_message(errno));
  // A folder opens but cannot be read: the error reading it would give. Other special files are
  // refused before they are read.
  if (S_ISDIR(info.st_mode)) return fail(os_error_message(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(kImageContentMessage);
  std::string bytes;
  // One byte more than the stated size, so that the end shows without a second buffer growth.
  bytes.resize(std::min(static_cast<size_t>(info.st_size) + 1, limit));
  size_t filled = 0;
  // A file of 100 bytes gets a buffer of 101: the first read normally brings 100 and the next
  // returns 0 and ends the loop. Reaching the limit also ends it, and the caller then sees from
  // the size that the file is too large.
  while (filled < limit) {
    // Only a file that grew after fstat fills the buffer early. The buffer holds at least one byte
    // for a limit above zero, so doubling always makes room.
    if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit));
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      // A signal interrupted the call before any data moved, so the read is simply repeated.
      if (errno == EINTR) continue;
      return fail(os_error_message(errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  // Cuts off the unused tail, which resize had filled with zero bytes.
  bytes.resize(filled);
  return bytes;
}

// One write may take fewer bytes than offered, so the part already written is dropped from the
// view and the rest is offered again.
Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_message(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// A variable that is set but empty counts as not set.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The final component as a path library that ignores trailing separators and "." sees it; empty when
// there is none (the root, an empty path, or "..").
std::string last_component(const std::string& path, std::string& parent) {
  // "data/notes.db/" and "data/notes.db/." both give the name "notes.db" and the parent "data/".
  // The parent keeps its trailing slash so that callers can append a name to it directly.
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
  // "a/.." has no usable last name: the result is empty and the parent becomes "a/../", so an
  // appended name lands inside that folder.
  if (name == ".." || name == "." || name == "/") {
    parent = trimmed.empty() || trimmed.back() == '/' ? trimmed : trimmed + "/";
    return {};
  }
  return name;
}

// The suffix is added to the full file name: "/d/notes.sqlite3" gives
// "/d/notes.sqlite3.mcp-sessions". Databases in one folder therefore get separate session folders.
fs::path sessions_dir_for(const fs::path& database) {
  std::string parent;
  const std::string name = last_component(database.native(), parent);
  if (name.empty()) return fs::path(parent + ".mcp-sessions");
  return fs::path(parent + name + ".mcp-sessions");
}

Result<void> migrate(sqlite::Connection& conn) {
  // The write lock is taken before the columns are read. With a later lock, two processes starting
  // together could both find the column missing and the second ALTER TABLE would fail.
  auto tx = sqlite::Transaction::begin(conn, sqlite::Transaction::Kind::Immediate);
  TRY(tx);

  auto columns = conn.prepare("PRAGMA table_info(notes)");
  TRY(columns);
  bool has_parent = false;
  for (;;) {
    auto row = columns->step();
    TRY(row);
    if (!*row) break;
    // In the rows of table_info, column 1 holds the column name.
    auto name = columns->text(1);
    TRY(name);
    if (*name == "parent_id") has_parent = true;
  }
  if (!has_parent) {
    TRY(conn.execute_batch(kAddParentColumn));
  }
  // The parent index needs the column added above, so these batches come after it. They run on an
  // up-to-date database as well and then change nothing.
  for (const char* batch : {kParentIndex, kPresentationBatch, kGroupsBatch, kOrderBatch}) {
    TRY(conn.execute_batch(batch));
  }
  return tx->commit();
}

}  // namespace

namespace {

// The note as the write in `tx` left it, read before the commit: once committed, another process may
// write the note again before it is read.
Result<Note> read_back_and_commit(Store& store, sqlite::Transaction& tx, std::string_view id) {
  auto note = store.get(id);
  TRY(note);
  TRY(tx.commit());
  return note;
}

}  // namespace

// The environment variables are tried in this order and their value is used as the full database
// path, without the lookup in the home folder.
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
  // With an error code, exists does not throw; a location that cannot be examined counts as
  // absent. When neither file exists, the preferred path is returned for a new database.
  std::error_code ec;
  if (fs::exists(current, ec)) return current;
  if (fs::exists(legacy, ec)) return legacy;
  return current;
}

Result<Store> Store::open(const fs::path& path, std::chrono::milliseconds busy_timeout) {
  const fs::path parent = path.parent_path();
  // A bare file name has no parent folder, and creating an empty path would fail.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(os_error_message(ec.value()));
  }
  auto conn = sqlite::Connection::open(path.native());
  TRY(conn);
  // Set before the first statement so that lock waits inside the setup can already use it.
  if (auto timed = conn->set_busy_timeout(static_cast<int>(busy_timeout.count())); !timed)
    return fail(timed.error());
  const auto deadline = std::chrono::steady_clock::now() + busy_timeout;
  for (;;) {
    auto setup = conn->execute_batch(kSetupBatch);
    // migrate alters the notes table, so it runs only after the setup batch has made sure the
    // table exists.
    if (setup) setup = migrate(*conn);
    if (setup) break;
    // Errors other than a held lock are returned at once. A timeout of zero puts the deadline at
    // the start, so one attempt is made. The deadline is checked between attempts, and one begun
    // just before it may still wait for its own busy timeout.
    if (!sqlite::is_busy(setup.error()) || std::chrono::steady_clock::now() >= deadline)
      return fail(setup.error());
    std::this_thread::sleep_for(kSchemaRetryPause);
  }
  return Store(sessions_dir_for(path), std::move(*conn));
}

fs::path Store::assets_dir() const {
  // The sessions folder with its extension ("mcp-sessions") replaced by "assets".
  std::string parent;
  const std::string name = last_component(sessions_dir.native(), parent);
  const size_t dot = name.rfind('.');
  // "notes.sqlite3.mcp-sessions" loses its last extension and gives "notes.sqlite3.assets". A name
  // whose only dot comes first, such as ".mcp-sessions", is kept whole and becomes
  // ".mcp-sessions.assets".
  if (dot == std::string::npos || dot == 0) return fs::path(parent + name + ".assets");
  return fs::path(parent + name.substr(0, dot) + ".assets");
}

Result<std::optional<std::string>> Store::setting(std::string_view key) {
  auto stmt = conn.cached(kSelectSetting);
  TRY(stmt);
  TRY(stmt->bind(1, key));
  auto row = stmt->step();
  TRY(row);
  // No row means the key was never stored or is gone, which callers can tell from a stored empty
  // value.
  if (!*row) return std::optional<std::string>();
  auto value = stmt->text(0);
  TRY(value);
  return std::optional<std::string>(std::move(*value));
}

// Opens no transaction itself, so it becomes part of the one that set_settings or select has open
// and is undone with it.
Result<void> Store::set_setting(std::string_view key, std::string_view value) {
  auto stmt = conn.cached(kUpsertSetting);
  TRY(stmt);
  TRY(stmt->bind_all(key, value));
  return stmt->run();
}

Result<void> Store::set_settings(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Deferred: the batch only writes, so the write lock is taken (with the busy timeout) at the first
  // upsert and no earlier read snapshot can go stale.
  auto tx = sqlite::Transaction::begin(conn, sqlite::Transaction::Kind::Deferred);
  TRY(tx);
  // Pairs are written in order, so the last value wins when a key appears twice. A failure on one
  // pair discards the earlier ones too.
  for (const auto& [key, value] : pairs) {
    TRY(set_setting(key, value));
  }
  return tx->commit();
}

// The number changes when another connection commits to the database, not for this connection's
// own writes. Only values read through the same connection can be compared with each other.
Result<int64_t> Store::data_version() {
  auto stmt = conn.cached(kDataVersion);
  TRY(stmt);
  auto row = stmt->step();
  TRY(row);
  if (!*row) return fail("PRAGMA data_version returned no row");
  return stmt->int64(0);
}

// --- JSON forms.

namespace {
// An absent value becomes JSON null, so the key stays present in the object.
nlohmann::ordered_json optional_json(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}
}  // namespace

void to_json(nlohmann::ordered_json& json, const Note& note) {
  // An ordered_json object keeps keys in the order they are assigned, so these lines also fix the
  // order of the output.
  json = nlohmann::ordered_json::object();
  json["id"] = note.id;
  json["title"] = note.title;
  json["markdown"] = note.markdown;
  json["parent_id"] = optional_json(note.parent_id);
  json["revision"] = note.revision;
  json["created_at"] = note.created_at;
  json["updated_at"] = note.updated_at;
}

void to_json(nlohmann::ordered_json& json, const NoteSummary& summary) {
  json = nlohmann::ordered_json::object();
  json["group_id"] = optional_json(summary.group_id);
  json["icon"] = optional_json(summary.icon);
  json["id"] = summary.id;
  json["title"] = summary.title;
  json["parent_id"] = optional_json(summary.parent_id);
  json["revision"] = summary.revision;
}

void to_json(nlohmann::ordered_json& json, const SidebarGroup& group) {
  json = nlohmann::ordered_json::object();
  json["id"] = group.id;
  json["title"] = group.title;
}

// --- Pages: reads.

Result<Note> Store::row(const sqlite::Statement& stmt) {
  Note note;
  auto id = stmt.text(0);
  TRY(id);
  auto title = stmt.text(1);
  TRY(title);
  auto markdown = stmt.text(2);
  TRY(markdown);
  auto revision = stmt.int64(3);
  TRY(revision);
  auto created_at = stmt.int64(4);
  TRY(created_at);
  auto updated_at = stmt.int64(5);
  TRY(updated_at);
  auto parent_id = stmt.optional_text(6);
  TRY(parent_id);
  note.id = std::move(*id);
  note.title = std::move(*title);
  note.markdown = std::move(*markdown);
  note.parent_id = std::move(*parent_id);
  note.revision = *revision;
  note.created_at = *created_at;
  note.updated_at = *updated_at;
  return note;
}

// Starts no transaction, so it can check or read back a page within one that the caller has open.
Result<Note> Store::get(std::string_view id) {
  auto stmt = bound(conn, kGetNote, id);
  TRY(stmt);
  auto found = stmt->step();
  TRY(found);
  if (!*found) return fail(kNoteNotFound);
  return row(*stmt);
}

Result<std::vector<Note>> Store::list() {
  auto stmt = bound(conn, kListNotes);
  TRY(stmt);
  std::vector<Note> notes;
  for (;;) {
    auto found = stmt->step();
    TRY(found);
    if (!*found) return notes;
    // One unreadable row makes the whole listing fail instead of returning a shorter list.
    auto note = row(*stmt);
    TRY(note);
    notes.push_back(std::move(*note));
  }
}

Result<std::vector<NoteSummary>> Store::list_summaries() {
  auto stmt = bound(conn, kListSummaries);
  TRY(stmt);
  std::vector<NoteSummary> summaries;
  for (;;) {
    auto found = stmt->step();
    TRY(found);
    if (!*found) return summaries;
    auto id = stmt->text(0);
    TRY(id);
    auto title = stmt->text(1);
    TRY(title);
    auto parent_id = stmt->optional_text(2);
    TRY(parent_id);
    auto revision = stmt->int64(3);
    TRY(revision);
    auto icon = stmt->optional_text(4);
    TRY(icon);
    auto group_id = stmt->optional_text(5);
    TRY(group_id);
    // The values are given by position in the order of the struct's fields, which differs from the
    // column order of the query.
    summaries.push_back(NoteSummary{std::move(*group_id), std::move(*icon), std::move(*id), std::move(*title),
                                    std::move(*parent_id), *revision});
  }
}

// --- Pages: changes.

Result<void> Store::validate(std::string_view title, std::string_view markdown) {
  // Trimming serves only the test for a blank title, so "   " fails; the length is that of the
  // title as given, with its outer spaces.
  if (utf8::trim_white_space(title).empty() || title.size() > kMaxTitleBytes) return fail(kTitleLimitMessage);
  if (markdown.size() > kMaxBodyBytes) return fail(kBodyLimitMessage);
  return {};
}

Result<Note> Store::create(std::string_view title, std::string_view markdown) {
  return create_child(title, markdown, std::nullopt);
}

// The parent is not looked up first: an unknown parent_id makes the foreign key reject the insert,
// and the error is then SQLite's text instead of kParentNotFound. Without a parent the page
// becomes an ungrouped root. The title is stored as given, untrimmed.
Result<Note> Store::create_child(std::string_view title, std::string_view markdown,
                                 std::optional<std::string_view> parent_id) {
  TRY(validate(title, markdown));
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  const std::string id = uuid::v4();
  if (auto inserted = execute(conn, kInsertNote, id, title, markdown, parent_id); !inserted)
    return fail(inserted.error());
  return read_back_and_commit(*this, *tx, id);
}

Result<Note> Store::create_in_group(std::string_view title, std::string_view markdown,
                                    std::string_view group_id) {
  TRY(validate(title, markdown));
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  const std::string id = uuid::v4();
  if (auto inserted = execute(conn, kInsertRootNote, id, title, markdown); !inserted)
    return fail(inserted.error());
  // An unknown group fails here on the foreign key, and the rollback takes back the page inserted
  // just before.
  TRY(execute(conn, kInsertMembership, id, group_id));
  return read_back_and_commit(*this, *tx, id);
}

Result<Note> Store::update(std::string_view id, std::string_view title, std::string_view markdown,
                           int64_t expected_revision) {
  TRY(validate(title, markdown));
  // The revision guard in the statement itself makes check and change one atomic step; the reply is
  // read in the same transaction, so that it shows this write and no later one.
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  auto changed = execute(conn, kUpdateNote, id, title, markdown, expected_revision);
  TRY(changed);
  // If the caller passes revision 3 and the page is already at 4, no row matches and nothing is
  // overwritten. A deleted page looks the same, so the message names both causes.
  if (*changed == 0) return fail(kUpdateConflict);
  return read_back_and_commit(*this, *tx, id);
}

Result<void> Store::delete_(std::string_view id, int64_t expected_revision) {
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  // Asked before the delete to give a clear message instead of the foreign key error. It also
  // comes before the revision test, so a page with children is reported as such even when the
  // revision is stale.
  auto has_child = exists(conn, kHasChild, id);
  TRY(has_child);
  if (*has_child) return fail(kHasChildren);
  auto deleted = execute(conn, kDeleteNoteAtRevision, id, expected_revision);
  TRY(deleted);
  // A page that does not exist has no children and ends here as a conflict too.
  if (*deleted == 0) return fail(kDeleteConflict);
  return tx->commit();
}

Result<void> Store::delete_subtree(std::string_view id, int64_t expected_revision) {
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  {
    auto stmt = bound(conn, kSelectRevision, id);
    TRY(stmt);
    auto found = stmt->step();
    TRY(found);
    if (!*found) return fail(kDeleteConflict);
    auto revision = stmt->int64(0);
    TRY(revision);
    // Only the root's revision is compared; descendants are deleted whatever their own revisions
    // are.
    if (*revision != expected_revision) return fail(kDeleteConflict);
  }
  // Level by level from the root; meeting a page twice means the stored parent links loop.
  std::vector<std::string> order{std::string(id)};
  std::unordered_set<std::string> visited{std::string(id)};
  // The vector serves as both queue and result. It grows during the walk, so it is indexed afresh
  // on each pass rather than held by iterator. For a with children b and c, and d below b, it ends
  // as a, b, c, d.
  for (size_t next = 0; next < order.size(); ++next) {
    auto children = texts(conn, kSelectChildren, order[next]);
    TRY(children);
    for (std::string& child : *children) {
      if (!visited.insert(child).second) return fail(kHierarchyCycle);
      order.push_back(std::move(child));
    }
  }
  // Deepest pages first, so that no delete removes a parent that still has children.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TRY(execute(conn, kDeleteNote, *it));
  }
  return tx->commit();
}

// --- Hierarchy and sidebar order.

Result<Note> Store::move_note(std::string_view id, std::optional<std::string_view> parent_id,
                              int64_t expected_revision) {
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  // The ancestry is checked after the write lock is taken, so no other process can change the
  // parent links between the check and the move.
  if (auto checked = check_ancestry(conn, id, parent_id, kMoveIntoItself); !checked)
    return fail(checked.error());
  auto moved = execute(conn, kMoveNote, id, parent_id, expected_revision);
  TRY(moved);
  if (*moved == 0) return fail(kDeleteConflict);
  // The old group and position belong to the former place. Without a position, the page sorts
  // after the positioned siblings at its destination.
  TRY(execute(conn, kDeleteMembership, id));
  TRY(execute(conn, kDeleteNoteOrder, id));
  return read_back_and_commit(*this, *tx, id);
}

// An absent group_id makes the page an ungrouped root. The revision goes up only when the page had
// a parent to leave; a change of group among root pages leaves it as it is.
Result<Note> Store::move_to_group(std::string_view id, std::optional<std::string_view> group_id,
                                  int64_t expected_revision) {
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  bool has_parent = false;
  {
    auto stmt = bound(conn, kSelectParentAndRevision, id);
    TRY(stmt);
    auto found = stmt->step();
    TRY(found);
    if (!*found) return fail(kNoteNotFound);
    auto revision = stmt->int64(1);
    TRY(revision);
    if (*revision != expected_revision) return fail(kMoveConflict);
    has_parent = !stmt->is_null(0);
  }
  // Looked up before any change so that an unknown group gives its own message instead of a
  // foreign key error.
  if (group_id) {
    auto group_exists = exists(conn, kGroupExists, *group_id);
    TRY(group_exists);
    if (!*group_exists) return fail(kGroupNotFound);
  }
  if (has_parent) {
    TRY(execute(conn, kMakeRoot, id));
  }
  TRY(execute(conn, kDeleteMembership, id));
  TRY(execute(conn, kDeleteNoteOrder, id));
  if (group_id) {
    // The old membership row must be deleted first, because note_id is the primary key and a
    // second row for the page would be refused.
    TRY(execute(conn, kInsertMembership, id, *group_id));
  }
  return read_back_and_commit(*this, *tx, id);
}

// Places a page exactly: parent or group chooses the list of siblings, and anchor and before
// choose the spot in it. Without an anchor the page goes last. With neither parent nor group the
// list is that of the ungrouped root pages.
Result<Note> Store::relocate_note(std::string_view id, std::optional<std::string_view> parent_id,
                                  std::optional<std::string_view> group_id,
                                  std::optional<std::string_view> anchor_id, bool before,
                                  int64_t expected_revision) {
  if (parent_id && group_id) return fail(kParentOrGroup);
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  std::optional<std::string> current_parent;
  std::optional<std::string> current_group;
  {
    auto stmt = bound(conn, kSelectPlace, id);
    TRY(stmt);
    auto found = stmt->step();
    TRY(found);
    if (!*found) return fail(kNoteNotFound);
    auto revision = stmt->int64(1);
    TRY(revision);
    if (*revision != expected_revision) return fail(kMoveConflict);
    auto parent = stmt->optional_text(0);
    TRY(parent);
    auto group = stmt->optional_text(2);
    TRY(group);
    current_parent = std::move(*parent);
    current_group = std::move(*group);
  }
  if (auto checked = check_ancestry(conn, id, parent_id, kRelocateIntoItself); !checked)
    return fail(checked.error());
  if (group_id) {
    auto group_exists = has_row(conn, kSelectGroupId, *group_id);
    TRY(group_exists);
    if (!*group_exists) return fail(kGroupNotFound);
  }
  // The page itself is left out, so that a move within one list does not count its old place and
  // the page cannot appear twice after the insertion.
  auto siblings = texts(conn, kScopeWithoutPage, parent_id, group_id, id);
  TRY(siblings);
  size_t index = siblings->size();
  if (anchor_id) {
    const auto anchor = std::find(siblings->begin(), siblings->end(), *anchor_id);
    // The anchor has left this scope since the drop was planned, or it is the moved page itself.
    // Failing is better than guessing a place.
    if (anchor == siblings->end()) return fail(kDropChanged);
    // In a, b, c with anchor b, before gives index 1 and the list a, X, b, c, where X is the moved
    // page; after gives index 2 and a, b, X, c.
    index = static_cast<size_t>(anchor - siblings->begin()) + (before ? 0 : 1);
  }
  siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(index), std::string(id));

  const bool parent_changes = !same(current_parent, parent_id);
  // When neither parent nor group changes, this is a plain reordering and only the positions below
  // are written.
  if (parent_changes || !same(current_group, group_id)) {
    // Only a change of parent is a hierarchy change that raises the revision.
    if (parent_changes) {
      TRY(execute(conn, kReparent, id, parent_id));
    }
    // Covers a page that leaves its group for a parent as well: the row goes, and a new one is
    // written only for a group destination.
    TRY(execute(conn, kDeleteMembership, id));
    if (group_id) {
      TRY(execute(conn, kInsertMembership, id, *group_id));
    }
  }
  // Positions are rewritten for the whole list from 0. Storing just the moved page's position
  // would put it ahead of siblings that have none, since those sort last.
  for (size_t i = 0; i < siblings->size(); ++i) {
    if (auto done = execute(conn, kUpsertNoteOrder, (*siblings)[i], static_cast<int64_t>(i)); !done)
      return fail(done.error());
  }
  return read_back_and_commit(*this, *tx, id);
}

Result<void> Store::reorder_sidebar(const std::vector<std::string>& ids, bool groups,
                                    std::optional<std::string_view> parent_id,
                                    std::optional<std::string_view> group_id) {
  // Three scopes are allowed: the groups themselves, the children of one parent, or root pages
  // with or without a group.
  if ((groups && (parent_id || group_id)) || (parent_id && group_id)) return fail(kGroupsAtRoot);
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  if (parent_id) {
    auto found = has_row(conn, kSelectNoteId, *parent_id);
    TRY(found);
    if (!*found) return fail(kParentNotFound);
  }
  if (group_id) {
    auto found = has_row(conn, kSelectGroupId, *group_id);
    TRY(found);
    if (!*found) return fail(kGroupNotFound);
  }
  // The current members are read under the write lock, so the list compared below cannot change
  // before the positions are stored.
  auto members = groups ? texts(conn, kAllGroupIds) : texts(conn, kScope, parent_id, group_id);
  TRY(members);
  // The views point into ids, which outlives the set.
  const std::unordered_set<std::string_view> requested(ids.begin(), ids.end());
  // Equal sizes rule out duplicates in ids and a different number of members; the loop then looks
  // up every member. For members a, b, c the request a, a, b fails because its set has 2 entries
  // against 3 ids.
  bool permutation = requested.size() == ids.size() && ids.size() == members->size();
  for (size_t i = 0; permutation && i < members->size(); ++i) permutation = requested.contains((*members)[i]);
  if (!permutation) return fail(kNotAPermutation);
  const std::string_view upsert = groups ? kUpsertGroupOrder : kUpsertNoteOrder;
  // An empty request for an empty scope passes the test and writes nothing.
  for (size_t i = 0; i < ids.size(); ++i) {
    TRY(execute(conn, upsert, ids[i], static_cast<int64_t>(i)));
  }
  return tx->commit();
}

// --- Sidebar groups.

Result<SidebarGroup> Store::create_group(std::string_view title) {
  TRY(validate(title, ""));
  // Groups store the trimmed title, so " Work " becomes "Work". The length was checked on the text
  // before trimming, and the empty body given to validate passes its limit.
  SidebarGroup group{uuid::v4(), std::string(utf8::trim_white_space(title))};
  if (auto inserted = execute(conn, kInsertGroup, group.id, group.title); !inserted)
    return fail(inserted.error());
  return group;
}

Result<void> Store::rename_group(std::string_view id, std::string_view title) {
  TRY(validate(title, ""));
  auto changed = execute(conn, kRenameGroup, id, utf8::trim_white_space(title));
  TRY(changed);
  // SQLite counts a matched row as changed even when the title stays the same, so zero means that
  // the group does not exist.
  if (*changed == 0) return fail(kGroupNotFound);
  return {};
}

// The cascade drops the group's membership and position rows, while its pages remain. Cascaded
// rows are not counted, so zero still means that no such group was found.
Result<void> Store::delete_group(std::string_view id) {
  auto deleted = execute(conn, kDeleteGroup, id);
  TRY(deleted);
  if (*deleted == 0) return fail(kGroupNotFound);
  return {};
}

// Groups without a saved position follow the positioned ones in rowid order.
Result<std::vector<SidebarGroup>> Store::list_groups() {
  auto stmt = bound(conn, kListGroups);
  TRY(stmt);
  std::vector<SidebarGroup> groups;
  for (;;) {
    auto found = stmt->step();
    TRY(found);
    if (!*found) return groups;
    auto id = stmt->text(0);
    TRY(id);
    auto title = stmt->text(1);
    TRY(title);
    groups.push_back(SidebarGroup{std::move(*id), std::move(*title)});
  }
}

// --- Selection and presentation.

Result<Note> Store::select(std::string_view id) {
  // One write-locked step, so that the page cannot vanish between the check and the write.
  auto tx = sqlite::Transaction::begin(conn, Kind::Immediate);
  TRY(tx);
  // Fails for an unknown page before the setting is written, so the stored selection is left
  // alone.
  auto note = get(id);
  TRY(note);
  TRY(set_setting(kSelectedNoteKey, id));
  TRY(tx->commit());
  return note;
}

Result<Presentation> Store::presentation(std::string_view id) {
  auto stmt = bound(conn, kPresentation, id);
  TRY(stmt);
  auto found = stmt->step();
  TRY(found);
  // No row is the normal state of a page that never got an icon or cover. An unknown page gives
  // the same empty result, unlike page_metadata.
  if (!*found) return Presentation{};
  auto icon = stmt->optional_text(0);
  TRY(icon);
  auto cover = stmt->optional_text(1);
  TRY(cover);
  return Presentation{std::move(*icon), std::move(*cover)};
}

Result<PageMetadata> Store::page_metadata(std::string_view id) {
  auto stmt = bound(conn, kPageMetadata, id);
  TRY(stmt);
  auto found = stmt->step();
  TRY(found);
  // The query starts from notes and only left-joins the rest, so a page without icon, cover or
  // group still yields a row; no row means no page.
  if (!*found) return fail(kNoteNotFound);
  auto icon = stmt->optional_text(0);
  TRY(icon);
  auto cover = stmt->optional_text(1);
  TRY(cover);
  auto group_id = stmt->optional_text(2);
  TRY(group_id);
  return PageMetadata{std::move(*icon), std::move(*cover), std::move(*group_id)};
}

Result<std::vector<CoverEntry>> Store::list_covers() {
  auto stmt = bound(conn, kListCovers);
  TRY(stmt);
  std::vector<CoverEntry> covers;
  for (;;) {
    auto found = stmt->step();
    TRY(found);
    if (!*found) return covers;
    auto id = stmt->text(0);
    TRY(id);
    // Rows created for an icon alone have no cover and are listed with an empty one.
    auto cover = stmt->optional_text(1);
    TRY(cover);
    covers.emplace_back(std::move(*id), std::move(*cover));
  }
}

// An absent value stores NULL, which clears the icon and keeps the row with its cover. An unknown
// page fails on the foreign key.
Result<void> Store::set_icon(std::string_view id, std::optional<std::string_view> value) {
  TRY(execute(conn, kSetIcon, id, value));
  return {};
}

Result<void> Store::set_cover(std::string_view id, std::optional<std::string_view> value) {
  TRY(execute(conn, kSetCover, id, value));
  return {};
}

// --- Image import.

Result<std::string> Store::import_image(std::string_view id, const fs::path& source, bool icon) {
  // An unknown page ends the import before any file is read or written. The page may still be
  // deleted later during the import; the store step then fails and the copy is removed.
  TRY(get(id));
  const std::string extension = image_extension(source);
  if (!is_accepted_extension(extension)) return fail(kImageKindMessage);
  // The extra byte means that a size above kMaxImageBytes shows without reading the rest of a huge
  // file; a file of exactly the limit passes.
  auto bytes = read_regular_file(source, kMaxImageBytes + 1);
  TRY(bytes);
  if (bytes->size() > kMaxImageBytes) return fail(kImageSizeMessage);
  if (!content_matches(extension, *bytes)) return fail(kImageContentMessage);

  const fs::path folder = assets_dir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(os_error_message(ec.value()));
  const fs::path copy = folder / ((icon ? "icon-" : "cover-") + uuid::v4() + "." + extension);
  // O_EXCL: the copy is always a file of this import's own, so removing it on failure is safe.
  FileDescriptor file(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kAssetFileMode));
  if (file.get() < 0) return fail(os_error_message(errno));
  // Created only once the open has succeeded, so a failed open does not lead to a removal. From
  // here on each early return deletes the copy.
  RemoveUnlessKept remove_on_failure(copy);
  TRY(write_all(file.get(), *bytes));
  // Closed before its path is stored, so a write error reported at this point still prevents a
  // reference to an incomplete image.
  TRY(file.close());

  // Gives an absolute path with symbolic links resolved, so the stored value does not depend on
  // the working directory. It needs an existing file and therefore follows the write.
  const fs::path canonical = fs::canonical(copy, ec);
  if (ec) return fail(os_error_message(ec.value()));
  // A lossy conversion would store a path that names no file.
  if (!utf8::is_valid(canonical.native())) return fail(kImagePathMessage);
  // The prefix marks an icon value as an image path; a cover is stored as the bare path.
  std::string value = icon ? std::string(kIconImagePrefix) + canonical.native() : canonical.native();
  auto stored = icon ? set_icon(id, value) : set_cover(id, value);
  TRY(stored);
  // Called last: until the database refers to the copy, nothing else would know of it and it would
  // be left over.
  remove_on_failure.keep();
  return value;
}

}  // namespace store
