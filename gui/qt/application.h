#pragma once

// The one Qt application object of the process. Qt allows a single instance and widgets (the file
// dialog, the tray icon) need the QApplication kind, so every part of the backend reaches it here.

class QApplication;

namespace gui::qt {

// Creates the application on first use, with the platform plugin Qt picks (QT_QPA_PLATFORM decides).
QApplication& application();

}  // namespace gui::qt
