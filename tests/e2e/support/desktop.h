// The desktop the end-to-end tests run on: a fresh X server (each test re-runs itself alone under
// xvfb-run), a window manager that hands out the keyboard focus, the real `velmora` window started on
// a HOME of its own, and the X tools that type, paste and read the clipboard as a person's other
// programs would.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"

namespace e2e {

using namespace std::chrono_literals;

// Past the autosave delay (350 ms after the last edit, checked every 100 ms) and one poll (500 ms),
// with room for a loaded machine.
constexpr auto SETTLE = 1500ms;
// What a step that the window shows "at once" may take: within a poll and a frame.
constexpr auto VISIBLE_WITHIN = 1000ms;
constexpr auto WAIT_LIMIT = 20s;

// Where the pointer goes, in window coordinates. Every click of the tests is here, so that a change of
// the window's layout is mended in one place; everything else is driven by keys.
struct Spot {
  int x;
  int y;
};
namespace spots {
// The page title field, right of the sidebar.
constexpr Spot TITLE{400, 40};
// The first line of the first block of a page without cover or icon.
constexpr Spot FIRST_BLOCK{380, 78};
// The box of a task that is the first block of a page.
constexpr Spot FIRST_TASK_BOX{297, 78};
// Where the pointer rests when it must hover nothing.
constexpr Spot AWAY{700, 540};
// A spot of the save banner beside its buttons, and its colour.
constexpr Spot BANNER{700, 60};
constexpr unsigned BANNER_RGB = 0x482A27;
// The save banner's "Preservar como nova nota" button.
constexpr Spot BANNER_KEEP_COPY{200, 60};
}  // namespace spots

// The box of the rows of `shot` whose longest run of exactly `rgb` (0xRRGGBB) is about `width` pixels
// long, or none: finds a bar of the window by its colour where its place follows the text, as the
// floating toolbar's does.
struct Box {
  int left, top, right, bottom;
};
std::optional<Box> find_bar(const QImage& shot, unsigned rgb, int width);

// True in the copy of the test program that runs on the X server.
bool on_desktop();
// Re-runs the current test alone under xvfb-run and reports its outcome as this test's; skips without
// the X tools.
void rerun_on_desktop();

// Waits until `done` holds or `limit` passes; answers `done()` at the end.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = WAIT_LIMIT);
std::string read_text(const std::filesystem::path& path);

// A program that runs in the background until it is stopped or killed.
class Background {
 public:
  Background(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
             const std::optional<std::filesystem::path>& stderr_file = std::nullopt);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // SIGTERM, as a desktop session ends it; its exit status, or 128 + signal.
  int stop();
  // SIGKILL: no quit hook, no last save.
  int kill_hard();

 private:
  int end(int signal);
  pid_t pid_ = 0;
  int status_ = -1;
};

// The X tools, run to their end on the test's display.
testing_support::ProcessResult tool(std::vector<std::string> argv);
void key(const std::string& keys);
void type(const std::string& text, int delay_ms = 15);
// Puts `content` on the clipboard as another program would, under the MIME type `target`; the holder
// stays in the background until it is replaced.
class ClipboardOffer {
 public:
  ClipboardOffer(const std::string& content, const std::string& target);
  ~ClipboardOffer();

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<Background> holder_;
};
// The clipboard's content under `target`, or empty.
std::string clipboard(const std::string& target = "UTF8_STRING");

// openbox, which gives the window the focus the way a click would.
class WindowManager {
 public:
  WindowManager();

 private:
  std::unique_ptr<Background> process_;
};

// The `velmora` window on a HOME of its own (the database under it, at the default place), and the
// path that agents use to reach the same database.
class App {
 public:
  App();
  ~App();

  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path database() const;
  std::filesystem::path stderr_path() const { return dir_ / "window.err"; }

  // Starts the window (again) and waits for it to show: its X id, or empty.
  std::string start();
  std::string window() const { return window_; }
  pid_t pid() const { return process_ ? process_->pid() : 0; }
  bool running() { return process_ && process_->running(); }
  int stop();
  int kill_hard();
  // The X id of the shown window within `limit`, or empty.
  std::string visible_window(std::chrono::milliseconds limit = WAIT_LIMIT) const;
  // Waits for the shown window and drives it from then on (showing may give it a new X id).
  std::string find_window(std::chrono::milliseconds limit = WAIT_LIMIT);

  void focus();
  void click(Spot spot);
  void hover(Spot spot);
  // The window's pixels, and a copy under build/screenshots/e2e/<name>.png when a name is given.
  QImage screenshot(const std::string& name = "");
  // Waits until the window's picture differs from `before`; the time it took, or none.
  std::optional<std::chrono::milliseconds> wait_for_change(const QImage& before,
                                                           std::chrono::milliseconds limit = WAIT_LIMIT);
  // The editor's whole page as the window copies it (select all, copy) under `target`.
  std::string copied_page(const std::string& target);

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<Background> process_;
  std::string window_;
};

}  // namespace e2e
