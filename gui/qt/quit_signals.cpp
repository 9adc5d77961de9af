#include "gui/qt/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <array>
#include <cerrno>
#include <csignal>

namespace gui::qt {
namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write to a descriptor: the loop's side of the pipe does the rest.
// One process has one set of handlers, so the descriptor they write to is process-wide.
volatile std::sig_atomic_t g_signal_pipe = -1;

extern "C" void on_quit_signal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_signal_pipe >= 0 && ::write(g_signal_pipe, &byte, 1) < 0) {
    // A full pipe already holds a wake-up; nothing else can be done inside a handler.
  }
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_quit) : on_quit_(std::move(on_quit)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (on_quit_) on_quit_();
  });
  g_signal_pipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
  // Qt quitting on its own (the session manager's "die") also ends the program.
  about_to_quit_ = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] {
    if (on_quit_) on_quit_();
  });
}

QuitSignals::~QuitSignals() {
  QObject::disconnect(about_to_quit_);
  if (pipe_[1] < 0) return;
  for (int signal : kQuitSignals) std::signal(signal, SIG_DFL);
  g_signal_pipe = -1;
  notifier_.reset();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

}  // namespace gui::qt
