#include "tests/e2e/support/desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui/qt/application.h"
#include "tests/common/xvfb.h"

namespace e2e {

namespace {

constexpr const char* DESKTOP_VARIABLE = "VELMORA_E2E_DESKTOP";
constexpr auto WAIT_STEP = 20ms;
constexpr auto REMAP_PAUSE = 150ms;
// Rows of a bar whose rounded corners or buttons shorten the run of its colour by a few pixels.
constexpr int BAR_TOLERANCE = 4;

std::map<std::string, std::string> display_environment() {
  // xdotool reads typed text in the locale's encoding.
  std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "xcb"}, {"LC_ALL", "C.UTF-8"}};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "PATH", "TMPDIR"})
    if (const char* value = std::getenv(name)) env[name] = value;
  return env;
}

std::filesystem::path screenshot_dir() {
  const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots" / "e2e";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

bool on_desktop() {
  return std::getenv(DESKTOP_VARIABLE) != nullptr;
}

void rerun_on_desktop() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const auto result = testing_support::run_test_under_xvfb(name, DESKTOP_VARIABLE);
  if (!result) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  std::printf("%s", result->out.c_str());
  EXPECT_EQ(result->status, 0) << result->out << result->err;
  if (result->out.find("[  SKIPPED ]") != std::string::npos &&
      result->out.find("[  PASSED  ] 0") != std::string::npos)
    GTEST_SKIP() << "skipped on the desktop";
}

std::optional<Box> find_bar(const QImage& shot, unsigned rgb, int width) {
  std::optional<Box> box;
  for (int y = 0; y < shot.height(); ++y) {
    // The longest run of the colour on this row.
    int best_left = 0, best_length = 0;
    for (int x = 0; x < shot.width();) {
      if ((shot.pixel(x, y) & 0xFFFFFF) != rgb) {
        ++x;
        continue;
      }
      const int left = x;
      while (x < shot.width() && (shot.pixel(x, y) & 0xFFFFFF) == rgb) ++x;
      if (x - left > best_length) best_left = left, best_length = x - left;
    }
    if (std::abs(best_length - width) > BAR_TOLERANCE) continue;
    if (!box) box = Box{best_left, y, best_left + best_length - 1, y};
    box->left = std::min(box->left, best_left);
    box->right = std::max(box->right, best_left + best_length - 1);
    box->bottom = y;
  }
  return box;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(WAIT_STEP);
  }
  return done();
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// ---- Background ----

Background::Background(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                       const std::optional<std::filesystem::path>& stderr_file) {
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
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file ? stderr_file->c_str() : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&actions);
}

Background::~Background() {
  stop();
}

bool Background::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = 0;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int Background::end(int signal) {
  if (pid_ <= 0) return status_;
  ::kill(pid_, signal);
  int status = 0;
  ::waitpid(pid_, &status, 0);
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

// ---- X tools ----

testing_support::ProcessResult tool(std::vector<std::string> argv) {
  const std::string program = testing_support::find_program(argv[0].c_str());
  if (program.empty()) return {.status = 127, .out = "", .err = argv[0] + " is not installed"};
  argv[0] = program;
  return testing_support::run_process(argv, {.env = display_environment()});
}

void key(const std::string& keys) {
  std::vector<std::string> argv{"xdotool", "key", "--delay", "30"};
  std::istringstream words(keys);
  for (std::string word; words >> word;) argv.push_back(word);
  const auto ran = tool(argv);
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void type(const std::string& text, int delay_ms) {
  // xdotool types a character missing from the keyboard map by remapping a spare key just before
  // pressing it; Qt reads the new map only after the change arrives, so such characters go one at a
  // time with a pause around them, or the window sees the key still unmapped. (Two such characters
  // in a row still lose the second now and then: tests keep them apart.)
  const auto send = [&](const std::string& part, int delay) {
    if (part.empty()) return;
    const auto ran = tool({"xdotool", "type", "--delay", std::to_string(delay), "--", part});
    EXPECT_EQ(ran.status, 0) << ran.err;
  };
  std::string plain;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      plain += text[i++];
      continue;
    }
    send(plain, delay_ms);
    plain.clear();
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    std::this_thread::sleep_for(REMAP_PAUSE);
    // The delay also holds the remapped key before xdotool maps it back.
    send(text.substr(i, length), static_cast<int>(REMAP_PAUSE.count()));
    std::this_thread::sleep_for(REMAP_PAUSE);
    i += length;
  }
  send(plain, delay_ms);
}

