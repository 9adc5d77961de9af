#pragma once

// One running instance per place: a lock file held for the life of the process says who runs
// (the kernel drops it when the process ends, however it ends), and a local socket carries the
// reopen requests of later launches to it.

#include <QLocalServer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace gui::qt {

// The lock file that goes with a socket path.
std::string instance_lock_path(const std::string& socket_path);

// The running instance's side: holds the lock and answers reopen requests at the socket.
class InstanceListener final {
 public:
  // Takes the lock beside `socket_path`: none when another process holds it.
  static Result<std::optional<std::unique_ptr<InstanceListener>>> take(const std::string& socket_path,
                                                                       std::function<void()> on_reopen);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Starts answering at the socket; a stale socket file of an instance that ended is replaced.
  Result<void> listen();

 private:
  InstanceListener(std::string socket_path, int lock_fd, std::function<void()> on_reopen);
  void serve(QLocalSocket* client);

  std::string socket_path_;
  int lock_fd_;
  std::function<void()> on_reopen_;
  QLocalServer server_;
};

// A later launch's side: asks the instance listening at `socket_path` to reopen and waits for its
// answer.
Result<void> request_reopen(const std::string& socket_path);

}  // namespace gui::qt
