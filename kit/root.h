// The root view of a window: it holds the window's main view and hosts what floats above it:
// overlays opened by key, drawn deferred over the content.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"

namespace kit {

// Overlays opened on the root draw at this priority, above deferred elements of the content
// that use lower ones.
inline constexpr int OVERLAY_PRIORITY = 100;

class Root {
 public:
  using OverlayBuilder = std::function<gui::AnyElement(gui::Window&, gui::App&)>;

  template <class V>
  explicit Root(const gui::Entity<V>& view) : view_(view), typed_(view) {}

  const gui::AnyView& view() const { return view_; }
  // The main view as its own type; none when it is of another type.
  template <class V>
  std::optional<gui::Entity<V>> view_as() const {
    if (auto* e = std::any_cast<gui::Entity<V>>(&typed_)) return *e;
    return std::nullopt;
  }

  // Shows `build`'s element above the content until closed; a key already open is replaced.
  void open_overlay(std::string key, OverlayBuilder build);
  void close_overlay(std::string_view key);
  bool has_overlay(std::string_view key) const;

  // The text input that was focused at the last paint, as the inputs record it.
  std::optional<gui::EntityId> focused_input;

  gui::AnyElement render(gui::Window& window, gui::Context<Root>& cx);

 private:
  struct Overlay {
    std::string key;
    OverlayBuilder build;
  };
  gui::AnyView view_;
  std::any typed_;
  std::vector<Overlay> overlays_;
};

namespace detail {
// Notes a root made by `new_root`, so that `root_of` can find it from its window.
void register_root(gui::App& app, const gui::Entity<Root>& root);
}  // namespace detail

// Makes the root view of a new window around its main view.
template <class V>
gui::Entity<Root> new_root(gui::App& app, const gui::Entity<V>& view) {
  auto root = app.new_entity<Root>([&](gui::Context<Root>&) { return Root(view); });
  detail::register_root(app, root);
  return root;
}

// The root of `window` when its root view was made by `new_root`; none for any other root view.
std::optional<gui::Entity<Root>> root_of(const gui::Window& window, gui::App& app);

}  // namespace kit
