#include "tests/e2e/support/desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/common/xvfb.h"

namespace e2e {

namespace {

constexpr const char* DESKTOP_VARIABLE = "VELMORA_E2E_DESKTOP";
constexpr auto REMAP_PAUSE = 150ms;
// Rows of a bar whose rounded corners or buttons shorten the run of its colour by a few pixels.
constexpr int BAR_TOLERANCE = 4;
// How long the pointer rests before a press, so that what lies under it is hovered as for a hand; and
// between the moves of a drag.
constexpr auto REST = 100ms;
constexpr auto DRAG_STEP = 30ms;
constexpr auto REST_BEFORE_RELEASE = 150ms;

}  // namespace

bool on_desktop() {
  return std::getenv(DESKTOP_VARIABLE) != nullptr;
}

void rerun_on_desktop() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const auto result = testing_support::run_test_under_xvfb(name, DESKTOP_VARIABLE);
  if (!result) GTEST_SKIP() << "Xvfb or xdotool is not installed";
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

// ---- X tools ----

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
      x11_session::display_environment());
  wait_until([&] { return clipboard(target) == content; }, 5s);
}

ClipboardOffer::~ClipboardOffer() = default;

std::string clipboard(const std::string& target) {
  return tool({"xclip", "-selection", "clipboard", "-t", target, "-o"}).out;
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
  auto env = x11_session::display_environment();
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
  return x11_session::visible_window(limit);
}

std::string App::find_window(std::chrono::milliseconds limit) {
  window_ = visible_window(limit);
  return window_;
}

void App::focus() {
  x11_session::focus(window_);
}

void App::click(Spot spot) {
  focus();
  hover(spot);
  std::this_thread::sleep_for(REST);
  const auto ran = tool({"xdotool", "click", "1"});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::right_click(Spot spot) {
  focus();
  hover(spot);
  std::this_thread::sleep_for(REST);
  const auto ran = tool({"xdotool", "click", "3"});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::hover(Spot spot) {
  const auto ran =
      tool({"xdotool", "mousemove", "--window", window_, std::to_string(spot.x), std::to_string(spot.y)});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::press(Spot spot) {
  focus();
  hover(spot);
  std::this_thread::sleep_for(REST);
  const auto ran = tool({"xdotool", "mousedown", "1"});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::glide(Spot from, Spot to, int steps) {
  for (int i = 1; i <= steps; ++i) {
    std::this_thread::sleep_for(DRAG_STEP);
    hover({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }
}

void App::release() {
  std::this_thread::sleep_for(REST_BEFORE_RELEASE);
  const auto ran = tool({"xdotool", "mouseup", "1"});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

void App::drag(Spot from, Spot to, int steps) {
  press(from);
  glide(from, to, steps);
  release();
}

QImage App::screenshot(const std::string& name) {
  if (name.empty()) return x11_session::grab(window_);
  const QImage shot = x11_session::screenshot(window_, "e2e/" + name + ".png");
  EXPECT_FALSE(shot.isNull()) << "no picture of the window for " << name;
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
