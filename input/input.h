// The element through which a view places an input on screen: key context, focus, actions and pointer
// wiring around an optional prefix, the input state's own view and an optional suffix with a clear
// button. Rebuilt on every render of its owner; everything that persists lives in the state.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/element.h"
#include "gui/style.h"
#include "gui/styled.h"
#include "gui/window.h"
#include "input/state.h"
#include "kit/size.h"

namespace input::input {

class InputElement;

// The text line height of every input, in rems, whatever its font size.
inline constexpr float kLineHeightRems = 1.25f;
// The gap between the element's children by size.
inline constexpr float kGapSmall = 4;
inline constexpr float kGapLarge = 8;
inline constexpr float kGapDefault = 6;

// A style refinement: only what the caller set is applied over the element's own styles.
class StyleRefinement : public gui::Styled<StyleRefinement> {
 public:
  void apply_to(gui::Style& style) const;
  // Whether no setter ran.
  bool empty() const { return !style_.style; }

 private:
  friend class gui::Styled<StyleRefinement>;
  // Made when a setter first runs: most inputs refine nothing, and the options move with every element.
  struct Lazy {
    operator gui::Style&() {
      if (!style) style = std::make_unique<gui::Style>();
      return *style;
    }
    operator const gui::Style&() const;
    std::unique_ptr<gui::Style> style;
  };
  Lazy style_;
};

class Input {
 public:
  explicit Input(gui::Entity<state::InputState> state) : state_(std::move(state)) {}
  static Input new_(gui::Entity<state::InputState> state) { return Input(std::move(state)); }

  // The setters hand back the same value, as the framework's elements do, so that a chain of them
  // moves the options once instead of once per call.
  Input&& appearance(bool on) && {
    appearance_ = on;
    return std::move(*this);
  }
  Input&& bare_metrics() && {
    bare_metrics_ = true;
    return std::move(*this);
  }
  Input&& h_full() && {
    height_ = gui::relative(1);
    return std::move(*this);
  }
  Input&& height(gui::Length height) && {
    height_ = height;
    return std::move(*this);
  }
  Input&& disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
  }
  Input&& cleanable(bool on) && {
    cleanable_ = on;
    return std::move(*this);
  }
  Input&& size(kit::Size size) && {
    size_ = size;
    return std::move(*this);
  }
  Input&& tab_index(int index) && {
    tab_index_ = index;
    return std::move(*this);
  }
  Input&& prefix(gui::AnyElement element) && {
    prefix_ = std::move(element);
    return std::move(*this);
  }
  Input&& suffix(gui::AnyElement element) && {
    suffix_ = std::move(element);
    return std::move(*this);
  }
  // The caller's refinement, applied after the element's own styles.
  StyleRefinement& style() { return style_; }

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;
  // The element itself, rendered when the window lays it out.
  gui::AnyElement into_element() &&;

 private:
  friend class InputElement;
  // Keeps the state in step with the options: disabled, size and tab index.
  void sync_state(gui::App& app) const;
  // The container's own style, before its interactivity: what its layout node and its paint share.
  void container_style(gui::Style& style, bool focused, bool multi_line, gui::App& app) const;
  // Whether the container holds nothing but the state's text: no prefix, suffix, clear button or
  // open menu, so its size follows from the state alone.
  bool holds_text_only(const state::InputState& input) const;
  // Whether the clear button shows: a cleanable single-line input with text.
  bool shows_clear(const state::InputState& input) const;
  // The container as one layout node sized from the state's rows and line height: an input drawn off
  // screen builds nothing more. The node's measure reads the height from `content_height`, which the
  // caller keeps until the layout is done.
  gui::LayoutId request_text_only_layout(gui::Window& window, gui::App& app, float& content_height) const;
  // Builds the container with its children into `container`, a new div.
  void render_container(gui::Div& container, gui::Window& window, gui::App& app) &&;

  gui::Entity<state::InputState> state_;
  StyleRefinement style_;
  kit::Size size_ = kit::Size::Medium;
  std::optional<gui::Length> height_;
  gui::AnyElement prefix_;
  gui::AnyElement suffix_;
  bool appearance_ = true;
  bool cleanable_ = false;
  bool disabled_ = false;
  bool bare_metrics_ = false;
  int tab_index_ = 0;
};

}  // namespace input::input
