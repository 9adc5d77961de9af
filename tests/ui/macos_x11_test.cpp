// The desktop integration against a real X server: each test re-runs itself in an X server of its own and
// checks what other programs see (xprop, xwininfo, xdotool, xclip), with a small window manager
// (openbox) for the window states and a tray (trayer) for the status item.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/qt_window.h"
#include "gui/window.h"
#include "src/macos.h"
#include "tests/common/qt_events.h"
#include "tests/common/xvfb.h"
#include "tests/ui/support/x11_session.h"

extern char** environ;

namespace {

using testing_support::find_program;
using testing_support::process_events_until;

constexpr const char* kChildVariable = "VELMORA_MACOS_X11_CHILD";
constexpr int kMapAttempts = 10;
constexpr int kMapAttemptMs = 1000;

// A program run to its end while Qt keeps answering the X server (xclip asks this process for the
// clipboard while it runs).
QByteArray run_tool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                    bool keep_output = true) {
  QProcess process;
  if (!keep_output) process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForStarted()) return {};
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  QByteArray output;
  process_events_until([&] {
    output += process.readAllStandardOutput();
    return process.state() == QProcess::NotRunning;
  });
  return output + process.readAllStandardOutput();
}

// A helper program that runs for the whole test (the window manager, the tray), on the test's display.
x11_session::Background helper(std::vector<std::string> argv) {
  return x11_session::Background(std::move(argv), x11_session::display_environment());
}

QString property(const QString& window, const char* name) {
  return QString::fromUtf8(run_tool("xprop", {"-id", window, "-notype", name}));
}

QString map_state(const QString& window) {
  const QString info = QString::fromUtf8(run_tool("xwininfo", {"-id", window}));
  const auto match = QRegularExpression("Map State: (\\w+)").match(info);
  return match.hasMatch() ? match.captured(1) : QString();
}

// Position and size of the client window on the root window, as xdotool reports them.
QString geometry(const QString& window) {
  return QString::fromUtf8(run_tool("xdotool", {"getwindowgeometry", window})).section('\n', 1).simplified();
}

// The whole window is a drag area, as the window's title strip is: a left press starts a drag.
struct Blank {
  int* presses = nullptr;
  gui::AnyElement render(gui::Window&, gui::Context<Blank>&) {
    int* counted = presses;
    return gui::div()
        .id("blank")
        .w(gui::percent(100))
        .h(gui::percent(100))
        .bg(gui::rgb(0x202020))
        .on_mouse_down(gui::MouseButton::Left,
                       [counted](const gui::MouseDownEvent& event, gui::Window& window, gui::App& app) {
                         if (counted) ++*counted;
                         macos::start_drag(event, window, app);
                       });
  }
};

