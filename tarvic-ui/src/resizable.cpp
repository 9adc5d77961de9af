/*
 * Lays out panels in a row or column with separators that can be dragged or moved by keys. The
 * Resizable is built anew and consumed by each render, so what must last (focus handles, the
 * active separator, sizes set by keys and the group's state) sits in a store keyed by the id.
 * Separators are drawn over the group, not inside it: each panel after the first records its
 * bounds in a shared slot during prepaint, and the matching separator then moves to that origin. A
 * key press computes new sizes, stores them, resets the group and tells the owner.
 */
#include "tarvic-ui/src/resizable.h"

#include <algorithm>
#include <utility>

#include "gui/canvas.h"
#include "gui/div.h"
#include "gui/media.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::resizable {

namespace {

constexpr float KEY_STEP = 0.05f;  // of the summed panel sizes
constexpr float HIT_REACH = 4;     // the hit area reaches this far to each side of the line
constexpr float HIGHLIGHT_OPACITY = 0.4f;
constexpr float GRIP_RADIUS = 2;
constexpr float GRIP_ICON = 12;

// Alpha is given on a 0 to 255 scale, so 26 is about 0.1.
gui::Hsla hex(std::uint32_t rgb, float alpha255 = 255) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha255 / 255.0f);
}

struct Colours {
  gui::Hsla tint, strong, grip_background, grip_idle, grip_highlighted;
};

Colours colours() {
  if (theme::is_light())
    return {hex(0x000000, 26), hex(0x18181B), hex(0xFFFFFF), hex(0x71717A), hex(0x27272A)};
  return {hex(0xFFFFFF, 26), hex(0xF3F3F3), hex(0x121214), hex(0x9B9B9B), hex(0xE6E6E6)};
}

struct Grip {
  const char* path;
  float width, height;
};

// Draws its child at the origin of the panel recorded in its anchor slot; nothing while it is empty.
class Deslocado final : public gui::Element {
 public:
  Deslocado(Anchors anchors, std::size_t slot, gui::AnyElement child)
      : anchors_(std::move(anchors)), slot_(slot), child_(std::move(child)) {}

  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override {
    return child_.request_layout(window, app);
  }
  void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override {
    // Cleared first, so a frame without an anchor can't paint a child that was not prepainted in
    // it.
    shown_ = false;
    if (slot_ >= anchors_->size() || !(*anchors_)[slot_]) return;
    const gui::Point to = (*anchors_)[slot_]->origin;
    // The child was laid out at its own place in the container, so only the difference is added:
    // laid out at x = 0 with the panel at x = 300, it shifts by 300.
    const gui::Point shift{to.x - bounds.origin.x, to.y - bounds.origin.y};
    window.with_element_offset(shift, [&] { child_.prepaint(window, app); });
    shown_ = true;
  }
  void paint(gui::Bounds, gui::Window& window, gui::App& app) override {
    if (shown_) child_.paint(window, app);
  }

 private:
  Anchors anchors_;
  std::size_t slot_;
  gui::AnyElement child_;
  bool shown_ = false;
};

// Fills anchor slot `slot` with its bounds (its panel's) when prepainted.
gui::AnyElement ancora(Anchors anchors, std::size_t slot) {
  auto anchor = gui::canvas(
      [anchors, slot](gui::Bounds bounds, gui::Window&, gui::App&) {
        // Runs in prepaint, early enough for the separator that reads this slot in its own
        // prepaint. The 0 is a dummy value for the empty paint step.
        if (slot < anchors->size()) (*anchors)[slot] = bounds;
        return 0;
      },
      [](gui::Bounds, int&, gui::Window&, gui::App&) {});
  // Absolute and full size, so it measures the panel without taking space from its content.
  anchor.absolute().top(0).left(0).size_full();
  return gui::AnyElement(std::move(anchor));
}

gui::AnyElement puxador(const Grip& grip, bool highlighted, const Colours& c) {
  return gui::AnyElement(gui::div()
                             .id("grip")
                             .flex_none()
                             .flex()
                             .items_center()
                             .justify_center()
                             .w(grip.width)
                             .h(grip.height)
                             .rounded(GRIP_RADIUS)
                             .border(1)
                             .border_color(c.tint)
                             .bg(c.grip_background)
                             .child(gui::svg().path(grip.path).size(GRIP_ICON).text_color(
                                 highlighted ? c.grip_highlighted : c.grip_idle)));
}

}  // namespace

// Divider n lies between panels n and n + 1, so three panels have dividers 0 and 1, and n = 2
// returns the sizes unchanged. So do a zero delta and ranges that don't match the sizes in number.
Sizes move_divider(const Sizes& sizes, const Ranges& ranges, std::size_t n, float delta) {
  if (delta == 0 || ranges.size() != sizes.size() || n + 1 >= sizes.size()) return sizes;
  return kit::resizable::resize_pair(sizes, ranges, n, delta);
}

