#include "gui/qt/qt_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <limits>

#include "gui/qt/input_translation.h"

namespace gui::qt {
namespace {

// How much text around the caret the input method is offered for its context.
constexpr std::size_t kSurroundingTextUnits = 1024;

Qt::CursorShape qt_cursor(CursorStyle cursor) {
  switch (cursor) {
    case CursorStyle::Arrow:
      return Qt::ArrowCursor;
    case CursorStyle::IBeam:
      return Qt::IBeamCursor;
    case CursorStyle::PointingHand:
      return Qt::PointingHandCursor;
    case CursorStyle::Crosshair:
      return Qt::CrossCursor;
    case CursorStyle::ClosedHand:
      return Qt::ClosedHandCursor;
    case CursorStyle::OpenHand:
      return Qt::OpenHandCursor;
    case CursorStyle::ResizeLeft:
    case CursorStyle::ResizeRight:
    case CursorStyle::ResizeLeftRight:
      return Qt::SizeHorCursor;
    case CursorStyle::ResizeUp:
    case CursorStyle::ResizeDown:
    case CursorStyle::ResizeUpDown:
      return Qt::SizeVerCursor;
    case CursorStyle::ResizeColumn:
      return Qt::SplitHCursor;
    case CursorStyle::ResizeRow:
      return Qt::SplitVCursor;
    case CursorStyle::OperationNotAllowed:
      return Qt::ForbiddenCursor;
    case CursorStyle::DragLink:
      return Qt::DragLinkCursor;
    case CursorStyle::DragCopy:
      return Qt::DragCopyCursor;
    case CursorStyle::ContextualMenu:
      return Qt::ArrowCursor;
  }
  return Qt::ArrowCursor;
}

Bounds bounds_from(const QRect& r) {
  return {{static_cast<float>(r.x()), static_cast<float>(r.y())},
          {static_cast<float>(r.width()), static_cast<float>(r.height())}};
}

QRectF qt_rect(const Bounds& b) {
  return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

}  // namespace

QtWindow::QtWindow(const WindowOptions& options, const QtTextSystem& text_system,
                   std::shared_ptr<const AssetSource> assets)
    : painter_(text_system, std::move(assets)), background_(options.background) {
  NativeWindowCallbacks callbacks;
  callbacks.frame = [this] { deliver_frame(); };
  callbacks.paint = [this](QPainter& painter) { paint(painter); };
  callbacks.input = [this](const PlatformInput& input) {
    return callbacks_.input && callbacks_.input(input);
  };
  callbacks.resized = [this] {
    if (callbacks_.resize) callbacks_.resize();
  };
  callbacks.active_changed = [this](bool active) {
    if (callbacks_.active_status_change) callbacks_.active_status_change(active);
  };
  callbacks.visibility_changed = [this] {
    // Qt drops update requests made before the window is first exposed; a frame asked for then is
    // drawn as soon as there is something to draw on.
    if (frame_requested_ && window_->isExposed()) deliver_frame();
    if (callbacks_.appearance_changed) callbacks_.appearance_changed();
  };
  callbacks.should_close = [this] {
    const bool close = !callbacks_.should_close || callbacks_.should_close();
    // The owner may destroy this window when told it closed; that must wait until Qt is done with
    // the close event. The window as context drops the call if it goes first.
    if (close && callbacks_.close)
      QTimer::singleShot(0, window_.get(), [this] {
        if (callbacks_.close) callbacks_.close();
      });
    return close;
  };
  callbacks.input_method = [this](const QInputMethodEvent& event) { handle_input_method(event); };
  callbacks.input_method_query = [this](Qt::InputMethodQuery query) { return answer_input_method(query); };
  window_ = std::make_unique<NativeWindow>(std::move(callbacks));
  frame_timer_.setSingleShot(true);
  frame_timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&frame_timer_, &QTimer::timeout, window_.get(), [this] {
    // Qt drops an update request of a window not yet exposed; `visibility_changed` draws it then.
    if (window_->isExposed())
      deliver_frame();
    else
      window_->requestUpdate();
  });

