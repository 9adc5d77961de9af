/*
 * Connects a raster QWindow to its owner: Qt's events come in, are translated, and leave through
 * callbacks or as framework input events. Painting goes through a backing store and happens on an
 * expose or when the owner calls for it; an update request only runs the frame callback. The
 * window itself keeps little state: whether text input is on, whether the pointer is inside, and
 * the last press, from which click counts are derived.
 */
#include "gui/qt/native_window.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QPainter>
#include <QStyleHints>
#include <cmath>

#include "gui/qt/input_translation.h"

namespace gui::qt {
namespace {

Point point_from(const QPointF& p) {
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

}  // namespace

NativeWindow::NativeWindow(NativeWindowCallbacks callbacks)
    : callbacks_(std::move(callbacks)), backing_store_(this) {
  setSurfaceType(QSurface::RasterSurface);
  // Activation is the window's own state (it follows the focus window), not the focus events of
  // whatever inside it has the keyboard.
  QObject::connect(this, &QWindow::activeChanged, this, [this] {
    if (callbacks_.active_changed) callbacks_.active_changed(isActive());
  });
}

void NativeWindow::repaint() {
  // Nothing is painted while the window is hidden, and frames_painted_ does not advance.
  if (!isExposed()) return;
  const QRect area(QPoint(0, 0), size());
  if (backing_store_.size() != area.size()) backing_store_.resize(area.size());
  backing_store_.beginPaint(area);
  {
    // The inner block destroys the painter before endPaint(), which must not run while a painter
    // is still active on the device.
    QPainter painter(backing_store_.paintDevice());
    if (callbacks_.paint) callbacks_.paint(painter);
  }
  backing_store_.endPaint();
  backing_store_.flush(area);
  ++frames_painted_;
}

void NativeWindow::update_input_method(Qt::InputMethodQueries queries) {
  // The input method talks to the focus object only, so a window without focus has nothing to
  // announce.
  if (QGuiApplication::focusObject() == this) QGuiApplication::inputMethod()->update(queries);
}

void NativeWindow::set_text_input_enabled(bool enabled) {
  if (enabled == text_input_enabled_) return;
  // Set before the update, since the input method may query the new state from within that call.
  text_input_enabled_ = enabled;
  update_input_method(Qt::ImEnabled | Qt::ImQueryAll);
}

bool NativeWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::UpdateRequest:
      // The display is ready for a frame; the frame callback paints it when something changed.
      if (callbacks_.frame) callbacks_.frame();
      return true;
    case QEvent::Close:
      if (callbacks_.should_close && !callbacks_.should_close()) {
        // A refused close stops here; passing the event on would let QWindow close the window
        // anyway.
        event->ignore();
        return true;
      }
      break;
    case QEvent::InputMethod:
      if (callbacks_.input_method) callbacks_.input_method(*static_cast<QInputMethodEvent*>(event));
      event->accept();
      return true;
    case QEvent::InputMethodQuery: {
      auto* query = static_cast<QInputMethodQueryEvent*>(event);
      // One event can ask for several properties at once, a bit for each, so the mask is taken
      // apart and answered bit by bit.
      for (int bit = 0; bit < 32; ++bit) {
        const auto one = static_cast<Qt::InputMethodQuery>(1u << bit);
        if (!(query->queries() & one)) continue;
        // Answered even while text input is off, as this is how the input method learns that it is
        // off. Other properties are then left unset.
        if (one == Qt::ImEnabled) {
          query->setValue(one, text_input_enabled_);
          continue;
        }
        if (!text_input_enabled_ || !callbacks_.input_method_query) continue;
        const QVariant value = callbacks_.input_method_query(one);
        if (value.isValid()) query->setValue(one, value);
      }
      query->accept();
      return true;
    }
    case QEvent::Enter:
      pointer_inside_ = true;
      break;
    case QEvent::Leave:
      // The flag allows one exit event per entry, so a repeated Leave is not reported twice.
      if (pointer_inside_) {
        pointer_inside_ = false;
        // A Leave event carries no position, so the cursor's current one is used; it usually lies
        // outside the window.
        const QPointF where = mapFromGlobal(QCursor::pos());
        deliver(MouseExitEvent{point_from(where), pressed_button_from(QGuiApplication::mouseButtons()),
                               modifiers_from(QGuiApplication::keyboardModifiers())});
      }
      break;
    case QEvent::WindowStateChange:
      if (callbacks_.visibility_changed) callbacks_.visibility_changed();
      break;
    default:
      break;
  }
  return QWindow::event(event);
}

