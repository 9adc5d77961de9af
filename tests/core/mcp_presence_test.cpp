// Presence lock files on a real folder: live sessions are counted, stale ones cleared, others left alone.
#include "src/mcp_presence.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "tests/common/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using mcp_presence::connected;
using mcp_presence::Session;
using testing_support::TempDir;

// Returns bare file names as a set, so the unspecified order of directory iteration does not
// matter. The folder must exist, or the iterator throws.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
  return found;
}

// Leaves an empty file that nobody has locked, which for a name ending in .lock is what a dead
// session looks like.
void touch(const fs::path& path) {
  std::ofstream(path).flush();
}

TEST(McpPresence, MissingFolderIsNoAgentAndStaysMissing) {
  TempDir dir;
  // A missing folder is a valid answer of false, not an error, and asking must not create it.
  const auto answer = connected(dir / "sessions");
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(fs::exists(dir / "sessions"));
}

TEST(McpPresence, OnlyLockFilesAreLookedAt) {
  TempDir dir;
  const fs::path folder = dir / "sessions";
  fs::create_directories(folder);
  // Comparing the result itself with false also fails on an error, so no separate has_value check
  // is needed.
  EXPECT_EQ(connected(folder), false);
  // Near misses of the suffix: nothing before the dot, no dot, another ending after it, and upper
  // case. All must survive the scan.
  const std::set<std::string> others = {"a.pending", "notes.txt", ".lock", "b.lock.bak", "lock", "c.LOCK"};
  for (const auto& name : others) touch(folder / name);
  EXPECT_EQ(connected(folder), false);
  EXPECT_EQ(names(folder), others);
}

TEST(McpPresence, StaleLockFileIsDeleted) {
  TempDir dir;
  touch(dir / "dead.lock");
  // Asking has a side effect: a lock file that no process holds is removed during the scan.
  EXPECT_EQ(connected(dir.path()), false);
  EXPECT_FALSE(fs::exists(dir / "dead.lock"));
}

TEST(McpPresence, LiveSessionAmongStaleFiles) {
  TempDir dir;
  const fs::path folder = dir / "a/b/sessions";
  // Start creates the missing parent folders too. The session must stay in scope, since its lock
  // ends with it.
  auto session = Session::start(folder);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  touch(folder / "stale-1.lock");
  touch(folder / "stale-2.lock");
  EXPECT_EQ(connected(folder), true);
  // Both stale files are gone although a live session was found, so the scan may not stop at the
  // first live lock.
  EXPECT_EQ(names(folder), std::set<std::string>{session->path().filename().string()});
}

TEST(McpPresence, SessionFileIsAnEmptyLockNamedByAUuid) {
  TempDir dir;
  auto session = Session::start(dir.path());
  ASSERT_TRUE(session.has_value());
  const std::string name = session->path().filename().string();
  // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
  EXPECT_TRUE(std::regex_match(
      name, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.lock")))
      << name;
  EXPECT_EQ(session->path().parent_path(), dir.path());
  EXPECT_EQ(fs::file_size(session->path()), 0u);
  // The lock conflicts with any other open file description, in this process too.
  const int fd = ::open(session->path().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the attempt fail at once. Without it the call would wait forever for a lock this
  // same test holds.
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST(McpPresence, TwoSessionsUntilBothEnd) {
  TempDir dir;
  // Optionals let the test end each session at a chosen point. The session is moved out of a
  // temporary result, so its lock has to survive that move.
  std::optional<Session> first(*Session::start(dir.path()));
  std::optional<Session> second(*Session::start(dir.path()));
  EXPECT_NE(first->path(), second->path());
  EXPECT_EQ(names(dir.path()).size(), 2u);
  EXPECT_EQ(connected(dir.path()), true);
  first.reset();
  EXPECT_EQ(connected(dir.path()), true);
  EXPECT_EQ(names(dir.path()).size(), 1u);
  second.reset();
  EXPECT_EQ(connected(dir.path()), false);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(McpPresence, MovedSessionKeepsItsFileUntilTheNewOwnerEnds) {
  TempDir dir;
  auto started = Session::start(dir.path());
  ASSERT_TRUE(started.has_value());
  const fs::path path = started->path();
  {
    Session owner = std::move(*started);
    // Destroys the moved-from session while the new owner lives. If it still released or deleted
    // the file, the next two checks would fail.
    started = std::unexpected(Error("moved"));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(connected(dir.path()), true);
  }
  // Checked without calling connected first, which could have cleared the file itself, so this
  // shows that the session's own end deletes it.
  EXPECT_FALSE(fs::exists(path));
}

TEST(McpPresence, FolderThatIsAFileFails) {
  TempDir dir;
  touch(dir / "file");
  EXPECT_FALSE(Session::start(dir / "file").has_value());
  // Unlike a missing folder, a path that exists but is not a folder is reported as an error.
  EXPECT_FALSE(connected(dir / "file").has_value());
}

TEST(McpPresence, LockNamedFolderIsAnError) {
  TempDir dir;
  fs::create_directories(dir / "odd.lock");
  const auto answer = connected(dir.path());
  ASSERT_FALSE(answer.has_value());
  // 21 is EISDIR on Linux. The entry matches the suffix, and the system's error is passed on
  // instead of the folder being taken for a stale lock.
  EXPECT_EQ(answer.error().message, "Is a directory (os error 21)");
}

}  // namespace
