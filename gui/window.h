// A window: renders its root view each frame (layout, prepaint, paint), keeps the hitboxes,
// listeners and dispatch tree of the last frame, and dispatches input, focus and actions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gui/action.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/input_event.h"
#include "gui/keymap.h"
#include "gui/layout.h"
#include "gui/platform.h"
#include "gui/scene.h"
#include "gui/style.h"

namespace gui {

using HitboxId = std::uint32_t;

// A region that takes part in hit testing this frame. An opaque hitbox hides the ones painted
// before it (below it) where they overlap.
struct Hitbox {
  HitboxId id = 0;
  Bounds bounds;
  bool opaque = true;
  bool is_hovered(const Window& window) const;
};

// What changed in one focus change: the focus paths (root first) before and after.
struct FocusEvent {
  std::vector<FocusId> previous_focus_path;
  std::vector<FocusId> current_focus_path;
  bool is_focus_in(FocusId id) const;   // id on the new path, not on the old
  bool is_focus_out(FocusId id) const;  // id on the old path, not on the new
};

template <class E>
using MouseListener = std::function<void(const E&, DispatchPhase, Window&, App&)>;
template <class E>
using KeyListener = std::function<void(const E&, DispatchPhase, Window&, App&)>;
using ActionListener = std::function<void(const Action&, Window&, App&)>;
// Action listeners of one element, shareable: an element drawn every frame with the same handlers can
// hand over the same table instead of building and copying each listener again.
struct ActionListenerEntry {
  std::type_index type;
  DispatchPhase phase;
  ActionListener fn;
};
using ActionTable = std::vector<ActionListenerEntry>;

// A weak handle on a window: it does nothing once the window is closed, so a task that keeps one
// learns that its window is gone.
class AnyWindowHandle {
 public:
  AnyWindowHandle() = default;
  bool is_open() const { return !window_.expired(); }
  // Runs fn(Window&, App&) as one update while the window is open; returns false (or an empty
  // optional of the result) once it is gone.
  template <class F>
  auto update(App& app, F&& fn) const;
  friend bool operator==(const AnyWindowHandle& a, const AnyWindowHandle& b) {
    return !a.window_.owner_before(b.window_) && !b.window_.owner_before(a.window_);
  }

 private:
  friend class Window;
  explicit AnyWindowHandle(std::weak_ptr<Window*> window) : window_(std::move(window)) {}
  std::weak_ptr<Window*> window_;
};

// A weak handle on a window whose root view is a V.
template <class V>
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(AnyWindowHandle any) : any_(std::move(any)) {}
  const AnyWindowHandle& any() const { return any_; }
  bool is_open() const { return any_.is_open(); }
  // Runs fn(V& root, Window&, Context<V>&) while the window is open; returns false (or an empty
  // optional of the result) once it is gone. A root of another type is a programming error.
  template <class F>
  auto update(App& app, F&& fn) const;

 private:
  AnyWindowHandle any_;
};

class Window {
 public:
  Window(App& app, std::unique_ptr<PlatformWindow> platform_window,
         std::function<AnyView(Window&, App&)> build);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() const { return app_; }
  PlatformWindow& platform_window() const { return *platform_window_; }
  const AnyView& root() const { return *root_; }

  // ---- frame ----
  // Asks for a redraw in the next frame (coalesced).
  void refresh();
  bool is_dirty() const { return dirty_; }
  // Draws a frame now: runs next-frame callbacks, renders, lays out, prepaints, paints, hands the
  // scene to the backend and reports focus changes.
  void draw();
  // Keeps frames coming while something moves: one more frame after this one.
  void request_animation_frame();
  void on_next_frame(std::function<void(Window&, App&)> callback);
  const Scene& scene() const { return scene_; }
  std::uint64_t frame_count() const { return frame_count_; }

  Size viewport_size() const;
  float scale_factor() const { return platform_window_->scale_factor(); }
  float rem_size() const { return rem_size_; }
  void set_rem_size(float size) { rem_size_ = size; }
  bool is_window_active() const { return platform_window_->is_active(); }
  Point mouse_position() const { return mouse_position_; }
  Modifiers modifiers() const { return modifiers_; }
  // The button held since the last press, if any.
  std::optional<MouseButton> pressed_button() const { return pressed_button_; }

