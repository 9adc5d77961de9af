#pragma once

#include <filesystem>

#include "base/error.h"

// Agent presence: each live agent server holds an exclusive advisory lock on one ".lock" file in the
// agent-session folder; the window counts the files whose lock it cannot take. The kernel drops the lock
// when the process ends, however it ends, so a lock that can be taken marks an agent that died.
namespace mcp_presence {

// One live agent session: its ".lock" file and the open descriptor that holds the lock. Dropping it
// deletes the file and then closes the descriptor, which releases the lock.
class Session {
 public:
  // Creates `folder` when missing and a freshly named, locked "<uuid>.lock" file in it.
  static Result<Session> start(const std::filesystem::path& folder);

  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  const std::filesystem::path& path() const { return path_; }

 private:
  Session(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void release();

  std::filesystem::path path_;
  int fd_ = -1;
};

// True when some ".lock" file in `folder` is locked by a live process; deletes the ones whose lock is free.
// A missing folder means no agent.
Result<bool> connected(const std::filesystem::path& folder);

}  // namespace mcp_presence
