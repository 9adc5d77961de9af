#include "input/input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <variant>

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
// Tells the layout of a container holding only text from any other measured node.
constexpr std::uint64_t kTextOnlyKey = 0x7465787420726f77;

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

// The row that holds the state's view and takes the pointer over it: its hitbox covers the row, is
// inserted after the view's, and carries the pointer listeners (presses there start selections; the
// release is heard anywhere in the window, so a drag that left the input ends on a release anywhere).
// The state's view is rendered in place, under the state's entity id, when the row is laid out.
class TextArea final : public gui::Element {
 public:
  TextArea(gui::Entity<InputState> state, bool multi_line)
      : state_(std::move(state)), multi_line_(multi_line) {}

  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override {
    const gui::LayoutId view = window.with_element_id(view_id(), [&] {
      view_ = state_.update(
          app, [&](InputState& s, gui::Context<InputState>& cx) { return s.render(window, cx); });
      return view_.request_layout(window, app);
    });
    return window.request_layout(style(multi_line_), std::span(&view, 1));
  }
  void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override {
    window.with_element_id(view_id(), [&] { view_.prepaint(window, app); });
    hitbox_ = window.insert_hitbox(bounds, false);
  }
  void paint(gui::Bounds, gui::Window& window, gui::App& app) override {
    window.with_element_id(view_id(), [&] { view_.paint(window, app); });
    if (hitbox_) state::paint_pointer_listeners(window, *hitbox_, state_);
  }

 private:
  // The same for every input of a mode: built once.
  static const gui::Style& style(bool multi_line) {
    static const gui::Style single = gui::div().relative().flex_row().flex_1().style();
    static const gui::Style multi = gui::div().relative().flex_row().flex_1().size_full().flex_grow().style();
    return multi_line ? multi : single;
  }
  std::optional<gui::ElementId> view_id() const { return gui::ElementId(state_.entity_id()); }

  gui::Entity<InputState> state_;
  bool multi_line_;
  gui::AnyElement view_;
  std::optional<gui::Hitbox> hitbox_;
};

}  // namespace

StyleRefinement::Lazy::operator const gui::Style&() const {
  static const gui::Style unset;
  return style ? *style : unset;
}