  // ---- layout (request_layout phase) ----
  // Inline: every element of a frame comes through here, and the measure moves on as it came.
  LayoutId request_layout(const Style& style, std::span<const LayoutId> children) {
    return layout_.request_layout(style, rem_size_, children);
  }
  LayoutId request_measured_layout(const Style& style, MeasureFn measure) {
    return layout_.request_measured_layout(style, rem_size_, std::move(measure));
  }
  // `content_key` names everything the measure's answers depend on, so that an unchanged element's
  // layout can be reused from the last frame without measuring (see LayoutEngine).
  LayoutId request_measured_layout(const Style& style, MeasureFn measure, LayoutKey content_key) {
    return layout_.request_measured_layout(style, rem_size_, std::move(measure), content_key);
  }
  // A measured leaf with the default style, such as a run of text.
  LayoutId request_measured_layout(MeasureFn measure, LayoutKey content_key) {
    return layout_.request_measured_layout(std::move(measure), content_key);
  }
  // The same with a measure that calls `object`, which outlives the frame's layout.
  LayoutId request_measured_layout(MeasureCall call, void* object, LayoutKey content_key) {
    return layout_.request_measured_layout(call, object, content_key);
  }
  LayoutId request_measured_layout(const Style& style, MeasureCall call, void* object,
                                   LayoutKey content_key) {
    return layout_.request_measured_layout(style, rem_size_, call, object, content_key);
  }
  // A stack shared by nested elements for their children's layout ids: an element pushes its
  // children's ids, requests its layout over them, then pops them.
  std::vector<LayoutId>& child_layout_ids() { return child_layout_ids_; }
  // Bounds of a laid-out node in window coordinates, with the current element offset applied.
  // Inline: prepaint asks it of every element, culled or not.
  Bounds layout_bounds(LayoutId id) const { return layout_.layout_bounds(id).offset(element_offset_); }
  // Where a laid-out node's subtree may paint, in window coordinates (see LayoutEngine); none when
  // it holds an overlay.
  std::optional<Bounds> layout_extent(LayoutId id) const;
  // The node's element paints away from its layout place (overlays): its subtree and the subtrees
  // that hold it are never culled.
  void mark_layout_floating(LayoutId id) { layout_.mark_floating(id); }
  Size layout_content_size(LayoutId id) const;
  // Lays out a separate tree (a deferred overlay) in `available` space.
  void compute_layout(LayoutId root, Size available) { layout_.compute_layout(root, available); }

  // ---- element state ----
  // Runs fn with `id` pushed onto the element id path.
  template <class F>
  decltype(auto) with_element_id(const std::optional<ElementId>& id, F&& fn);
  // The same with an id that may be absent (null).
  template <class F>
  decltype(auto) with_element_id(const ElementId* id, F&& fn);
  // The current element id path, "root/list/item#3".
  const std::string& element_path() const {
    if (path_depth_ < id_stack_.size()) extend_element_path();
    return element_path_;
  }
  // State of type S kept under the current element path across frames while the element is drawn;
  // default-constructed on first use, dropped after a frame that does not use it. Listeners may
  // keep the pointer.
  template <class S>
  std::shared_ptr<S> element_state();
  // An entity kept under `id` (scoped by the current path) across frames while it is used.
  template <class T, class F>
  Entity<T> use_keyed_state(const ElementId& id, F&& init);  // init(Window&, Context<T>&) -> T

  // ---- prepaint and paint ----
  template <class F>
  decltype(auto) with_element_offset(Point offset, F&& fn);
  Point element_offset() const { return element_offset_; }
  // Clips painting and hit testing inside fn to `mask` (intersected with the current mask).
  template <class F>
  decltype(auto) with_content_mask(std::optional<Bounds> mask, F&& fn);
  std::optional<Bounds> content_mask() const { return content_mask_; }
  template <class F>
  decltype(auto) with_text_style(const TextStyleRefinement* refinement, F&& fn);
  const TextStyle& text_style() const { return text_styles_[text_style_depth_]; }
  float line_height() const { return text_style().line_height_px(rem_size_); }
  void set_default_text_style(TextStyle style) {
    text_styles_.front() = std::move(style);
    kept_slots_.front() = nullptr;
  }
  // The inherited text style here as it stays until the next frame begins, with the key of what
  // of it shapes text: the texts of a frame lay out and paint with it instead of a copy each.
  struct KeptTextStyle {
    TextStyle style;
    LayoutKey font_key = 0;
    // The part of a text's layout key that this style and the window give every text set in it,
    // made by the first such text, with the rem size and fonts it was made for, the sizes in
    // pixels it found and the text system that measures them.
    mutable LayoutKey text_key = 0;
    mutable float text_key_rem = 0, text_key_font_size = 0, text_key_line_height = 0;
    mutable std::uint64_t text_key_fonts = 0;
    mutable TextSystem* text_system = nullptr;
  };
  const KeptTextStyle& kept_text_style() {
    if (const KeptTextStyle* kept = kept_slots_[text_style_depth_]) return *kept;
    return keep_text_style();
  }
  // Paints inside fn at `opacity` (groups nest and multiply). At opacity 0 nothing is painted, but
  // hitboxes, listeners and element records are kept, so invisible controls still take the pointer.
  template <class F>
  decltype(auto) with_opacity(float opacity, F&& fn);
  // The opacity paint is drawn at now: the product of the enclosing groups'.
  float paint_opacity() const { return opacity_; }

