// The real window of the `velmora` program under a fresh X server: typed with xdotool, photographed
// from this process through Qt, and read and changed by agents through `velmora mcp` over pipes, as
// another process would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"
#include "tests/common/xvfb.h"
#include "tests/ui/support/x11_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing_support::find_program;
using testing_support::run_process;
using testing_support::TempDir;
using testing_support::velmora_executable;
using x11_session::Background;
using x11_session::display_environment;
using x11_session::focus;
using x11_session::grab;
using x11_session::read_text;
using x11_session::screenshot;
using x11_session::start_window_manager;
using x11_session::tool;
using x11_session::WAIT_LIMIT;
using x11_session::wait_until;

constexpr const char* CHILD_VARIABLE = "VELMORA_UI_WINDOW_CHILD";
// Past the autosave delay and one poll, with room for a loaded machine.
constexpr auto SETTLE = 1500ms;

// One running window on a database of its own, and the agents that talk to the same database.
class WindowRun {
 public:
  WindowRun() {
    env_ = display_environment();
    env_["VELMORA_DB"] = database().string();
    env_["HOME"] = (dir_ / "home").string();
    std::filesystem::create_directories(dir_ / "home");
    window_.emplace(std::vector<std::string>{velmora_executable()}, env_, stderr_path());
  }

  std::filesystem::path database() const { return dir_ / "notes.sqlite3"; }
  std::filesystem::path stderr_path() const { return dir_ / "window.err"; }
  const std::map<std::string, std::string>& env() const { return env_; }

  // The window's X id once it is shown, or empty.
  std::string visible_window(std::chrono::milliseconds limit = WAIT_LIMIT) {
    return x11_session::visible_window(limit);
  }

  // Replies of one agent session, one JSON value per line.
  std::vector<Json> agent(const std::vector<std::pair<std::string, Json>>& calls) {
    return x11_session::agent_session(database(), calls);
  }
  Json call(const std::string& name, const Json& arguments) {
    auto replies = agent({{name, arguments}});
    return replies.empty() ? Json() : replies.front()["result"];
  }
  Json note(const std::string& id) { return call("get_note", {{"id", id}})["structuredContent"]; }
  Json notes() { return call("list_notes", Json::object())["structuredContent"]["notes"]; }

  int stop() { return window_->stop(); }

 private:
  TempDir dir_;
  std::map<std::string, std::string> env_;
  std::optional<Background> window_;
};

// Where the page title's text begins: the first bright ink right of the sidebar, read from the
// window as it shows. Only the title is drawn in the full text colour above the page's blocks.
std::optional<std::pair<int, int>> find_title(const std::string& window) {
  constexpr int kSidebar = 206;
  constexpr int kBright = 0xD0;
  const QImage image = grab(window);
  for (int y = 8; y < std::min(image.height(), 240); ++y)
    for (int x = kSidebar + 16; x < image.width() - 40; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > kBright && c.green() > kBright && c.blue() > kBright) return std::pair{x, y};
    }
  return std::nullopt;
}

// Puts the caret at the end of the title field, as a click into it and End would. The title sits
// right of the sidebar below the page's top padding; the window's picture says exactly where.
void click_title(const std::string& window) {
  focus(window);
  std::pair<int, int> at{400, 94};
  if (const auto found = find_title(window)) at = {found->first + 4, found->second + 8};
  ASSERT_EQ(tool({"xdotool", "mousemove", "--window", window, std::to_string(at.first),
                  std::to_string(at.second), "click", "1"})
                .status,
            0);
  ASSERT_EQ(tool({"xdotool", "key", "End"}).status, 0);
}

// The window's place and size on the screen.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Geometry> geometry(const std::string& window) {
  const auto ran = tool({"xdotool", "getwindowgeometry", "--shell", window});
  if (ran.status != 0) return std::nullopt;
  Geometry g;
  std::istringstream lines(ran.out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (name == "X") g.x = value;
    if (name == "Y") g.y = value;
    if (name == "WIDTH") g.width = value;
    if (name == "HEIGHT") g.height = value;
  }
  return g;
}

void type(const std::string& text) {
  ASSERT_EQ(tool({"xdotool", "type", "--delay", "20", text}).status, 0);
}

std::string first_note_id(WindowRun& run) {
  const Json listed = run.notes();
  return listed.empty() ? std::string() : listed[0]["id"].get<std::string>();
}

