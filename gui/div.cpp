#include "gui/div.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

struct ClickState {
  std::optional<MouseDownEvent> pending;
};
struct HoverState {
  bool hovered = false;
};
struct ActiveState {
  bool pressed = false;
};
struct DragState {
  std::optional<Point> press;
};
struct ScrollState {
  ScrollHandle handle;
};

// The groups enclosing the div being painted, innermost last: paint runs depth first, so a
// descendant finds its group here while the group paints its children.
thread_local std::vector<std::pair<std::string, Hitbox>> PAINTING_GROUPS;

bool group_hovered(const std::string& name, const Window& window) {
  for (auto it = PAINTING_GROUPS.rbegin(); it != PAINTING_GROUPS.rend(); ++it)
    if (it->first == name) return it->second.is_hovered(window);
  return false;
}

float resolve_radius(const Length& l, float rem, float limit) {
  return std::min(l.resolve(limit * 2, rem).value_or(0), limit);
}

}  // namespace

Div&& Div::key_context(std::string_view context) && {
  auto parsed = KeyContext::parse(context);
  if (parsed) interactivity().key_context = std::move(*parsed);
  return std::move(*this);
}

Div&& Div::track_focus(const FocusHandle& handle) && {
  interactivity().focus = handle;
  return std::move(*this);
}

Div&& Div::hover(std::function<StyleBuilder(StyleBuilder)> refine) && {
  interactivity().hover_style = std::move(refine);
  return std::move(*this);
}

Div&& Div::active(std::function<StyleBuilder(StyleBuilder)> refine) && {
  interactivity().active_style = std::move(refine);
  return std::move(*this);
}

Div&& Div::group(std::string name) && {
  interactivity().group = std::move(name);
  return std::move(*this);
}

Div&& Div::group_hover(std::string group, std::function<StyleBuilder(StyleBuilder)> refine) && {
  interactivity().group_hover_name = std::move(group);
  interactivity().group_hover_style = std::move(refine);
  return std::move(*this);
}

Div&& Div::on_mouse_down(MouseButton button, ElementMouseListener<MouseDownEvent> l) && {
  interactivity().mouse_down.push_back({button, DispatchPhase::Bubble, std::move(l)});
  return std::move(*this);
}

Div&& Div::capture_mouse_down(MouseButton button, ElementMouseListener<MouseDownEvent> l) && {
  interactivity().mouse_down.push_back({button, DispatchPhase::Capture, std::move(l)});
  return std::move(*this);
}

Div&& Div::on_mouse_up(MouseButton button, ElementMouseListener<MouseUpEvent> l) && {
  interactivity().mouse_up.push_back({button, DispatchPhase::Bubble, std::move(l)});
  return std::move(*this);
}

Div&& Div::on_mouse_move(ElementMouseListener<MouseMoveEvent> l) && {
  interactivity().mouse_move.push_back(std::move(l));
  return std::move(*this);
}

Div&& Div::on_scroll_wheel(ElementMouseListener<ScrollWheelEvent> l) && {
  interactivity().scroll_wheel.push_back(std::move(l));
  return std::move(*this);
}

Div&& Div::on_mouse_down_out(ElementMouseListener<MouseDownEvent> l) && {
  interactivity().mouse_down_out.push_back(std::move(l));
  return std::move(*this);
}

Div&& Div::on_click(ClickListener l) && {
  interactivity().click.push_back(std::move(l));
  return std::move(*this);
}

Div&& Div::on_hover(std::function<void(bool, Window&, App&)> l) && {
  interactivity().hover_listener = std::move(l);
  return std::move(*this);
}

Div&& Div::on_key_down(ElementMouseListener<KeyDownEvent> l) && {
  interactivity().key_down.push_back({DispatchPhase::Bubble, std::move(l)});
  return std::move(*this);
}

Div&& Div::capture_key_down(ElementMouseListener<KeyDownEvent> l) && {
  interactivity().key_down.push_back({DispatchPhase::Capture, std::move(l)});
  return std::move(*this);
}

Div&& Div::on_key_up(ElementMouseListener<KeyUpEvent> l) && {
  interactivity().key_up.push_back(std::move(l));
  return std::move(*this);
}

bool Div::needs_hitbox() const {
  if (occlude_ || style_.cursor || style_.overflow_x == Overflow::Scroll ||
      style_.overflow_y == Overflow::Scroll)
    return true;
  if (!interactivity_) return false;
  auto& i = *interactivity_;
  return i.focus || !i.mouse_down.empty() || !i.mouse_up.empty() || !i.mouse_move.empty() ||
         !i.scroll_wheel.empty() || !i.click.empty() || i.hover_listener || i.hover_style || i.active_style ||
         i.drag || !i.drop.empty() || !i.group.empty();
}