  Hitbox insert_hitbox(Bounds bounds, bool opaque);
  // Hitboxes under the mouse, topmost first, down to and including the first opaque one.
  bool is_hitbox_hovered(HitboxId id) const;
  void set_cursor_style(CursorStyle cursor, const Hitbox& hitbox);

  void paint_quad(const Quad& quad);
  void paint_shadows(Bounds bounds, CornersF radii, std::span<const BoxShadow> shadows);
  void paint_line(Point origin, float line_height, std::shared_ptr<const ShapedLine> line);
  void paint_path(PathFill path);
  void paint_svg(Bounds bounds, std::string path, Rgba color, float rotation = 0);
  void paint_image(Image image);
  void scene_push_clip(Bounds bounds, CornersF radii = {}) {
    if (opacity_ > 0) scene_.push(PushClip{bounds, radii});
  }
  void scene_pop_clip() {
    if (opacity_ > 0) scene_.push(PopClip{});
  }
  // Records an element id's painted region in the scene (for queries by id).
  std::size_t begin_painted_element() const { return scene_.begin_element(); }
  void end_painted_element(Bounds bounds, std::size_t first) {
    scene_.end_element(element_path(), bounds, first);
  }

  // Draws `element` after the main tree, above it, at `offset` in window coordinates; higher
  // priorities draw later (on top). It keeps the element path and the text style inherited where
  // it was deferred. Returns the overlay's number in this frame, for `anchor_deferred`.
  std::size_t defer_draw(AnyElement element, Point offset, int priority);
  // Called while painting the place an overlay was deferred from: the overlay's key contexts,
  // action handlers and focus then hang below that place on the dispatch tree, so a field in a
  // popup keeps its ancestors' bindings, handlers and focus containment. An overlay that is never
  // anchored hangs below the root.
  void anchor_deferred(std::size_t deferred);

  // Listeners registered during paint live for this frame only. `listener` is called as a
  // MouseListener<E>; it is stored as it comes, without a second wrapper.
  template <class E, class F>
  void on_mouse_event(F&& listener);
  template <class E>
  void on_key_event(KeyListener<E> listener);
  // Capture listeners continue dispatch unless they stop it; bubble listeners stop it unless
  // they call `App::propagate`.
  void on_action(std::type_index action, DispatchPhase phase, ActionListener listener);
  void on_actions(std::shared_ptr<const ActionTable> table);
  template <class A>
  void on_action(std::function<void(const A&, Window&, App&)> listener);  // bubble phase

  // ---- key contexts, focus and dispatch nodes (paint phase) ----
  // An element with a key context, a focus handle or key/action listeners opens a dispatch node
  // around its children.
  void begin_dispatch_node(const KeyContext* context, const FocusHandle* focus);
  void end_dispatch_node();
  // The path of key contexts from the root to the focused element (the root's alone when none).
  std::vector<KeyContext> context_stack() const;
  // Registers the text-input handler of the focused element for this frame.
  void handle_input(const FocusHandle& focus, std::shared_ptr<PlatformInputHandler> handler);

