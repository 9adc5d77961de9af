// Qt's warnings fail the running test: a warning from the rasteriser or the platform (a painter left
// on a dead device, a bad font request) is a fault even when the picture looks right.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline void fail_on_qt_warnings() {
  static const bool installed = [] {
    // Qt warns when the session has no runtime folder of its own (as under a bare test runner).
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      const auto folder =
          std::filesystem::temp_directory_path() / ("velmora-runtime-" + std::to_string(::getuid()));
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
    }
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      if (type == QtDebugMsg || type == QtInfoMsg) return;
      // The offscreen platform has no window manager and says so when asked to raise a window.
      if (message.startsWith(QLatin1String("This plugin does not support"))) return;
      ADD_FAILURE() << "Qt " << (type == QtWarningMsg ? "warning" : "error") << ": " << message.toStdString();
    });
    return true;
  }();
  (void)installed;
}

}  // namespace testing_support
