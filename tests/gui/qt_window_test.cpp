// A real window on a real X server: the test re-runs itself in an X server of its own, opens a window through
// the Qt platform, and lets xdotool type and click into it the way a person would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/focus.h"
#include "gui/keymap.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/qt_window.h"
#include "gui/window.h"
#include "tests/common/qt_events.h"
#include "tests/common/xvfb.h"

namespace {

using testing_support::process_events_until;
using testing_support::xdotool;

using namespace gui;

constexpr const char* kChildVariable = "VELMORA_QT_WINDOW_CHILD";
constexpr const char* kPacingChildVariable = "VELMORA_QT_WINDOW_PACING_CHILD";

struct Ping : UnitAction<Ping> {
  static constexpr std::string_view NAME = "qt_window_test::Ping";
};

// What reached the framework's dispatch.
struct Received {
  std::vector<std::string> keystrokes;
  int pings = 0;
  std::vector<Point> presses;
  int paints = 0;
};

class Probe {
 public:
  Probe(Received& received, FocusHandle focus) : received_(received), focus_(std::move(focus)) {}

  AnyElement render(Window&, Context<Probe>&) {
    ++received_.paints;
    Received& received = received_;
    return div()
        .id("probe")
        .key_context("Probe")
        .track_focus(focus_)
        .w(percent(100))
        .h(percent(100))
        .bg(rgb(0x3355aa))
        .on_action<Ping>([&received](const Ping&, Window&, App&) { ++received.pings; })
        .on_key_down([&received](const KeyDownEvent& event, Window&, App&) {
          received.keystrokes.push_back(event.keystroke.unparse());
        })
        .on_mouse_down(MouseButton::Left, [&received](const MouseDownEvent& event, Window&, App&) {
          received.presses.push_back(event.position);
        });
  }

 private:
  Received& received_;
  FocusHandle focus_;
};

// The window half, run inside the X server that the test below starts.
void open_paint_type_click_and_close() {
  qt::QtPlatform platform;
  App app(platform);
  app.bind_keys({KeyBinding("cmd-k", Ping{}, "Probe")});
  Received received;
  FocusHandle focus(app);
  WindowOptions options;
  options.title = "Velmora window test";
  options.bounds = Bounds{{40, 40}, {320, 240}};
  std::optional<Entity<Probe>> view;  // the window holds its root weakly
  Window& window = app.open_window(options, [&](Window&, App& a) {
    view = a.new_entity<Probe>([&](Context<Probe>&) { return Probe(received, focus); });
    return AnyView(*view);
  });
  focus.focus(window);
  auto& native = dynamic_cast<qt::QtWindow&>(window.platform_window()).native();
  std::vector<bool> activations;
  const Subscription activation =
      window.observe_activation([&](Window& w, App&) { activations.push_back(w.is_window_active()); });

  // Opens and paints: the first frame reaches the screen.
  ASSERT_TRUE(process_events_until([&] { return native.isExposed() && native.frames_painted() > 0; }));
  EXPECT_GT(received.paints, 0);
  const QImage frame = native.screen()->grabWindow(native.winId()).toImage();
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(0x33, 0x55, 0xaa));

  // Keys: Ctrl+K is the primary modifier chord "cmd-k" and triggers the binding; "a" arrives as a key.
  const QString id = QString::number(native.winId());
  ASSERT_EQ(xdotool({"windowfocus", "--sync", id}), 0);
  ASSERT_TRUE(process_events_until([&] { return native.isActive(); }));
  // The window's activation reaches its observers.
  ASSERT_TRUE(process_events_until([&] { return !activations.empty(); }));
  EXPECT_TRUE(activations.back());
  ASSERT_EQ(xdotool({"key", "ctrl+k", "a"}), 0);
  ASSERT_TRUE(process_events_until([&] { return received.pings == 1 && !received.keystrokes.empty(); }));
  EXPECT_EQ(received.keystrokes, std::vector<std::string>{"a"});

  // A click lands where the pointer is, in window coordinates.
  ASSERT_EQ(xdotool({"mousemove", "--window", id, "30", "40", "click", "1"}), 0);
  ASSERT_TRUE(process_events_until([&] { return !received.presses.empty(); }));
  EXPECT_NEAR(received.presses.front().x, 30, 1);
  EXPECT_NEAR(received.presses.front().y, 40, 1);

  // Closing through the window manager's close request ends the window.
  native.close();
  ASSERT_TRUE(process_events_until([&] { return !native.isVisible(); }));
}

TEST(QtRealWindow, OpensPaintsTakesKeysAndClicksAndClosesUnderXvfb) {
  if (std::getenv(kChildVariable)) return open_paint_type_click_and_close();
  testing_support::expect_passes_under_xvfb("QtRealWindow.OpensPaintsTakesKeysAndClicksAndClosesUnderXvfb",
                                            kChildVariable);
}

// A view that moves every frame: it asks for the next frame each time it is drawn.
class EndlessAnimation {
 public:
  explicit EndlessAnimation(int& frames) : frames_(frames) {}
  AnyElement render(Window& window, Context<EndlessAnimation>&) {
    ++frames_;
    window.request_animation_frame();
    return div().size_full().bg(rgb(frames_ % 2 ? 0x202020 : 0x303030));
  }

 private:
  int& frames_;
};

// The window half of the pacing test: frames of an animation come at the screen's rate (X servers
// without one count as 60 Hz), not as fast as Qt answers update requests (every 5 ms), so that what
// moves a step a frame moves at the speed it was made for.
void count_the_frames_of_an_endless_animation() {
  qt::QtPlatform platform;
  App app(platform);
  int frames = 0;
  WindowOptions options;
  options.bounds = Bounds{{40, 40}, {200, 120}};
  std::optional<Entity<EndlessAnimation>> view;
  Window& window = app.open_window(options, [&](Window&, App& a) {
    view =
        a.new_entity<EndlessAnimation>([&](Context<EndlessAnimation>&) { return EndlessAnimation(frames); });
    return AnyView(*view);
  });
  auto& native = dynamic_cast<qt::QtWindow&>(window.platform_window()).native();
  ASSERT_TRUE(process_events_until([&] { return native.isExposed() && frames > 2; }));

  const QScreen* screen = native.screen();
  const double rate = screen && screen->refreshRate() >= 24 ? screen->refreshRate() : 60;
  const int first = frames;
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  const double seconds = static_cast<double>(elapsed.elapsed()) / 1000;
  const int drawn = frames - first;
  // A loaded machine draws fewer; never more than the screen shows, give or take a frame's timer.
  EXPECT_LE(drawn, static_cast<int>(rate * seconds * 1.15) + 2) << "at " << rate << " Hz";
  EXPECT_GT(drawn, 0);
}

TEST(QtRealWindow, AnAnimationIsDrawnAtTheScreensRefreshRate) {
  if (std::getenv(kPacingChildVariable)) return count_the_frames_of_an_endless_animation();
  testing_support::expect_passes_under_xvfb("QtRealWindow.AnAnimationIsDrawnAtTheScreensRefreshRate",
                                            kPacingChildVariable);
}

}  // namespace

GUI_REGISTER_ACTION(Ping);