// The key must fit the axis: a row ignores up and down, a column left and right. With a total of
// 1000 an arrow gives 50 either way, while home and end give the full 1000, at least what either
// neighbour holds, and leave the stopping point to resize_pair. An empty result means the key
// isn't handled.
std::optional<float> key_delta(std::string_view key, bool row, float total) {
  const float step = total * KEY_STEP;
  if (key == "home") return -total;
  if (key == "end") return total;
  if (row && key == "left") return -step;
  if (row && key == "right") return step;
  if (!row && key == "up") return -step;
  if (!row && key == "down") return step;
  return std::nullopt;
}

// Adds or drops handles at the end only, so the remaining separators keep theirs, and with it
// their focus, when the panel count changes.
void ResizableStore::sync_separators(std::size_t n, gui::App& app) {
  while (focus_handles.size() > n) focus_handles.pop_back();
  while (focus_handles.size() < n) focus_handles.emplace_back(app);
}

// The group's state is reset so that it starts again from the initial sizes, which the next render
// takes from keyboard_sizes.
void ResizableStore::apply_keyboard_sizes(Sizes sizes, gui::Context<ResizableStore>& cx) {
  keyboard_sizes = std::move(sizes);
  group_state_.update(cx.app(), [](kit::resizable::ResizableState& s,
                                   gui::Context<kit::resizable::ResizableState>&) { s.reset(); });
  cx.notify();
}

ResizablePanel ResizablePanel::size(float pixels) && {
  size_ = pixels;
  return std::move(*this);
}

ResizablePanel ResizablePanel::min_size(float pixels) && {
  min_ = pixels;
  return std::move(*this);
}

ResizablePanel ResizablePanel::max_size(float pixels) && {
  max_ = pixels;
  return std::move(*this);
}

ResizablePanel ResizablePanel::visible(bool on) && {
  visible_ = on;
  return std::move(*this);
}

ResizablePanel ResizablePanel::child(gui::AnyElement element) && {
  children_.push_back(std::move(element));
  return std::move(*this);
}

// The order of these calls is the order on screen, and the index used for sizes, ranges and
// separators.
Resizable Resizable::child(ResizablePanel panel) && {
  panels_.push_back(std::move(panel));
  return std::move(*this);
}

Resizable Resizable::on_resize(ResizeCallback callback) && {
  on_resize_ = std::move(callback);
  return std::move(*this);
}

Resizable Resizable::vertical() && {
  vertical_ = true;
  return std::move(*this);
}

Resizable Resizable::grips() && {
  grips_ = true;
  return std::move(*this);
}

Resizable Resizable::bare_separators() && {
  bare_ = true;
  return std::move(*this);
}

