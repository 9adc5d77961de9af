// A hover tooltip around a trigger: shown above it after 600 ms, faded in and out over 150 ms.
// The tooltip is rebuilt every frame; its state lives in a per-thread map keyed by its id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/clock.h"
#include "gui/div.h"
#include "gui/element.h"

namespace tarvic_ui::tooltip {

inline constexpr gui::Duration SHOW_DELAY = std::chrono::milliseconds(600);
inline constexpr gui::Duration FADE = std::chrono::milliseconds(150);

struct TooltipState {
  gui::Instant phase;
  std::optional<gui::Bounds> trigger_bounds;
  std::optional<gui::Bounds> popup_bounds;
  float opacity_at_leave = 0;
  bool trigger_hovered = false;
  bool popup_hovered = false;
};

// The popup's opacity at `now`, or none while it is absent.
std::optional<float> opacity(const TooltipState& state, gui::Instant now);
// How far into its show phase a tooltip at `opacity` is: zero for none, else delay + fade x opacity.
gui::Duration resume_elapsed(float opacity);
// The state of an id (a default one for an id without an entry), and how many the map holds.
TooltipState state_of(const gui::ElementId& id, gui::Instant now);
std::size_t state_entries();

class Tooltip {
 public:
  static Tooltip new_(gui::ElementId id, std::string text);
  Tooltip child(gui::AnyElement element) &&;
  Tooltip extend(std::vector<gui::AnyElement> elements) &&;

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;

 private:
  enum class Align : std::uint8_t { Start, Center, End };
  enum class Side : std::uint8_t { Top, Bottom, Left, Right };

  std::string text_;
  std::vector<gui::AnyElement> children_;
  gui::ElementId id_{""};
  float offset_ = 4.0f;
  Align align_ = Align::Center;
  Side side_ = Side::Top;
};

}  // namespace tarvic_ui::tooltip
