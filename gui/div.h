// `div`: the general container element, with flex layout, paint styles, children and listeners.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/focus.h"
#include "gui/keymap.h"
#include "gui/scroll.h"
#include "gui/styled.h"
#include "gui/window.h"

namespace gui {

using ClickListener = std::function<void(const ClickEvent&, Window&, App&)>;

// The pointer moved while a drag of T is in progress; `bounds` are the listening element's.
template <class T>
struct DragMoveEvent {
  MouseMoveEvent event;
  Bounds bounds;
  const T& payload;
};

// A drag starts after the pointer moved this far with the button held.
inline constexpr float DRAG_THRESHOLD = 3;
template <class E>
using ElementMouseListener = std::function<void(const E&, Window&, App&)>;

// A div is a handle on its node, which holds everything it was given: views build thousands of
// divs a frame and pass them around by value, so moving one moves a pointer, and the tree adopts
// the node without copying it. The node is made on first use; a moved-from div is an empty one.
class Div final : public NodeHandle<Div>, public Styled<Div> {
 public:
  Div() = default;
  Div(Div&&) noexcept = default;
  Div& operator=(Div&&) noexcept = default;

  // Identity and keys.
  Div&& id(ElementId id) && {
    node().id = std::move(id);
    return std::move(*this);
  }
  Div&& key_context(std::string_view context) &&;
  // The same, with a context parsed once by the caller.
  Div&& key_context(const KeyContext& context) &&;
  Div&& track_focus(const FocusHandle& handle) &&;
  // Makes this div's hitbox hide whatever was painted below it.
  Div&& occlude() && {
    node().occlude = true;
    return std::move(*this);
  }
  Div&& track_scroll(const ScrollHandle& handle) && {
    node().rare_parts().scroll_handle = handle;
    return std::move(*this);
  }

  // Children.
  Div&& child(AnyElement element) && {
    node().add_child(std::move(element));
    return std::move(*this);
  }
  Div& child(AnyElement element) & {
    node().add_child(std::move(element));
    return *this;
  }
  // An element (never empty) goes straight into the children, without an `AnyElement` in between.
  template <std::derived_from<Element> E>
  Div&& child(E&& element) && {
    node().children.emplace_back(std::move(element));
    return std::move(*this);
  }
  template <std::derived_from<Element> E>
  Div& child(E&& element) & {
    node().children.emplace_back(std::move(element));
    return *this;
  }
  Div&& children(std::vector<AnyElement> elements) && {
    Node& n = node();
    n.children.reserve(n.children.size() + elements.size());
    for (auto& e : elements) n.add_child(std::move(e));
    return std::move(*this);
  }

  // Paint styles applied while the pointer is over this div, or while it is pressed (needs an id).
  Div&& hover(std::function<StyleBuilder(StyleBuilder)> refine) &&;
  Div&& active(std::function<StyleBuilder(StyleBuilder)> refine) &&;
  // Names this div as a group; descendants refine their style while it is hovered.
  Div&& group(std::string name) &&;
  // Paint styles applied while the nearest enclosing group of that name is hovered.
  Div&& group_hover(std::string group, std::function<StyleBuilder(StyleBuilder)> refine) &&;

  // Mouse listeners: they run in the bubble phase while the pointer is over this div's hitbox
  // (`capture_` ones in the capture phase); a listener calls `App::stop_propagation` to stop.
  Div&& on_mouse_down(MouseButton button, ElementMouseListener<MouseDownEvent> l) &&;
  Div&& capture_mouse_down(MouseButton button, ElementMouseListener<MouseDownEvent> l) &&;
  Div&& on_mouse_up(MouseButton button, ElementMouseListener<MouseUpEvent> l) &&;
  Div&& on_mouse_move(ElementMouseListener<MouseMoveEvent> l) &&;
  Div&& on_scroll_wheel(ElementMouseListener<ScrollWheelEvent> l) &&;
  // A press anywhere outside this div.
  Div&& on_mouse_down_out(ElementMouseListener<MouseDownEvent> l) &&;
  // A left press and release over this div; needs an id.
  Div&& on_click(ClickListener l) &&;
  // The pointer entered (true) or left (false) this div; needs an id.
  Div&& on_hover(std::function<void(bool, Window&, App&)> l) &&;

