#include "gui/qt/application.h"

#include <QApplication>

namespace gui::qt {

QApplication& application() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 1;
  static char name[] = "velmora";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the static destructors at exit crashes inside Qt, and the
  // operating system reclaims everything at exit anyway.
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

}  // namespace gui::qt
