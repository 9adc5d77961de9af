/*
 * Tests reach a real X display here by starting command-line tools as child processes and reading
 * what they print. xdotool and xprop run through tool(), which looks the program up and gives it
 * the environment from display_environment(); whatever the display does in its own time is awaited
 * by polling in wait_until(). Session ties this to one temporary folder: its constructor prepares
 * the environment, start_window() hands it to the window, and agent calls reach the same database
 * from a separate process. Until start_window() has run, stop() has no process to act on.
 */
#include "tests/ui/support/x11_session.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui/qt/application.h"
#include "tests/common/xvfb.h"

namespace x11_session {

using namespace std::chrono_literals;
using testing_support::find_program;
using testing_support::run_process;

namespace {

constexpr auto WAIT_STEP = 20ms;
constexpr auto WINDOW_MANAGER_LIMIT = 5s;

}  // namespace

// A file that cannot be opened gives no characters, so a missing file and an empty one look the
// same to the caller.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(WAIT_STEP);
  }
  // One last check after the deadline: a condition that came true during the final sleep still
  // counts, and `done` runs at least once even with a limit of zero.
  return done();
}

std::map<std::string, std::string> display_environment() {
  // xdotool reads typed text in the locale's encoding.
  std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "xcb"}, {"LC_ALL", "C.UTF-8"}};
  // Unset variables are left out, because getenv returns null for them and a std::string cannot be
  // built from null.
  for (const char* name : {"DISPLAY", "XAUTHORITY", "PATH", "TMPDIR"})
    if (const char* value = std::getenv(name)) env[name] = value;
  return env;
}

testing_support::ProcessResult tool(std::vector<std::string> argv, const std::string& input) {
  const std::string program = find_program(argv[0].c_str());
  // 127 is the status a shell gives for a command it cannot find. The output is empty, so callers
  // that search it simply find nothing.
  if (program.empty()) return {.status = 127, .out = "", .err = argv[0] + " is not installed"};
  argv[0] = program;
  return run_process(argv, {.env = display_environment(), .input = input});
}

std::unique_ptr<Background> start_window_manager() {
  if (find_program("openbox").empty()) return nullptr;
  auto wm = std::make_unique<Background>(std::vector<std::string>{"openbox", "--sm-disable"},
                                         display_environment());
  // xprop prints "window id" once a manager has announced itself on the root window. The answer of
  // the wait is not used: when the limit passes, the manager is returned all the same.
  wait_until(
      [] {
        return tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
               std::string::npos;
      },
      WINDOW_MANAGER_LIMIT);
  return wm;
}

void focus(const std::string& window) {
  tool({"xdotool", "windowactivate", "--sync", window});
  // Activation is a request to the window manager, while this sets the X input focus directly, so
  // it also works when no manager runs.
  tool({"xdotool", "windowfocus", "--sync", window});
}

std::string visible_window(std::chrono::milliseconds limit) {
  std::string id;
  wait_until(
      [&] {
        const auto found = tool({"xdotool", "search", "--onlyvisible", "--name", "^Velmora$"});
        // xdotool prints one id per line and the first match wins: "123\n456\n" gives "123". Empty
        // output gives an empty id, which keeps the polling going.
        id = found.out.substr(0, found.out.find('\n'));
        return !id.empty();
      },
      limit);
  return id;
}

std::optional<std::pair<int, int>> window_size(const std::string& window) {
  // "WIDTH=780" and "HEIGHT=580" among the shell assignments.
  const auto shown = tool({"xdotool", "getwindowgeometry", "--shell", window});
  if (shown.status != 0) return std::nullopt;
  std::optional<int> width, height;
  std::istringstream lines(shown.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("WIDTH=")) width = std::atoi(line.c_str() + 6);
    if (line.starts_with("HEIGHT=")) height = std::atoi(line.c_str() + 7);
  }
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

QImage grab(const std::string& window) {
  gui::qt::application();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || window.empty()) return {};
  return screen->grabWindow(std::stoul(window)).toImage();
}

QImage screenshot(const std::string& window, const std::string& name) {
  const QImage shot = grab(window);
  if (shot.isNull()) return shot;
  const auto path = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots" / name;
  std::filesystem::create_directories(path.parent_path());
  if (shot.save(QString::fromStdString(path.string())))
    std::printf("screenshot: %s (%dx%d)\n", path.c_str(), shot.width(), shot.height());
  return shot;
}

std::vector<Json> agent_session(const std::filesystem::path& database,
                                const std::vector<std::pair<std::string, Json>>& calls) {
  std::string input;
  int id = 0;
  for (const auto& [name, arguments] : calls)
    input += Json{{"jsonrpc", "2.0"},
                  {"id", ++id},
                  {"method", "tools/call"},
                  {"params", {{"name", name}, {"arguments", arguments}}}}
                 .dump() +
             "\n";
  std::map<std::string, std::string> env{{"VELMORA_DB", database.string()}};
  const auto ran = run_process({testing_support::velmora_executable(), "mcp"}, {.env = env, .input = input});
  std::vector<Json> replies;
  std::istringstream lines(ran.out);
  // Every line of standard output has to be JSON, since parse throws on anything else.
  for (std::string line; std::getline(lines, line);) replies.push_back(Json::parse(line));
  return replies;
}

Session::Session() {
  env_ = display_environment();
  env_["VELMORA_DB"] = database().string();
  // The window gets a home inside the temporary folder, so runs do not share files kept there.
  env_["HOME"] = (dir_ / "home").string();
  std::filesystem::create_directories(dir_ / "home");
}

std::string Session::window_errors() const {
  return read_text(stderr_path());
}

void Session::start_window() {
  window_.emplace(std::vector<std::string>{testing_support::velmora_executable()}, env_, stderr_path());
}

std::string Session::visible_window(std::chrono::milliseconds limit) {
  return x11_session::visible_window(limit);
}

int Session::stop() {
  return window_ ? window_->stop() : -1;
}

std::vector<Json> Session::agent(const std::vector<std::pair<std::string, Json>>& calls) {
  return agent_session(database(), calls);
}

Json Session::call(const std::string& name, const Json& arguments) {
  auto replies = agent({{name, arguments}});
  // A reply without "result" gives null, because operator[] adds the missing key; note() relies on
  // the same behaviour when it indexes a null result.
  return replies.empty() ? Json() : replies.front()["result"];
}

Json Session::note(const std::string& id) {
  return call("get_note", {{"id", id}})["structuredContent"];
}

}  // namespace x11_session
