/*
 * Lays out and draws a box with children, and turns the listeners stored on it into window
 * callbacks. The builder methods only record; the work happens in three passes that must run in
 * order. request_layout yields the layout id, prepaint uses it to update scrolling and place the
 * children and also inserts the hitbox, and paint draws the background, registers listeners
 * against that hitbox and then paints the children. Scroll, click, drag, hover and press state is
 * kept by the window under the element's id, because the callbacks and a later paint both need it.
 */
#include "gui/div.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gui {

namespace {

// A div with at most this many children keeps their layout ids on the stack while it lays out.
constexpr std::size_t FEW_CHILDREN = 4;

// The left press that landed on the element and still waits for its release. Empty means that a
// release makes no click.
struct ClickState {
  std::optional<MouseDownEvent> pending;
};
// The hover value last acted on, so that a listener hears only of changes.
struct HoverState {
  bool hovered = false;
};
struct ActiveState {
  bool pressed = false;
};
// Where the left button went down on a drag source. It is emptied once a drag begins, the start is
// refused or the button is up, so one press starts at most one drag.
struct DragState {
  std::optional<Point> press;
};
struct ScrollState {
  ScrollHandle handle;
};

// The groups enclosing the div being painted, innermost last: paint runs depth first, so a
// descendant finds its group here while the group paints its children.
thread_local std::vector<std::pair<std::string, Hitbox>> PAINTING_GROUPS;

// Searches from the innermost group outwards and lets the first name that matches decide. With two
// nested groups of the same name, the outer one is not consulted even if only it is hovered.
bool group_hovered(const std::string& name, const Window& window) {
  for (auto it = PAINTING_GROUPS.rbegin(); it != PAINTING_GROUPS.rend(); ++it)
    if (it->first == name) return it->second.is_hovered(window);
  return false;
}

// limit is half the shorter side, so two corners can never overlap. In a 100 by 40 box the limit
// is 20 and a radius of 30 is cut to 20; a length that doesn't resolve counts as 0.
float resolve_radius(const Length& l, float rem, float limit) {
  return std::min(l.resolve(limit * 2, rem).value_or(0), limit);
}

// The layout of a div with many children or a text refinement: their ids go on the window's stack.
LayoutId request_layout_on_stack(std::span<AnyElement> children, const Style& style, Window& window,
                                 App& app) {
  std::vector<LayoutId>& ids = window.child_layout_ids();
  // The vector is shared by the nested layouts: everything below first belongs to divs further out
  // and must be left as it is.
  const std::size_t first = ids.size();
  // Each child's place is taken first: the child's own children push theirs above it.
  ids.resize(first + children.size());
  auto layout_children = [&] {
    for (std::size_t i = 0; i < children.size(); ++i) {
      // A long list's children were built a while ago: the next one is fetched while this one lays out.
      if (i + 1 < children.size()) __builtin_prefetch(children[i + 1].get());
      // The id goes through a local because the child may grow the shared vector and move its
      // storage. The slot is therefore looked up by index only after the call returns.
      const LayoutId id = children[i].request_layout(window, app);
      ids[first + i] = id;
    }
  };
  if (const TextStyleRefinement* text = style.text.get())
    window.with_text_style(text, layout_children);
  else
    layout_children();
  const LayoutId id =
      window.request_layout(style, std::span<const LayoutId>(ids.data() + first, children.size()));
  // Gives the slots back only after the window has read them, so the enclosing div finds the stack
  // at the height it left.
  ids.resize(first);
  return id;
}

}  // namespace

// Moves the children, from the place inside the object or from an older block, into a larger pool
// block. The capacity is counted in children and must be at least size_, which doesn't change
// here.
void Div::Children::grow(std::size_t capacity) {
  auto* moved = static_cast<AnyElement*>(element_pool::allocate(capacity * sizeof(AnyElement)));
  AnyElement* from = begin();
  for (std::size_t i = 0; i < size_; ++i) {
    new (moved + i) AnyElement(std::move(from[i]));
    from[i].~AnyElement();
  }
  // The child in place has moved out: its room takes the block's address.
  if (spilled()) element_pool::deallocate(block_, capacity_ * sizeof(AnyElement));
  block_ = moved;
  capacity_ = static_cast<std::uint32_t>(capacity);
}

