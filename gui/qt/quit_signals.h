#pragma once

// The ways the system ends a program without asking it through a window: a termination signal
// (the desktop session ending, `kill`, Ctrl+C in a terminal) and Qt's own quit (the session
// manager's). Each becomes one call on the event loop's thread, where the program can run its
// quit hooks as if it had quit itself.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace gui::qt {

class QuitSignals final {
 public:
  // Installs the handlers of SIGTERM, SIGINT and SIGHUP for as long as this object lives.
  explicit QuitSignals(std::function<void()> on_quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void()> on_quit_;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  QMetaObject::Connection about_to_quit_;
};

}  // namespace gui::qt