  void focus(const FocusHandle& handle);
  void blur();
  std::optional<FocusId> focused() const { return focused_; }
  bool is_focused(FocusId id) const { return focused_ == id; }
  // Whether `ancestor` is `id` or one of its ancestors on the painted dispatch tree.
  bool is_ancestor_or_self(FocusId ancestor, FocusId id) const;
  // Tab order: tab stops by tab index, then in painting order, wrapping around. A Tab (shift-Tab)
  // that neither a binding nor a key listener handled moves focus this way.
  void focus_next();
  void focus_prev();
  // Runs after every focus change of this window, once the next frame has been painted.
  Subscription on_focus_change(std::function<void(const FocusEvent&, Window&, App&)> listener);
  Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> listener);
  Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> listener);
  // Runs whenever the platform window becomes active or inactive (`is_window_active` tells which).
  Subscription observe_activation(std::function<void(Window&, App&)> observer);

  // ---- input ----
  // Dispatches one platform event; true when something handled it.
  bool dispatch_event(const PlatformInput& event);
  // Inside a mouse listener: marks the event's default reaction (focusing) as taken, so that
  // ancestors do not take it again.
  void prevent_default() { default_prevented_ = true; }
  bool default_prevented() const { return default_prevented_; }
  // Dispatches `action` along the focus path: capture (root first), then bubble (focused first),
  // then the app's global handlers. True when handled.
  bool dispatch_action(const Action& action);
  bool is_action_available(const Action& action) const;

  // ---- window operations ----
  void activate() { platform_window_->activate(); }
  void show_character_palette() { platform_window_->show_character_palette(); }
  void on_should_close(std::function<bool(Window&, App&)> handler) { should_close_ = std::move(handler); }
  Bounds bounds() const { return platform_window_->bounds(); }
  // A weak handle: tasks keep it to learn that the window is gone.
  AnyWindowHandle handle() const;

 private:
  friend struct Hitbox;
  friend class AnyElement;
  struct DispatchNode {
    int parent = -1;
    std::optional<KeyContext> context;
    std::optional<FocusId> focus;
    std::vector<std::pair<std::type_index, std::function<void(const void*, DispatchPhase, Window&, App&)>>>
        key_listeners;
    std::vector<std::shared_ptr<const ActionTable>> action_tables;
  };
  // A mouse listener as registered. Most capture a hitbox and a state or two, which a
  // std::function would put on the heap: they are kept in place, and larger ones in a block of the
  // element pool (a frame registers a few for every control in view).
  class MouseListenerFn {
   public:
    template <class F>
    explicit MouseListenerFn(F&& fn) {
      using T = std::decay_t<F>;
      if constexpr (sizeof(T) <= IN_PLACE && alignof(T) <= alignof(std::max_align_t) &&
                    std::is_nothrow_move_constructible_v<T>) {
        new (storage_) T(std::forward<F>(fn));
        ops_ = &IN_PLACE_OPS<T>;
      } else {
        T* pooled = new (element_pool::allocate(sizeof(T))) T(std::forward<F>(fn));
        new (storage_) T*(pooled);
        ops_ = &POOLED_OPS<T>;
      }
    }
    MouseListenerFn(MouseListenerFn&& other) noexcept : ops_(std::exchange(other.ops_, nullptr)) {
      if (ops_) ops_->relocate(other.storage_, storage_);
    }
    MouseListenerFn& operator=(MouseListenerFn&& other) noexcept {
      if (this != &other) {
        if (ops_) ops_->destroy(storage_);
        ops_ = std::exchange(other.ops_, nullptr);
        if (ops_) ops_->relocate(other.storage_, storage_);
      }
      return *this;
    }
    ~MouseListenerFn() {
      if (ops_) ops_->destroy(storage_);
    }
    void operator()(const void* event, DispatchPhase phase, Window& window, App& app) {
      ops_->call(storage_, event, phase, window, app);
    }

   private:
    static constexpr std::size_t IN_PLACE = 56;
    struct Ops {
      void (*call)(void* storage, const void* event, DispatchPhase phase, Window& window, App& app);
      // Moves the listener from one storage to another, leaving the first empty.
      void (*relocate)(void* from, void* to) noexcept;
      void (*destroy)(void* storage) noexcept;
    };
    template <class T>
    static constexpr Ops IN_PLACE_OPS{
        [](void* s, const void* e, DispatchPhase p, Window& w, App& a) { (*static_cast<T*>(s))(e, p, w, a); },
        [](void* from, void* to) noexcept {
          T* source = static_cast<T*>(from);
          new (to) T(std::move(*source));
          source->~T();
        },
        [](void* s) noexcept { static_cast<T*>(s)->~T(); }};
    template <class T>
    static constexpr Ops POOLED_OPS{
        [](void* s, const void* e, DispatchPhase p, Window& w, App& a) {
          (**static_cast<T**>(s))(e, p, w, a);
        },
        [](void* from, void* to) noexcept { new (to) T*(*static_cast<T**>(from)); },
        [](void* s) noexcept {
          T* pooled = *static_cast<T**>(s);
          pooled->~T();
          element_pool::deallocate(pooled, sizeof(T));
        }};
    const Ops* ops_ = nullptr;
    alignas(std::max_align_t) std::byte storage_[IN_PLACE];
  };
  struct MouseListenerEntry {
    std::type_index type;
    MouseListenerFn fn;
  };
  struct Deferred {
    AnyElement element;
    Point offset;
    int priority;
    std::string path;      // the element id path where it was deferred
    TextStyle text_style;  // the text style inherited there
    std::size_t order;
    int dispatch_parent = -1;  // the dispatch node of that place, once it was painted
  };
  struct FocusListener {
    bool out;  // blur listeners run before the others
    std::shared_ptr<detail::Callback> callback;
    std::function<void(const FocusEvent&, Window&, App&)> fn;
  };
  Subscription add_focus_listener(bool out, std::function<void(const FocusEvent&, Window&, App&)> fn);
  struct ActivationObserver {
    std::shared_ptr<detail::Callback> callback;
    std::function<void(Window&, App&)> fn;
  };
  void active_status_changed(bool active);

  void begin_frame();
  void end_frame();
  // Whether the element laid out at `id`, about to be prepainted under its own id `own_id` (not
  // pushed yet; null when it has none), can be skipped this frame: it lies wholly outside the
  // content mask. A skipped element keeps its element state; one that holds the focus is never
  // skipped. Most elements are decided by one extent read; only those outside look at paths.
  bool cull(LayoutId id, Bounds bounds, const ElementId* own_id) {
    return lies_outside_content_mask(id, bounds) && cull_outside_mask(own_id);
  }
  // The same for an element known to lie wholly outside the content mask.
  bool cull_outside_mask(const ElementId* own_id) {
    // Most culled siblings hold neither the focus nor states: decided here, without a call.
    if (focused_ || !holds_no_states(own_id != nullptr)) return cull_outside(own_id);
    culled_any_ = true;
    return true;
  }
  // For a run of siblings wholly outside the content mask: which of them `cull_outside_mask` culls
  // whatever their id, by whether they have one. It holds until one of them is decided by a call
  // (which may look for states); the caller notes the ones it culled so (`note_culled`).
  struct CullsAtOnce {
    bool with_id = false;
    bool without_id = false;
  };
  CullsAtOnce culls_outside_mask_at_once() const {
    if (focused_) return {};
    return {holds_no_states(true), holds_no_states(false)};
  }
  void note_culled() { culled_any_ = true; }
  // Of the `count` children of the layout node `parent` (each element's node, in order), the range
  // outside which every one lies wholly outside the content mask; all of them when none may be
  // culled. When the layout was asked, child_bounds_ grew by `count`: child i's layout bounds
  // (without the element offset) are at [size - count + i] until the caller pops them.
  LayoutEngine::ChildRange children_reaching_mask(LayoutId parent, std::size_t count) {
    const auto all = LayoutEngine::ChildRange{0, static_cast<std::uint32_t>(count)};
    if (!content_mask_ || (focused_ && focus_place_ == FocusPlace::Unknown)) return all;
    if (layout_.child_count(parent) != count) return all;
    return layout_.children_reaching(parent, element_offset_, *content_mask_, child_bounds_);
  }
  // Known without a search: no state lies below the next element (with an id or without) under the
  // current path.
  bool holds_no_states(bool has_id) const {
    return element_states_.empty() || (has_id && states_depth_ == id_stack_.size() && !states_below_);
  }
  // `bounds`: the element's own, in window coordinates; its extent holds them.
  bool lies_outside_content_mask(LayoutId id, Bounds bounds) const;
  // The rest of the decision for an element outside the mask: its focus and its states.
  bool cull_outside(const ElementId* own_id);
  bool may_hold_focus(const std::string& path) const;
  // The same for the element `own_id` would name below the current path, reading the element's own
  // path only when the focused element may lie below the current one.
  bool may_hold_focus_below(const ElementId* own_id);
  void keep_element_states(const std::string& path);
  // Whether any state may lie below the element with `own_id` under the current path, decided from
  // the current path (kept for the siblings that follow).
  bool may_keep_states_below(const ElementId* own_id);
  // Finds which children of the current path hold states (for the siblings that follow).
  void find_state_children();
  // The path of the first `depth` ids on the stack (the ones below stay as they are).
  const std::string& element_path_at(std::size_t depth) const;
  void extend_element_path() const;
  void pop_element_id();
  void shorten_element_path();
  // Runs fn in the place an overlay was deferred from: its element path and inherited text style.
  template <class F>
  void in_deferred_place(std::string path, const TextStyle& text_style, F&& fn);
  // Makes `style` (the current one, refined when `refinement` is set) the current text style.
  void push_text_style(const TextStyle& style, const TextStyleRefinement* refinement);
  void update_hover();
  void dispatch_mouse(std::type_index type, const void* event);
  bool dispatch_key(const PlatformInput& event);
  bool move_focus_with_tab(const Keystroke& keystroke);
  bool dispatch_action_on_path(const Action& action, const std::vector<int>& path);
  std::vector<int> focus_node_path() const;
  std::vector<FocusId> focus_path_ids(const std::vector<DispatchNode>& nodes,
                                      std::optional<FocusId> focus) const;
  void report_focus_change();
  std::string scoped_key(const ElementId& id) const;

  App& app_;
  std::unique_ptr<PlatformWindow> platform_window_;
  std::optional<AnyView> root_;
  bool dirty_ = true;
  bool frame_requested_ = false;
  bool drawing_ = false;
  bool animation_frame_requested_ = false;
  std::uint64_t frame_count_ = 0;
  float rem_size_ = DEFAULT_REM_SIZE;

  // Mutable: subtrees reused from the last frame are laid out when their insides are first asked for.
  mutable LayoutEngine layout_;
  std::vector<LayoutId> child_layout_ids_;
  // A stack shared by nested elements for their children's bounds while they prepaint them.
  std::vector<Bounds> child_bounds_;
  Scene scene_;
  // The inherited text styles, the current one at text_style_depth_. Slots above it stay for the
  // next push, which assigns into one instead of building a style with its strings each time.
  std::vector<TextStyle> text_styles_;
  std::size_t text_style_depth_ = 0;
  // Per slot of text_styles_, its kept copy once asked for; the copies are made again each frame
  // into the blocks of the last ones, and the first kept_used_ are this frame's.
  std::vector<const KeptTextStyle*> kept_slots_;
  std::vector<std::unique_ptr<KeptTextStyle>> kept_text_styles_;
  std::size_t kept_used_ = 0;
  const KeptTextStyle& keep_text_style();
  Point element_offset_;
  std::optional<Bounds> content_mask_;
  // The element id path is kept as the stack of ids it is made of; the string is made from them
  // only when read, and stays made for the ids below the top while they stay on the stack.
  std::vector<const ElementId*> id_stack_;
  mutable std::string element_path_;            // the path of the first path_depth_ ids
  mutable std::vector<std::size_t> path_ends_;  // its size after each of those ids
  mutable std::size_t path_depth_ = 0;
  std::size_t path_base_ = 0;  // the deferred place's path element_path_ starts with
  // Whether states lie under the path of the first states_depth_ ids: once none does, a culled
  // sibling has none to keep (states made later this frame belong to drawn elements), so the culled
  // siblings that follow skip the search.
  std::size_t states_depth_ = SIZE_MAX;
  bool states_below_ = true;
  // While states lie below that path: the hashes of the ids (as the path spells them) of its
  // children that hold them, sorted (state_children_[state_children_at_]), so that a culled sibling
  // looks up its id instead of making its path and searching the states; a hash that matches by
  // chance only costs that search. None is known below an empty path, whose ids are not preceded by
  // a separator.
  bool state_children_known_ = false;
  std::size_t state_children_at_ = 0;
  // The children found below a few paths, kept across frames while no state is added or dropped
  // (states_version_ counts that): a frame mostly culls below the same parents as the last one.
  struct StateChildren {
    std::string path;
    std::vector<std::uint64_t> hashes;
  };
  std::vector<StateChildren> state_children_;
  std::size_t state_children_used_ = 0;  // the entries of state_children_ made at states_version_
  std::size_t state_children_next_ = 0;  // the entry made next when all are used
  std::uint64_t state_children_version_ = 0;
  std::uint64_t states_version_ = 1;

  std::vector<Hitbox> hitboxes_;
  std::vector<HitboxId> hovered_;  // hit test of the mouse position, topmost first
  std::vector<std::pair<HitboxId, CursorStyle>> cursors_;
  std::vector<MouseListenerEntry> mouse_listeners_;
  std::vector<DispatchNode> nodes_;
  std::vector<int> node_stack_;
  std::unordered_map<FocusId, int> focus_nodes_;
  std::vector<DispatchNode> previous_nodes_;  // the last frame's tree, for the focus path before a change
  std::vector<std::pair<FocusHandle, int>> tab_stops_;
  std::vector<Deferred> deferred_;
  std::shared_ptr<PlatformInputHandler> input_handler_;

  // States stay where they are from frame to frame: a frame that uses one (or culls its element)
  // stamps it with the frame's number, and the frame's end drops the ones left unstamped. Ordered,
  // so that a culled element's subtree is one range of keys.
  struct ElementStateSlot {
    std::shared_ptr<void> state;
    std::uint64_t frame = 0;
  };
  std::map<std::string, ElementStateSlot, std::less<>> element_states_;
  std::uint64_t state_frame_ = 0;  // the number states used by the frame being drawn are stamped with
  std::string state_key_;          // scratch for the key ranges of culled elements
  std::string state_lookup_key_;   // scratch for the key of one state
  std::vector<std::function<void(Window&, App&)>> next_frame_callbacks_;

  std::optional<FocusId> focused_;
  // Where the focused element was painted: unknown after a focus change until a frame finds it
  // (culling waits for that), absent when a whole frame did not paint it.
  enum class FocusPlace { Unknown, Found, Absent } focus_place_ = FocusPlace::Unknown;
  std::string focused_path_;
  // The focusable elements around the focused one, outermost first, as the last frame that drew it
  // nested them: once it is no longer drawn (its sidebar hidden, its dialog closed), keys go to the
  // nearest of them still drawn instead of the window's root alone.
  std::vector<FocusId> focus_ancestors_;
  std::unordered_map<FocusId, std::string> painted_focus_paths_;  // focusable elements of the last frame
  bool focus_found_ = false;                                      // this frame painted the focused element
  bool culled_any_ = false;                                       // this frame skipped an element
  float opacity_ = 1;
  std::optional<FocusId> reported_focus_;  // the focus the last report ended with
  std::vector<FocusId> reported_path_;
  std::vector<FocusListener> focus_listeners_;
  std::function<bool(Window&, App&)> should_close_;
  bool active_ = false;  // the activation last reported to the observers
  std::vector<ActivationObserver> activation_observers_;

  // Weak handles watch this; it goes with the window.
  std::shared_ptr<Window*> alive_ = std::make_shared<Window*>(this);

  bool default_prevented_ = false;
  bool mouse_in_window_ = false;  // no hover before the first pointer event, nor after it left
  Point mouse_position_;
  Modifiers modifiers_;
  std::optional<MouseButton> pressed_button_;
};