// Destroys the spilled children and returns their block to the pool. size_, block_ and capacity_
// keep their old values, so the list must not be used again unless the caller resets them.
void Div::Children::drop_block() {
  AnyElement* c = block_;
  const std::uint32_t size = size_;
  for (std::uint32_t i = 0; i < size; ++i) {
    // Dropped long after it was built: the next child is fetched while this one goes.
    if (i + 1 < size) __builtin_prefetch(c[i + 1].get());
    c[i].~AnyElement();
  }
  element_pool::deallocate(block_, capacity_ * sizeof(AnyElement));
}

void Div::make_node() {
  node_ = new Node;
}

const Style& Div::const_style() const {
  // An empty div reads the default style.
  static const Style DEFAULT_STYLE;
  return node_ ? static_cast<const Node*>(node_)->style : DEFAULT_STYLE;
}

Div&& Div::key_context(std::string_view context) && {
  auto parsed = KeyContext::parse(context);
  // Text that doesn't parse is ignored, and a context set earlier stays in force.
  if (parsed) node().keys().key_context = std::move(*parsed);
  return std::move(*this);
}

Div&& Div::key_context(const KeyContext& context) && {
  node().keys().key_context = context;
  return std::move(*this);
}

Div&& Div::track_focus(const FocusHandle& handle) && {
  node().keys().focus = handle;
  return std::move(*this);
}

Div&& Div::hover(std::function<StyleBuilder(StyleBuilder)> refine) && {
  // The callback is kept and run at paint time, when the pointer's place is known. A second call
  // replaces the first instead of adding to it.
  node().hovers().hover_style = std::move(refine);
  return std::move(*this);
}

Div&& Div::active(std::function<StyleBuilder(StyleBuilder)> refine) && {
  node().hovers().active_style = std::move(refine);
  return std::move(*this);
}

Div&& Div::group(std::string name) && {
  node().hovers().group = std::move(name);
  return std::move(*this);
}

Div&& Div::group_hover(std::string group, std::function<StyleBuilder(StyleBuilder)> refine) && {
  auto& h = node().hovers();
  h.group_hover_name = std::move(group);
  h.group_hover_style = std::move(refine);
  return std::move(*this);
}

Div&& Div::on_mouse_down(MouseButton button, ElementMouseListener<MouseDownEvent> l) && {
  node().pointers().mouse_down.push_back({button, DispatchPhase::Bubble, std::move(l)});
  return std::move(*this);
}

Div&& Div::capture_mouse_down(MouseButton button, ElementMouseListener<MouseDownEvent> l) && {
  node().pointers().mouse_down.push_back({button, DispatchPhase::Capture, std::move(l)});
  return std::move(*this);
}

Div&& Div::on_mouse_up(MouseButton button, ElementMouseListener<MouseUpEvent> l) && {
  node().pointers().mouse_up.push_back({button, DispatchPhase::Bubble, std::move(l)});
  return std::move(*this);
}

Div&& Div::on_mouse_move(ElementMouseListener<MouseMoveEvent> l) && {
  node().pointers().mouse_move.push_back(std::move(l));
  return std::move(*this);
}

Div&& Div::on_scroll_wheel(ElementMouseListener<ScrollWheelEvent> l) && {
  node().pointers().scroll_wheel.push_back(std::move(l));
  return std::move(*this);
}

Div&& Div::on_mouse_down_out(ElementMouseListener<MouseDownEvent> l) && {
  node().pointers().mouse_down_out.push_back(std::move(l));
  return std::move(*this);
}

Div&& Div::on_click(ClickListener l) && {
  node().add_click(std::move(l));
  return std::move(*this);
}