void StyleRefinement::apply_to(gui::Style& style) const {
  if (empty()) return;
  static const gui::Style unset;
  const gui::Style& r = *style_.style;
#define INPUT_REFINE(field) \
  if (!(r.field == unset.field)) style.field = r.field
#define INPUT_REFINE_RARE(field)                             \
  if (!(r.rare_layout().field == unset.rare_layout().field)) \
  style.rare_layout_to_set().field = r.rare_layout().field
  INPUT_REFINE(display);
  INPUT_REFINE(position);
  INPUT_REFINE_RARE(inset);
  INPUT_REFINE(size);
  INPUT_REFINE_RARE(min_size);
  INPUT_REFINE_RARE(max_size);
  INPUT_REFINE_RARE(aspect_ratio);
  INPUT_REFINE_RARE(margin);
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
#undef INPUT_REFINE_RARE
#define INPUT_REFINE_TEXT(field) \
  if (r.text->field) style.text.edit().field = r.text->field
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

// The element an input renders into: the container built in place when the window lays it out, with
// the container's id, so that nothing but the container stands between the owner and the input. The
// wheel is forwarded from here, over the container's bounds, so that an input the frame culls
// carries no listener it never registers.
//
// A container that holds only the state's text is laid out as one node sized from the state, and
// its children are built and laid out, inside the bounds that node got, only when it is prepainted:
// an input the frame culls costs its one node.
class InputElement final : public gui::Element {
 public:
  explicit InputElement(Input&& input) : id_("input", input.state_.entity_id()), content_(std::move(input)) {}

  std::optional<gui::ElementId> element_id() const override { return id_; }
  // Sizing one node reads no element state: the id scopes the container only once it is built.
  const gui::ElementId* element_id_in(std::optional<gui::ElementId>&) const override {
    return laid_out_ ? &id_ : nullptr;
  }
  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override {
    laid_out_ = true;
    Input& input = std::get<Input>(content_);
    if (input.holds_text_only(input.state_.read(app))) {
      deferred_ = true;
      return input.request_text_only_layout(window, app, text_height_);
    }
    // The options give way to the container they build, so that the element stays small enough for the
    // allocator's quick sizes.
    return window.with_element_id(&id_, [&] {
      gui::Div& placed = place_container(window, app);
      return placed.request_layout(window, app);
    });
  }
  void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override {
    if (deferred_) {
      prepaint_deferred(bounds, window, app);
      return;
    }
    gui::Div& container = std::get<gui::Div>(content_);
    if (container.style().display == gui::Display::None) return;
    wheel_hitbox_ = window.insert_hitbox(bounds, false);
    container.prepaint(bounds, window, app);
  }
  void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override {
    // Prepainted once laid out; a deferred container that was never prepainted paints nothing.
    gui::Div* container = std::get_if<gui::Div>(&content_);
    if (!container) return;
    if (wheel_hitbox_ && state_) {
      window.on_mouse_event<gui::ScrollWheelEvent>([hitbox = *wheel_hitbox_, weak = state_->downgrade()](
                                                       const gui::ScrollWheelEvent& event,
                                                       gui::DispatchPhase phase, gui::Window& window,
                                                       gui::App& app) {
        if (phase != gui::DispatchPhase::Bubble || !hitbox.is_hovered(window)) return;
        weak.update(
            app, [&](InputState& s, gui::Context<InputState>& cx) { s.on_scroll_wheel(event, window, cx); });
      });
    }
    container->paint(bounds, window, app);
  }

 private:
  gui::Div& place_container(gui::Window& window, gui::App& app) {
    Input& input = std::get<Input>(content_);
    gui::Div container;
    std::move(input).render_container(container, window, app);
    state_ = std::move(input.state_);
    return content_.emplace<gui::Div>(std::move(container));
  }
  // Builds the container and lays it out on its own at the size its node was given: its children
  // take the places they would have taken in the window's tree.
  void prepaint_deferred(gui::Bounds bounds, gui::Window& window, gui::App& app) {
    gui::Div& container = place_container(window, app);
    if (container.style().display == gui::Display::None) return;
    container.style().size = {gui::px(bounds.size.width), gui::px(bounds.size.height)};
    const gui::LayoutId root = container.request_layout(window, app);
    window.compute_layout(root, bounds.size);
    wheel_hitbox_ = window.insert_hitbox(bounds, false);
    window.with_element_offset(bounds.origin - window.element_offset(),
                               [&] { container.prepaint(window.layout_bounds(root), window, app); });
  }

  gui::ElementId id_;
  // The options until the container is built, then the container.
  std::variant<Input, gui::Div> content_;
  std::optional<gui::Entity<InputState>> state_;
  std::optional<gui::Hitbox> wheel_hitbox_;
  float text_height_ = 0;  // a deferred container's height, read by its measure
  bool laid_out_ = false;
  bool deferred_ = false;
};

gui::AnyElement Input::into_element() && {
  return gui::AnyElement(std::make_unique<InputElement>(std::move(*this)));
}

gui::AnyElement Input::render(gui::Window&, gui::App&) && {
  return std::move(*this).into_element();
}

void Input::sync_state(gui::App& app) const {
  // The state refuses edits while its element is disabled.
  const InputState& input = state_.read(app);
  if (input.is_disabled() != disabled_ || input.size() != size_) {
    state_.update(app, [&](InputState& s, gui::Context<InputState>&) {
      s.set_disabled(disabled_);
      s.set_size(size_);
    });
  }
  if (input.focus_handle().get_tab_index() != tab_index_) {
    gui::FocusHandle focus = input.focus_handle();
    focus.tab_index(tab_index_);
  }
}

namespace {

// Chained style setters over a style owned elsewhere.
class StyleSetters : public gui::Styled<StyleSetters> {
 public:
  explicit StyleSetters(gui::Style& style) : style_(style) {}

 private:
  friend class gui::Styled<StyleSetters>;
  gui::Style& style_;
};

}  // namespace

namespace {

// The container's style from its options, without its colours: those come from the theme and the focus.
void base_container_style(gui::Style& style, kit::Size size, bool bare_metrics, bool appearance,
                          bool multi_line, std::optional<gui::Length> height) {
  StyleSetters container(style);
  container.flex_row().size_full().line_height(gui::rems(kLineHeightRems));
  if (!bare_metrics) {
    const Metrics m = metrics_for(size);
    container.padding_x(m.padding_x);
    if (!multi_line) container.h(m.height);
  }
  if (multi_line) container.h_auto();
  if (height) container.h(*height);
  if (appearance) container.border(kFrameBorder).rounded(kFrameRadius);
  container.items_center().gap(gap_for(size));
}

constexpr kit::Size kSizes[] = {kit::Size::XSmall, kit::Size::Small, kit::Size::Medium, kit::Size::Large};

// The base styles of every combination of size, metrics, appearance and mode, without a height.
const gui::Style& shared_base_style(kit::Size size, bool bare_metrics, bool appearance, bool multi_line) {
  constexpr size_t kCount = std::size(kSizes) * 8;
  const auto index_of = [](size_t size_index, bool bare, bool frame, bool multi) {
    return size_index * 8 + (bare ? 4 : 0) + (frame ? 2 : 0) + (multi ? 1 : 0);
  };
  static const std::array<gui::Style, kCount> styles = [&] {
    std::array<gui::Style, kCount> all;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
      for (const bool bare : {false, true}) {
        for (const bool frame : {false, true}) {
          for (const bool multi : {false, true})
            base_container_style(all[index_of(i, bare, frame, multi)], kSizes[i], bare, frame, multi,
                                 std::nullopt);
        }
      }
    }
    return all;
  }();
  const size_t size_index =
      static_cast<size_t>(std::find(std::begin(kSizes), std::end(kSizes), size) - std::begin(kSizes));
  return styles[index_of(size_index, bare_metrics, appearance, multi_line)];
}

}  // namespace

