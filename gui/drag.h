// In-window drag and drop with typed payloads.
//
// A `drag_source` around an element starts a drag when the left button, pressed over it, moves
// beyond a small threshold: the payload becomes the app's active drag and a view built from it
// follows the pointer (drawn by `drag_overlay`, which the window's root places once). While the
// drag is active every `drop_target` drag-move listener for the payload's type hears every move,
// with its own bounds; releasing the button drops the payload on the targets under the pointer,
// innermost first, until a listener stops propagation. A release elsewhere, or `cancel_drag`, ends
// the drag without a drop.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"

namespace gui {

// How far the pointer moves with the button held before a press becomes a drag.
inline constexpr float DRAG_THRESHOLD = 2.0f;
// The drag view draws above every other deferred overlay.
inline constexpr int DRAG_VIEW_PRIORITY = 1 << 20;

template <class T>
struct DragMoveEvent {
  MouseMoveEvent event;
  // The bounds of the target whose listener hears the move.
  Bounds bounds;
  const T& payload;
};

namespace detail {

struct DragPayload {
  std::type_index type = std::type_index(typeid(void));
  std::shared_ptr<const void> value;
  // The drag view and what keeps its entity alive while the drag lasts.
  std::function<std::pair<AnyView, std::any>(Window&, App&)> build_view;
  std::function<void(const MouseMoveEvent&, Window&, App&)> on_start;
};

// The app's drag state; one pointer, so one drag at a time.
struct DragDrop {
  struct Pending {
    DragPayload payload;
    Point origin;
    Window* window = nullptr;
  };
  struct Active {
    DragPayload payload;
    std::optional<AnyView> view;
    std::any view_entity;
    Point position;
    Window* window = nullptr;
  };
  std::optional<Pending> pending;
  std::optional<Active> active;
  // The payload of a drag just released, offered to drop targets during that release only.
  std::optional<Active> dropping;
  // The window and frame whose tracking listeners are registered, so that they exist once.
  Window* tracked_window = nullptr;
  std::uint64_t tracked_frame = 0;
};

DragDrop& drag_drop(App& app);
// Registers, once per frame, the window-level listeners that start, follow and end drags.
void track_drags(Window& window, App& app);
void arm_drag(Window& window, App& app, Point origin, DragPayload payload);

}  // namespace detail

bool has_active_drag(App& app);
// The active drag's payload when it is a T.
template <class T>
const T* active_drag(App& app) {
  auto& d = detail::drag_drop(app);
  if (!d.active || d.active->payload.type != std::type_index(typeid(T))) return nullptr;
  return static_cast<const T*>(d.active->payload.value.get());
}
// Ends the active (or about to start) drag without a drop.
void cancel_drag(App& app);

template <class T>
class DragSource final : public Element {
 public:
  using ViewBuilder = std::function<std::pair<AnyView, std::any>(const T&, Window&, App&)>;
  using StartListener = std::function<void(const T&, const MouseMoveEvent&, Window&, App&)>;

  DragSource(AnyElement child, T payload, ViewBuilder view)
      : child_(std::move(child)),
        payload_(std::make_shared<const T>(std::move(payload))),
        view_(std::move(view)) {}
  // Runs when the drag starts, before the drag view is built.
  DragSource&& on_drag_start(StartListener listener) && {
    on_start_ = std::move(listener);
    return std::move(*this);
  }

  LayoutId request_layout(Window& window, App& app) override { return child_.request_layout(window, app); }
  void prepaint(Bounds bounds, Window& window, App& app) override {
    child_.prepaint(window, app);
    hitbox_ = window.insert_hitbox(bounds, false);
  }
  void paint(Bounds, Window& window, App& app) override {
    detail::track_drags(window, app);
    if (hitbox_) {
      window.on_mouse_event<MouseDownEvent>(
          [hitbox = *hitbox_, payload = payload_, view = view_, start = on_start_](
              const MouseDownEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase != DispatchPhase::Bubble || e.button != MouseButton::Left || !hitbox.is_hovered(w))
              return;
            detail::DragPayload p;
            p.type = std::type_index(typeid(T));
            p.value = payload;
            p.build_view = [payload, view](Window& w2, App& a2) { return view(*payload, w2, a2); };
            if (start)
              p.on_start = [payload, start](const MouseMoveEvent& m, Window& w2, App& a2) {
                start(*payload, m, w2, a2);
              };
            detail::arm_drag(w, a, e.position, std::move(p));
          });
    }
    child_.paint(window, app);
  }

 private:
  AnyElement child_;
  std::shared_ptr<const T> payload_;
  ViewBuilder view_;
  StartListener on_start_;
  std::optional<Hitbox> hitbox_;
};

// `make_view(payload, window, app)` returns the entity of the drag view, kept while the drag lasts.
template <class T, class F>
DragSource<T> drag_source(AnyElement child, T payload, F make_view) {
  typename DragSource<T>::ViewBuilder builder = [make_view = std::move(make_view)](const T& p, Window& w,
                                                                                   App& a) {
    auto entity = make_view(p, w, a);
    return std::pair<AnyView, std::any>(AnyView(entity), std::any(entity));
  };
  return DragSource<T>(std::move(child), std::move(payload), std::move(builder));
}

class DropTarget final : public Element {
 public:
  explicit DropTarget(AnyElement child) : child_(std::move(child)) {}

  template <class T>
  DropTarget&& on_drag_move(std::function<void(const DragMoveEvent<T>&, Window&, App&)> listener) && {
    moves_.push_back([l = std::move(listener)](const MouseMoveEvent& e, Bounds bounds, const void* payload,
                                               std::type_index type, Window& w, App& a) {
      if (type == std::type_index(typeid(T)))
        l(DragMoveEvent<T>{e, bounds, *static_cast<const T*>(payload)}, w, a);
    });
    return std::move(*this);
  }
  template <class T>
  DropTarget&& on_drop(std::function<void(const T&, Window&, App&)> listener) && {
    drops_.push_back([l = std::move(listener)](const void* payload, std::type_index type, Window& w, App& a) {
      if (type == std::type_index(typeid(T))) l(*static_cast<const T*>(payload), w, a);
    });
    return std::move(*this);
  }

  LayoutId request_layout(Window& window, App& app) override { return child_.request_layout(window, app); }
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  using MoveFn =
      std::function<void(const MouseMoveEvent&, Bounds, const void*, std::type_index, Window&, App&)>;
  using DropFn = std::function<void(const void*, std::type_index, Window&, App&)>;
  AnyElement child_;
  std::vector<MoveFn> moves_;
  std::vector<DropFn> drops_;
  std::optional<Hitbox> hitbox_;
};

inline DropTarget drop_target(AnyElement child) {
  return DropTarget(std::move(child));
}

// Draws the active drag's view with its top left at the pointer, above everything; place one in
// the window's root.
class DragOverlay final : public Element {
 public:
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds, Window& window, App& app) override { detail::track_drags(window, app); }
};

inline DragOverlay drag_overlay() {
  return DragOverlay();
}

}  // namespace gui