// Runs `test` of this program alone in an X server of its own, or skips without the X tools.
void run_under_xvfb(const std::string& test) {
  const auto result = testing_support::run_test_under_xvfb(test, CHILD_VARIABLE);
  if (!result) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  EXPECT_EQ(result->status, 0) << result->out << result->err;
  std::printf("%s", result->out.c_str());
}

bool is_child() {
  return std::getenv(CHILD_VARIABLE) != nullptr;
}

TEST(UiWindowX11, WithoutADisplayTheProgramSaysSoAndFails) {
  TempDir dir;
  const auto ran =
      run_process({velmora_executable()},
                  {.env = {{"VELMORA_DB", (dir / "n.sqlite3").string()}, {"HOME", dir.path().string()}}});
  EXPECT_NE(ran.status, 0);
  EXPECT_NE(ran.err.find("Open Velmora window"), std::string::npos) << ran.err;
  EXPECT_LT(ran.status, 128) << "it ends by itself, not by a signal";
}

TEST(UiWindowX11, WelcomeTypingAutosaveAndAgentsUpdates) {
  if (!is_child()) return run_under_xvfb("UiWindowX11.WelcomeTypingAutosaveAndAgentsUpdates");
  auto wm = start_window_manager();
  WindowRun run;
  const std::string window = run.visible_window();
  ASSERT_FALSE(window.empty()) << read_text(run.stderr_path());
  std::this_thread::sleep_for(SETTLE);
  screenshot(window, "ui_welcome.png");

  // A new database holds the welcome page, and it is the page shown.
  const std::string id = first_note_id(run);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(run.note(id)["title"], "Bem-vindo ao Velmora");
  EXPECT_EQ(run.note(id)["markdown"].get<std::string>().size(), 341u);

  // Typing, then waiting past the autosave delay, stores the text.
  click_title(window);
  type(" hoje");
  std::this_thread::sleep_for(SETTLE);
  Json stored = run.note(id);
  EXPECT_EQ(stored["title"], "Bem-vindo ao Velmora hoje");
  EXPECT_EQ(stored["revision"], 2);

  // An agent's update of the open page reaches the window within a poll: the window's next save
  // names the agent's revision and keeps the agent's body.
  const Json updated = run.call(
      "update_note",
      {{"id", id}, {"title", "Do agente"}, {"markdown", "Texto do agente."}, {"expected_revision", 2}});
  EXPECT_EQ(updated["isError"], false) << updated.dump();
  std::this_thread::sleep_for(SETTLE);
  click_title(window);
  type(" visto");
  std::this_thread::sleep_for(SETTLE);
  stored = run.note(id);
  EXPECT_EQ(stored["title"], "Do agente visto");
  EXPECT_EQ(stored["markdown"], "Texto do agente.");
  EXPECT_EQ(stored["revision"], 4);
  screenshot(window, "ui_agent_update.png");

  // An agent's update that names an older revision is refused; the window's edit stays.
  const Json stale = run.call(
      "update_note", {{"id", id}, {"title", "Velho"}, {"markdown", "velho"}, {"expected_revision", 3}});
  EXPECT_EQ(stale["isError"], true) << stale.dump();
  EXPECT_EQ(run.note(id)["title"], "Do agente visto");
  EXPECT_EQ(run.stop(), 0) << read_text(run.stderr_path());
}