void NativeWindow::resizeEvent(QResizeEvent* event) {
  QWindow::resizeEvent(event);
  // Done before the callback, so that an owner painting from it finds the store at the new size.
  backing_store_.resize(size());
  if (callbacks_.resized) callbacks_.resized();
}

void NativeWindow::exposeEvent(QExposeEvent* event) {
  QWindow::exposeEvent(event);
  // Uncovered parts show the last scene at once; the owner decides whether a new frame is due.
  if (isExposed()) repaint();
  if (callbacks_.visibility_changed) callbacks_.visibility_changed();
}

void NativeWindow::keyPressEvent(QKeyEvent* event) {
  if (auto keystroke = keystroke_from(*event)) {
    // A keystroke the owner does not take goes on to QWindow.
    if (deliver(KeyDownEvent{std::move(*keystroke), event->isAutoRepeat()})) return;
  } else {
    // Qt gives the modifiers as they are just after the event, so pressing Shift alone already
    // reports shift as set.
    deliver(ModifiersChangedEvent{modifiers_from(event->modifiers())});
  }
  QWindow::keyPressEvent(event);
}

void NativeWindow::keyReleaseEvent(QKeyEvent* event) {
  // Qt sends a release for every repeat of a held key; dropping those leaves one key-up, at the
  // real release.
  if (event->isAutoRepeat()) return;
  if (auto keystroke = keystroke_from(*event)) {
    deliver(KeyUpEvent{std::move(*keystroke)});
  } else {
    deliver(ModifiersChangedEvent{modifiers_from(event->modifiers())});
  }
}

// Each press is compared with the one before it, not with the first of the series. With an
// interval of 400 ms, presses at 0, 300 and 600 ms in one place count 1, 2, 3; a pause, a move too
// far or another button starts again at 1. It updates the stored press, so it must run exactly
// once per press.
int NativeWindow::count_click(const QMouseEvent& event) {
  const auto* hints = QGuiApplication::styleHints();
  const QPointF distance = event.position() - last_press_position_;
  const bool continues =
      event.button() == last_press_button_ &&
      event.timestamp() - last_press_time_ <= static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
      std::hypot(distance.x(), distance.y()) <= hints->mouseDoubleClickDistance();
  last_press_count_ = continues ? last_press_count_ + 1 : 1;
  last_press_time_ = event.timestamp();
  last_press_position_ = event.position();
  last_press_button_ = event.button();
  return last_press_count_;
}

void NativeWindow::mousePressEvent(QMouseEvent* event) {
  const auto button = mouse_button_from(event->button());
  if (!button) return;
  // Read before requestActivate(), which could change the answer; it marks a click that also
  // brings the window to the front.
  const bool first_mouse = !isActive();
  requestActivate();
  deliver(MouseDownEvent{*button, point_from(event->position()), modifiers_from(event->modifiers()),
                         count_click(*event), first_mouse});
}

void NativeWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends the second press of a double click as a press too; our own counter already counted it.
  event->accept();
}

void NativeWindow::mouseReleaseEvent(QMouseEvent* event) {
  const auto button = mouse_button_from(event->button());
  if (!button) return;
  // The release repeats the count of the last press, so the up event of a double click also
  // carries 2.
  deliver(MouseUpEvent{*button, point_from(event->position()), modifiers_from(event->modifiers()),
                       last_press_count_});
}

void NativeWindow::mouseMoveEvent(QMouseEvent* event) {
  // A move has no button of its own in Qt, so the held set is consulted instead.
  deliver(MouseMoveEvent{point_from(event->position()), pressed_button_from(event->buttons()),
                         modifiers_from(event->modifiers())});
}

void NativeWindow::wheelEvent(QWheelEvent* event) {
  deliver(scroll_event_from(*event));
}

}  // namespace gui::qt