ClipboardOffer::ClipboardOffer(const std::string& content, const std::string& target) {
  const auto file = dir_ / "offer";
  std::ofstream(file, std::ios::binary) << content;
  const std::string xclip = testing_support::find_program("xclip");
  // xclip stays to serve the selection; -quiet keeps it in the foreground of its own process.
  holder_ = std::make_unique<Background>(
      std::vector<std::string>{xclip, "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()},
      display_environment());
  wait_until([&] { return clipboard(target) == content; }, 5s);
}

ClipboardOffer::~ClipboardOffer() = default;

std::string clipboard(const std::string& target) {
  return tool({"xclip", "-selection", "clipboard", "-t", target, "-o"}).out;
}

WindowManager::WindowManager() {
  if (testing_support::find_program("openbox").empty()) return;
  process_ = std::make_unique<Background>(std::vector<std::string>{"openbox", "--sm-disable"},
                                          display_environment());
  wait_until(
      [] {
        return tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
               std::string::npos;
      },
      5s);
}

// ---- App ----

App::App() {
  std::filesystem::create_directories(home());
}

App::~App() {
  stop();
}

std::filesystem::path App::database() const {
  return home() / "Library" / "Application Support" / "Velmora" / "notes.sqlite3";
}

std::string App::start() {
  auto env = display_environment();
  env["HOME"] = home().string();
  process_ = std::make_unique<Background>(std::vector<std::string>{testing_support::velmora_executable()},
                                          env, stderr_path());
  window_ = visible_window();
  if (!window_.empty()) focus();
  return window_;
}

int App::stop() {
  window_.clear();
  return process_ ? process_->stop() : -1;
}

int App::kill_hard() {
  window_.clear();
  return process_ ? process_->kill_hard() : -1;
}

std::string App::visible_window(std::chrono::milliseconds limit) const {
  std::string id;
  wait_until(
      [&] {
        const auto found = tool({"xdotool", "search", "--onlyvisible", "--name", "^Velmora$"});
        id = found.out.substr(0, found.out.find('\n'));
        return !id.empty();
      },
      limit);
  return id;
}

std::string App::find_window(std::chrono::milliseconds limit) {
  window_ = visible_window(limit);
  return window_;
}

void App::focus() {
  tool({"xdotool", "windowactivate", "--sync", window_});
  tool({"xdotool", "windowfocus", "--sync", window_});
}

void App::click(Spot spot) {
  focus();
  // The pointer rests a frame before the press, so that what lies under it is hovered as for a hand.
  hover(spot);
  std::this_thread::sleep_for(100ms);
  const auto ran = tool({"xdotool", "click", "1"});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::right_click(Spot spot) {
  focus();
  hover(spot);
  std::this_thread::sleep_for(100ms);
  const auto ran = tool({"xdotool", "click", "3"});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::hover(Spot spot) {
  const auto ran =
      tool({"xdotool", "mousemove", "--window", window_, std::to_string(spot.x), std::to_string(spot.y)});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::drag(Spot from, Spot to, int steps) {
  focus();
  const auto at = [&](Spot spot) {
    return tool(
        {"xdotool", "mousemove", "--window", window_, std::to_string(spot.x), std::to_string(spot.y)});
  };
  EXPECT_EQ(at(from).status, 0);
  EXPECT_EQ(tool({"xdotool", "mousedown", "1"}).status, 0);
  for (int i = 1; i <= steps; ++i) {
    std::this_thread::sleep_for(30ms);
    at({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(tool({"xdotool", "mouseup", "1"}).status, 0);
}

QImage App::screenshot(const std::string& name) {
  gui::qt::application();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || window_.empty()) return {};
  const QImage shot = screen->grabWindow(std::stoul(window_)).toImage();
  if (!name.empty()) {
    const auto path = screenshot_dir() / (name + ".png");
    EXPECT_TRUE(shot.save(QString::fromStdString(path.string()))) << path;
    std::printf("screenshot: %s (%dx%d)\n", path.c_str(), shot.width(), shot.height());
  }
  return shot;
}

std::optional<std::chrono::milliseconds> App::wait_for_change(const QImage& before,
                                                              std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  const bool changed = wait_until([&] { return screenshot() != before; }, limit);
  if (!changed) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

std::string App::copied_page(const std::string& target) {
  const std::string sentinel = "e2e-clipboard-before-copy";
  ClipboardOffer before(sentinel, target);
  focus();
  key("ctrl+a");
  key("ctrl+c");
  std::string copied;
  wait_until([&] { return (copied = clipboard(target)) != sentinel; }, 3s);
  return copied == sentinel ? std::string() : copied;
}

}  // namespace e2e