  if (options.background != WindowBackgroundAppearance::Opaque) {
    QSurfaceFormat format = window_->format();
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
  }
  window_->setTitle(QString::fromStdString(options.title));
  if (options.min_size)
    window_->setMinimumSize(
        QSize(static_cast<int>(options.min_size->width), static_cast<int>(options.min_size->height)));
  if (options.bounds) {
    window_->setGeometry(qt_rect(*options.bounds).toRect());
  } else {
    const QSize size(static_cast<int>(options.default_size.width),
                     static_cast<int>(options.default_size.height));
    QRect frame(QPoint(0, 0), size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      frame.moveCenter(screen->availableGeometry().center());
    window_->setGeometry(frame);
  }
  if (!options.resizable) {
    window_->setMinimumSize(window_->geometry().size());
    window_->setMaximumSize(window_->geometry().size());
  }
  if (options.show) {
    window_->show();
    if (options.focus) window_->requestActivate();
  }
}

QtWindow::~QtWindow() = default;

// The content area, the rectangle `setGeometry` takes when the window opens: the window
// manager's frame lies around it, so bounds read here and given back do not drift by the frame.
Bounds QtWindow::bounds() const {
  return bounds_from(window_->geometry());
}

Size QtWindow::content_size() const {
  return {static_cast<float>(window_->width()), static_cast<float>(window_->height())};
}

float QtWindow::scale_factor() const {
  return static_cast<float>(window_->devicePixelRatio());
}

Point QtWindow::mouse_position() const {
  const QPointF p = window_->mapFromGlobal(QCursor::pos());
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

Modifiers QtWindow::modifiers() const {
  return modifiers_from(QGuiApplication::queryKeyboardModifiers());
}

// A hidden window may still be Qt's focus window for a moment; it takes no input.
bool QtWindow::is_active() const {
  return window_->isVisible() && window_->isActive();
}

bool QtWindow::is_visible() const {
  return window_->isVisible();
}

bool QtWindow::is_minimized() const {
  return window_->windowStates().testFlag(Qt::WindowMinimized);
}

void QtWindow::set_title(std::string_view title) {
  window_->setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void QtWindow::set_cursor(CursorStyle cursor) {
  window_->setCursor(QCursor(qt_cursor(cursor)));
}

void QtWindow::request_frame() {
  if (frame_requested_) return;
  frame_requested_ = true;
  const auto wait = next_frame_at_ - std::chrono::steady_clock::now();
  if (wait <= std::chrono::steady_clock::duration::zero())
    window_->requestUpdate();
  else
    frame_timer_.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

void QtWindow::deliver_frame() {
  frame_requested_ = false;
  frame_timer_.stop();
  const QScreen* screen = window_->screen();
  const qreal rate = screen ? screen->refreshRate() : 0;
  // Screens that report no sensible rate (virtual ones report 0 or 1) are taken as 60 Hz.
  const double hertz = rate >= 24 && rate <= 500 ? rate : 60;
  next_frame_at_ =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(1.0 / hertz));
  if (callbacks_.request_frame) callbacks_.request_frame();
}

void QtWindow::draw(const Scene& scene) {
  scene_ = &scene;
  window_->repaint();
  if (input_handler_) window_->update_input_method(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
}

void QtWindow::paint(QPainter& painter) {
  // A translucent window starts every frame from nothing, an opaque one from white.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(
      QRectF(QPointF(0, 0), QSizeF(window_->size())),
      background_ == WindowBackgroundAppearance::Opaque ? QColor(Qt::white) : QColor(Qt::transparent));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (scene_) painter_.paint(painter, *scene_, scale_factor());
}

QImage QtWindow::grab() {
  const qreal ratio = window_->devicePixelRatio();
  QImage image(window_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  paint(painter);
  painter.end();
  return image;
}

void QtWindow::set_input_handler(std::shared_ptr<PlatformInputHandler> handler) {
  input_handler_ = std::move(handler);
  window_->set_text_input_enabled(input_handler_ != nullptr);
}

// Linux desktops have no character palette to open; the input method offers emoji instead.
void QtWindow::show_character_palette() {}

void QtWindow::show() {
  window_->show();
  report_activation();
}

void QtWindow::hide() {
  window_->hide();
  report_activation();
}

void QtWindow::activate() {
  if (window_->windowStates().testFlag(Qt::WindowMinimized)) window_->showNormal();
  window_->show();
  window_->raise();
  window_->requestActivate();
  report_activation();
}

// Qt reports no change when a window it still holds as the focus window is hidden and shown
// again, so the owner hears of those changes from here.
void QtWindow::report_activation() {
  if (callbacks_.active_status_change) callbacks_.active_status_change(is_active());
}

void QtWindow::minimize() {
  window_->showMinimized();
}

void QtWindow::zoom() {
  if (window_->windowStates().testFlag(Qt::WindowMaximized))
    window_->showNormal();
  else
    window_->showMaximized();
}

void QtWindow::start_window_move() {
  window_->startSystemMove();
}

void QtWindow::set_always_on_top(bool on_top) {
  window_->setFlag(Qt::WindowStaysOnTopHint, on_top);
}

void QtWindow::set_opacity(float opacity) {
  window_->setOpacity(std::clamp(opacity, 0.0f, 1.0f));
}

void QtWindow::set_background_appearance(WindowBackgroundAppearance appearance) {
  // The surface's alpha channel is fixed once the window exists; the clear colour follows the choice.
  background_ = appearance;
  window_->repaint();
}

void QtWindow::handle_input_method(const QInputMethodEvent& event) {
  if (!input_handler_) return;
  PlatformInputHandler& handler = *input_handler_;
  const QString commit = event.commitString();
  const QString preedit = event.preeditString();
  const auto marked = handler.marked_text_range();

  std::optional<Utf16Range> replaced;
  if (event.replacementLength() > 0 || event.replacementStart() != 0) {
    // Replacement positions count from the caret, which is the start of a composition when one is shown.
    const auto selection = handler.selected_text_range(false);
    const long caret = static_cast<long>(marked ? marked->start : selection ? selection->end : 0);
    const long start = std::max<long>(caret + event.replacementStart(), 0);
    replaced = Utf16Range{static_cast<std::size_t>(start),
                          static_cast<std::size_t>(start + event.replacementLength())};
  }

  if (!commit.isEmpty() || (replaced && preedit.isEmpty())) {
    handler.replace_text_in_range(replaced, commit.toStdString());
    replaced.reset();
  }
  if (!preedit.isEmpty()) {
    std::optional<Utf16Range> selected;
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
      if (attribute.type == QInputMethodEvent::Cursor) {
        const auto at =
            static_cast<std::size_t>(std::clamp<int>(attribute.start, 0, static_cast<int>(preedit.size())));
        selected = Utf16Range{at, at};
      }
    }
    handler.replace_and_mark_text_in_range(replaced, preedit.toStdString(), selected);
  } else if (commit.isEmpty() && marked && handler.marked_text_range()) {
    // An empty event while composing cancels the composition.
    handler.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
  }
  window_->update_input_method(Qt::ImQueryInput);
}

QVariant QtWindow::answer_input_method(Qt::InputMethodQuery query) {
  if (!input_handler_) return {};
  PlatformInputHandler& handler = *input_handler_;
  const auto selection = handler.selected_text_range(false);
  switch (query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      const auto marked = handler.marked_text_range();
      const std::size_t at = marked ? marked->start
                             : selection
                                 ? (query == Qt::ImAnchorRectangle ? selection->start : selection->end)
                                 : 0;
      const auto rect = handler.bounds_for_range({at, marked ? marked->end : at});
      return rect ? QVariant(qt_rect(*rect)) : QVariant();
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      if (!selection) return {};
      const std::size_t from =
          selection->start > kSurroundingTextUnits ? selection->start - kSurroundingTextUnits : 0;
      const std::size_t at = query == Qt::ImCursorPosition ? selection->end : selection->start;
      return static_cast<int>(at - from);
    }
    case Qt::ImSurroundingText: {
      if (!selection) return {};
      const std::size_t from =
          selection->start > kSurroundingTextUnits ? selection->start - kSurroundingTextUnits : 0;
      std::optional<Utf16Range> adjusted;
      const auto text = handler.text_for_range({from, selection->end + kSurroundingTextUnits}, adjusted);
      return text ? QVariant(QString::fromStdString(*text)) : QVariant();
    }
    case Qt::ImCurrentSelection: {
      if (!selection) return {};
      std::optional<Utf16Range> adjusted;
      const auto text = handler.text_for_range(*selection, adjusted);
      return text ? QVariant(QString::fromStdString(*text)) : QVariant();
    }
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhNone);
    default:
      return {};
  }
}

}  // namespace gui::qt