LayoutId Div::request_layout(Window& window, App& app) {
  // Each child pops what its own children pushed before this div pushes the child's id.
  std::vector<LayoutId>& ids = window.child_layout_ids();
  const std::size_t first = ids.size();
  auto layout_children = [&] {
    for (auto& c : children_) {
      const LayoutId id = c.request_layout(window, app);
      ids.push_back(id);
    }
  };
  if (style_.text.empty()) {
    layout_children();
  } else {
    window.with_text_style(&style_.text, layout_children);
  }
  layout_id_ =
      window.request_layout(style_, std::span<const LayoutId>(ids.data() + first, ids.size() - first));
  ids.resize(first);
  return layout_id_;
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
  if (style_.display == Display::None) return;
  if (needs_hitbox()) hitbox_ = window.insert_hitbox(bounds, occlude_);
  const bool scrolls = style_.overflow_x == Overflow::Scroll || style_.overflow_y == Overflow::Scroll;
  if (scrolls) {
    if (!scroll_handle_ && id_) scroll_handle_ = window.element_state<ScrollState>()->handle;
    if (scroll_handle_) {
      scroll_handle_->update_geometry(bounds, window.layout_content_size(layout_id_));
      scroll_offset_ = scroll_handle_->offset();
      if (style_.overflow_x != Overflow::Scroll) scroll_offset_.x = 0;
      if (style_.overflow_y != Overflow::Scroll) scroll_offset_.y = 0;
    }
  }
  std::optional<Bounds> mask;
  if (style_.overflow_x != Overflow::Visible || style_.overflow_y != Overflow::Visible) {
    // Clipping on one axis only leaves the other axis open.
    Bounds m = bounds;
    if (style_.overflow_x == Overflow::Visible) m = {{-1e9f, bounds.top()}, {2e9f, bounds.size.height}};
    if (style_.overflow_y == Overflow::Visible) m = {{bounds.left(), -1e9f}, {bounds.size.width, 2e9f}};
    mask = m;
  }
  auto prepaint_children = [&] {
    window.with_content_mask(mask, [&] {
      window.with_element_offset(scroll_offset_, [&] {
        for (auto& c : children_) c.prepaint(window, app);
      });
    });
    if (scroll_handle_) {
      // For scrolling to a child: where each one lies with the scroll taken out.
      std::vector<Bounds> unscrolled;
      unscrolled.reserve(children_.size());
      for (auto& c : children_)
        unscrolled.push_back(c.bounds().offset({-scroll_offset_.x, -scroll_offset_.y}));
      scroll_handle_->update_children(std::move(unscrolled));
    }
  };
  if (style_.text.empty()) {
    prepaint_children();
  } else {
    window.with_text_style(&style_.text, prepaint_children);
  }
}