Div&& Div::on_hover(std::function<void(bool, Window&, App&)> l) && {
  node().hovers().hover_listener = std::move(l);
  return std::move(*this);
}

Div&& Div::on_key_down(ElementMouseListener<KeyDownEvent> l) && {
  node().keys().key_down.push_back({DispatchPhase::Bubble, std::move(l)});
  return std::move(*this);
}

Div&& Div::capture_key_down(ElementMouseListener<KeyDownEvent> l) && {
  node().keys().key_down.push_back({DispatchPhase::Capture, std::move(l)});
  return std::move(*this);
}

Div&& Div::on_key_up(ElementMouseListener<KeyUpEvent> l) && {
  node().keys().key_up.push_back(std::move(l));
  return std::move(*this);
}

Div::RareParts::~RareParts() = default;

bool Div::RareParts::listens_to_pointer() const {
  if (key_listeners && key_listeners->focus) return true;
  if (pointer && (!pointer->mouse_down.empty() || !pointer->mouse_up.empty() ||
                  !pointer->mouse_move.empty() || !pointer->scroll_wheel.empty()))
    return true;
  if (click) return true;
  if (hover_listeners && (hover_listeners->hover_listener || hover_listeners->hover_style ||
                          hover_listeners->active_style || !hover_listeners->group.empty()))
    return true;
  return drag_listeners && (drag_listeners->drag || !drag_listeners->drop.empty());
}

// Tells paint whether to open a dispatch node around this div. A div with none of these parts adds
// no level to the key dispatch tree.
bool Div::RareParts::is_dispatch_node() const {
  if (!key_listeners) return false;
  const KeyListeners& k = *key_listeners;
  return k.key_context || k.focus || !k.key_down.empty() || !k.key_up.empty() || !k.action_tables.empty();
}

// Decides in prepaint whether the div takes part in hit testing. Mouse listeners, cursor and wheel
// scrolling all depend on the hitbox in paint, so a new feature that tests the pointer has to be
// counted here as well.
bool Div::Node::needs_hitbox() const {
  if (occlude || style.cursor || style.overflow_x == Overflow::Scroll || style.overflow_y == Overflow::Scroll)
    return true;
  return rare && rare->listens_to_pointer();
}

LayoutId Div::Node::request_layout(Window& window, App& app) {
  const std::size_t count = children.size();
  AnyElement* child = children.begin();
  // A text refinement takes the other path even with few children, because they must be measured
  // while the refined text style is in effect.
  if (count > FEW_CHILDREN || !style.text.empty())
    return layout_id = request_layout_on_stack(std::span<AnyElement>(child, count), style, window, app);
  // Most divs hold a child or two and refine no text: their children's ids stay here.
  std::array<LayoutId, FEW_CHILDREN> ids;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count) __builtin_prefetch(child[i + 1].get());
    ids[i] = child[i].request_layout(window, app);
  }
  return layout_id = window.request_layout(style, std::span<const LayoutId>(ids.data(), count));
}

Point Div::Node::update_scroll(Bounds bounds, Window& window) {
  RareParts& r = rare_parts();
  // A handle that is already set wins over the one in the window's state. With neither a handle
  // nor an id there is nowhere to keep an offset, and the div stays unscrolled.
  if (!r.scroll_handle && id) r.scroll_handle = window.element_state<ScrollState>()->handle;
  if (!r.scroll_handle) return {};
  // The handle gets the new bounds and content size before its offset is read, so any adjustment
  // it makes for them already counts in this frame.
  r.scroll_handle->update_geometry(bounds, window.layout_content_size(layout_id));
  Point offset = r.scroll_handle->offset();
  // The handle may hold an offset on an axis that this style doesn't scroll; that part is dropped
  // here and the handle itself is left alone.
  if (style.overflow_x != Overflow::Scroll) offset.x = 0;
  if (style.overflow_y != Overflow::Scroll) offset.y = 0;
  return offset;
}

