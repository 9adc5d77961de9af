// An anchored popup for any content: a long-lived view with a trigger, an open state and a panel
// next to the trigger in a deferred overlay, drawn with the menu's chrome. The owner's builders
// make the trigger and the content in every render, so the content follows the owner's state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/clock.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/input_event.h"
#include "gui/scroll.h"
#include "gui/window.h"
#include "tarvic-ui/src/menu.h"
#include "tarvic-ui/src/motion.h"

namespace tarvic_ui::popover {

inline constexpr float DEFAULT_PADDING = 16;
// Without motion the panel fades in along this curve over this time, and closes at once.
inline constexpr gui::Duration FADE_IN = std::chrono::milliseconds(150);
inline constexpr float FADE_CURVE[4] = {0.4f, 0.0f, 0.2f, 1.0f};

struct PopoverEvent {
  enum class Kind : std::uint8_t { OpenChanged = 0 };
  Kind kind = Kind::OpenChanged;
  bool open = false;
  friend bool operator==(const PopoverEvent&, const PopoverEvent&) = default;
  static PopoverEvent open_changed(bool open) { return {Kind::OpenChanged, open}; }
};

using PopoverTrigger = menu::MenuTrigger;
using ContentBuilder = std::function<std::vector<gui::AnyElement>(gui::Window&, gui::App&)>;

// The panel's opacity without motion, `since_open` after opening.
float fade_in_opacity(gui::Duration since_open);
// The width a panel may take beside the reference rectangle in a viewport `viewport` wide.
float available_width(menu::Side side, gui::Bounds reference, float gap, float viewport);

class Popover {
 public:
  static Popover new_(gui::Context<Popover>& cx);

  Popover side(menu::Side side) &&;
  Popover align(menu::Align align) &&;
  Popover width(float pixels) &&;
  Popover motion(bool on) &&;
  Popover padding(float pixels) &&;
  Popover trigger(menu::TriggerBuilder builder) &&;
  Popover label_trigger(std::string label) &&;
  Popover icon_trigger(std::string path) &&;
  Popover content(ContentBuilder builder) &&;

  void close(gui::Context<Popover>& cx);
  void dismiss(gui::Context<Popover>& cx);
  void on_key(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<Popover>& cx);

  bool is_open() const { return opened_at_.has_value(); }
  const motion::Tween& tween() const { return tween_; }
  gui::FocusHandle focus_handle() const { return focus_; }
  std::optional<gui::Bounds> panel_bounds() const { return panel_bounds_; }
  gui::Bounds trigger_bounds() const { return trigger_bounds_; }
  std::uint64_t popover_id() const { return id_; }
  // The panel's opacity now.
  float opacity(gui::Instant now) const;

  gui::AnyElement render(gui::Window& window, gui::Context<Popover>& cx);

 private:
  Popover(gui::FocusHandle focus, const gui::Clock& clock)
      : tween_(motion::Tween::new_(0, clock)), focus_(std::move(focus)) {}
  void change_open(bool open, gui::Context<Popover>& cx);
  gui::AnyElement render_panel(gui::Window& window, gui::Context<Popover>& cx);

  PopoverTrigger trigger_{PopoverTrigger::Kind::Label, "Popover", {}};
  std::optional<float> width_;
  motion::Tween tween_;
  std::optional<gui::Instant> opened_at_;
  gui::FocusHandle focus_;
  gui::ScrollHandle scroll_;
  ContentBuilder content_;
  gui::Bounds trigger_bounds_;
  std::uint64_t id_ = 0;
  std::optional<gui::Bounds> panel_bounds_;
  float gap_ = menu::DEFAULT_GAP;
  float cross_offset_ = 0;
  float padding_ = DEFAULT_PADDING;
  bool motion_ = false;
  menu::Align align_ = menu::Align::Center;
  menu::Side side_ = menu::Side::Bottom;
};

}  // namespace tarvic_ui::popover
