/*
 * Draws a window's main view with keyed overlays above it, and lets code that has only the window
 * find its root again. The lookup goes through an app-wide table from entity id to weak handle,
 * which is filled when a root is registered. Overlays are stored as builders and run again at each
 * render, in the order they were opened.
 */
#include "kit/root.h"

#include <algorithm>

#include "gui/div.h"
#include "gui/overlay.h"

namespace kit {
namespace {

// The roots made in this app, by entity id: a window knows its root view only by that id.
struct RootRegistry {
  std::unordered_map<gui::EntityId, gui::WeakEntity<Root>> roots;
};

}  // namespace

namespace detail {

void register_root(gui::App& app, const gui::Entity<Root>& root) {
  if (!app.has_global<RootRegistry>()) app.set_global(RootRegistry{});
  auto& roots = app.global<RootRegistry>().roots;
  // Clears out roots that are gone, so the table doesn't grow with each window; `emplace` would
  // also leave an old entry under the same id in place.
  std::erase_if(roots, [](const auto& entry) { return entry.second.expired(); });
  roots.emplace(root.entity_id(), root.downgrade());
}

}  // namespace detail

std::optional<gui::Entity<Root>> root_of(const gui::Window& window, gui::App& app) {
  const auto* registry = app.try_global<RootRegistry>();
  if (!registry) return std::nullopt;
  const auto found = registry->roots.find(window.root().entity_id());
  if (found == registry->roots.end()) return std::nullopt;
  // Gives none when the root was registered but no longer exists.
  return found->second.upgrade();
}

void Root::open_overlay(std::string key, OverlayBuilder build) {
  // Keeps keys unique. A replaced overlay goes to the end of the list, not to its old place.
  close_overlay(key);
  overlays_.push_back({std::move(key), std::move(build)});
}

void Root::close_overlay(std::string_view key) {
  std::erase_if(overlays_, [&](const Overlay& o) { return o.key == key; });
}

bool Root::has_overlay(std::string_view key) const {
  return std::any_of(overlays_.begin(), overlays_.end(), [&](const Overlay& o) { return o.key == key; });
}

gui::AnyElement Root::render(gui::Window& window, gui::Context<Root>& cx) {
  gui::App& app = cx.app();

  auto root = gui::div().id("root").relative().size_full().child(gui::AnyElement(gui::ViewElement(view_)));
  for (auto& overlay : overlays_) {
    gui::AnyElement element = overlay.build(window, app);
    // An overlay whose builder returns nothing draws nothing this time but stays open, and is
    // asked again at the next render.
    if (element.empty()) continue;
    root.child(gui::deferred(gui::div().absolute().top(0).left(0).size_full().child(std::move(element)))
                   .with_priority(OVERLAY_PRIORITY));
  }
  return root;
}

}  // namespace kit
