/*
 * Shows a panel beside a trigger and keeps its open state, fade and placement between renders.
 * Clicks, keys and outside presses all go through change_open, which sets the open time, starts
 * the tween and emits the event; its callers then notify to get a new render. Render draws the
 * trigger and, while the panel is open or still moving out, the panel as a deferred overlay. The
 * bounds of both are recorded after render has run, so placement and hit tests work with the
 * rectangles of the last frame drawn.
 */
#include "tarvic-ui/src/popover.h"

#include <algorithm>
#include <utility>

#include "gui/div.h"
#include "gui/overlay.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/dialog.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::popover {

namespace {

using Seconds = std::chrono::duration<float>;

gui::Hsla hex(std::uint32_t rgb, std::uint8_t alpha = 0xFF) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha / 255.0f);
}

}  // namespace

// Handles both ends before the curve: at 0 ms the result is exactly 0, from 150 ms on exactly 1,
// and 75 ms evaluates the curve at t = 0.5.
float fade_in_opacity(gui::Duration since_open) {
  const float t = Seconds(since_open).count() / Seconds(FADE_IN).count();
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return dialog::cubic_bezier(FADE_CURVE[0], FADE_CURVE[1], FADE_CURVE[2], FADE_CURVE[3], t);
}

float available_width(menu::Side side, gui::Bounds r, float gap, float viewport) {
  float available = viewport - 2 * menu::WINDOW_MARGIN;
  // Beside the trigger the roomier side counts, whichever one was asked for. With a viewport of
  // 1000, a trigger from 200 to 300 and a gap of 10, the right offers 690 and the left 190, each
  // less the margin, so the right decides. The final max keeps a usable width when neither side
  // has room.
  if (side == menu::Side::Left || side == menu::Side::Right)
    available =
        std::max(viewport - r.right() - gap - menu::WINDOW_MARGIN, r.left() - gap - menu::WINDOW_MARGIN);
  return std::max(available, menu::MIN_AVAILABLE);
}

Popover Popover::new_(gui::Context<Popover>& cx) {
  Popover p{gui::FocusHandle(cx.app()), cx.app().clock()};
  // The entity id goes into the element ids below, which keeps those of several popovers in one
  // window apart.
  p.id_ = cx.entity_id();
  return p;
}

// Like the setters after it, this consumes the popover and hands it back, so calls chain on a
// temporary and a named popover needs std::move.
Popover Popover::side(menu::Side side) && {
  side_ = side;
  return std::move(*this);
}

Popover Popover::align(menu::Align align) && {
  align_ = align;
  return std::move(*this);
}

Popover Popover::width(float pixels) && {
  width_ = pixels;
  return std::move(*this);
}

Popover Popover::motion(bool on) && {
  motion_ = on;
  return std::move(*this);
}

Popover Popover::padding(float pixels) && {
  padding_ = pixels;
  return std::move(*this);
}

Popover Popover::trigger(menu::TriggerBuilder builder) && {
  trigger_ = {PopoverTrigger::Kind::Custom, "", std::move(builder)};
  return std::move(*this);
}

Popover Popover::label_trigger(std::string label) && {
  trigger_ = {PopoverTrigger::Kind::Label, std::move(label), {}};
  return std::move(*this);
}

Popover Popover::icon_trigger(std::string path) && {
  // The text slot holds a path here and a caption in label_trigger; the kind tells render which it
  // is.
  trigger_ = {PopoverTrigger::Kind::Icon, std::move(path), {}};
  return std::move(*this);
}

Popover Popover::content(ContentBuilder builder) && {
  content_ = std::move(builder);
  return std::move(*this);
}

// Doesn't compare with the current state: a call that repeats it would restart the fade or emit a
// second event, so callers check is_open first. The tween runs even with motion off, where opacity
// and render ignore it.
void Popover::change_open(bool open, gui::Context<Popover>& cx) {
  if (open)
    opened_at_ = cx.app().clock().now();
  else
    opened_at_.reset();
  tween_.set(motion::OPEN_CLOSE_MS, open ? 1.0f : 0.0f);
  cx.emit(PopoverEvent::open_changed(open));
}

