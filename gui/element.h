// Elements: what views render each frame, laid out, prepainted and painted by the window.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "gui/app.h"
#include "gui/element_pool.h"
#include "gui/geometry.h"
#include "gui/layout.h"

namespace gui {

class Window;

// An element's id: a name, a name plus an index ("item", 3), or a number (an entity id). Ids are
// scoped by the ids of the enclosing elements, so the same name may repeat under other parents.
struct ElementId {
  std::string name;
  std::optional<std::uint64_t> index;

  ElementId(std::string n) : name(std::move(n)) {}
  ElementId(const char* n) : name(n) {}
  ElementId(std::string n, std::uint64_t i) : name(std::move(n)), index(i) {}
  ElementId(const char* n, std::uint64_t i) : name(n), index(i) {}
  explicit ElementId(std::uint64_t i) : index(i) {}
  // "name", "name#3" or "#3".
  std::string to_string() const;
  void append_to(std::string& out) const;
  friend bool operator==(const ElementId&, const ElementId&) = default;
};

// The element interface. An element lives for one frame: `request_layout` adds its layout node
// (after its children's), `prepaint` receives its bounds and registers hitboxes, `paint` draws
// into the scene and registers listeners for this frame. Elements come from the element pool: a
// frame makes and drops thousands.
class Element : public element_pool::Pooled {
 public:
  virtual ~Element() = default;
  virtual std::optional<ElementId> element_id() const { return std::nullopt; }
  // The id without copying it, for the window's id path: elements that keep their id hand it out;
  // the others answer through `scratch`.
  virtual const ElementId* element_id_in(std::optional<ElementId>& scratch) const {
    scratch = element_id();
    return scratch ? &*scratch : nullptr;
  }
  virtual LayoutId request_layout(Window& window, App& app) = 0;
  virtual void prepaint(Bounds bounds, Window& window, App& app) = 0;
  virtual void paint(Bounds bounds, Window& window, App& app) = 0;
};

// An element that is a handle on a node holding all it was given: views build thousands a frame and
// pass them by value, so moving one moves a pointer, and the tree adopts the node as it is
// (`take_element`). `Self::node()` makes the node of an empty (new or moved-from) handle.
template <class Self>
class NodeHandle : public Element {
 public:
  NodeHandle() = default;
  NodeHandle(NodeHandle&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  NodeHandle& operator=(NodeHandle&& other) noexcept {
    if (this != &other) {
      delete node_;
      node_ = std::exchange(other.node_, nullptr);
    }
    return *this;
  }
  ~NodeHandle() override { delete node_; }

  std::optional<ElementId> element_id() const override { return node_ ? node_->element_id() : std::nullopt; }
  const ElementId* element_id_in(std::optional<ElementId>& scratch) const override {
    return node_ ? node_->element_id_in(scratch) : nullptr;
  }
  // Whether `node`, taken from such a handle, holds an id: read from its final type without a
  // virtual call. A node's id is given before the tree adopts it, so the tree reads this once.
  static bool holds_element_id(const Element& node) {
    std::optional<ElementId> unused;
    return static_cast<const typename Self::Node&>(node).element_id_in(unused);
  }
  LayoutId request_layout(Window& window, App& app) override { return made().request_layout(window, app); }
  void prepaint(Bounds bounds, Window& window, App& app) override { made().prepaint(bounds, window, app); }
  void paint(Bounds bounds, Window& window, App& app) override { made().paint(bounds, window, app); }
  // Hands the node to the element tree; this handle is left empty.
  std::unique_ptr<Element> take_element() && {
    made();
    return std::unique_ptr<Element>(std::exchange(node_, nullptr));
  }

 protected:
  explicit NodeHandle(Element* node) : node_(node) {}
  Element* node_ = nullptr;  // owned

 private:
  Element& made() { return static_cast<Self&>(*this).node(); }
};

class AnyElement;

// A view: an entity type with `AnyElement render(Window&, Context<V>&)` (or any element type).
template <class V>
concept Render = requires(V& v, Window& w, Context<V>& cx) {
  v.render(w, cx);
};

// A component rendered once from its value: `render(Window&, App&) &&` returns its element.
template <class C>
concept RenderOnce = requires(C&& c, Window& w, App& a) {
  std::move(c).render(w, a);
};

// A type-erased element owned by its parent.
class AnyElement {
 public:
  AnyElement() = default;
  template <class E>
  requires std::derived_from<std::remove_cvref_t<E>, Element> AnyElement(E&& e)
      : element_(box(std::forward<E>(e))), known_id_(known_id_of<E>(*element_)) {}
  template <class C>
  requires(RenderOnce<C> && !std::derived_from<std::remove_cvref_t<C>, Element>) AnyElement(C&& component);
  template <class V>
  requires Render<V> AnyElement(const Entity<V>& view);
  explicit AnyElement(std::unique_ptr<Element> e) : element_(std::move(e)) {}

  // A moved-from element is empty, and empty ones are asked (and answer nothing).
  AnyElement(AnyElement&& other) noexcept
      : element_(std::move(other.element_)),
        layout_id_(other.layout_id_),
        bounds_(other.bounds_),
        culled_(other.culled_),
        known_id_(std::exchange(other.known_id_, KnownId::Unknown)) {}
  AnyElement& operator=(AnyElement&& other) noexcept {
    element_ = std::move(other.element_);
    layout_id_ = other.layout_id_;
    bounds_ = other.bounds_;
    culled_ = other.culled_;
    known_id_ = std::exchange(other.known_id_, KnownId::Unknown);
    return *this;
  }

  bool empty() const { return !element_; }
  Element* get() const { return element_.get(); }