TEST(UiWindowX11, AConflictingSaveShowsTheBannerAndAgentsSwitchAndShowTheWindow) {
  if (!is_child())
    return run_under_xvfb("UiWindowX11.AConflictingSaveShowsTheBannerAndAgentsSwitchAndShowTheWindow");
  auto wm = start_window_manager();
  WindowRun run;
  const std::string window = run.visible_window();
  ASSERT_FALSE(window.empty()) << read_text(run.stderr_path());
  std::this_thread::sleep_for(SETTLE);
  const std::string id = first_note_id(run);

  // The window's edit and an agent's change race: the agent commits on top of whatever the window
  // saved so far, then the window's last key makes its next save stale, and that save fails. The
  // keys come slower than the autosave delay while the agent commits, so that the window holds
  // unsaved edits then (a clean window would load the agent's change at its next poll instead).
  click_title(window);
  std::thread keys([] { tool({"xdotool", "type", "--delay", "200", " minh"}); });
  std::this_thread::sleep_for(100ms);
  Json agent;
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The window may save between the read and the update: then read again.
    agent = run.call("update_note", {{"id", id},
                                     {"title", "Bem-vindo ao Velmora"},
                                     {"markdown", "Mudado pelo agente."},
                                     {"expected_revision", run.note(id)["revision"]}});
    if (agent["isError"] == false) break;
  }
  keys.join();
  ASSERT_EQ(agent["isError"], false) << agent.dump();
  const Json agent_revision = agent["structuredContent"]["revision"];
  type("a");
  std::this_thread::sleep_for(SETTLE);
  screenshot(window, "ui_conflict_banner.png");
  EXPECT_EQ(run.note(id)["markdown"], "Mudado pelo agente.");
  EXPECT_EQ(run.note(id)["revision"], agent_revision);

  // The banner's "Preservar como nova nota" is one way out; quitting is the other: the text typed
  // in the window survives as a recovery page.
  // First, an agent switches the hidden window to another page and shows it: the banner holds the
  // page, so the switch waits; the window is shown regardless.
  focus(window);
  ASSERT_EQ(tool({"xdotool", "key", "Escape"}).status, 0);
  EXPECT_TRUE(wait_until([&] { return run.visible_window(200ms).empty(); }, 5s)) << "hidden by escape";
  const Json other = run.call("create_note", {{"title", "Outra"}, {"markdown", "outra"}});
  const std::string other_id = other["structuredContent"]["id"];
  EXPECT_EQ(run.call("select_note", {{"id", other_id}})["isError"], false);
  EXPECT_EQ(run.call("show_panel", Json::object())["isError"], false);
  EXPECT_FALSE(run.visible_window(5s).empty()) << "shown by the agent's request";

  EXPECT_EQ(run.stop(), 0) << read_text(run.stderr_path());
  bool recovered = false;
  for (const auto& note : run.notes())
    if (note["title"] == "Bem-vindo ao Velmora minha (recuperação)") recovered = true;
  EXPECT_TRUE(recovered) << run.notes().dump();

  // Started again with no banner: an agent's selection switches the page and a show request
  // brings the hidden window back.
  WindowRun second;
  const std::string again = second.visible_window();
  ASSERT_FALSE(again.empty());
  std::this_thread::sleep_for(SETTLE);
  focus(again);
  ASSERT_EQ(tool({"xdotool", "key", "Escape"}).status, 0);
  EXPECT_TRUE(wait_until([&] { return second.visible_window(200ms).empty(); }, 5s));
  const std::string page =
      second.call("create_note", {{"title", "Segunda"}, {"markdown", "dois"}})["structuredContent"]["id"];
  EXPECT_EQ(second.call("select_note", {{"id", page}})["isError"], false);
  EXPECT_EQ(second.call("show_panel", Json::object())["isError"], false);
  const std::string shown = second.visible_window(5s);
  ASSERT_FALSE(shown.empty()) << "shown by the agent's request";
  std::this_thread::sleep_for(SETTLE);
  click_title(shown);
  type(" aberta");
  std::this_thread::sleep_for(SETTLE);
  EXPECT_EQ(second.note(page)["title"], "Segunda aberta");
  screenshot(shown, "ui_selected_by_agent.png");
  EXPECT_EQ(second.stop(), 0) << read_text(second.stderr_path());
}

TEST(UiWindowX11, QuittingWithEditsOnAReadOnlyDatabaseLeavesARecoveryFile) {
  if (!is_child())
    return run_under_xvfb("UiWindowX11.QuittingWithEditsOnAReadOnlyDatabaseLeavesARecoveryFile");
  if (find_program("chattr").empty()) GTEST_SKIP() << "chattr is not installed";
  auto wm = start_window_manager();
  WindowRun run;
  const std::string window = run.visible_window();
  ASSERT_FALSE(window.empty()) << read_text(run.stderr_path());
  std::this_thread::sleep_for(SETTLE);

  // Immutable files refuse every write, also through the window's open connection (and root's).
  const std::string db = run.database().string();
  const auto locked = tool({"chattr", "+i", db, db + "-wal"});
  if (locked.status != 0) GTEST_SKIP() << "this file system keeps no immutable flag: " << locked.err;
  click_title(window);
  type(" perdida?");
  std::this_thread::sleep_for(SETTLE);
  screenshot(window, "ui_read_only_banner.png");
  const int status = run.stop();
  tool({"chattr", "-i", db, db + "-wal"});
  EXPECT_EQ(status, 0);

  const std::string err = read_text(run.stderr_path());
  EXPECT_NE(err.find("Failed to preserve pending note: "), std::string::npos) << err;
  const std::string marker = "Pending note written to: ";
  const auto at = err.find(marker);
  ASSERT_NE(at, std::string::npos) << err;
  std::string path = err.substr(at + marker.size());
  path = path.substr(0, path.find('\n'));
  EXPECT_EQ(std::filesystem::path(path).parent_path(), run.database().parent_path());
  const std::string kept = read_text(path);
  EXPECT_TRUE(kept.starts_with("Bem-vindo ao Velmora perdida? (recuperação)\n\n")) << kept;
  EXPECT_NE(kept.find("Espaço para suas ideias"), std::string::npos);
}

