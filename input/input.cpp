#include "input/input.h"

#include <memory>

#include "gui/canvas.h"
#include "gui/div.h"
#include "gui/text.h"
#include "input/actions.h"
#include "kit/theme.h"

namespace input::input {
namespace {

using state::InputState;

// The frame drawn when the element has its own appearance.
constexpr float kFrameRadius = 6;
constexpr float kFrameBorder = 1;
// The clear button: a round mark with a cross.
constexpr float kClearButtonSize = 16;
constexpr std::string_view kClearMark = "\xC3\x97";  // U+00D7

struct Metrics {
  float height;
  float padding_x;
};

Metrics metrics_for(kit::Size size) {
  switch (size) {
    case kit::Size::XSmall:
      return {20, 6};
    case kit::Size::Small:
      return {24, 8};
    case kit::Size::Large:
      return {40, 16};
    case kit::Size::Medium:
      break;
  }
  return {32, 12};
}

float gap_for(kit::Size size) {
  if (size == kit::Size::Small) return kGapSmall;
  if (size == kit::Size::Large) return kGapLarge;
  return kGapDefault;
}

gui::Div clear_button(const gui::Entity<InputState>& state, gui::App& app) {
  const kit::Theme& colors = kit::theme(app);
  const auto weak = state.downgrade();
  return gui::div()
      .id("clear-button")
      .flex_none()
      .size(kClearButtonSize)
      .rounded_full()
      .flex_row()
      .items_center()
      .justify_center()
      .bg(colors.color("muted.foreground"))
      .text_color(colors.color("background"))
      .text_size(kClearButtonSize * 0.75f)
      .line_height(kClearButtonSize)
      .cursor_pointer()
      .child(gui::text(std::string(kClearMark)))
      // The press belongs to the button, not to the text beside it.
      .on_mouse_down(gui::MouseButton::Left,
                     [](const gui::MouseDownEvent&, gui::Window&, gui::App& app) { app.stop_propagation(); })
      .on_click([weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        weak.update(app, [&](InputState& s, gui::Context<InputState>& cx) {
          s.replace_text("", window, cx);
          s.set_byte_selection(0, 0, cx);
          s.scroll_to(0, movement::ScrollDirection::None, cx);
          s.focus(window, cx);
        });
      });
}

// The pointer's hitbox over the text: presses there start selections; the release is heard anywhere in
// the window, so a drag that left the input ends on a release anywhere.
gui::AnyElement pointer_overlay(const gui::Entity<InputState>& state) {
  return gui::canvas([](gui::Bounds bounds, gui::Window& window,
                        gui::App&) { return window.insert_hitbox(bounds, false); },
                     [state](gui::Bounds, gui::Hitbox& hitbox, gui::Window& window, gui::App&) {
                       state::paint_pointer_listeners(window, hitbox, state);
                     })
      .absolute()
      .inset(0);
}

}  // namespace

void StyleRefinement::apply_to(gui::Style& style) const {
  const gui::Style unset;
  const gui::Style& r = style_;
#define INPUT_REFINE(field) \
  if (!(r.field == unset.field)) style.field = r.field
  INPUT_REFINE(display);
  INPUT_REFINE(position);
  INPUT_REFINE(inset);
  INPUT_REFINE(size);
  INPUT_REFINE(min_size);
  INPUT_REFINE(max_size);
  INPUT_REFINE(aspect_ratio);
  INPUT_REFINE(margin);
  INPUT_REFINE(padding);
  INPUT_REFINE(border_widths);
  INPUT_REFINE(gap);
  INPUT_REFINE(flex_direction);
  INPUT_REFINE(align_items);
  INPUT_REFINE(align_self);
  INPUT_REFINE(justify_content);
  INPUT_REFINE(flex_grow);
  INPUT_REFINE(flex_shrink);
  INPUT_REFINE(flex_basis);
  INPUT_REFINE(overflow_x);
  INPUT_REFINE(overflow_y);
  INPUT_REFINE(background);
  INPUT_REFINE(border_color);
  INPUT_REFINE(corner_radii);
  INPUT_REFINE(box_shadow);
  INPUT_REFINE(opacity);
  INPUT_REFINE(cursor);
#undef INPUT_REFINE
#define INPUT_REFINE_TEXT(field) \
  if (r.text.field) style.text.field = r.text.field
  INPUT_REFINE_TEXT(color);
  INPUT_REFINE_TEXT(font_family);
  INPUT_REFINE_TEXT(font_fallbacks);
  INPUT_REFINE_TEXT(font_size);
  INPUT_REFINE_TEXT(font_weight);
  INPUT_REFINE_TEXT(font_style);
  INPUT_REFINE_TEXT(line_height);
  INPUT_REFINE_TEXT(text_align);
  INPUT_REFINE_TEXT(white_space);
  INPUT_REFINE_TEXT(background);
  INPUT_REFINE_TEXT(underline);
  INPUT_REFINE_TEXT(strikethrough);
  INPUT_REFINE_TEXT(truncate);
#undef INPUT_REFINE_TEXT
}

gui::AnyElement Input::render(gui::Window& window, gui::App& app) && {
  // 1. The state refuses edits while its element is disabled.
  state_.update(app, [&](InputState& s, gui::Context<InputState>&) {
    s.set_disabled(disabled_);
    s.set_size(size_);
  });
  const InputState& input = state_.read(app);
  // 2.–5.
  const bool focused = input.focus_handle().is_focused(window);
  const float gap = gap_for(size_);
  const bool multi_line = input.mode().is_multi_line();
  const bool show_clear = cleanable_ && input.text().length() > 0 && !multi_line;
  const bool show_suffix = !suffix_.empty() || show_clear;

  // 6. The container.
  gui::FocusHandle focus = input.focus_handle();
  focus.tab_index(tab_index_);
  gui::Div container = state::attach_actions(
      gui::div().id(gui::ElementId("input", state_.entity_id())).flex_row(), state_, app);
  gui::Div forwarded = std::move(container).on_scroll_wheel(
      [weak = state_.downgrade()](const gui::ScrollWheelEvent& event, gui::Window& window, gui::App& app) {
        weak.update(
            app, [&](InputState& s, gui::Context<InputState>& cx) { s.on_scroll_wheel(event, window, cx); });
      });
  container = std::move(forwarded);
  container.size_full().line_height(gui::rems(kLineHeightRems));
  if (!bare_metrics_) {
    const Metrics m = metrics_for(size_);
    container.padding_x(m.padding_x);
    if (!multi_line) container.h(m.height);
  }
  if (multi_line) container.h_auto();
  if (height_) container.h(*height_);
  if (appearance_) {
    const kit::Theme& colors = kit::theme(app);
    container.border(kFrameBorder)
        .rounded(kFrameRadius)
        .bg(colors.color("background"))
        .border_color(colors.color(focused ? "ring" : "input.border"));
  }
  container.items_center().gap(gap);
  style_.apply_to(container.style());

  // 7. Children.
  container.child(std::move(prefix_));
  gui::Div text_area = gui::div().relative().flex_row().flex_1();
  if (multi_line) text_area.size_full().flex_grow();
  text_area.child(gui::AnyElement(state_)).child(pointer_overlay(state_));
  container.child(std::move(text_area));
  if (show_suffix) {
    gui::Div suffix = gui::div().id("suffix").flex_row().flex_none().items_center().gap(gap);
    if (show_clear) suffix.child(clear_button(state_, app));
    suffix.child(std::move(suffix_));
    container.child(std::move(suffix));
  }
  return container;
}

}  // namespace input::input
