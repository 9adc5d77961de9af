/*
 * Connects the framework's platform interface to Qt's event loop, windows, clipboard, tray and
 * file dialog. The executor's ready work enters through the waker, which turns wake-ups into
 * queued calls or timer shots that end in run_ready_now. Windows belong to the caller; the
 * platform keeps plain pointers to them so it can pass on cursor, asset, activate and hide
 * requests. Requests to reopen arrive by two routes, application activation and another launch on
 * the instance socket, and both end in the same reopen handler.
 */
#include "gui/qt/qt_platform.h"

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "gui/qt/application.h"
#include "gui/qt/clipboard_mime.h"
#include "gui/qt/image_loading.h"
#include "gui/qt/qt_window.h"
#include "gui/qt/quit_signals.h"
#include "gui/qt/single_instance.h"

namespace gui::qt {

// Wakes the executor from Qt's loop: at once through a queued call, later through one precise timer.
class QtPlatform::EventLoopWaker final : public Waker {
 public:
  explicit EventLoopWaker(std::function<void()> run_ready) : run_ready_(std::move(run_ready)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { run(); });
  }

  // Many wakes before the loop gets round to them collapse into one queued call.
  void wake() override {
    if (pending_) return;
    pending_ = true;
    // Queueing keeps the work out of the caller's stack. Tying the call to context_ means Qt drops
    // it if the waker is destroyed first.
    QMetaObject::invokeMethod(
        &context_, [this] { run(); }, Qt::QueuedConnection);
  }

  void wake_at(Instant deadline) override {
    // Rounded up, because a timer that fires early would find nothing due: 1.2 ms becomes 2 ms. A
    // deadline already past gives 0 and fires on the next pass of the loop. Starting the single
    // timer again replaces the earlier deadline.
    const auto delay =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    timer_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)));
  }

  void run() {
    // Cleared before the work runs, so that a wake made by that work queues another pass instead
    // of being swallowed.
    pending_ = false;
    if (run_ready_) run_ready_();
  }

 private:
  std::function<void()> run_ready_;
  QObject context_;
  QTimer timer_;
  bool pending_ = false;
};

// A click on the application's icon while all its windows are hidden arrives as an activation of
// the application with nothing visible; activating a visible window is no reopen.
class QtPlatform::ReopenFilter final : public QObject {
 public:
  // Holds a reference, not a copy, so a handler assigned after construction is still found. The
  // referenced function must outlive the filter.
  explicit ReopenFilter(std::function<void()>& reopen) : reopen_(reopen) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationActivate && reopen_) {
      const auto windows = QGuiApplication::topLevelWindows();
      if (std::none_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isVisible(); }))
        reopen_();
    }
    // The base class returns false, so the activation still reaches the application.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()>& reopen_;
};

namespace {

// A tray has no text of its own: the title is drawn into an icon-sized image instead.
QImage title_image(const std::string& title) {
  constexpr int kSide = 36;  // 18 points at twice the density
  QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(kSide / 2);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(image.rect(), Qt::AlignCenter, QString::fromStdString(title));
  return image;
}

// The tray keeps the option's callback alive for as long as its icon exists.
class QtTrayIcon final : public TrayIcon {
 public:
  explicit QtTrayIcon(TrayIconOptions options) : on_click_(std::move(options.on_click)) {
    // Icon bytes that decode win over the title; the drawn title is the fallback. With neither, no
    // icon image is set.
    const auto bytes = std::as_bytes(std::span(options.icon_png.data(), options.icon_png.size()));
    if (auto image = decode_image(bytes)) {
      icon_.setIcon(QIcon(QPixmap::fromImage(*image)));
    } else if (!options.title.empty()) {
      icon_.setIcon(QIcon(QPixmap::fromImage(title_image(options.title))));
    }
    icon_.setToolTip(QString::fromStdString(options.tooltip));
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
      // Other reasons, such as the context menu or a middle click, are ignored.
      if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && on_click_)
        on_click_();
    });
    icon_.show();
  }
  void set_tooltip(std::string_view tooltip) override {
    icon_.setToolTip(QString::fromUtf8(tooltip.data(), static_cast<qsizetype>(tooltip.size())));
  }

 private:
  QSystemTrayIcon icon_;
  std::function<void()> on_click_;
};

}  // namespace

QtPlatform::QtPlatform() {
  QApplication& app = application();
  // The window hides to the tray instead of ending the program.
  app.setQuitOnLastWindowClosed(false);
  reopen_filter_ = std::make_unique<ReopenFilter>(reopen_);
  app.installEventFilter(reopen_filter_.get());
}

// The signal handler and the instance listener hold callbacks that capture this platform, so they
// go first, while the members those callbacks use still exist.
QtPlatform::~QtPlatform() {
  quit_signals_.reset();
  instance_.reset();
  if (reopen_filter_) application().removeEventFilter(reopen_filter_.get());
}

Waker& QtPlatform::waker() {
  // Created on first use and kept, so the returned reference stays valid for the platform's
  // lifetime.
  if (!waker_) waker_ = std::make_unique<EventLoopWaker>([this] { run_ready_now(); });
  return *waker_;
}

void QtPlatform::run_ready_now() {
  if (run_ready_) run_ready_();
}

void QtPlatform::run(std::function<void()> on_launch) {
  // A zero timer fires once the loop is running. Calling the launch function directly would run it
  // before exec, where a quit request has no effect.
  QTimer::singleShot(0, [launch = std::move(on_launch)] {
    if (launch) launch();
  });
  // While the loop runs, being ended from outside quits the way the program quits itself.
  quit_signals_ = std::make_unique<QuitSignals>([this] {
    if (quit_request_) quit_request_();
  });
  application().exec();
  quit_signals_.reset();
}

