#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // The child's whole environment: only these variables are set (a missing HOME stays missing).
  std::map<std::string, std::string> env = {};
  std::string input = {};
  std::optional<std::string> working_dir = {};
};

// Runs `argv` to its end, feeding `input` on standard input and collecting both outputs.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);

// A program started in the background (a helper X server, window manager or tray) with this
// process's environment and its standard descriptors on /dev/null; it is ended with SIGTERM and
// reaped when dropped.
class Spawned {
 public:
  explicit Spawned(std::vector<std::string> argv);
  ~Spawned();
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  // Whether the program started.
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

// The velmora executable of this build.
std::string velmora_executable();

}  // namespace testing_support
