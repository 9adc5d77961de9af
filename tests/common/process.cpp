/*
 * Runs programs in two ways: `Background` spawns one and leaves it running until it is polled or
 * ended, while `run_process` feeds and drains one until it exits. Both give the child exactly the
 * environment passed in and report 128 plus the signal number for a death by signal, such as 143
 * for SIGTERM. In `Background`, a positive `pid_` means a child not yet reaped.
 */
#include "tests/common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {

Background::Background(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                       const std::optional<std::filesystem::path>& stderr_file,
                       const std::optional<std::filesystem::path>& stdout_file) {
  // `envp` and `args` only point into these strings, so all entries are built before pointers are
  // taken and both vectors must outlive the spawn call.
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_file)
    posix_spawn_file_actions_addopen(&actions, 1, stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (stderr_file)
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // On failure `pid_` stays 0, which makes `started` false and later stops do nothing.
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

bool Background::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Zero means still running. Any other result ends the tracking, and clearing `pid_` keeps a
  // later `end` from signalling a number the system may have reused.
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = 0;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

// Sends the signal, then polls every 20 ms instead of blocking, so that the limit can be enforced.
// A child that is already reaped just returns its kept status.
int Background::end(int signal) {
  if (pid_ <= 0) return status_;
  ::kill(pid_, signal);
  int status = 0;
  // A program that does not end when asked fails its test instead of holding it until the test
  // runner's own limit: its threads' stacks (when gdb is at hand) say where it stood.
  constexpr auto kLimit = std::chrono::seconds(60);
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "process %d did not end within %lld s of signal %d: killed\n",
                   static_cast<int>(pid_), static_cast<long long>(kLimit.count()), signal);
      const std::string gdb =
          "gdb -batch -p " + std::to_string(pid_) + " -ex 'thread apply all bt' >&2 2>/dev/null";
      if (::access("/usr/bin/gdb", X_OK) == 0 && std::system(gdb.c_str()) != 0) {
        // Without the stacks the note above still says what happened.
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      // The wait after SIGKILL filled `status`, so a process that overstays normally reports 137,
      // not the signal first sent.
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = 0;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

int Background::stop() {
  return end(SIGTERM);
}

int Background::kill_hard() {
  return end(SIGKILL);
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The directory changes before `execve`, so a relative program path is resolved from there;
    // `execve` does not search PATH.
    if (options.working_dir && chdir(options.working_dir->c_str()) != 0) _exit(127);
    std::vector<std::string> env_text;
    for (const auto& [key, value] : options.env) env_text.push_back(key + "=" + value);
    std::vector<char*> envp, args;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: while it held a write end of `out` or
  // `err`, reading would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that exits without reading its input then causes a failed write here instead of
  // killing the test.
  signal(SIGPIPE, SIG_IGN);

  ProcessResult result;
  size_t written = 0;
  int in_fd = in[1];
  // With no input, closing at once gives the child end of file straight away.
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input could wait on a child that is itself waiting for its full
    // output pipe to be drained.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  // The loop ends when both outputs are closed, not when the child exits, so output still in the
  // pipes is collected.
  while (out_open || err_open) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The input entry comes last so that it can be left out of the count once `in_fd` is closed.
    poll(fds, in_fd >= 0 ? 3 : 2, -1);
    char buffer[65536];
    auto drain = [&](int index, int fd, bool& open, std::string& into) {
      // A hang-up can arrive with data still buffered, so it leads to a read as well; only a read
      // of zero or an error closes the stream.
      if (!open || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
      } else {
        into.append(buffer, static_cast<size_t>(n));
      }
    };
    drain(0, out[0], out_open, result.out);
    drain(1, err[0], err_open, result.err);
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // Closing after the last byte is what tells the child its input is complete.
      if (n < 0 || written == options.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  // Still open when the child closed both outputs before taking all its input; closing it before
  // the wait lets a child that is still reading finish.
  if (in_fd >= 0) close(in_fd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string velmora_executable() {
#ifdef VELMORA_EXECUTABLE
  return VELMORA_EXECUTABLE;
#else
  throw std::runtime_error("this test program was built without the velmora executable");
#endif
}

}  // namespace testing_support