// ---- templates ----

template <class F>
auto AnyWindowHandle::update(App& app, F&& fn) const {
  using R = decltype(fn(std::declval<Window&>(), std::declval<App&>()));
  auto window = window_.lock();
  if constexpr (std::is_void_v<R>) {
    if (!window) return false;
    app.update([&](App& a) { fn(**window, a); });
    return true;
  } else {
    if (!window) return std::optional<R>();
    return std::optional<R>(app.update([&](App& a) -> R { return fn(**window, a); }));
  }
}

template <class V>
template <class F>
auto WindowHandle<V>::update(App& app, F&& fn) const {
  return any_.update(app, [&](Window& window, App& a) {
    auto root = window.root().template downcast<V>();
    if (!root) detail::fatal("window root is not of the handle's view type");
    return root->update(a, [&](V& view, Context<V>& cx) { return fn(view, window, cx); });
  });
}

template <class F>
decltype(auto) Window::with_element_id(const std::optional<ElementId>& id, F&& fn) {
  return with_element_id(id ? &*id : nullptr, std::forward<F>(fn));
}

template <class F>
decltype(auto) Window::with_element_id(const ElementId* id, F&& fn) {
  if (!id) return fn();
  id_stack_.push_back(id);
  struct Restore {
    Window& window;
    ~Restore() { window.pop_element_id(); }
  } restore{*this};
  return fn();
}

