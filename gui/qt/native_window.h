#pragma once

// The operating-system window: a raster QWindow painted through its own backing store, whose events
// are handed to callbacks so that the window layer of the backend stays free of Qt's class hierarchy.

#include <QBackingStore>
#include <QInputMethodEvent>
#include <QVariant>
#include <QWindow>
#include <functional>
#include <optional>

#include "gui/input_event.h"

namespace gui::qt {

struct NativeWindowCallbacks {
  // Runs when the display asks for a frame (an update request): lay out, then call `repaint`.
  std::function<void()> frame;
  // Paints the current scene; the painter works in logical pixels.
  std::function<void(QPainter&)> paint;
  // Returns whether a view handled the event; unhandled keys go on to Qt's shortcut handling.
  std::function<bool(const PlatformInput&)> input;
  std::function<void()> resized;
  std::function<void(bool active)> active_changed;
  std::function<void()> visibility_changed;
  // Returns false to keep the window open.
  std::function<bool()> should_close;
  std::function<void(const QInputMethodEvent&)> input_method;
  // The answer to one input-method query, or an invalid QVariant when there is no text input.
  std::function<QVariant(Qt::InputMethodQuery)> input_method_query;
};

class NativeWindow final : public QWindow {
 public:
  explicit NativeWindow(NativeWindowCallbacks callbacks);

  // Paints through the `paint` callback into the backing store and shows the result now.
  void repaint();
  // Tells the input method that the focused text input, its caret or its text changed.
  void update_input_method(Qt::InputMethodQueries queries);
  void set_text_input_enabled(bool enabled);
  bool text_input_enabled() const { return text_input_enabled_; }
  int frames_painted() const { return frames_painted_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;

 private:
  bool deliver(const PlatformInput& input) { return callbacks_.input && callbacks_.input(input); }
  int count_click(const QMouseEvent& event);

  NativeWindowCallbacks callbacks_;
  QBackingStore backing_store_;
  bool text_input_enabled_ = false;
  int frames_painted_ = 0;
  // Click counting: Qt reports double clicks only, the framework wants triples as well.
  ulong last_press_time_ = 0;
  QPointF last_press_position_;
  Qt::MouseButton last_press_button_ = Qt::NoButton;
  int last_press_count_ = 1;
  bool pointer_inside_ = false;
};

}  // namespace gui::qt