void Div::paint_background(Bounds bounds, const Style& style, Window& window) {
  float rem = window.rem_size();
  float limit = std::min(bounds.size.width, bounds.size.height) / 2;
  CornersF radii{resolve_radius(style.corner_radii.top_left, rem, limit),
                 resolve_radius(style.corner_radii.top_right, rem, limit),
                 resolve_radius(style.corner_radii.bottom_right, rem, limit),
                 resolve_radius(style.corner_radii.bottom_left, rem, limit)};
  if (!style.box_shadow.empty()) window.paint_shadows(bounds, radii, style.box_shadow);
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

void Div::register_listeners(Bounds bounds, Window& window) {
  if (!hitbox_ || !interactivity_) return;
  const Interactivity& i = *interactivity_;
  const Hitbox hitbox = *hitbox_;
  if (!i.group.empty()) {
    // Descendants' group-hover styles change when the pointer crosses the group's edge.
    window.on_mouse_event<MouseMoveEvent>(
        [hitbox, was = hitbox.is_hovered(window)](const MouseMoveEvent&, DispatchPhase p, Window& w, App&) {
          if (p == DispatchPhase::Capture && hitbox.is_hovered(w) != was) w.refresh();
        });
  }
  register_pointer_listeners(i, hitbox, window);
  if (i.focus) register_focus_on_press(i, hitbox, window);
  register_drop_targets(i, hitbox, bounds, window);
  // The stateful listeners keep their state under the element's id.
  if (!id_) return;
  if (i.drag) register_drag_source(i, hitbox, bounds, window);
  if (!i.click.empty()) register_click(interactivity_, hitbox, window);
  if (i.hover_listener || i.hover_style) register_hover(i, hitbox, window);
  if (i.active_style) register_press_style(hitbox, window);
}

void Div::register_pointer_listeners(const Interactivity& i, Hitbox hitbox, Window& window) {
  for (auto& l : i.mouse_down) {
    window.on_mouse_event<MouseDownEvent>(
        [hitbox, l](const MouseDownEvent& e, DispatchPhase p, Window& w, App& a) {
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

void Div::register_focus_on_press(const Interactivity& i, Hitbox hitbox, Window& window) {
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, focus = *i.focus](const MouseDownEvent&, DispatchPhase p, Window& w, App&) {
        if (p == DispatchPhase::Bubble && hitbox.is_hovered(w) && !w.default_prevented()) {
          w.focus(focus);
          w.prevent_default();
        }
      });
}

void Div::register_drop_targets(const Interactivity& i, Hitbox hitbox, Bounds bounds, Window& window) {
  for (auto& l : i.drag_move) {
    window.on_mouse_event<MouseMoveEvent>(
        [bounds, l](const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) {
          auto* drag = a.active_drag();
          if (p == DispatchPhase::Bubble && drag && drag->type == l.type)
            l.fn(drag->payload.get(), e, bounds, w, a);
        });
  }
  for (auto& l : i.drop) {
    window.on_mouse_event<MouseUpEvent>([hitbox, l](const MouseUpEvent&, DispatchPhase p, Window& w, App& a) {
      auto* drag = a.active_drag();
      if (p != DispatchPhase::Bubble || !drag || drag->type != l.type || !hitbox.is_hovered(w)) return;
      // The drop bubbles on to the targets around this one unless the listener stops it.
      auto payload = drag->payload;  // the drop may end the drag
      l.fn(payload.get(), w, a);
    });
  }
}

void Div::register_drag_source(const Interactivity& i, Hitbox hitbox, Bounds bounds, Window& window) {
  auto state = window.element_state<DragState>();
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, state](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
        if (p == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w))
          state->press = e.position;
      });
  window.on_mouse_event<MouseMoveEvent>([state, bounds, source = *i.drag, hook = i.drag_start](
                                            const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) {
    if (p != DispatchPhase::Capture || !state->press) return;
    if (!e.dragging()) {
      state->press.reset();
      return;
    }
    Point d = e.position - *state->press;
    if (a.has_active_drag() || std::abs(d.x) + std::abs(d.y) < DRAG_THRESHOLD) return;
    Point offset = *state->press - bounds.origin;
    state->press.reset();
    if (hook && !hook(e, w, a)) return;
    a.start_drag({source.type, source.payload, source.view(source.payload.get(), offset, w, a), offset});
    w.refresh();
  });
  window.on_mouse_event<MouseUpEvent>([state](const MouseUpEvent&, DispatchPhase p, Window&, App&) {
    if (p == DispatchPhase::Capture) state->press.reset();
  });
}

void Div::register_click(std::shared_ptr<const Interactivity> i, Hitbox hitbox, Window& window) {
  auto state = window.element_state<ClickState>();
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, state](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
        if (p == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w))
          state->pending = e;
      });
  window.on_mouse_event<MouseUpEvent>(
      [hitbox, state, i = std::move(i)](const MouseUpEvent& e, DispatchPhase p, Window& w, App& a) {
        if (e.button != MouseButton::Left || !state->pending) return;
        if (p == DispatchPhase::Capture) {
          if (!hitbox.is_hovered(w)) state->pending.reset();
          return;
        }
        if (!hitbox.is_hovered(w)) return;
        ClickEvent click{*state->pending, e};
        state->pending.reset();
        for (auto& l : i->click) l(click, w, a);
      });
}

void Div::register_hover(const Interactivity& i, Hitbox hitbox, Window& window) {
  auto state = window.element_state<HoverState>();
  bool now = hitbox.is_hovered(window);
  if (state->hovered != now) {
    state->hovered = now;
    if (i.hover_listener) i.hover_listener(now, window, window.app());
  }
  window.on_mouse_event<MouseMoveEvent>(
      [hitbox, state, l = i.hover_listener](const MouseMoveEvent&, DispatchPhase p, Window& w, App& a) {
        if (p != DispatchPhase::Capture) return;
        bool hovered = hitbox.is_hovered(w);
        if (hovered == state->hovered) return;
        state->hovered = hovered;
        if (l) l(hovered, w, a);
        w.refresh();
      });
}

