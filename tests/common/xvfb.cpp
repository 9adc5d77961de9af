#include "tests/common/xvfb.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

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

std::optional<ProcessResult> run_test_under_xvfb(const std::string& test, const std::string& child_variable) {
  const std::string xvfb_run = find_program("xvfb-run");
  if (xvfb_run.empty() || find_program("xdotool").empty()) return std::nullopt;
  std::map<std::string, std::string> env{{child_variable, "1"}, {"QT_QPA_PLATFORM", "xcb"}};
  for (const char* name : {"PATH", "HOME", "TMPDIR"})
    if (const char* value = std::getenv(name)) env[name] = value;
  return run_process({xvfb_run, "-a", "-s", "-screen 0 1024x768x24",
                      std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + test},
                     {env});
}

}  // namespace testing_support
