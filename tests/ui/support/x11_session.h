// A real X session for tests that drive the `velmora` window from outside: the display's tools
// (xdotool, xclip, a window manager), programs kept running in the background, and agents that reach
// the window's database through `velmora mcp`, as other processes would.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"

namespace x11_session {

using Json = nlohmann::ordered_json;

inline constexpr std::chrono::milliseconds WAIT_LIMIT{20'000};

// Polls `done` until it answers true or `limit` has passed; its last answer.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = WAIT_LIMIT);

// The variables a program needs to reach the test's display.
std::map<std::string, std::string> display_environment();

// The whole content of a file, or empty.
std::string read_text(const std::filesystem::path& path);

// A tool found on PATH, run to its end on the test's display with `input` on its standard input.
testing_support::ProcessResult tool(std::vector<std::string> argv, const std::string& input = {});

using testing_support::Background;

// A window manager, which gives the window the keyboard focus the way a click would; none when
// openbox is not installed.
std::unique_ptr<Background> start_window_manager();

// Activates and focuses an X window.
void focus(const std::string& window);

// The X id of the shown `velmora` window within `limit`, or empty.
std::string visible_window(std::chrono::milliseconds limit = WAIT_LIMIT);

// The window's size in pixels, by xdotool; none when it cannot be read.
std::optional<std::pair<int, int>> window_size(const std::string& window);

// The window's pixels as the X server shows them; empty when there is no screen.
QImage grab(const std::string& window);

// Grabs the window into build/screenshots/`name` (which may name a folder below it) and prints the
// path; the picture.
QImage screenshot(const std::string& window, const std::string& name);

// The replies of one agent session (`velmora mcp` on `database`) that makes `calls` in order, one JSON
// value per line.
std::vector<Json> agent_session(const std::filesystem::path& database,
                                const std::vector<std::pair<std::string, Json>>& calls);

// A database in a folder of its own, agents on it, and the window started on it when asked.
class Session {
 public:
  Session();

  std::filesystem::path database() const { return dir_ / "notes.sqlite3"; }
  std::filesystem::path folder() const { return dir_.path(); }
  std::filesystem::path stderr_path() const { return dir_ / "window.err"; }
  std::string window_errors() const;

  // Starts `velmora` on the database.
  void start_window();
  // The window's X id once it is shown, or empty.
  std::string visible_window(std::chrono::milliseconds limit = WAIT_LIMIT);
  // Stops the window; its exit status.
  int stop();

  // Replies of one agent session, one JSON value per line.
  std::vector<Json> agent(const std::vector<std::pair<std::string, Json>>& calls);
  // The result of one tool call.
  Json call(const std::string& name, const Json& arguments);
  // The note as `get_note` gives it.
  Json note(const std::string& id);

 private:
  testing_support::TempDir dir_;
  std::map<std::string, std::string> env_;
  std::optional<Background> window_;
};

}  // namespace x11_session
