#pragma once

#include <sys/types.h>

#include <filesystem>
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

// A program that runs in the background until it is stopped; its outputs go to the given files, or
// stay the test's own.
class Background {
 public:
  Background(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
             const std::optional<std::filesystem::path>& stderr_file = std::nullopt,
             const std::optional<std::filesystem::path>& stdout_file = std::nullopt);
  ~Background() { stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // False once it has ended, by itself or stopped.
  bool running();
  // Ends it as the desktop session would (SIGTERM); its exit status, or 128 + signal.
  int stop();
  // SIGKILL: no quit hook, no last save.
  int kill_hard();

 private:
  int end(int signal);
  pid_t pid_ = 0;
  int status_ = -1;
};

// The velmora executable of this build.
std::string velmora_executable();

}  // namespace testing_support