gui::AnyElement Resizable::render(gui::Window& window, gui::App& app) && {
  const bool row = !vertical_;
  const Grip grip = row ? Grip{"icons/grip_vertical.svg", 12, 16} : Grip{"icons/grip_horizontal.svg", 16, 12};
  const Colours c = colours();

  // The initialiser runs once per id; later renders get the same store, and through it the same
  // group state.
  const gui::Entity<ResizableStore> store =
      window.use_keyed_state<ResizableStore>(id_, [](gui::Window&, gui::Context<ResizableStore>& cx) {
        return ResizableStore(cx.app().new_entity<kit::resizable::ResizableState>(
            [](gui::Context<kit::resizable::ResizableState>&) { return kit::resizable::ResizableState(); }));
      });
  // One separator fewer than panels. The test for none keeps the unsigned subtraction from
  // wrapping round.
  const std::size_t n = panels_.empty() ? 0 : panels_.size() - 1;
  // Must come before the handles are copied, as the separator loop indexes them up to n - 1.
  store.update(app, [&](ResizableStore& s, gui::Context<ResizableStore>&) { s.sync_separators(n, app); });
  const ResizableStore& s = store.read(app);
  const std::optional<std::size_t> active = s.active_separator;
  const std::optional<Sizes> keyboard_sizes = s.keyboard_sizes;
  std::vector<gui::FocusHandle> handles = s.focus_handles;
  const gui::Entity<kit::resizable::ResizableState> group_state = s.group_state();

  Ranges ranges;
  for (const ResizablePanel& p : panels_) ranges.emplace_back(p.min_, p.max_);

  kit::resizable::ResizablePanelGroup group(
      id_, row ? kit::resizable::Axis::Horizontal : kit::resizable::Axis::Vertical, group_state);
  if (on_resize_) {
    group = std::move(group).on_resize(
        [callback = on_resize_](const gui::Entity<kit::resizable::ResizableState>& state, gui::Window& w,
                                gui::App& a) {
          // Copied before the call, because the callback receives the mutable App and may change
          // the state it was read from.
          const Sizes sizes = state.read(a).sizes();
          callback(sizes, w, a);
        });
  }

  // Fresh, empty slots for this render, shared by the panels that fill them and the separators
  // that read them.
  const Anchors anchors = std::make_shared<std::vector<std::optional<gui::Bounds>>>(n);
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    ResizablePanel& p = panels_[i];
    std::optional<float> initial = p.size_;
    // Sizes set by keys win over the panel's own. The index is checked because panels may have
    // been added since they were stored.
    if (keyboard_sizes && i < keyboard_sizes->size()) initial = (*keyboard_sizes)[i];
    kit::resizable::ResizablePanel panel =
        kit::resizable::ResizablePanel().visible(p.visible_).size(initial).size_range(p.min_, p.max_);
    for (gui::AnyElement& child : p.children_) panel = std::move(panel).child(std::move(child));
    // Panel 1 fills slot 0, the place of separator 0; panel 0 has no separator before it.
    if (i > 0) panel = std::move(panel).child(ancora(anchors, i - 1));
    group = std::move(group).child(std::move(panel));
  }

  gui::Div container = gui::div();
  // The group goes in ahead of the separators so that its panels have filled the slots when those
  // are prepainted, and the lines are painted on top.
  container.relative().size_full().child(std::move(group).into_element());

  for (std::size_t i = 0; i < n; ++i) {
    gui::FocusHandle& handle = handles[i];
    handle.tab_index(0).tab_stop(true);
    const bool is_active = active == i;
    // A focused separator lights up only in keyboard mode; a pressed one does so in any case.
    const bool highlighted = is_active || (handle.is_focused(window) && focus_ring::keyboard());

    gui::Div line = gui::div().id(gui::ElementId("separator", i)).track_focus(handle);
    line.absolute().flex().items_center().justify_center();
    if (highlighted)
      line.bg(c.strong.with_alpha(c.strong.a * HIGHLIGHT_OPACITY));
    else if (bare_)
      line.bg(gui::TRANSPARENT.to_hsla());
    else
      line.bg(c.tint);
    if (row)
      line.top(0).bottom(0).left(0).w(1);
    else
      line.left(0).right(0).top(0).h(1);

    line = gui::Div(std::move(line).on_key_down([store, group_state, ranges, row, i, callback = on_resize_](
                                                    const gui::KeyDownEvent& e, gui::Window& w, gui::App& a) {
      // Read at the time of the key press, so a drag since the last render is taken into account.
      const Sizes sizes = group_state.read(a).sizes();
      float total = 0;
      for (float v : sizes) total += v;
      const std::optional<float> delta = key_delta(e.keystroke.key, row, total);
      if (!delta) return;
      const Sizes moved = move_divider(sizes, ranges, i, *delta);
      // A recognised key is consumed even when the divider is already at its limit, and still
      // turns on keyboard mode so that the highlight shows. Other keys have returned above and
      // travel on.
      a.stop_propagation();
      if (!focus_ring::keyboard()) {
        focus_ring::set_keyboard(true);
        w.refresh();
      }
      if (moved == sizes) return;
      store.update(a, [&](ResizableStore& st, gui::Context<ResizableStore>& cx) {
        st.apply_keyboard_sizes(moved, cx);
      });
      w.refresh();
      // The owner stores the new sizes as it does after a drag.
      if (callback) callback(moved, w, a);
    }));

    // Prepaint hands its bounds to paint, which registers the window's mouse listeners with that
    // area.
    auto hit = gui::canvas(
        [](gui::Bounds bounds, gui::Window&, gui::App&) { return bounds; },
        [store, i](gui::Bounds, gui::Bounds& area, gui::Window& window, gui::App&) {
          window.on_mouse_event<gui::MouseDownEvent>([store, i, area](const gui::MouseDownEvent& e,
                                                                      gui::DispatchPhase phase,
                                                                      gui::Window& w, gui::App& a) {
            if (phase != gui::DispatchPhase::Bubble || !area.contains(e.position)) return;
            if (focus_ring::take_keyboard()) w.refresh();
            store.update(a, [&](ResizableStore& st, gui::Context<ResizableStore>& cx) {
              // A press only marks the separator as active, for its highlight; no sizes change
              // here.
              if (st.active_separator == i) return;
              st.active_separator = i;
              cx.notify();
            });
            w.refresh();
          });
          // There is no area test, since the pointer may have left the line by the time of
          // release. Every separator listens, but the first to clear the mark leaves the others
          // nothing to do.
          window.on_mouse_event<gui::MouseUpEvent>(
              [store](const gui::MouseUpEvent&, gui::DispatchPhase phase, gui::Window& w, gui::App& a) {
                if (phase != gui::DispatchPhase::Bubble) return;
                store.update(a, [&](ResizableStore& st, gui::Context<ResizableStore>& cx) {
                  if (!st.active_separator) return;
                  st.active_separator.reset();
                  cx.notify();
                  w.refresh();
                });
              });
        });
    // Out of the line's flow, so the grip stays centred on it.
    hit.absolute();
    if (row)
      hit.top(0).bottom(0).left(-HIT_REACH).w(2 * HIT_REACH);
    else
      hit.left(0).right(0).top(-HIT_REACH).h(2 * HIT_REACH);
    line.child(std::move(hit));
    if (grips_ && !bare_) line.child(puxador(grip, highlighted, c));
    // The slot index equals the separator index, so separator i lands on the leading edge of panel
    // i + 1.
    container.child(gui::AnyElement(Deslocado(anchors, i, gui::AnyElement(std::move(line)))));
  }
  return container;
}

}  // namespace tarvic_ui::resizable