// A claim already held is simply confirmed. An error from taking the socket path is passed on,
// while an empty result means another instance holds it: that one is asked to reopen, and the
// caller learns that the launch was handed over.
Result<InstanceClaim> QtPlatform::claim_instance(const std::string& socket_path) {
  if (instance_) return InstanceClaim::First;
  auto listener = InstanceListener::take(socket_path, [this] {
    if (reopen_) reopen_();
  });
  if (!listener) return std::unexpected(std::move(listener.error()));
  if (!*listener) {
    if (auto asked = request_reopen(socket_path); !asked) return std::unexpected(std::move(asked.error()));
    return InstanceClaim::HandedOver;
  }
  instance_ = std::move(**listener);
  // Without the socket this instance still runs; later launches then fail to reach it and say so.
  if (auto listening = instance_->listen(); !listening)
    std::fprintf(stderr, "gui: %s\n", listening.error().message.c_str());
  return InstanceClaim::First;
}

void QtPlatform::quit() {
  QCoreApplication::quit();
}

Result<std::unique_ptr<PlatformWindow>> QtPlatform::open_window(const WindowOptions& options) {
  // This name is application-wide, not per window, and is set before the native window is created.
  if (options.app_id) QGuiApplication::setDesktopFileName(QString::fromStdString(*options.app_id));
  auto window = std::make_unique<QtWindow>(options, text_system_, assets_);
  windows_.push_back(window.get());
  // Ownership passes to the caller, so the list entry is erased when the native window is
  // destroyed. The pointer is only compared at that point, never followed. The callback uses this
  // platform, which therefore has to outlive its windows.
  QObject::connect(&window->native(), &QObject::destroyed,
                   [this, raw = window.get()] { std::erase(windows_, raw); });
  return std::unique_ptr<PlatformWindow>(std::move(window));
}

std::vector<PlatformDisplay> QtPlatform::displays() const {
  std::vector<PlatformDisplay> result;
  const QScreen* primary = QGuiApplication::primaryScreen();
  std::uint32_t id = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    // Ids count from 1 in the order Qt lists the screens, so they can shift when a display is
    // added or removed.
    result.push_back({++id,
                      {{static_cast<float>(g.x()), static_cast<float>(g.y())},
                       {static_cast<float>(g.width()), static_cast<float>(g.height())}},
                      screen == primary});
  }
  return result;
}

bool QtPlatform::write_to_clipboard(const ClipboardItem& item) {
  MimeEntries entries;
  for (const ClipboardEntry& entry : item.entries) entries.emplace_back(entry.mime_type, entry.data);
  return write_clipboard(entries);
}

std::optional<ClipboardItem> QtPlatform::read_from_clipboard() {
  MimeEntries entries = read_clipboard();
  if (entries.empty()) return std::nullopt;
  ClipboardItem item;
  for (auto& [mime, data] : entries) item.entries.push_back({std::move(mime), std::move(data)});
  return item;
}

std::optional<std::string> QtPlatform::read_clipboard_format(std::string_view mime_type) {
  return read_clipboard_entry(std::string(mime_type));
}

std::unique_ptr<TrayIcon> QtPlatform::create_tray_icon(TrayIconOptions options) {
  // Callers have to expect null on desktops without a tray.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<QtTrayIcon>(std::move(options));
}

// Returns at once; the answer comes later through `done`, with no value when the user cancels. The
// dialog has no other owner and deletes itself on closing.
void QtPlatform::prompt_for_paths(PathPromptOptions options,
                                  std::function<void(std::optional<std::vector<std::string>>)> done) {
  auto* dialog = new QFileDialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (!options.prompt.empty())
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
  // Qt's dialog picks either directories or files. When both are allowed, files win, and
  // `multiple` matters only for files.
  if (options.directories && !options.files)
    dialog->setFileMode(QFileDialog::Directory);
  else
    dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!options.extensions.empty()) {
    QStringList patterns;
    // Extensions come without a dot: png and jpg give the single filter "*.png *.jpg".
    for (const std::string& extension : options.extensions)
      patterns.append("*." + QString::fromStdString(extension));
    dialog->setNameFilter(patterns.join(' '));
  }
  QObject::connect(dialog, &QFileDialog::finished, [dialog, done = std::move(done)](int result) {
    if (result != QDialog::Accepted) return done(std::nullopt);
    std::vector<std::string> paths;
    for (const QString& file : dialog->selectedFiles()) paths.push_back(file.toStdString());
    // An accepted dialog with nothing selected is reported like a cancelled one.
    done(paths.empty() ? std::nullopt : std::optional(std::move(paths)));
  });
  dialog->open();
}

// Windows hidden to the tray stay hidden; the flag makes no difference here.
void QtPlatform::activate(bool) {
  for (QtWindow* window : windows_)
    if (window->is_visible()) window->activate();
}

void QtPlatform::hide_app() {
  for (QtWindow* window : windows_) window->hide();
}

void QtPlatform::set_cursor_style(CursorStyle cursor) {
  for (QtWindow* window : windows_) window->set_cursor(cursor);
}

void QtPlatform::set_asset_source(std::shared_ptr<const AssetSource> assets) {
  // Stored for windows opened later, and handed to those already open.
  assets_ = std::move(assets);
  for (QtWindow* window : windows_) window->set_assets(assets_);
}

}  // namespace gui::qt