  // Inline: a parent lays out its children in a loop, and most of them have no id to push.
  LayoutId request_layout(Window& window, App& app) {
    if (known_id_ == KnownId::None) return layout_id_ = element_->request_layout(window, app);
    return request_layout_under_id(window, app);
  }
  void prepaint(Window& window, App& app);
  // Prepaints `children`, whose layout nodes are the children of `parent` in order, as `prepaint`
  // does each: the ones that lie wholly outside the content mask are found in one pass over the
  // layout, not asked one by one.
  static void prepaint_children(std::span<AnyElement> children, LayoutId parent, Window& window, App& app);
  void paint(Window& window, App& app);
  // Lays this element out on its own (deferred overlays): at `origin`, in `available` space.
  void layout_as_root(Point origin, Size available, Window& window, App& app);
  // Its layout bounds, known from prepaint on, culled or not.
  Bounds bounds() const { return bounds_; }
  LayoutId layout_id() const { return layout_id_; }
  // Whether this frame's prepaint skipped it: it lay wholly outside the content mask. A culled
  // element paints nothing, registers no hitboxes or listeners and records no painted bounds.
  bool culled() const { return culled_; }

 private:
  // An element that keeps its state behind a pointer hands that over (`take_element() &&`);
  // any other is moved into a block of its own.
  template <class E>
  static constexpr bool hands_over = !std::is_lvalue_reference_v<E> && requires(std::remove_cvref_t<E> && t) {
    { std::move(t).take_element() } -> std::convertible_to<std::unique_ptr<Element>>;
  };
  template <class E>
  static std::unique_ptr<Element> box(E&& e) {
    using T = std::remove_cvref_t<E>;
    if constexpr (hands_over<E>)
      return std::move(e).take_element();
    else
      return std::make_unique<T>(std::forward<E>(e));
  }

  // What is known of the element's id without asking it: nothing (it is asked each time), that it
  // has none, or that it holds one. Known for the nodes handed over by handles that say so
  // (`holds_element_id`).
  enum class KnownId : std::uint8_t { Unknown, None, Held };
  template <class E>
  static KnownId known_id_of(const Element& boxed) {
    using T = std::remove_cvref_t<E>;
    if constexpr (hands_over<E> && requires {
                    { T::holds_element_id(boxed) } -> std::same_as<bool>;
                  })
      return T::holds_element_id(boxed) ? KnownId::Held : KnownId::None;
    else
      return KnownId::Unknown;
  }
  // The element's id for the id path (null when it has none); `scratch` holds one made for the call.
  const ElementId* own_id(std::optional<ElementId>& scratch) const {
    return known_id_ == KnownId::None ? nullptr : element_->element_id_in(scratch);
  }
  LayoutId request_layout_under_id(Window& window, App& app);
  // `prepaint` for an element known to lie wholly outside the content mask.
  void prepaint_outside(Bounds bounds, Window& window, App& app);
  // `prepaint_outside` for each of `children`, whose layout bounds are the window's child bounds
  // from `first_bounds` on.
  static void prepaint_all_outside(std::span<AnyElement> children, std::size_t first_bounds, Window& window,
                                   App& app);

  std::unique_ptr<Element> element_;
  LayoutId layout_id_ = 0;
  Bounds bounds_;
  bool culled_ = false;
  KnownId known_id_ = KnownId::Unknown;  // None only while element_ is set
};

// An element that renders a component lazily, when the window lays it out.
class ComponentElement final : public Element {
 public:
  explicit ComponentElement(std::function<AnyElement(Window&, App&)> render) : render_(std::move(render)) {}
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds, Window& window, App& app) override { child_.prepaint(window, app); }
  void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

 private:
  std::function<AnyElement(Window&, App&)> render_;
  AnyElement child_;
};

// A strong view handle without its type, for window roots and children.
class AnyView {
 public:
  template <class V>
  requires Render<V> AnyView(const Entity<V>& view);
  EntityId entity_id() const { return id_; }
  AnyElement render(Window& window, App& app) const { return render_(window, app); }
  // The view's entity when it is a V.
  template <class V>
  std::optional<Entity<V>> downcast() const {
    if (type_ != std::type_index(typeid(V))) return std::nullopt;
    return *static_cast<const Entity<V>*>(entity_.get());
  }

 private:
  EntityId id_;
  std::function<AnyElement(Window&, App&)> render_;
  std::type_index type_ = typeid(void);
  std::shared_ptr<const void> entity_;  // an Entity<V> of type_
};

// An element that renders a view when laid out; the window notes which views it drew.
class ViewElement final : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  std::optional<ElementId> element_id() const override { return ElementId(view_.entity_id()); }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds, Window& window, App& app) override { child_.prepaint(window, app); }
  void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

 private:
  AnyView view_;
  AnyElement child_;
};

template <class C>
requires(RenderOnce<C> &&
         !std::derived_from<std::remove_cvref_t<C>, Element>) AnyElement::AnyElement(C&& component)
    : element_(std::make_unique<ComponentElement>(
          [c = std::make_shared<std::remove_cvref_t<C>>(std::forward<C>(component))](Window& w, App& a) {
            return AnyElement(std::move(*c).render(w, a));
          })) {}

template <class V>
requires Render<V> AnyView::AnyView(const Entity<V>& view)
    : id_(view.entity_id()),
      render_([view](Window& w, App& a) -> AnyElement {
        return view.update(a, [&](V& v, Context<V>& cx) { return AnyElement(v.render(w, cx)); });
      }),
      type_(typeid(V)),
      entity_(std::make_shared<const Entity<V>>(view)) {}

template <class V>
requires Render<V> AnyElement::AnyElement(const Entity<V>& view)
    : element_(std::make_unique<ViewElement>(AnyView(view))) {}

}  // namespace gui
