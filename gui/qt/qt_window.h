#pragma once

// The framework's native window over Qt: a NativeWindow that paints the scene it was last given,
// forwards input and input-method traffic, and carries the window options.

#include <QTimer>
#include <chrono>
#include <memory>

#include "gui/platform.h"
#include "gui/qt/native_window.h"
#include "gui/qt/scene_painter.h"
#include "gui/scene.h"

namespace gui::qt {

class QtWindow final : public PlatformWindow {
 public:
  QtWindow(const WindowOptions& options, const QtTextSystem& text_system,
           std::shared_ptr<const AssetSource> assets);
  ~QtWindow() override;

  Bounds bounds() const override;
  Size content_size() const override;
  float scale_factor() const override;
  Point mouse_position() const override;
  Modifiers modifiers() const override;
  bool is_active() const override;
  bool is_visible() const override;
  bool is_minimized() const override;

  void set_title(std::string_view title) override;
  void set_cursor(CursorStyle cursor) override;
  void request_frame() override;
  void draw(const Scene& scene) override;
  void set_input_handler(std::shared_ptr<PlatformInputHandler> handler) override;
  void show_character_palette() override;

  void show() override;
  void hide() override;
  void activate() override;
  void minimize() override;
  void zoom() override;
  void start_window_move() override;
  void set_always_on_top(bool on_top) override;
  void set_opacity(float opacity) override;
  void set_background_appearance(WindowBackgroundAppearance appearance) override;

  void set_assets(std::shared_ptr<const AssetSource> assets) { painter_.set_assets(std::move(assets)); }
  NativeWindow& native() { return *window_; }
  // The last drawn scene rendered into a picture of the window's size at its scale factor.
  QImage grab();

 private:
  void paint(QPainter& painter);
  // Delivers the frame asked for once the display's frame interval since the last one has passed.
  void deliver_frame();
  void report_activation();
  void handle_input_method(const QInputMethodEvent& event);
  QVariant answer_input_method(Qt::InputMethodQuery query);

  std::unique_ptr<NativeWindow> window_;
  ScenePainter painter_;
  // The scene of the last frame, owned by the framework window, which keeps it unchanged until it
  // draws the next frame; none before the first.
  const Scene* scene_ = nullptr;
  WindowBackgroundAppearance background_ = WindowBackgroundAppearance::Opaque;
  std::shared_ptr<PlatformInputHandler> input_handler_;
  bool frame_requested_ = false;
  // Frames are paced to the screen's refresh rate, as a display link would deliver them: Qt on X11
  // answers an update request after 5 ms, so an animation that asks for every next frame would
  // otherwise run at 200 frames a second, and what moves by a step a frame would move three times
  // as fast.
  std::chrono::steady_clock::time_point next_frame_at_;
  QTimer frame_timer_;
};

}  // namespace gui::qt