void Input::container_style(gui::Style& style, bool focused, bool multi_line, gui::App& app) const {
  base_container_style(style, size_, bare_metrics_, appearance_, multi_line, height_);
  if (appearance_) {
    const kit::Theme& colors = kit::theme(app);
    StyleSetters(style)
        .bg(colors.color("background"))
        .border_color(colors.color(focused ? "ring" : "input.border"));
  }
  style_.apply_to(style);
}

bool Input::holds_text_only(const InputState& input) const {
  return prefix_.empty() && suffix_.empty() && !shows_clear(input) && !input.shows_popup();
}

bool Input::shows_clear(const InputState& input) const {
  return cleanable_ && input.text().length() > 0 && !input.mode().is_multi_line();
}

namespace {

gui::Size measure_text_node(void* height, std::optional<float> known_width, std::optional<float> known_height,
                            gui::AvailableSpace, gui::AvailableSpace) {
  return gui::Size{known_width.value_or(0), known_height.value_or(*static_cast<const float*>(height))};
}

// The node of a container that holds only text: as tall as the text's visible rows, as narrow as its
// row lets it be. `content_height` keeps that height for the measure, so it must outlive the layout.
gui::LayoutId request_text_node(const gui::Style& style, const mode::InputMode& mode, gui::Window& window,
                                float& content_height) {
  // The text's line height under the container's text style, as its text element finds it.
  const gui::TextStyle& inherited = window.text_style();
  const float rem = window.rem_size();
  const gui::Length font_size = style.text->font_size.value_or(inherited.font_size);
  const gui::Length line_height = style.text->line_height.value_or(inherited.line_height);
  const float font_px = *font_size.resolve(rem, rem);
  const float line_px = *line_height.resolve(font_px, rem);
  content_height = line_px * static_cast<float>(mode.visible_rows());
  const gui::LayoutKey key = gui::LayoutKeyBuilder().add(kTextOnlyKey).add_float(content_height).key();
  return window.request_measured_layout(style, measure_text_node, &content_height, key);
}

}  // namespace

gui::LayoutId Input::request_text_only_layout(gui::Window& window, gui::App& app,
                                              float& content_height) const {
  sync_state(app);
  // Drawn, it can be clicked or tabbed into: from now on it follows the window's focus.
  if (!state_.read(app).follows_window()) {
    state_.update(app, [&](InputState& s, gui::Context<InputState>& cx) { s.follow_window(window, cx); });
  }
  const mode::InputMode& mode = state_.read(app).mode();
  const bool multi_line = mode.is_multi_line();
  if (style_.empty() && !height_)
    return request_text_node(shared_base_style(size_, bare_metrics_, appearance_, multi_line), mode, window,
                             content_height);
  gui::Style style;
  base_container_style(style, size_, bare_metrics_, appearance_, multi_line, height_);
  style_.apply_to(style);
  return request_text_node(style, mode, window, content_height);
}

void Input::render_container(gui::Div& container, gui::Window& window, gui::App& app) && {
  // 1. The state follows the options.
  sync_state(app);
  const InputState& input = state_.read(app);
  // 2.–5.
  const bool focused = input.focus_handle().is_focused(window);
  const float gap = gap_for(size_);
  const bool multi_line = input.mode().is_multi_line();
  const bool show_clear = shows_clear(input);
  const bool show_suffix = !suffix_.empty() || show_clear;

  // 6. The container.
  state::attach_actions(std::move(container).id(gui::ElementId("input", state_.entity_id())), state_, app);
  container_style(container.style(), focused, multi_line, app);

  // 7. Children.
  container.child(std::move(prefix_));
  container.child(gui::AnyElement(std::make_unique<TextArea>(state_, multi_line)));
  if (show_suffix) {
    gui::Div suffix = gui::div().id("suffix").flex_row().flex_none().items_center().gap(gap);
    if (show_clear) suffix.child(clear_button(state_, app));
    suffix.child(std::move(suffix_));
    container.child(std::move(suffix));
  }
}

}  // namespace input::input