TEST(UiWindowX11, PinTopEdgeDragAndDoubleClickOnTheRealWindow) {
  if (!is_child()) return run_under_xvfb("UiWindowX11.PinTopEdgeDragAndDoubleClickOnTheRealWindow");
  auto wm = start_window_manager();
  if (!wm) GTEST_SKIP() << "openbox is not installed";
  WindowRun run;
  const std::string window = run.visible_window();
  ASSERT_FALSE(window.empty()) << read_text(run.stderr_path());
  std::this_thread::sleep_for(SETTLE);
  focus(window);
  const auto before = geometry(window);
  ASSERT_TRUE(before);

  // The footer's pin (right of it only the quit button) takes the window off the top level.
  const auto above = [&] {
    return tool({"xprop", "-id", window, "_NET_WM_STATE"}).out.find("_NET_WM_STATE_ABOVE") !=
           std::string::npos;
  };
  EXPECT_TRUE(wait_until(above, 5s));
  ASSERT_EQ(tool({"xdotool", "mousemove", "--window", window, std::to_string(before->width - 62),
                  std::to_string(before->height - 18), "click", "1"})
                .status,
            0);
  EXPECT_TRUE(wait_until([&] { return !above(); }, 5s)) << "still above others after the pin";

  // A press on the window's top edge hands the move to the window manager, which follows the pointer.
  ASSERT_EQ(tool({"xdotool", "mousemove", "--window", window, "400", "2", "mousedown", "1"}).status, 0);
  std::this_thread::sleep_for(300ms);
  for (int step = 0; step < 8; ++step) {
    ASSERT_EQ(tool({"xdotool", "mousemove_relative", "--", "10", "8"}).status, 0);
    std::this_thread::sleep_for(40ms);
  }
  ASSERT_EQ(tool({"xdotool", "mouseup", "1"}).status, 0);
  Geometry moved;
  EXPECT_TRUE(wait_until(
      [&] {
        moved = geometry(window).value_or(Geometry{});
        return moved.x >= before->x + 40 && moved.y >= before->y + 30;
      },
      5s))
      << "from " << before->x << "," << before->y << " to " << moved.x << "," << moved.y;
  EXPECT_EQ(moved.width, before->width);
  screenshot(window, "ui_window_dragged.png");

  // A double click on the same edge zooms: the window fills the screen's width.
  const int screen_width = grab(window).isNull() ? 0 : QGuiApplication::primaryScreen()->geometry().width();
  ASSERT_EQ(tool({"xdotool", "mousemove", "--window", window, "300", "2"}).status, 0);
  std::this_thread::sleep_for(100ms);
  // Each press is held as a hand holds it: the first one hands a move to the window manager, which
  // must have taken the pointer before the button comes up, or it would take the second click as the
  // end of that move. Both presses come from one program, well within the double-click interval.
  ASSERT_EQ(tool({"xdotool", "mousedown", "1", "sleep", "0.12", "mouseup", "1", "sleep", "0.06", "mousedown",
                  "1", "sleep", "0.06", "mouseup", "1"})
                .status,
            0);
  Geometry zoomed;
  EXPECT_TRUE(wait_until(
      [&] {
        zoomed = geometry(window).value_or(Geometry{});
        return zoomed.width >= screen_width - 20;
      },
      5s))
      << "width " << zoomed.width << " of " << screen_width;
  const auto state = tool({"xprop", "-id", window, "_NET_WM_STATE"});
  EXPECT_NE(state.out.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state.out;
  EXPECT_EQ(run.stop(), 0) << read_text(run.stderr_path());
}

}  // namespace