void Div::Node::prepaint(Bounds bounds, Window& window, App& app) {
  if (style.display == Display::None) return;
  // The div's hitbox goes in before those of its children, which are inserted further down in this
  // method.
  if (needs_hitbox()) rare_parts().hitbox = window.insert_hitbox(bounds, occlude);
  const bool scrolls = style.overflow_x == Overflow::Scroll || style.overflow_y == Overflow::Scroll;
  const Point scroll_offset = scrolls ? update_scroll(bounds, window) : Point{};
  // Taken only after update_scroll, which may be what puts the handle there.
  ScrollHandle* scroll_handle = rare && rare->scroll_handle ? &*rare->scroll_handle : nullptr;
  std::optional<Bounds> mask;
  if (style.overflow_x != Overflow::Visible || style.overflow_y != Overflow::Visible) {
    // Clipping on one axis only leaves the other axis open.
    Bounds m = bounds;
    // For a div that clips only vertically, x runs from -1e9 to 1e9 while top and height stay
    // those of the bounds.
    if (style.overflow_x == Overflow::Visible) m = {{-1e9f, bounds.top()}, {2e9f, bounds.size.height}};
    if (style.overflow_y == Overflow::Visible) m = {{bounds.left(), -1e9f}, {bounds.size.width, 2e9f}};
    mask = m;
  }
  auto prepaint_children = [&] {
    // The mask is set outside the scroll offset: the children move with the scroll, the window
    // they are seen through does not.
    window.with_content_mask(mask, [&] {
      window.with_element_offset(scroll_offset, [&] {
        AnyElement::prepaint_children(std::span<AnyElement>(children.begin(), children.size()), layout_id,
                                      window, app);
      });
    });
    if (scroll_handle) {
      // For scrolling to a child: where each one lies with the scroll taken out.
      const AnyElement* child = children.begin();
      scroll_handle->update_children(children.size(), [&](std::size_t i) {
        // With a scroll offset of -30, a child now lying at y 70 is recorded at 70 + 30 = 100, a
        // position that doesn't change as the user scrolls.
        return child[i].bounds().offset({-scroll_offset.x, -scroll_offset.y});
      });
    }
  };
  if (style.text.empty()) {
    prepaint_children();
  } else {
    window.with_text_style(style.text.get(), prepaint_children);
  }
}

void Div::Node::paint_background(Bounds bounds, const Style& style, Window& window) {
  float rem = window.rem_size();
  float limit = std::min(bounds.size.width, bounds.size.height) / 2;
  const Corners<Length>& corners = style.corner_radii;
  CornersF radii{resolve_radius(corners.top_left, rem, limit), resolve_radius(corners.top_right, rem, limit),
                 resolve_radius(corners.bottom_right, rem, limit),
                 resolve_radius(corners.bottom_left, rem, limit)};
  // Shadows are painted before the quad so that the box covers them.
  if (style.box_shadow) window.paint_shadows(bounds, radii, *style.box_shadow);
  // A border needs both a width and a visible colour. If either is lacking, the quad gets zero
  // widths, and without a background there is no quad at all.
  bool has_border = style.border_widths != EdgesF{} && !style.border_color.is_transparent();
  bool has_background = style.background && !style.background->is_transparent();
  if (has_border || has_background) {
    Quad q;
    q.bounds = bounds;
    q.corner_radii = radii;
    if (has_background) q.background = *style.background;
    q.border_widths = has_border ? style.border_widths : EdgesF{};
    q.border_color = style.border_color;
    window.paint_quad(q);
  }
}

