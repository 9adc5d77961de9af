#include "tests/common/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

std::string find_program(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

namespace {

// How long a fresh server may take to say which display it took, on a loaded machine.
constexpr auto SERVER_START_LIMIT = std::chrono::seconds(60);

// An X server of its own for one test run. The server picks a free display itself and writes its
// number to a pipe (-displayfd), so that tests started at the same moment never take the same display,
// which choosing the number first and starting the server after cannot promise.
class XServer {
 public:
  explicit XServer(const std::string& program) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // Only the write end reaches the server, as the descriptor it is told to write to.
    ::fcntl(fds[1], F_SETFD, 0);
    // Without -noreset the server goes back to its first state whenever its last client leaves:
    // the keys mapped before any window opens would be gone by the time the window connects.
    server_.emplace(std::vector<std::string>{program, "-displayfd", std::to_string(fds[1]), "-noreset",
                                             "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                    std::map<std::string, std::string>{}, "/dev/null", "/dev/null");
    ::close(fds[1]);
    if (server_->started()) display_ = read_display(fds[0]);
    ::close(fds[0]);
  }

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  static std::string read_display(int fd) {
    std::string number;
    const auto end = std::chrono::steady_clock::now() + SERVER_START_LIMIT;
    while (std::chrono::steady_clock::now() < end) {
      pollfd ready{fd, POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
      char buffer[16];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;  // the server ended without a display
      number.append(buffer, static_cast<size_t>(got));
      if (number.find('\n') != std::string::npos) break;
    }
    const size_t line_end = number.find('\n');
    if (line_end == std::string::npos || line_end == 0) return {};
    return ":" + number.substr(0, line_end);
  }

  std::optional<Background> server_;
  std::string display_;
};

// xdotool types a character the keyboard map lacks by mapping it onto a spare key just before pressing
// it, and a busy window may read the key before it reads the new map, losing the character. The
// accented letters and the emoji the tests type get keys of their own (media keys no test presses)
// before any window opens, so that xdotool finds them mapped.
constexpr const char* TYPED_KEYS[] = {
    "keycode 220 = aacute Aacute",
    "keycode 221 = agrave Agrave",
    "keycode 223 = acircumflex Acircumflex",
    "keycode 224 = atilde Atilde",
    "keycode 225 = ccedilla Ccedilla",
    "keycode 226 = eacute Eacute",
    "keycode 227 = ecircumflex Ecircumflex",
    "keycode 228 = iacute Iacute",
    "keycode 229 = oacute Oacute",
    "keycode 232 = ocircumflex Ocircumflex",
    "keycode 233 = otilde Otilde",
    "keycode 234 = uacute Uacute",
    "keycode 235 = U1F30A",
    "keycode 236 = U1F9ED",
    "keycode 237 = U1F525",
    "keycode 238 = U1F4CC",
    "keycode 239 = U1F331",
};

void map_typed_keys(const std::string& display) {
  const std::string xmodmap = find_program("xmodmap");
  if (xmodmap.empty()) return;  // xdotool maps each such character as it types it
  std::vector<std::string> argv{xmodmap, "-display", display};
  for (const char* line : TYPED_KEYS) {
    argv.push_back("-e");
    argv.push_back(line);
  }
  run_process(argv, {});
}

}  // namespace

std::optional<ProcessResult> run_test_under_xvfb(const std::string& test, const std::string& child_variable) {
  const std::string server = find_program("Xvfb");
  if (server.empty() || find_program("xdotool").empty()) return std::nullopt;
  const XServer x(server);
  if (x.display().empty()) return ProcessResult{.status = 1, .out = "", .err = "Xvfb did not start"};
  map_typed_keys(x.display());
  std::map<std::string, std::string> env{
      {child_variable, "1"}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.display()}};
  for (const char* name : {"PATH", "HOME", "TMPDIR"})
    if (const char* value = std::getenv(name)) env[name] = value;
  return run_process({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + test},
                     {env});
}

void expect_passes_under_xvfb(const std::string& test, const std::string& child_variable) {
  const auto result = run_test_under_xvfb(test, child_variable);
  if (!result) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  EXPECT_EQ(result->status, 0) << result->out << result->err;
  EXPECT_NE(result->out.find("[  PASSED  ] 1 test"), std::string::npos) << result->out << result->err;
}

}  // namespace testing_support