inline void Window::pop_element_id() {
  id_stack_.pop_back();
  // The states search is cached at a depth the path was made to, so it goes with the path.
  if (path_depth_ > id_stack_.size()) shorten_element_path();
}

inline bool Window::lies_outside_content_mask(LayoutId id, Bounds bounds) const {
  if (!content_mask_) return false;
  // Until the focused element is found, every element is drawn, so that a frame finds it.
  if (focused_ && focus_place_ == FocusPlace::Unknown) return false;
  const Bounds& mask = *content_mask_;
  // Touching the mask counts as inside: an empty element on its edge still takes part.
  const auto touches_mask = [&](const Bounds& b) {
    return b.right() >= mask.left() && b.left() <= mask.right() && b.bottom() >= mask.top() &&
           b.top() <= mask.bottom();
  };
  // An element in view needs no extent: the extent holds its bounds.
  if (touches_mask(bounds)) return false;
  const std::optional<Bounds> laid_out = layout_.layout_extent(id);
  if (!laid_out) return false;
  return !touches_mask(laid_out->offset(element_offset_));
}

template <class S>
std::shared_ptr<S> Window::element_state() {
  const std::string& path = element_path();
  std::string& key = state_lookup_key_;
  key.assign(path);
  key += '@';
  key += typeid(S).name();
  auto it = element_states_.find(key);
  if (it == element_states_.end()) {
    it = element_states_.emplace(key, ElementStateSlot{std::make_shared<S>(), state_frame_}).first;
    ++states_version_;
  } else {
    it->second.frame = state_frame_;
  }
  return std::static_pointer_cast<S>(it->second.state);
}