// Registers this frame's mouse callbacks and does nothing without a hitbox. They capture the
// hitbox and listeners by value, since they run after paint, when the div may be gone. Listeners
// that need no stored state come first, so a div without an id still gets them.
void Div::Node::register_listeners(Bounds bounds, Window& window) {
  if (!hitbox()) return;
  const Hitbox box = *hitbox();
  RareParts& r = *rare;
  const HoverListeners* hovers = r.hover_listeners.get();
  if (hovers && !hovers->group.empty()) {
    // Descendants' group-hover styles change when the pointer crosses the group's edge.
    window.on_mouse_event<MouseMoveEvent>(
        [box, was = box.is_hovered(window)](const MouseMoveEvent&, DispatchPhase p, Window& w, App&) {
          // The comparison is with the value at paint time, not with the previous move, so a
          // refresh is asked for as long as the picture on screen is out of date.
          if (p == DispatchPhase::Capture && box.is_hovered(w) != was) w.refresh();
        });
  }
  if (r.pointer) register_pointer_listeners(*r.pointer, box, window);
  if (r.key_listeners && r.key_listeners->focus)
    register_focus_on_press(*r.key_listeners->focus, box, window);
  if (r.drag_listeners) register_drop_targets(*r.drag_listeners, box, bounds, window);
  // The stateful listeners keep their state under the element's id.
  if (!id) return;
  if (r.drag_listeners && r.drag_listeners->drag)
    register_drag_source(*r.drag_listeners, box, bounds, window);
  // A div is painted once: its click listeners move to the frame's listener.
  if (r.click) register_click(std::move(*r.click), box, window);
  if (hovers && (hovers->hover_listener || hovers->hover_style)) register_hover(*hovers, box, window);
  if (hovers && hovers->active_style) register_press_style(box, window);
}

void Div::Node::register_pointer_listeners(const PointerListeners& i, Hitbox hitbox, Window& window) {
  for (auto& l : i.mouse_down) {
    window.on_mouse_event<MouseDownEvent>(
        [hitbox, l](const MouseDownEvent& e, DispatchPhase p, Window& w, App& a) {
          // An empty button matches every button. Hover is tested when the event arrives, not when
          // the listener is registered.
          if (p == l.phase && (!l.button || e.button == *l.button) && hitbox.is_hovered(w)) l.fn(e, w, a);
        });
  }
  for (auto& l : i.mouse_up) {
    window.on_mouse_event<MouseUpEvent>(
        [hitbox, l](const MouseUpEvent& e, DispatchPhase p, Window& w, App& a) {
          if (p == l.phase && (!l.button || e.button == *l.button) && hitbox.is_hovered(w)) l.fn(e, w, a);
        });
  }
  for (auto& l : i.mouse_move) {
    window.on_mouse_event<MouseMoveEvent>(
        [hitbox, l](const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) {
          if (p == DispatchPhase::Bubble && hitbox.is_hovered(w)) l(e, w, a);
        });
  }
  for (auto& l : i.scroll_wheel) {
    window.on_mouse_event<ScrollWheelEvent>(
        [hitbox, l](const ScrollWheelEvent& e, DispatchPhase p, Window& w, App& a) {
          if (p == DispatchPhase::Bubble && hitbox.is_hovered(w)) l(e, w, a);
        });
  }
  for (auto& l : i.mouse_down_out) {
    window.on_mouse_event<MouseDownEvent>(
        [hitbox, l](const MouseDownEvent& e, DispatchPhase p, Window& w, App& a) {
          if (p == DispatchPhase::Capture && !hitbox.is_hovered(w)) l(e, w, a);
        });
  }
}

void Div::Node::register_focus_on_press(const FocusHandle& focus_handle, Hitbox hitbox, Window& window) {
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, focus = focus_handle](const MouseDownEvent&, DispatchPhase p, Window& w, App&) {
        // The first focusable element to handle the press takes the focus and prevents the
        // default, so that others reached later, such as its ancestors, don't take it away. A
        // listener can keep the focus where it is in the same way.
        if (p == DispatchPhase::Bubble && hitbox.is_hovered(w) && !w.default_prevented()) {
          w.focus(focus);
          w.prevent_default();
        }
      });
}

