// The library's text field: a frame around a rich text input (background, a border that follows
// focus, a resting shadow, a bevel line and a focus ring that fades in and out), with an optional
// prefix and the input's clear button. Rebuilt every frame; the owner keeps the input state, and the
// field keeps only the focus-ring transition of that state in a per-thread map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "gui/app.h"
#include "gui/clock.h"
#include "gui/element.h"
#include "gui/window.h"
#include "input/state.h"

namespace tarvic_ui::input {

// A new input state for a field: one line.
gui::Entity<::input::state::InputState> single_line(gui::Window& window, gui::App& app);

// The direction of a running focus-ring fade.
enum class RingTransition : std::uint8_t { None = 0, Appearing, Disappearing };

// Records the focused flag of the state `entity` at `now` and says which fade runs.
RingTransition focus_transition(gui::EntityId entity, bool focused, gui::Instant now);
// How many states the transition map holds (it is emptied when a write finds more than 512).
std::size_t focus_transition_entries();
// Empties the map: for a thread that starts over with fresh entities (entity ids are reused).
void forget_focus_transitions();

class Input {
 public:
  explicit Input(gui::Entity<::input::state::InputState> state) : state_(std::move(state)) {}
  static Input new_(gui::Entity<::input::state::InputState> state) { return Input(std::move(state)); }

  // The element before the text (replaces an earlier one).
  Input prefix(gui::AnyElement element) &&;
  Input pad_x(float pixels) &&;
  // The frame's height; the text line is 2 px lower.
  Input height(float pixels) &&;
  Input text_size(float pixels) &&;
  // No background, border, shadow, bevel or ring, and no blur on outside clicks.
  Input unstyled() &&;
  Input clearable() &&;

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;
  gui::AnyElement into_element() && { return gui::AnyElement(std::move(*this)); }

 private:
  gui::Entity<::input::state::InputState> state_;
  gui::AnyElement prefix_;
  std::optional<float> pad_x_;
  std::optional<float> line_height_;  // the given height minus 2
  std::optional<float> text_size_;
  bool unstyled_ = false;
  bool clearable_ = false;
};

}  // namespace tarvic_ui::input