  // Keys and actions on the focus path through this div.
  Div&& on_key_down(ElementMouseListener<KeyDownEvent> l) &&;
  Div&& capture_key_down(ElementMouseListener<KeyDownEvent> l) &&;
  Div&& on_key_up(ElementMouseListener<KeyUpEvent> l) &&;
  // Bubble phase: dispatch stops after the handler unless it calls `App::propagate`.
  template <class A>
  Div&& on_action(std::function<void(const A&, Window&, App&)> handler) && {
    node().add_action({std::type_index(typeid(A)), DispatchPhase::Bubble,
                       [h = std::move(handler)](const Action& a, Window& w, App& app) {
                         h(static_cast<const A&>(a), w, app);
                       }});
    return std::move(*this);
  }
  // Capture phase: dispatch continues after the handler unless it calls `App::stop_propagation`.
  template <class A>
  Div&& capture_action(std::function<void(const A&, Window&, App&)> handler) && {
    node().add_action({std::type_index(typeid(A)), DispatchPhase::Capture,
                       [h = std::move(handler)](const Action& a, Window& w, App& app) {
                         h(static_cast<const A&>(a), w, app);
                       }});
    return std::move(*this);
  }
  // A table of listeners built once and shared by every frame's copy of an element.
  Div&& actions(std::shared_ptr<const ActionTable> table) && {
    auto& keys = node().keys();
    keys.action_tables.push_back(std::move(table));
    keys.own_actions.reset();
    return std::move(*this);
  }

  // Drag and drop. A left press and a move of a few pixels starts dragging `payload` (needs an
  // id); `view` draws what follows the pointer. Drag-move listeners hear every move of a drag
  // of their type, anywhere; drop listeners hear a release over this div, innermost target
  // first, and the drop goes on outward until a listener calls `App::stop_propagation`.
  template <class T, class F>
  Div&& on_drag(T payload, F view) && {
    node().drags().drag =
        DragSource{std::type_index(typeid(T)), std::make_shared<const T>(std::move(payload)),
                   [view = std::move(view)](const void* p, Point offset, Window& w,
                                            App& a) -> std::function<AnyElement(Window&, App&)> {
                     return view(*static_cast<const T*>(p), offset, w, a);
                   }};
    return std::move(*this);
  }
  // Runs when a drag from this div is about to begin, with the move that crossed the threshold;
  // returning false keeps it from beginning (until the next press). The hook may stop the move's
  // propagation like any mouse listener.
  Div&& on_drag_start(std::function<bool(const MouseMoveEvent&, Window&, App&)> hook) && {
    node().drags().drag_start = std::move(hook);
    return std::move(*this);
  }
  template <class T>
  Div&& on_drag_move(std::function<void(const DragMoveEvent<T>&, Window&, App&)> listener) && {
    node().drags().drag_move.push_back(
        {std::type_index(typeid(T)),
         [l = std::move(listener)](const void* p, const MouseMoveEvent& e, Bounds b, Window& w, App& a) {
           l(DragMoveEvent<T>{e, b, *static_cast<const T*>(p)}, w, a);
         }});
    return std::move(*this);
  }
  template <class T>
  Div&& on_drop(std::function<void(const T&, Window&, App&)> listener) && {
    node().drags().drop.push_back(
        {std::type_index(typeid(T)), [l = std::move(listener)](const void* p, Window& w, App& a) {
           l(*static_cast<const T*>(p), w, a);
         }});
    return std::move(*this);
  }

