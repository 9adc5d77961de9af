#include "kit/root.h"

#include <algorithm>

#include "gui/deferred.h"
#include "gui/div.h"
#include "gui/drag.h"

namespace kit {

void Root::open_overlay(std::string key, OverlayBuilder build) {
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
    if (element.empty()) continue;
    root.child(gui::deferred(gui::div().absolute().top(0).left(0).size_full().child(std::move(element)))
                   .with_priority(OVERLAY_PRIORITY));
  }
  root.child(gui::drag_overlay());
  return root;
}

}  // namespace kit