// Runs `test` of this program in its own X server, or says why it cannot.
void run_child(const char* test, std::vector<const char*> tools) {
  tools.push_back("xdotool");
  for (const char* tool : tools)
    if (find_program(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  testing_support::expect_passes_under_xvfb(std::string("MacosX11.") + test, kChildVariable);
}

gui::MouseDownEvent press(int click_count) {
  gui::MouseDownEvent event;
  event.click_count = click_count;
  return event;
}

// Waits, before Qt connects, until a window manager runs: Qt must meet the window manager when it
// starts, as in a desktop session. Each probe is one xprop run; the count bounds a hung server.
bool wait_for_window_manager() {
  constexpr int kProbes = 5000;
  testing_support::ProcessOptions options;
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    const auto equals = entry.find('=');
    if (equals != std::string::npos) options.env[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (int probe = 0; probe < kProbes; ++probe) {
    const auto result =
        testing_support::run_process({find_program("xprop"), "-root", "_NET_SUPPORTING_WM_CHECK"}, options);
    if (result.out.find("window id") != std::string::npos) return true;
  }
  return false;
}

void window_control() {
  const auto window_manager = helper({"openbox", "--sm-disable"});
  ASSERT_TRUE(wait_for_window_manager());
  gui::qt::QtPlatform platform;
  gui::App app(platform);

  gui::WindowOptions options;
  options.title = "Velmora";
  options.bounds = gui::Bounds{{120, 90}, {480, 360}};
  std::optional<gui::Entity<Blank>> view;
  int presses = 0;
  gui::Window& window = app.open_window(options, [&](gui::Window&, gui::App& a) {
    view = a.new_entity<Blank>([&](gui::Context<Blank>&) { return Blank{&presses}; });
    return gui::AnyView(*view);
  });
  auto& native = dynamic_cast<gui::qt::QtWindow&>(window.platform_window()).native();
  // A window manager that is still starting may drop the first map request; the window is shown
  // again until the window manager has taken it.
  bool exposed = false;
  for (int attempt = 0; attempt < kMapAttempts && !exposed; ++attempt) {
    if (attempt > 0) {
      native.hide();
      native.show();
    }
    QElapsedTimer waited;
    waited.start();
    while (!(exposed = native.isExposed()) && waited.elapsed() < kMapAttemptMs)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ASSERT_TRUE(exposed) << map_state(QString::number(native.winId())).toStdString();
  ASSERT_NE(macos::native(window), nullptr);
  // Qt may give a window that was hidden a new system window when it shows it again.
  QString id = QString::number(native.winId());
  const auto state = [&] { return property(id, "_NET_WM_STATE"); };
  // Window managers say "every desktop" with the sticky state or with the desktop number "all".
  const auto on_every_desktop = [&] {
    return state().contains("_NET_WM_STATE_STICKY") || property(id, "_NET_WM_DESKTOP").contains("4294967295");
  };

  // No tray on this desktop: no status item, and the application icon reaches the window.
  const macos::StatusItem status = macos::StatusItem::new_(app);
  EXPECT_FALSE(status.in_tray());
  EXPECT_TRUE(process_events_until([&] { return property(id, "_NET_WM_ICON").contains("Icon ("); }));

  // The opacity lands as the window's opacity property (a fraction of 0xFFFFFFFF).
  macos::configure(window, false, 0.8f);
  for (const float alpha : {0.8f, 0.25f, 0.5f}) {
    if (alpha != 0.8f) macos::opacity(window, alpha);
    const auto expected = static_cast<long long>(std::llround(double(alpha) * 0xFFFFFFFFu));
    EXPECT_TRUE(process_events_until([&] {
      const auto match = QRegularExpression("= (\\d+)").match(property(id, "_NET_WM_WINDOW_OPACITY"));
      return match.hasMatch() && std::llabs(match.captured(1).toLongLong() - expected) <= 1;
    })) << alpha
        << ": " << property(id, "_NET_WM_WINDOW_OPACITY").toStdString();
  }
  EXPECT_FALSE(state().contains("_NET_WM_STATE_ABOVE"));

  // Pinning: above other windows and on every desktop; unpinning clears both.
  macos::set_pinned(window, true);
  EXPECT_TRUE(process_events_until([&] {
    return state().contains("_NET_WM_STATE_ABOVE") && on_every_desktop();
  })) << state().toStdString();
  macos::set_pinned(window, false);
  EXPECT_TRUE(process_events_until([&] {
    return !state().contains("_NET_WM_STATE_ABOVE") && !on_every_desktop();
  })) << state().toStdString();

  // Hiding keeps the window open; showing it again brings it back where it was, still pinned.
  macos::set_pinned(window, true);
  ASSERT_TRUE(process_events_until([&] { return on_every_desktop(); }));
  const QString before = geometry(id);
  macos::visible(window, false);
  ASSERT_TRUE(process_events_until([&] { return map_state(id) == "IsUnMapped"; }));
  EXPECT_EQ(app.windows().size(), 1u);
  macos::visible(window, true);
  id = QString::number(native.winId());
  ASSERT_TRUE(process_events_until([&] { return map_state(id) == "IsViewable"; }));
  EXPECT_TRUE(process_events_until([&] { return geometry(id) == before; }))
      << before.toStdString() << " became " << geometry(id).toStdString();
  EXPECT_TRUE(process_events_until([&] {
    return state().contains("_NET_WM_STATE_ABOVE") && on_every_desktop();
  })) << state().toStdString();
  macos::set_pinned(window, false);

  // A window the user minimised is restored by showing it.
  ASSERT_EQ(testing_support::xdotool({"windowminimize", id}), 0);
  ASSERT_TRUE(process_events_until([&] { return macos::is_minimized(window); }));
  EXPECT_TRUE(state().contains("_NET_WM_STATE_HIDDEN"));
  macos::visible(window, true);
  EXPECT_TRUE(process_events_until([&] {
    return !macos::is_minimized(window) && map_state(id) == "IsViewable" &&
           !state().contains("_NET_WM_STATE_HIDDEN");
  })) << state().toStdString();

  // A double click in a drag area maximises the window, another one restores it.
  for (const bool maximised : {true, false}) {
    macos::start_drag(press(2), window, app);
    EXPECT_TRUE(process_events_until([&] {
      return state().contains("_NET_WM_STATE_MAXIMIZED_VERT") == maximised &&
             state().contains("_NET_WM_STATE_MAXIMIZED_HORZ") == maximised;
    })) << maximised
        << ": " << state().toStdString();
  }

  // A single press hands the pointer to the window manager, which moves the window with it.
  const QString resting = geometry(id);
  ASSERT_EQ(testing_support::xdotool({"mousemove", "--window", id, "60", "40", "mousedown", "1"}), 0);
  ASSERT_TRUE(process_events_until([&] { return presses == 1 && !app.executor().has_pending_work(); }));
  EXPECT_TRUE(process_events_until([&] {
    testing_support::xdotool({"mousemove_relative", "--", "12", "8"});
    return geometry(id) != resting;
  })) << resting.toStdString();
  ASSERT_EQ(testing_support::xdotool({"mouseup", "1"}), 0);
}

void clipboard_round_trips() {
  gui::qt::QtPlatform platform;
  gui::App app(platform);
  const auto xclip_out = [](const char* target) {
    return run_tool("xclip", {"-selection", "clipboard", "-o", "-t", target});
  };
  const auto xclip_in = [](const char* target, const QByteArray& bytes) {
    run_tool("xclip", {"-selection", "clipboard", "-i", "-t", target}, bytes, false);
  };
  using Status = macos::ClipboardString::Status;

  // A rich copy: other programs read the plain text and the HTML, and we read all three back.
  const std::string html = "<meta charset=\"utf-8\"><div><p>Olá <b>mundo</b></p></div>";
  ASSERT_TRUE(macos::write_rich_clipboard("Olá mundo", html, "Olá **mundo**", app));
  const QByteArray targets = xclip_out("TARGETS");
  for (const char* target :
       {"UTF8_STRING", "text/plain;charset=utf-8", "text/html", "application/x-app.velmora.markdown"})
    EXPECT_TRUE(targets.contains(target)) << target << " missing from " << targets.toStdString();
  EXPECT_EQ(xclip_out("UTF8_STRING").toStdString(), "Olá mundo");
  EXPECT_EQ(xclip_out("text/plain;charset=utf-8").toStdString(), "Olá mundo");
  EXPECT_EQ(xclip_out("text/html").toStdString(), html);
  EXPECT_EQ(macos::clipboard_string(macos::PLAIN_TEXT_TYPE, app).text, "Olá mundo");
  EXPECT_EQ(macos::clipboard_string(macos::HTML_TYPE, app).text, html);
  EXPECT_EQ(macos::clipboard_string(macos::MARKDOWN_TYPE, app).text, "Olá **mundo**");

  // A plain copy leaves no HTML or Markdown behind, for other programs or for us.
  ASSERT_TRUE(macos::write_plain_clipboard(std::string("tab\there\0e depois", 17), app));
  EXPECT_FALSE(xclip_out("TARGETS").contains("text/html"));
  EXPECT_EQ(macos::clipboard_string(macos::HTML_TYPE, app).status, Status::None);
  EXPECT_EQ(macos::clipboard_string(macos::MARKDOWN_TYPE, app).status, Status::None);
  // The NUL and what follows it reach the other program.
  EXPECT_EQ(xclip_out("UTF8_STRING").toStdString(), std::string("tab\there\0e depois", 17));

  // Another program's text with a NUL comes back whole.
  const std::string with_nul("antes\0depois", 12);
  xclip_in("UTF8_STRING", QByteArray(with_nul.data(), qsizetype(with_nul.size())));
  EXPECT_TRUE(process_events_until([&] {
    return macos::clipboard_string(macos::PLAIN_TEXT_TYPE, app).text == with_nul;
  })) << "read "
      << macos::clipboard_string(macos::PLAIN_TEXT_TYPE, app).text;
  EXPECT_EQ(macos::clipboard_string(macos::HTML_TYPE, app).status, Status::None);

  // Another program may offer our private type too.
  xclip_in("application/x-app.velmora.markdown", "- [ ] tarefa");
  EXPECT_TRUE(process_events_until(
      [&] { return macos::clipboard_string(macos::MARKDOWN_TYPE, app).text == "- [ ] tarefa"; }));

  // More text than a note may hold is reported as too large, not as text and not as nothing.
  xclip_in("UTF8_STRING", QByteArray(qsizetype(macos::MAX_CLIPBOARD_TEXT_BYTES + 1), 'x'));
  EXPECT_TRUE(process_events_until(
      [&] { return macos::clipboard_string(macos::PLAIN_TEXT_TYPE, app).status == Status::TooLarge; }));
  const macos::ClipboardString large = macos::clipboard_string(macos::PLAIN_TEXT_TYPE, app);
  EXPECT_TRUE(large.too_large());
  EXPECT_TRUE(large.text.empty());

  // Our next copy takes the clipboard back.
  EXPECT_TRUE(macos::write_plain_clipboard("de volta", app));
  EXPECT_EQ(xclip_out("UTF8_STRING").toStdString(), "de volta");
}

// The tray icon's own X window, which the tray embeds.
QWidget* tray_icon_widget() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (QString(widget->metaObject()->className()).contains("SystemTrayIcon")) return widget;
  return nullptr;
}

void status_item_in_a_tray() {
  const auto tray =
      helper({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"});
  gui::qt::QtPlatform platform;
  gui::App app(platform);
  ASSERT_TRUE(process_events_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
  (void)macos::take_toggle();

  std::optional<macos::StatusItem> item = macos::StatusItem::new_(app);
  ASSERT_TRUE(item->in_tray());
  QWidget* icon = nullptr;
  ASSERT_TRUE(process_events_until([&] {
    icon = tray_icon_widget();
    return icon && map_state(QString::number(icon->winId())) == "IsViewable";
  }));
  const QString id = QString::number(icon->winId());
  // Embedded: its parent is the tray, not the root window.
  const QString tree = QString::fromUtf8(run_tool("xwininfo", {"-tree", "-id", id}));
  EXPECT_TRUE(tree.contains("Parent window id:")) << tree.toStdString();
  EXPECT_FALSE(QRegularExpression("Parent window id: \\S+ \\(the root window\\)").match(tree).hasMatch())
      << tree.toStdString();

  // Clicks on the icon set the toggle request once per take.
  ASSERT_EQ(testing_support::xdotool({"mousemove", "--window", id, "4", "4", "click", "1"}), 0);
  EXPECT_TRUE(process_events_until([] { return macos::take_toggle(); }));
  EXPECT_FALSE(macos::take_toggle());

  // Dropping the status item takes the icon out of the tray: its window is gone.
  item.reset();
  EXPECT_TRUE(process_events_until([&] { return QProcess::execute("xwininfo", {"-id", id}) != 0; }));
}

TEST(MacosX11, WindowStatesOpacityHideShowMinimiseZoomAndMove) {
  if (std::getenv(kChildVariable)) return window_control();
  run_child("WindowStatesOpacityHideShowMinimiseZoomAndMove", {"openbox", "xprop", "xwininfo"});
}

TEST(MacosX11, ClipboardRoundTripsWithAnotherProgram) {
  if (std::getenv(kChildVariable)) return clipboard_round_trips();
  run_child("ClipboardRoundTripsWithAnotherProgram", {"xclip"});
}

TEST(MacosX11, StatusItemSitsInTheTrayTogglesOnClickAndLeavesWhenDropped) {
  if (std::getenv(kChildVariable)) return status_item_in_a_tray();
  run_child("StatusItemSitsInTheTrayTogglesOnClickAndLeavesWhenDropped", {"trayer", "xprop", "xwininfo"});
}

}  // namespace