 private:
  friend class Styled<Div>;
  friend class NodeHandle<Div>;
  template <class E>
  struct MouseEntry {
    std::optional<MouseButton> button;
    DispatchPhase phase;
    ElementMouseListener<E> fn;
  };
  struct DragSource {
    std::type_index type;
    std::shared_ptr<const void> payload;
    std::function<std::function<AnyElement(Window&, App&)>(const void*, Point, Window&, App&)> view;
  };
  struct DragMoveEntry {
    std::type_index type;
    std::function<void(const void*, const MouseMoveEvent&, Bounds, Window&, App&)> fn;
  };
  struct DropEntry {
    std::type_index type;
    std::function<void(const void*, Window&, App&)> fn;
  };
  // The listeners, by kind, each made when the first of its kind is added: most divs have none,
  // and a div with one listener makes the containers of that kind only.
  struct PointerListeners : element_pool::Pooled {
    std::vector<MouseEntry<MouseDownEvent>> mouse_down;
    std::vector<MouseEntry<MouseUpEvent>> mouse_up;
    std::vector<ElementMouseListener<MouseMoveEvent>> mouse_move;
    std::vector<ElementMouseListener<ScrollWheelEvent>> scroll_wheel;
    std::vector<ElementMouseListener<MouseDownEvent>> mouse_down_out;
  };
  struct KeyListeners : element_pool::Pooled {
    std::optional<KeyContext> key_context;
    std::optional<FocusHandle> focus;
    std::vector<std::pair<DispatchPhase, ElementMouseListener<KeyDownEvent>>> key_down;
    std::vector<ElementMouseListener<KeyUpEvent>> key_up;
    // In the order they were added; listeners added one by one go into a table of the div's own.
    std::vector<std::shared_ptr<const ActionTable>> action_tables;
    std::shared_ptr<ActionTable> own_actions;
  };
  struct HoverListeners : element_pool::Pooled {
    std::function<void(bool, Window&, App&)> hover_listener;
    std::function<StyleBuilder(StyleBuilder)> hover_style;
    std::function<StyleBuilder(StyleBuilder)> active_style;
    std::string group;
    std::string group_hover_name;
    std::function<StyleBuilder(StyleBuilder)> group_hover_style;
  };
  struct DragListeners : element_pool::Pooled {
    std::optional<DragSource> drag;
    std::function<bool(const MouseMoveEvent&, Window&, App&)> drag_start;
    std::vector<DragMoveEntry> drag_move;
    std::vector<DropEntry> drop;
  };
  // Kept in the div's rare parts until paint moves them to this frame's click listener, which
  // outlives the div: a div scrolled out of view makes no block for them. Nearly every clickable div
  // has one listener: it is kept in place, and any more go to a vector from the element pool.
  class ClickListeners {
   public:
    explicit ClickListeners(ClickListener&& first) : first_(std::move(first)) {}
    void push_back(ClickListener&& listener) { more_.push_back(std::move(listener)); }
    template <class F>
    void for_each(F&& fn) const {
      fn(first_);
      for (const ClickListener& l : more_) fn(l);
    }

   private:
    ClickListener first_;
    std::vector<ClickListener, element_pool::Allocator<ClickListener>> more_;
  };

