// Waiting on a real window: Qt's event loop runs until a condition holds, bounded by a deadline.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

namespace testing_support {

// Real windows answer within milliseconds; this bounds a hung X server, it is not a pacing delay.
inline constexpr int kEventDeadlineMs = 10000;

template <class Done>
bool process_events_until(Done done) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > kEventDeadlineMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

inline int xdotool(const QStringList& arguments) {
  return QProcess::execute("xdotool", arguments);
}

}  // namespace testing_support
