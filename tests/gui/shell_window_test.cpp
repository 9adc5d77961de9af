// The desktop shell around a real window: the test re-runs itself in an X server of its own, starts a window
// manager when one is installed (so windows get real frames), and drives the small shell program
// the way a person and the desktop would: move and resize, quit, start again, launch it a second
// time, end it with SIGTERM.

#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/qt/application.h"
#include "tests/common/qt_events.h"
#include "tests/common/temp_dir.h"
#include "tests/common/xvfb.h"

namespace {

using testing_support::process_events_until;
using testing_support::xdotool;

constexpr const char* kChildVariable = "VELMORA_SHELL_WINDOW_CHILD";

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_text(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct StoredBounds {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const StoredBounds&, const StoredBounds&) = default;
};

std::ostream& operator<<(std::ostream& out, const StoredBounds& b) {
  return out << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

std::optional<StoredBounds> stored_bounds(const std::filesystem::path& folder) {
  std::istringstream in(read_text(folder / "bounds"));
  StoredBounds b;
  if (in >> b.x >> b.y >> b.width >> b.height) return b;
  return std::nullopt;
}

// One run of the shell program in `folder`.
class ShellRun {
 public:
  explicit ShellRun(const std::filesystem::path& folder) : folder_(folder) {
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(GUI_SHELL_WINDOW, {QString::fromStdString(folder.string())});
  }
  ~ShellRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  // Waits for the line `event` among the events after the first `after` ones; its position.
  std::optional<std::size_t> wait_for(const std::string& event, std::size_t after = 0) {
    std::optional<std::size_t> found;
    process_events_until([&] {
      const auto lines = lines_of(folder_ / "events");
      for (std::size_t i = after; i < lines.size(); ++i)
        if (lines[i] == event || lines[i].starts_with(event + " ")) found = i;
      return found.has_value();
    });
    return found;
  }
  // The id of the window, from the last "ready" line.
  QString window_id() const {
    QString id;
    for (const auto& line : lines_of(folder_ / "events"))
      if (line.starts_with("ready ")) id = QString::fromStdString(line.substr(6));
    return id;
  }
  bool wait_until_finished() {
    return process_events_until([&] { return process_.state() == QProcess::NotRunning; });
  }
  int exit_code() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
  void terminate() { process_.terminate(); }

 private:
  std::filesystem::path folder_;
  QProcess process_;
};

// Starts openbox, when installed, and waits until it manages the screen.
class WindowManager {
 public:
  WindowManager() {
    if (testing_support::find_program("openbox").empty()) return;
    process_.start("openbox", {"--sm-disable"});
    running_ = process_.waitForStarted() && process_events_until([] {
                 QProcess probe;
                 probe.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
                 probe.waitForFinished();
                 return probe.readAllStandardOutput().contains("window id");
               });
  }
  ~WindowManager() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished()) process_.kill();
  }
  bool running() const { return running_; }

 private:
  QProcess process_;
  bool running_ = false;
};

// Gives the window the keyboard the way a click on it would.
void focus_window(const QString& id, bool managed) {
  if (managed)
    xdotool({"windowactivate", "--sync", id});
  else
    xdotool({"windowfocus", "--sync", id});
}

void quit_with_keys(ShellRun& run, bool managed) {
  focus_window(run.window_id(), managed);
  ASSERT_EQ(xdotool({"key", "ctrl+q"}), 0);
  ASSERT_TRUE(run.wait_until_finished());
  EXPECT_EQ(run.exit_code(), 0);
}

void drive_the_shell() {
  gui::qt::application();  // the event loop the waits run
  WindowManager wm;
  std::printf("window manager: %s\n", wm.running() ? "openbox" : "none");
  testing_support::TempDir folder;

  // Start, move and resize, quit: the quit hooks store the bounds.
  StoredBounds moved;
  {
    ShellRun run(folder.path());
    ASSERT_TRUE(run.wait_for("ready"));
    const QString id = run.window_id();
    ASSERT_EQ(xdotool({"windowsize", "--sync", id, "500", "350"}), 0);
    ASSERT_EQ(xdotool({"windowmove", "--sync", id, "150", "100"}), 0);
    quit_with_keys(run, wm.running());
    ASSERT_EQ(lines_of(folder / "quit-hook").size(), 1u);
    const auto stored = stored_bounds(folder.path());
    ASSERT_TRUE(stored);
    moved = *stored;
    EXPECT_EQ(moved.width, 500);
    EXPECT_EQ(moved.height, 350);
  }

  // Start again: the window opens where it was, neither moved nor grown by its frame.
  for (int restart = 0; restart < 2; ++restart) {
    const std::size_t before = lines_of(folder / "events").size();
    ShellRun run(folder.path());
    ASSERT_TRUE(run.wait_for("ready", before));
    quit_with_keys(run, wm.running());
    const auto stored = stored_bounds(folder.path());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, moved) << "restart " << restart;
  }

  // A second launch while the window is hidden brings it forward and ends with 0.
  const std::size_t before = lines_of(folder / "events").size();
  ShellRun first(folder.path());
  ASSERT_TRUE(first.wait_for("ready", before));
  focus_window(first.window_id(), wm.running());
  ASSERT_EQ(xdotool({"key", "Escape"}), 0);
  ASSERT_TRUE(first.wait_for("hidden", before));
  std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "xcb"}};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "HOME", "PATH", "TMPDIR"})
    if (const char* value = std::getenv(name)) env[name] = value;
  const auto second = testing_support::run_process({GUI_SHELL_WINDOW, folder.path().string()}, {.env = env});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "handed over\n");
  const auto reopened = first.wait_for("reopened", before);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(first.wait_for("active", *reopened + 1)) << read_text(folder / "events");
  QProcess visible;
  visible.start("xdotool", {"search", "--onlyvisible", "--name", "^Shell window$"});
  visible.waitForFinished();
  EXPECT_EQ(QString::fromUtf8(visible.readAllStandardOutput()).trimmed(), first.window_id());

  // SIGTERM, as when the desktop session ends: the quit hooks run, the program ends normally and
  // leaves no socket behind.
  const std::size_t hooks_before = lines_of(folder / "quit-hook").size();
  first.terminate();
  ASSERT_TRUE(first.wait_until_finished());
  EXPECT_EQ(first.exit_code(), 0);
  EXPECT_EQ(lines_of(folder / "quit-hook").size(), hooks_before + 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "shell.sock"));
}

TEST(ShellWindow, KeepsItsBoundsHandsOverToTheRunningWindowAndQuitsOnSigtermUnderXvfb) {
  if (std::getenv(kChildVariable)) return drive_the_shell();
  testing_support::expect_passes_under_xvfb(
      "ShellWindow.KeepsItsBoundsHandsOverToTheRunningWindowAndQuitsOnSigtermUnderXvfb", kChildVariable);
}

}  // namespace