void Div::Node::register_drop_targets(const DragListeners& i, Hitbox hitbox, Bounds bounds, Window& window) {
  for (auto& l : i.drag_move) {
    window.on_mouse_event<MouseMoveEvent>(
        [bounds, l](const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) {
          auto* drag = a.active_drag();
          // There is no hover test: the listener hears every move of a matching drag, even outside
          // the div, and gets the bounds to judge the position itself.
          if (p == DispatchPhase::Bubble && drag && drag->type == l.type)
            l.fn(drag->payload.get(), e, bounds, w, a);
        });
  }
  for (auto& l : i.drop) {
    window.on_mouse_event<MouseUpEvent>([hitbox, l](const MouseUpEvent&, DispatchPhase p, Window& w, App& a) {
      auto* drag = a.active_drag();
      // The type has to match before the payload is passed on, because the listener receives a
      // bare pointer and cannot check it.
      if (p != DispatchPhase::Bubble || !drag || drag->type != l.type || !hitbox.is_hovered(w)) return;
      // The drop bubbles on to the targets around this one unless the listener stops it.
      auto payload = drag->payload;  // the drop may end the drag
      l.fn(payload.get(), w, a);
    });
  }
}

// Turns a press into a drag in two steps: the down handler notes the position, and the move
// handler starts the drag once the pointer has gone far enough. All three handlers share the state
// kept under the element's id.
void Div::Node::register_drag_source(const DragListeners& i, Hitbox hitbox, Bounds bounds, Window& window) {
  auto state = window.element_state<DragState>();
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, state](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
        if (p == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w))
          state->press = e.position;
      });
  window.on_mouse_event<MouseMoveEvent>([state, bounds, source = *i.drag, hook = i.drag_start](
                                            const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) {
    if (p != DispatchPhase::Capture || !state->press) return;
    // The button came up without this element hearing of it; the old press is dropped, or a later
    // move would start a drag from it.
    if (!e.dragging()) {
      state->press.reset();
      return;
    }
    Point d = e.position - *state->press;
    // The distance is the sum of both axes: 3 across and 4 down count as 7, not 5. Below the
    // threshold the press is kept and the next move is measured from the same point.
    if (a.has_active_drag() || std::abs(d.x) + std::abs(d.y) < DRAG_THRESHOLD) return;
    // Where inside the element it was grabbed: a press at (110, 60) on bounds starting at (100,
    // 50) gives (10, 10). It has to be computed before the press is cleared.
    Point offset = *state->press - bounds.origin;
    state->press.reset();
    // The hook can refuse the drag by returning false. The press is already cleared, so the same
    // press doesn't ask again on the next move.
    if (hook && !hook(e, w, a)) return;
    a.start_drag({source.type, source.payload, source.view(source.payload.get(), offset, w, a), offset});
    w.refresh();
  });
  window.on_mouse_event<MouseUpEvent>([state](const MouseUpEvent&, DispatchPhase p, Window&, App&) {
    if (p == DispatchPhase::Capture) state->press.reset();
  });
}

// Pairs a left press on the element with a left release on it. The capture phase of the release
// only cancels, and the bubble phase delivers the click.
void Div::Node::register_click(ClickListeners&& listeners, Hitbox hitbox, Window& window) {
  auto state = window.element_state<ClickState>();
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, state](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
        if (p == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w))
          state->pending = e;
      });
  window.on_mouse_event<MouseUpEvent>([hitbox, state, listeners = std::move(listeners)](
                                          const MouseUpEvent& e, DispatchPhase p, Window& w, App& a) {
    if (e.button != MouseButton::Left || !state->pending) return;
    if (p == DispatchPhase::Capture) {
      // A release elsewhere ends the attempt; otherwise the old press would pair up with some
      // later release over the element.
      if (!hitbox.is_hovered(w)) state->pending.reset();
      return;
    }
    if (!hitbox.is_hovered(w)) return;
    // Copies the press into the event before the state is cleared. Clearing comes before the
    // listeners run, so whatever they do, this press cannot click twice.
    ClickEvent click{*state->pending, e};
    state->pending.reset();
    // A press that became a drag is no click, even when the drag is let go where it began.
    if (a.has_active_drag()) return;
    listeners.for_each([&](const ClickListener& l) { l(click, w, a); });
  });
}