void Popover::close(gui::Context<Popover>& cx) {
  if (!is_open()) return;
  change_open(false, cx);
  cx.notify();
}

// Closes without the fade. The tween fields are overwritten after change_open because that call
// has just started a closing motion; with from equal to to, moving() is false and the next render
// drops the panel.
void Popover::dismiss(gui::Context<Popover>& cx) {
  if (is_open()) change_open(false, cx);
  tween_.start = cx.app().clock().now();
  tween_.duration = {};
  tween_.from = 0;
  tween_.to = 0;
  cx.notify();
}

void Popover::on_key(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<Popover>& cx) {
  const std::string& key = event.keystroke.key;
  const bool opening = !is_open() && (key == "enter" || key == "space");
  const bool closing = is_open() && key == "escape";
  if (!opening && !closing) return;
  menu::keyboard_on(window);
  // Exactly one of the two flags is true here, so `opening` is also the new state: true for enter
  // or space, false for escape.
  change_open(opening, cx);
  cx.notify();
}

float Popover::opacity(gui::Instant now) const {
  // The tween reads its own clock, so `now` matters only for the fade without motion.
  if (motion_) return tween_.value();
  if (!opened_at_) return 0;
  return fade_in_opacity(now - *opened_at_);
}

gui::AnyElement Popover::render(gui::Window& window, gui::Context<Popover>& cx) {
  const gui::Instant now = cx.app().clock().now();
  // Frames are requested only while the opacity changes. With motion on, an opening panel takes
  // this branch for 150 ms and the next one up to 160 ms; a closing panel has no open time and
  // takes the next one throughout.
  if (opened_at_ && now - *opened_at_ < FADE_IN)
    window.request_animation_frame();
  else if (motion_ && tween_.moving())
    window.request_animation_frame();

  gui::AnyElement face;
  const gui::ElementId trigger_id("popover-trigger", id_);
  switch (trigger_.kind) {
    case PopoverTrigger::Kind::Label:
      face = button::Button::new_(trigger_id, trigger_.text)
                 .variant(button::ButtonVariant::Outline)
                 .size(button::ButtonSize::Md)
                 .focus(focus_)
                 .render(window, cx.app());
      break;
    case PopoverTrigger::Kind::Icon:
      face = button::Button::icon(trigger_id, trigger_.text)
                 .variant(button::ButtonVariant::Outline)
                 .size(button::ButtonSize::Icon)
                 .focus(focus_)
                 .render(window, cx.app());
      break;
    case PopoverTrigger::Kind::Custom:
      face = trigger_.builder(is_open(), window, cx.app());
      break;
  }
  gui::Div wrap = gui::div().id(gui::ElementId("popover-trigger-wrap", id_)).relative().flex().flex_none();
  wrap.child(std::move(face));
  // The weak handle keeps the element tree from owning the popover. The closure only stores the
  // rectangle and asks for no render, which would otherwise repeat with each frame.
  wrap.child(menu::bounds_recorder([weak = cx.weak_entity()](gui::Bounds b, gui::Window&, gui::App& app) {
    weak.update(app, [&](Popover& p, gui::Context<Popover>&) { p.trigger_bounds_ = b; });
  }));
  wrap = gui::Div(std::move(wrap).on_click(
      cx.listener([](Popover& p, const gui::ClickEvent&, gui::Window& w, gui::Context<Popover>& c) {
        menu::keyboard_off(w);
        p.change_open(!p.is_open(), c);
        c.notify();
      })));

  gui::Div root = gui::div().id(gui::ElementId("popover", id_)).relative().flex().items_start();
  // A custom builder isn't given the focus handle, while the built-in buttons take it themselves.
  // Tracking it on the root lets the key handler below work for custom triggers too.
  if (trigger_.kind == PopoverTrigger::Kind::Custom) root = gui::Div(std::move(root).track_focus(focus_));
  root = gui::Div(
      std::move(root).on_key_down(cx.listener([](Popover& p, const gui::KeyDownEvent& e, gui::Window& w,
                                                 gui::Context<Popover>& c) { p.on_key(e, w, c); })));
  root.child(std::move(wrap));
  // With motion off a closed panel is gone in the next render; with motion on it stays until the
  // tween ends.
  if (is_open() || (motion_ && tween_.moving())) root.child(render_panel(window, cx));
  return root;
}

