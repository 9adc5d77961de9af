/*
 * Wraps an area's children with press handlers that drive a shared menu entity. The area is
 * rebuilt for every render while the menu entity keeps the open state, the anchor and the
 * reference bounds. Painting records the area's bounds, and a later right press copies them into
 * the menu together with the pointer position.
 */
#include "tarvic-ui/src/context_menu.h"

#include <memory>
#include <utility>

#include "gui/div.h"

namespace tarvic_ui::context_menu {

ContextMenu ContextMenu::new_(gui::Entity<menu::Menu> menu) {
  ContextMenu area(std::move(menu));
  area.style_.position = gui::Position::Relative;
  return area;
}

// Setting an anchor from the start is what marks the menu as having no trigger; the first right
// press replaces the origin with the pointer position.
menu::Menu ContextMenu::menu(std::vector<menu::MenuItem> items, gui::Context<menu::Menu>& cx) {
  menu::Menu m = menu::Menu::new_(std::move(items), cx);
  m.anchor_ = gui::Point{0, 0};
  m.gap_ = 0;
  m.align_ = menu::Align::Start;
  m.side_ = menu::Side::Bottom;
  return m;
}

ContextMenu ContextMenu::detached() && {
  menu_inside_ = false;
  return std::move(*this);
}

ContextMenu ContextMenu::child(gui::AnyElement element) && {
  // Empty elements are dropped here, so callers can pass an optional child without testing it.
  if (!element.empty()) children_.push_back(std::move(element));
  return std::move(*this);
}

ContextMenu ContextMenu::extend(std::vector<gui::AnyElement> elements) && {
  for (auto& e : elements)
    if (!e.empty()) children_.push_back(std::move(e));
  return std::move(*this);
}

gui::AnyElement ContextMenu::render(gui::Window&, gui::App&) && {
  // The area's bounds as of this frame's paint: the reference for presses outside the menu.
  auto bounds = std::make_shared<gui::Bounds>();
  gui::Div area = gui::div();
  area.style() = style_;
  area = gui::Div(std::move(area).on_mouse_down(
      gui::MouseButton::Right,
      [menu = menu_, bounds](const gui::MouseDownEvent& e, gui::Window& w, gui::App& app) {
        menu::keyboard_off(w);
        menu.read(app).focus_handle().focus(w);
        menu.update(app, [&](menu::Menu& m, gui::Context<menu::Menu>& c) {
          m.trigger_bounds_ = *bounds;
          m.anchor_ = e.position;
          m.highlighted_.reset();
          // A right press while the menu is open just moves it: the anchor and bounds change, but
          // no second opening is reported.
          if (!m.open_) m.change_open(true, c);
          c.notify();
        });
        app.stop_propagation();
      }));
  area = gui::Div(std::move(area).on_mouse_down(
      gui::MouseButton::Left, [menu = menu_](const gui::MouseDownEvent&, gui::Window&, gui::App& app) {
        menu.update(app, [&](menu::Menu& m, gui::Context<menu::Menu>& c) {
          if (!m.open_) return;
          m.change_open(false, c);
          c.notify();
        });
      }));
  for (auto& c : children_) area.child(std::move(c));
  // The zero-sized absolute holder keeps the menu from taking space among the area's children.
  if (menu_inside_) area.child(gui::div().absolute().top(0).left(0).w(0).h(0).child(gui::AnyElement(menu_)));
  area.child(menu::bounds_recorder([menu = menu_, bounds](gui::Bounds b, gui::Window&, gui::App& app) {
    *bounds = b;
    // With several areas sharing the menu, the one holding its anchor is its reference.
    menu.update(app, [&](menu::Menu& m, gui::Context<menu::Menu>&) {
      // Without this test the area painted last would overwrite the bounds that belong to the area
      // which was pressed.
      if (!m.anchor_ || b.contains(*m.anchor_)) m.trigger_bounds_ = b;
    });
  }));
  return area;
}

}  // namespace tarvic_ui::context_menu