void Div::Node::register_hover(const HoverListeners& i, Hitbox hitbox, Window& window) {
  auto state = window.element_state<HoverState>();
  bool now = hitbox.is_hovered(window);
  // The element may have moved under a resting pointer, so hover is also compared during paint. No
  // refresh is needed here, because this paint has already read the current hover for its style.
  // The listener therefore can be called in the middle of painting.
  if (state->hovered != now) {
    state->hovered = now;
    if (i.hover_listener) i.hover_listener(now, window, window.app());
  }
  window.on_mouse_event<MouseMoveEvent>(
      [hitbox, state, l = i.hover_listener](const MouseMoveEvent&, DispatchPhase p, Window& w, App& a) {
        if (p != DispatchPhase::Capture) return;
        bool hovered = hitbox.is_hovered(w);
        // Moves that stay inside or stay outside end here, so listener and refresh run only when
        // the edge is crossed.
        if (hovered == state->hovered) return;
        state->hovered = hovered;
        if (l) l(hovered, w, a);
        w.refresh();
      });
}

void Div::Node::register_press_style(Hitbox hitbox, Window& window) {
  auto state = window.element_state<ActiveState>();
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, state](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
        if (p == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w)) {
          state->pressed = true;
          w.refresh();
        }
      });
  window.on_mouse_event<MouseUpEvent>([state](const MouseUpEvent&, DispatchPhase p, Window& w, App&) {
    // Any button's release, wherever the pointer is, ends the pressed look; with a hover test, a
    // press dragged off the element would stay lit.
    if (p == DispatchPhase::Capture && state->pressed) {
      state->pressed = false;
      w.refresh();
    }
  });
}

// Opens a dispatch node that the caller must close with end_dispatch_node once the children are
// painted, so that their nodes nest inside it. The key listeners and actions are registered after
// the opening so that they belong to this node.
void Div::Node::register_key_listeners(const KeyListeners& k, Window& window) {
  window.begin_dispatch_node(k.key_context ? &*k.key_context : nullptr, k.focus ? &*k.focus : nullptr);
  for (auto& [phase, l] : k.key_down) {
    window.on_key_event<KeyDownEvent>([phase, l](const KeyDownEvent& e, DispatchPhase p, Window& w, App& a) {
      if (p == phase) l(e, w, a);
    });
  }
  for (auto& l : k.key_up) {
    window.on_key_event<KeyUpEvent>([l](const KeyUpEvent& e, DispatchPhase p, Window& w, App& a) {
      if (p == DispatchPhase::Bubble) l(e, w, a);
    });
  }
  for (const auto& table : k.action_tables) window.on_actions(table);
}

void Div::Node::register_scroll_wheel(const ScrollHandle& scroll_handle, Hitbox hitbox, const Style& style,
                                      Window& window) {
  window.on_mouse_event<ScrollWheelEvent>(
      [box = hitbox, handle = scroll_handle, x = style.overflow_x, y = style.overflow_y](
          const ScrollWheelEvent& e, DispatchPhase p, Window& w, App& a) mutable {
        if (p != DispatchPhase::Bubble || !box.is_hovered(w)) return;
        Point delta = e.delta.pixel_delta(w.line_height());
        if (x != Overflow::Scroll) delta.x = 0;
        if (y != Overflow::Scroll) delta.y = 0;
        Point before = handle.offset();
        handle.set_offset(before + delta);
        // The event is used up only if the offset really changed. A list already at its end lets
        // the wheel pass on, so that a scrolling ancestor can move instead.
        if (handle.offset() != before) {
          w.refresh();
          a.stop_propagation();
        }
      });
}