template <class T, class F>
Entity<T> Window::use_keyed_state(const ElementId& id, F&& init) {
  struct Keyed {
    std::optional<Entity<T>> entity;
  };
  auto slot = with_element_id(id, [&] { return element_state<Keyed>(); });
  if (!slot->entity) slot->entity = app_.new_entity<T>([&](Context<T>& cx) { return init(*this, cx); });
  return *slot->entity;
}

template <class F>
decltype(auto) Window::with_element_offset(Point offset, F&& fn) {
  auto saved = element_offset_;
  element_offset_ = element_offset_ + offset;
  struct Restore {
    Point& target;
    Point value;
    ~Restore() { target = value; }
  } restore{element_offset_, saved};
  return fn();
}

template <class F>
decltype(auto) Window::with_content_mask(std::optional<Bounds> mask, F&& fn) {
  if (!mask) return fn();
  auto saved = content_mask_;
  content_mask_ = content_mask_ ? content_mask_->intersect(*mask) : *mask;
  struct Restore {
    std::optional<Bounds>& target;
    std::optional<Bounds> value;
    ~Restore() { target = value; }
  } restore{content_mask_, saved};
  return fn();
}

template <class F>
decltype(auto) Window::with_text_style(const TextStyleRefinement* refinement, F&& fn) {
  if (!refinement) return fn();
  push_text_style(text_styles_[text_style_depth_], refinement);
  struct Restore {
    std::size_t& depth;
    ~Restore() { --depth; }
  } restore{text_style_depth_};
  return fn();
}