  // The children of a div: most divs hold one, kept in place; more move to a block of their own
  // from the element pool.
  class Children {
   public:
    Children() = default;
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() {
      if (spilled())
        drop_block();
      else if (size_ != 0)
        in_place()->~AnyElement();
    }
    AnyElement* begin() { return spilled() ? block_ : in_place(); }
    AnyElement* end() { return begin() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void reserve(std::size_t capacity) {
      if (capacity > capacity_) grow(capacity);
    }
    // Makes the next child from what an `AnyElement` is made of.
    template <class E>
    void emplace_back(E&& element) {
      // The first block holds four: a div with more than one child mostly has a few (a tool bar's
      // buttons), which then move once instead of twice.
      if (size_ == capacity_) grow(capacity_ == 1 ? 4 : std::size_t{capacity_} * 2);
      new (begin() + size_) AnyElement(std::forward<E>(element));
      ++size_;
    }

   private:
    bool spilled() const { return capacity_ > 1; }
    AnyElement* in_place() { return reinterpret_cast<AnyElement*>(in_place_); }
    void grow(std::size_t capacity);
    // Drops the children that moved to a block, and the block.
    void drop_block();

    // The one child in place, or once there are more, the block they moved to.
    union {
      alignas(AnyElement) std::byte in_place_[sizeof(AnyElement)];
      AnyElement* block_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
  };

  // What few divs are given (listeners of any kind, a scroll handle) and what only they and divs
  // with a cursor or scrolling overflow take each frame (a hitbox): one pointer in a div that only
  // lays out, made when the first of them is set.
  struct RareParts : element_pool::Pooled {
    ~RareParts();
    std::unique_ptr<PointerListeners> pointer;
    std::unique_ptr<KeyListeners> key_listeners;
    std::unique_ptr<HoverListeners> hover_listeners;
    std::unique_ptr<DragListeners> drag_listeners;
    std::optional<ClickListeners> click;
    std::optional<ScrollHandle> scroll_handle;
    // Per-frame results.
    std::optional<Hitbox> hitbox;

    // Whether a listener needs the pointer over the div.
    bool listens_to_pointer() const;
    bool is_dispatch_node() const;
  };

  // What the element tree holds: the div's children, id, rare parts and style, and this frame's
  // layout. What dropping and laying out read of every node comes first: the children, id and rare
  // parts share the line of the node's vtable.
  struct Node final : Element {
    Children children;
    element_pool::OptionalBox<ElementId> id;
    std::unique_ptr<RareParts> rare;
    LayoutId layout_id = 0;
    bool occlude = false;
    Style style;

    void add_child(AnyElement&& element) {
      if (!element.empty()) children.emplace_back(std::move(element));
    }
    RareParts& rare_parts() {
      if (!rare) rare.reset(new RareParts);
      return *rare;
    }
    PointerListeners& pointers() {
      auto& r = rare_parts();
      if (!r.pointer) r.pointer.reset(new PointerListeners);
      return *r.pointer;
    }
    KeyListeners& keys() {
      auto& r = rare_parts();
      if (!r.key_listeners) r.key_listeners.reset(new KeyListeners);
      return *r.key_listeners;
    }
    HoverListeners& hovers() {
      auto& r = rare_parts();
      if (!r.hover_listeners) r.hover_listeners.reset(new HoverListeners);
      return *r.hover_listeners;
    }
    DragListeners& drags() {
      auto& r = rare_parts();
      if (!r.drag_listeners) r.drag_listeners.reset(new DragListeners);
      return *r.drag_listeners;
    }
    void add_click(ClickListener&& listener) {
      auto& r = rare_parts();
      if (r.click)
        r.click->push_back(std::move(listener));
      else
        r.click.emplace(std::move(listener));
    }
    void add_action(ActionListenerEntry entry) {
      auto& k = keys();
      if (!k.own_actions) {
        k.own_actions = std::make_shared<ActionTable>();
        k.action_tables.push_back(k.own_actions);
      }
      k.own_actions->push_back(std::move(entry));
    }

    std::optional<ElementId> element_id() const override { return id; }
    const ElementId* element_id_in(std::optional<ElementId>&) const override { return id ? &*id : nullptr; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

   private:
    bool needs_hitbox() const;
    const Hitbox* hitbox() const { return rare && rare->hitbox ? &*rare->hitbox : nullptr; }
    const HoverListeners* hover_listeners() const { return rare ? rare->hover_listeners.get() : nullptr; }
    // Registers the scroll handle's geometry and gives the offset the children are drawn at.
    Point update_scroll(Bounds bounds, Window& window);
    static void paint_background(Bounds bounds, const Style& style, Window& window);
    void register_key_listeners(const KeyListeners& k, Window& window);
    void register_listeners(Bounds bounds, Window& window);
    // The steps of registering this frame's listeners, by kind.
    static void register_pointer_listeners(const PointerListeners& l, Hitbox hitbox, Window& window);
    static void register_focus_on_press(const FocusHandle& focus, Hitbox hitbox, Window& window);
    static void register_drop_targets(const DragListeners& l, Hitbox hitbox, Bounds bounds, Window& window);
    static void register_drag_source(const DragListeners& l, Hitbox hitbox, Bounds bounds, Window& window);
    static void register_click(ClickListeners&& listeners, Hitbox hitbox, Window& window);
    static void register_hover(const HoverListeners& l, Hitbox hitbox, Window& window);
    static void register_press_style(Hitbox hitbox, Window& window);
    static void register_scroll_wheel(const ScrollHandle& handle, Hitbox hitbox, const Style& style,
                                      Window& window);
  };
  Node& node() {
    if (!node_) make_node();
    return static_cast<Node&>(*node_);
  }
  void make_node();
  // For `Styled`: the style lives in the node.
  Style& mutable_style() { return node().style; }
  const Style& const_style() const;
};

inline Div div() {
  return Div();
}

}  // namespace gui