// Also runs for a panel that is fading out, so is_open may be false here.
gui::AnyElement Popover::render_panel(gui::Window& window, gui::Context<Popover>& cx) {
  const bool light = theme::is_light();
  const gui::Size viewport = window.viewport_size();
  const gui::Bounds reference = trigger_bounds_;
  const float max_height = menu::available_height(side_, reference, gap_, viewport.height);
  const float max_width = available_width(side_, reference, gap_, viewport.width);
  const menu::Placement at = menu::place(side_, align_, reference, gap_, cross_offset_);

  gui::Div panel = gui::div()
                       .relative()
                       .occlude()
                       .flex()
                       .flex_none()
                       .max_w(max_width)
                       .bg(light ? hex(0xFFFFFF) : hex(0x1D1D1D))
                       .border(1)
                       .border_color(light ? hex(0x000000, 20) : hex(0xFFFFFF, 15))
                       .rounded(menu::PANEL_RADIUS)
                       .shadow(menu::popup_shadow())
                       .text_color(light ? hex(0x262626) : hex(0xF5F5F5))
                       .text_size(14)
                       .line_height(20);
  const float o = opacity(cx.app().clock().now());
  // The clamp stops an opacity below 0 from reaching the element; a full one needs no setting.
  if (o < 1) panel.opacity(std::max(o, 0.0f));
  if (width_) panel.w(*width_);
  if (!is_open()) {
    // A fading panel still takes the presses that land on it.
    auto swallow =
        cx.listener([](Popover& p, const gui::MouseDownEvent& e, gui::Window&, gui::Context<Popover>& c) {
          // Capture comes before the content's own handlers, so a fading button can't be pressed.
          // Presses outside the recorded panel go on as usual.
          if (p.panel_bounds_ && p.panel_bounds_->contains(e.position)) c.stop_propagation();
        });
    panel = gui::Div(std::move(panel).capture_mouse_down(gui::MouseButton::Left, swallow));
    panel = gui::Div(std::move(panel).capture_mouse_down(gui::MouseButton::Right, swallow));
  }

  gui::Div viewport_box = gui::div()
                              .id(gui::ElementId("popover-viewport", id_))
                              .flex()
                              .flex_col()
                              .w_full()
                              .min_w(0)
                              .padding(padding_)
                              .max_h(max_height)
                              .overflow_y_scroll();
  // The elements are rebuilt in each render, so the scroll position lives in the popover's own
  // handle.
  viewport_box = gui::Div(std::move(viewport_box).track_scroll(scroll_));
  if (content_) viewport_box = gui::Div(std::move(viewport_box).children(content_(window, cx.app())));
  panel.child(std::move(viewport_box));
  panel.child(menu::bevel_overlay());
  panel = gui::Div(std::move(panel).on_mouse_down_out(
      cx.listener([](Popover& p, const gui::MouseDownEvent& e, gui::Window&, gui::Context<Popover>& c) {
        // A press on the trigger is left to its click handler. Closing here as well would make the
        // following click find the popover closed and open it again.
        if (!p.is_open() || p.trigger_bounds_.contains(e.position)) return;
        p.change_open(false, c);
        c.notify();
      })));

  gui::Div wrapper = gui::div().relative().flex().flex_none().child(std::move(panel));
  // Feeds the hit test that swallows presses during the fade.
  wrapper.child(menu::bounds_recorder([weak = cx.weak_entity()](gui::Bounds b, gui::Window&, gui::App& app) {
    weak.update(app, [&](Popover& p, gui::Context<Popover>&) { p.panel_bounds_ = b; });
  }));
  gui::AnyElement content = std::move(wrapper);
  if (align_ == menu::Align::Center) content = menu::align_center_wrap(side_, reference, std::move(content));
  return gui::deferred(gui::anchored()
                           .position(at.point)
                           .anchor(at.corner)
                           .snap_to_window_with_margin(menu::WINDOW_MARGIN)
                           .child(std::move(content)))
      .with_priority(menu::OVERLAY_PRIORITY);
}

}  // namespace tarvic_ui::popover