void Div::register_press_style(Hitbox hitbox, Window& window) {
  auto state = window.element_state<ActiveState>();
  window.on_mouse_event<MouseDownEvent>(
      [hitbox, state](const MouseDownEvent& e, DispatchPhase p, Window& w, App&) {
        if (p == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w)) {
          state->pressed = true;
          w.refresh();
        }
      });
  window.on_mouse_event<MouseUpEvent>([state](const MouseUpEvent&, DispatchPhase p, Window& w, App&) {
    if (p == DispatchPhase::Capture && state->pressed) {
      state->pressed = false;
      w.refresh();
    }
  });
}

void Div::paint(Bounds bounds, Window& window, App& app) {
  if (style_.display == Display::None) return;
  const Style* style = &style_;
  Style refined;
  if (interactivity_) {
    bool hovered = hitbox_ && interactivity_->hover_style && hitbox_->is_hovered(window);
    bool pressed =
        hitbox_ && interactivity_->active_style && id_ && window.element_state<ActiveState>()->pressed;
    bool in_group =
        interactivity_->group_hover_style && group_hovered(interactivity_->group_hover_name, window);
    if (hovered || pressed || in_group) {
      StyleBuilder b(style_);
      if (in_group) b = interactivity_->group_hover_style(std::move(b));
      if (hovered) b = interactivity_->hover_style(std::move(b));
      if (pressed) b = interactivity_->active_style(std::move(b));
      refined = std::move(b.style_);
      style = &refined;
    }
  }
  const std::size_t first = window.begin_painted_element();
  window.with_opacity(style->opacity, [&] {
    if (style->visible) paint_background(bounds, *style, window);
    if (hitbox_ && style->cursor) window.set_cursor_style(*style->cursor, *hitbox_);
    const bool node =
        interactivity_ &&
        (interactivity_->key_context || interactivity_->focus || !interactivity_->key_down.empty() ||
         !interactivity_->key_up.empty() || !interactivity_->action_tables.empty());
    if (node) {
      auto& i = *interactivity_;
      window.begin_dispatch_node(i.key_context ? &*i.key_context : nullptr, i.focus ? &*i.focus : nullptr);
      for (auto& [phase, l] : i.key_down) {
        window.on_key_event<KeyDownEvent>(
            [phase, l](const KeyDownEvent& e, DispatchPhase p, Window& w, App& a) {
              if (p == phase) l(e, w, a);
            });
      }
      for (auto& l : i.key_up) {
        window.on_key_event<KeyUpEvent>([l](const KeyUpEvent& e, DispatchPhase p, Window& w, App& a) {
          if (p == DispatchPhase::Bubble) l(e, w, a);
        });
      }
      for (const auto& table : i.action_tables) window.on_actions(table);
    }
    register_listeners(bounds, window);
    if (scroll_handle_ && hitbox_) {
      window.on_mouse_event<ScrollWheelEvent>(
          [hitbox = *hitbox_, handle = *scroll_handle_, x = style_.overflow_x, y = style_.overflow_y](
              const ScrollWheelEvent& e, DispatchPhase p, Window& w, App& a) mutable {
            if (p != DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
            Point delta = e.delta.pixel_delta(w.line_height());
            if (x != Overflow::Scroll) delta.x = 0;
            if (y != Overflow::Scroll) delta.y = 0;
            Point before = handle.offset();
            handle.set_offset(before + delta);
            if (handle.offset() != before) {
              w.refresh();
              a.stop_propagation();
            }
          });
    }
    std::optional<Bounds> mask;
    if (style_.overflow_x != Overflow::Visible || style_.overflow_y != Overflow::Visible) {
      Bounds m = bounds;
      if (style_.overflow_x == Overflow::Visible) m = {{-1e9f, bounds.top()}, {2e9f, bounds.size.height}};
      if (style_.overflow_y == Overflow::Visible) m = {{bounds.left(), -1e9f}, {bounds.size.width, 2e9f}};
      mask = m;
    }
    auto paint_children = [&] {
      if (mask) window.scene_push_clip(*mask);
      window.with_content_mask(mask, [&] {
        for (auto& c : children_) c.paint(window, app);
      });
      if (mask) window.scene_pop_clip();
    };
    // Hover, pressed and group-hover styles may change the text colour and decoration.
    const bool grouped = hitbox_ && interactivity_ && !interactivity_->group.empty();
    if (grouped) PAINTING_GROUPS.emplace_back(interactivity_->group, *hitbox_);
    if (style->text.empty()) {
      paint_children();
    } else {
      window.with_text_style(&style->text, paint_children);
    }
    if (grouped) PAINTING_GROUPS.pop_back();
    if (node) window.end_dispatch_node();
  });
  if (id_) window.end_painted_element(bounds, first);
}

}  // namespace gui
