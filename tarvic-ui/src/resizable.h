// Resizable panels: the ready-made panel group with a separator line on top of every divider that
// takes keyboard focus (Tab reaches it), resizes with the arrow keys, Home and End, lights up while
// pressed or keyboard-focused, can carry a grip badge, and reports plain pixel sizes.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/window.h"
#include "kit/resizable.h"

namespace tarvic_ui::resizable {

using Sizes = std::vector<float>;
using Ranges = std::vector<std::pair<float, float>>;
using ResizeCallback = std::function<void(const Sizes&, gui::Window&, gui::App&)>;
// One slot per separator: the bounds of the panel that follows it, once prepainted.
using Anchors = std::shared_ptr<std::vector<std::optional<gui::Bounds>>>;

// Moves the divider after panel `n` by `delta`: the pair keeps its sum, both stay in range.
Sizes move_divider(const Sizes& sizes, const Ranges& ranges, std::size_t n, float delta);
// The resize a key asks for: 5 % of `total` with the arrows of the group's axis, all of it with
// Home and End; none for any other key.
std::optional<float> key_delta(std::string_view key, bool row, float total);

// Interaction state of one group, kept under its element id.
class ResizableStore {
 public:
  explicit ResizableStore(gui::Entity<kit::resizable::ResizableState> group_state)
      : group_state_(std::move(group_state)) {}

  // Exactly n focus handles: new ones appended, surplus ones dropped from the end.
  void sync_separators(std::size_t n, gui::App& app);
  // Keeps the sizes for later renders and resets the group so that it takes them.
  void apply_keyboard_sizes(Sizes sizes, gui::Context<ResizableStore>& cx);

  std::optional<std::size_t> active_separator;
  std::vector<gui::FocusHandle> focus_handles;
  std::optional<Sizes> keyboard_sizes;
  const gui::Entity<kit::resizable::ResizableState>& group_state() const { return group_state_; }

 private:
  gui::Entity<kit::resizable::ResizableState> group_state_;
};

class ResizablePanel {
 public:
  static ResizablePanel new_() { return {}; }
  ResizablePanel size(float pixels) &&;
  ResizablePanel min_size(float pixels) &&;
  ResizablePanel max_size(float pixels) &&;
  ResizablePanel visible(bool on) &&;
  ResizablePanel child(gui::AnyElement element) &&;

 private:
  friend class Resizable;
  std::vector<gui::AnyElement> children_;
  std::optional<float> size_;
  float min_ = 100;
  float max_ = std::numeric_limits<float>::max();
  bool visible_ = true;
};

class Resizable {
 public:
  static Resizable new_(gui::ElementId id) { return Resizable(std::move(id)); }
  static Resizable horizontal(gui::ElementId id) { return Resizable(std::move(id)); }

  Resizable child(ResizablePanel panel) &&;
  Resizable on_resize(ResizeCallback callback) &&;
  Resizable vertical() &&;
  Resizable grips() &&;
  Resizable bare_separators() &&;

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;
  gui::AnyElement into_element() && { return gui::AnyElement(std::move(*this)); }

 private:
  explicit Resizable(gui::ElementId id) : id_(std::move(id)) {}

  gui::ElementId id_;
  std::vector<ResizablePanel> panels_;
  ResizeCallback on_resize_;
  bool vertical_ = false;
  bool grips_ = false;
  bool bare_ = false;
};

}  // namespace tarvic_ui::resizable