template <class F>
void Window::in_deferred_place(std::string path, const TextStyle& text_style, F&& fn) {
  // The overlay's ids stack on the path of its place; the main tree's stack is empty by now.
  std::vector<const ElementId*> saved_ids = std::move(id_stack_);
  id_stack_.clear();
  element_path_ = std::move(path);
  path_base_ = element_path_.size();
  path_depth_ = 0;
  states_depth_ = SIZE_MAX;
  push_text_style(text_style, nullptr);
  struct Restore {
    Window& window;
    std::vector<const ElementId*> ids;
    ~Restore() {
      --window.text_style_depth_;
      window.id_stack_ = std::move(ids);
      window.element_path_.clear();
      window.path_base_ = 0;
      window.path_depth_ = 0;
      window.states_depth_ = SIZE_MAX;
    }
  } restore{*this, std::move(saved_ids)};
  fn();
}

template <class F>
decltype(auto) Window::with_opacity(float opacity, F&& fn) {
  if (opacity >= 1) return fn();
  struct Restore {
    Window& window;
    float opacity;
    std::optional<std::size_t> group;
    ~Restore() {
      if (group) window.scene_.end_opacity(*group);
      window.opacity_ = opacity;
    }
  } restore{*this, opacity_, std::nullopt};
  // An invisible group records no primitives at all; NaN counts as invisible.
  opacity_ = opacity > 0 ? opacity_ * opacity : 0;
  if (opacity_ > 0) restore.group = scene_.begin_opacity(opacity);
  return fn();
}

template <class E, class F>
void Window::on_mouse_event(F&& listener) {
  mouse_listeners_.push_back({std::type_index(typeid(E)),
                              MouseListenerFn([l = std::forward<F>(listener)](const void* e, DispatchPhase p,
                                                                              Window& w, App& a) mutable {
                                l(*static_cast<const E*>(e), p, w, a);
                              })});
}

template <class E>
void Window::on_key_event(KeyListener<E> listener) {
  if (node_stack_.empty()) return;
  nodes_[node_stack_.back()].key_listeners.push_back(
      {std::type_index(typeid(E)),
       [l = std::move(listener)](const void* e, DispatchPhase p, Window& w, App& a) {
         l(*static_cast<const E*>(e), p, w, a);
       }});
}

template <class A>
void Window::on_action(std::function<void(const A&, Window&, App&)> listener) {
  on_action(std::type_index(typeid(A)), DispatchPhase::Bubble,
            [l = std::move(listener)](const Action& a, Window& w, App& app) {
              l(static_cast<const A&>(a), w, app);
            });
}

}  // namespace gui