void Div::Node::paint(Bounds bounds, Window& window, App& app) {
  // Matches the same test in prepaint: a div that isn't displayed has no fresh hitbox, draws
  // nothing and registers no listeners, and neither do its children.
  if (style.display == Display::None) return;
  const Style* painted = &style;
  const Hitbox* box = hitbox();
  // Made only when a hover or press refines the style: most divs paint their own.
  std::optional<Style> refined;
  if (const HoverListeners* h = hover_listeners()) {
    bool hovered = box && h->hover_style && box->is_hovered(window);
    // The pressed state lives under the element's id, so a div without one never shows its active
    // style.
    bool pressed = box && h->active_style && id && window.element_state<ActiveState>()->pressed;
    bool in_group = h->group_hover_style && group_hovered(h->group_hover_name, window);
    if (hovered || pressed || in_group) {
      // Starts from a copy of the plain style and refines it in rising priority. If hover and
      // press both set the background, the pressed one is seen, as it is applied last.
      StyleBuilder b(style);
      if (in_group) b = h->group_hover_style(std::move(b));
      if (hovered) b = h->hover_style(std::move(b));
      if (pressed) b = h->active_style(std::move(b));
      refined.emplace(std::move(b.style_));
      painted = &*refined;
    }
  }
  // Marks the start before anything is painted, so that the range handed over at the end covers
  // the background and all the children.
  const std::size_t first = window.begin_painted_element();
  window.with_opacity(painted->opacity, [&] {
    // Inside an invisible group the background would be dropped anyway.
    if (painted->visible && window.paint_opacity() > 0) paint_background(bounds, *painted, window);
    if (box && painted->cursor) window.set_cursor_style(*painted->cursor, *box);
    // Kept in a local so that the opening here and the closing after the children follow the same
    // decision.
    const bool node = rare && rare->is_dispatch_node();
    if (node) register_key_listeners(*rare->key_listeners, window);
    register_listeners(bounds, window);
    if (box && rare->scroll_handle) register_scroll_wheel(*rare->scroll_handle, *box, style, window);
    std::optional<Bounds> mask;
    // Reads the plain style, as prepaint did, and not the refined one: drawing is cut along the
    // same edges as the children's prepaint, and hovering cannot change the clipping.
    if (style.overflow_x != Overflow::Visible || style.overflow_y != Overflow::Visible) {
      Bounds m = bounds;
      if (style.overflow_x == Overflow::Visible) m = {{-1e9f, bounds.top()}, {2e9f, bounds.size.height}};
      if (style.overflow_y == Overflow::Visible) m = {{bounds.left(), -1e9f}, {bounds.size.width, 2e9f}};
      mask = m;
    }
    auto paint_children = [&] {
      // The scene clip and the content mask are set separately; the push and the pop must stay
      // paired around the children, or the clip would spill onto what is painted next.
      if (mask) window.scene_push_clip(*mask);
      window.with_content_mask(mask, [&] {
        // Culled children paint nothing: a long list's are passed over without a call each.
        for (auto& c : children)
          if (!c.culled()) c.paint(window, app);
      });
      if (mask) window.scene_pop_clip();
    };
    // Hover, pressed and group-hover styles may change the text colour and decoration.
    const HoverListeners* hovers = hover_listeners();
    // The group is pushed only after this div looked up its own group-hover style, so a div that
    // names its own group there finds an enclosing one of that name, never itself.
    const bool grouped = box && hovers && !hovers->group.empty();
    if (grouped) PAINTING_GROUPS.emplace_back(hovers->group, *box);
    if (painted->text.empty()) {
      paint_children();
    } else {
      window.with_text_style(painted->text.get(), paint_children);
    }
    // Popped as soon as the children are done, so that siblings painted later don't find this
    // group.
    if (grouped) PAINTING_GROUPS.pop_back();
    if (node) window.end_dispatch_node();
  });
  // Only an element with an id is reported, with its bounds and the start taken above; for others
  // that start goes unused.
  if (id) window.end_painted_element(bounds, first);
}

}  // namespace gui
