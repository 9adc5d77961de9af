#include "gui/qt/window_control.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "gui/qt/image_loading.h"
#include "gui/qt/qt_window.h"

#ifdef VELMORA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace gui::qt {
namespace {

// The sizes desktops ask an application icon for.
constexpr std::array kIconSides{16, 24, 32, 48, 64, 128, 256};
// Qt's largest window side: a maximum size of this means none.
constexpr int kUnboundedSide = (1 << 24) - 1;

QtWindow* qt_window(PlatformWindow& window) {
  return dynamic_cast<QtWindow*>(&window);
}

bool looks_like_svg(std::span<const std::byte> bytes) {
  const QByteArray head =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 512)));
  return head.contains("<svg");
}

#ifdef VELMORA_HAVE_XCB

xcb_connection_t* x_connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kFromApplication = 1;

std::uint32_t current_desktop(xcb_connection_t* connection, xcb_window_t root) {
  std::uint32_t desktop = 0;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, root, intern(connection, "_NET_CURRENT_DESKTOP"),
                                              XCB_ATOM_CARDINAL, 0, 1),
                             nullptr);
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
    desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return desktop;
}

// "Every desktop" in the window manager's terms: the sticky state, and the desktop number meaning
// all of them. A mapped window asks the window manager; an unmapped one carries them as properties,
// which the window manager reads when it maps the window (Qt keeps states it does not know of).
void apply_all_desktops(QWindow& window, bool on, bool before_map) {
  xcb_connection_t* connection = x_connection();
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
  const xcb_atom_t sticky = intern(connection, "_NET_WM_STATE_STICKY");
  const xcb_atom_t desktop = intern(connection, "_NET_WM_DESKTOP");
  if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) return;

  if (!before_map) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry) return;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    const auto ask = [&](xcb_atom_t type, std::uint32_t first, std::uint32_t second, std::uint32_t third) {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = id;
      message.type = type;
      message.data.data32[0] = first;
      message.data.data32[1] = second;
      message.data.data32[2] = third;
      message.data.data32[3] = kFromApplication;
      xcb_send_event(connection, 0, root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&message));
    };
    // Window managers support one or the other: the sticky state, or the desktop "all".
    constexpr std::uint32_t kRemove = 0, kAdd = 1;
    ask(state, on ? kAdd : kRemove, sticky, 0);
    ask(desktop, on ? kAllDesktops : current_desktop(connection, root), kFromApplication, 0);
  } else {
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      states.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    std::erase(states, sticky);
    if (on) states.push_back(sticky);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    if (on) {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                          &kAllDesktops);
    } else {
      xcb_delete_property(connection, id, desktop);
    }
  }
  xcb_flush(connection);
}

#else

void apply_all_desktops(QWindow&, bool, bool) {}

#endif

void flush_requests() {
#ifdef VELMORA_HAVE_XCB
  if (xcb_connection_t* connection = x_connection()) xcb_flush(connection);
#endif
}

// Window managers forget a window's states when it is hidden; this puts "every desktop" back each
// time the window is shown again, before it is mapped.
class AllDesktops final : public QObject {
 public:
  explicit AllDesktops(QWindow& window) : QObject(&window), window_(window) {
    setObjectName(kName);
    window.installEventFilter(this);
  }
  static constexpr const char* kName = "velmora-all-desktops";

  void set(bool on) {
    on_ = on;
    apply_all_desktops(window_, on, !window_.isVisible());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends the show event before it maps the window (a hidden window may even get a new one):
    // the state goes onto the window then, and is asked for again once the window is on screen,
    // for window managers that read it only from managed windows.
    if (watched == &window_ && on_) {
      if (event->type() == QEvent::Show) {
        apply_all_desktops(window_, true, true);
        ask_when_exposed_ = true;
      } else if (event->type() == QEvent::Expose && ask_when_exposed_ && window_.isExposed()) {
        ask_when_exposed_ = false;
        apply_all_desktops(window_, true, false);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWindow& window_;
  bool on_ = false;
  bool ask_when_exposed_ = false;
};

}  // namespace

bool is_system_window(const PlatformWindow& window) {
  return dynamic_cast<const QtWindow*>(&window) != nullptr;
}

void set_on_all_desktops(PlatformWindow& window, bool on) {
  QtWindow* qt = qt_window(window);
  if (!qt) return;
  QWindow& native = qt->native();
  auto* keeper = native.findChild<AllDesktops*>(AllDesktops::kName, Qt::FindDirectChildrenOnly);
  if (!keeper) {
    if (!on) return;
    keeper = new AllDesktops(native);  // owned by the window
  }
  keeper->set(on);
}

void make_resizable(PlatformWindow& window) {
  QtWindow* qt = qt_window(window);
  if (!qt) return;
  qt->native().setMaximumSize(QSize(kUnboundedSide, kUnboundedSide));
}

void show_window_buttons(PlatformWindow& window) {
  QtWindow* qt = qt_window(window);
  if (!qt) return;
  QWindow& native = qt->native();
  Qt::WindowFlags flags = native.flags();
  flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  flags &= ~Qt::NoDropShadowWindowHint;
  if (flags != native.flags()) native.setFlags(flags);
}

void send_pending_requests() {
  flush_requests();
}

bool set_application_icon(std::span<const std::byte> image) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QIcon icon;
  if (looks_like_svg(image)) {
    for (const int side : kIconSides)
      if (auto drawn = render_svg(image, QSize(side, side), nullptr))
        icon.addPixmap(QPixmap::fromImage(*drawn));
  } else if (auto decoded = decode_image(image)) {
    icon.addPixmap(QPixmap::fromImage(*decoded));
  }
  if (icon.isNull()) return false;
  QGuiApplication::setWindowIcon(icon);
  return true;
}

}  // namespace gui::qt
