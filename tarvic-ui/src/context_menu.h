// Turns any area into a right-click target for a menu: a right press inside opens the menu with
// its corner at the pointer, a left press inside closes it, and the menu's own listeners close it
// on a press elsewhere. The area is rebuilt every render; several areas may share one menu.
#pragma once

#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/style.h"
#include "gui/styled.h"
#include "gui/window.h"
#include "tarvic-ui/src/menu.h"

namespace tarvic_ui::context_menu {

class ContextMenu : public gui::Styled<ContextMenu> {
 public:
  static ContextMenu new_(gui::Entity<menu::Menu> menu);
  // A menu made to open at the pointer: anchored (so it draws no trigger), no gap, start-aligned below.
  static menu::Menu menu(std::vector<menu::MenuItem> items, gui::Context<menu::Menu>& cx);

  ContextMenu(ContextMenu&&) noexcept = default;
  ContextMenu& operator=(ContextMenu&&) noexcept = default;

  // The owner renders the menu entity elsewhere; the area only opens and closes it.
  ContextMenu detached() &&;
  ContextMenu child(gui::AnyElement element) &&;
  ContextMenu extend(std::vector<gui::AnyElement> elements) &&;

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;

 private:
  friend class gui::Styled<ContextMenu>;
  explicit ContextMenu(gui::Entity<menu::Menu> menu) : menu_(std::move(menu)) {}

  gui::Style style_;
  std::vector<gui::AnyElement> children_;
  gui::Entity<menu::Menu> menu_;
  bool menu_inside_ = true;
};

}  // namespace tarvic_ui::context_menu
