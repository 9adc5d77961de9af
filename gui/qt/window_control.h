#pragma once

// What the platform integration sets on a system window and on the application beyond the
// framework's window interface, without Qt in its headers. Every window call does nothing for a
// window of another backend (the headless one).

#include <cstddef>
#include <span>

#include "gui/platform.h"

namespace gui::qt {

// True when `window` is a window of this backend, with a system window behind it.
bool is_system_window(const PlatformWindow& window);

// Puts the window on every virtual desktop (or back on one), where the window manager supports it.
// The choice holds across hiding and showing.
void set_on_all_desktops(PlatformWindow& window, bool on);

// Lets the user resize the window (a fixed size is dropped; the minimum size stays).
void make_resizable(PlatformWindow& window);

// Asks the window manager for the close, minimise and maximise buttons and the drop shadow it draws
// for normal windows; a frameless window stays frameless.
void show_window_buttons(PlatformWindow& window);

// Qt keeps some window requests (the opacity among them) in its output buffer until it next draws
// or waits on the window system; this sends them now.
void send_pending_requests();

// The application's icon, which every window without an icon of its own shows too, from image bytes
// (SVG is drawn at the usual icon sizes; raster formats as they are). False when the image cannot be
// made or no Qt application exists; the icon then stays as it was.
bool set_application_icon(std::span<const std::byte> image);

}  // namespace gui::qt
