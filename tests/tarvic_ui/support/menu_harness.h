// A window holding one menu entity at a chosen place, with its events recorded.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tarvic-ui/src/menu.h"
#include "tests/gui/support/test_view.h"

namespace menu_test {

using tarvic_ui::menu::Menu;
using tarvic_ui::menu::MenuEvent;
using tarvic_ui::menu::MenuItem;

// The event subscription and the window's build closure both capture `this`, so a harness has to
// stay at the address where it was constructed: a copy or a move would leave them pointing at the
// old object.
struct MenuHarness {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
  // Optional because the entity can only be made once `cx` exists. It is filled before the window
  // opens, since the window's closure dereferences it.
  std::optional<gui::Entity<Menu>> menu;
  std::vector<MenuEvent> events;
  gui::Subscription subscription;

  // The menu's trigger is a 80 x 24 block with its top-left corner at `at`.
  MenuHarness(std::function<Menu(gui::Context<Menu>&)> build, gui::Point at = {20, 20},
              gui::Size window_size = {400, 300}) {
    // The trigger is set on the menu that `build` returns, so each menu under test gets the same
    // opener whatever items it holds.
    menu = cx.app().new_entity<Menu>([&](gui::Context<Menu>& c) {
      return build(c).trigger(
          [](bool, gui::Window&, gui::App&) { return gui::AnyElement(gui::div().id("opener").w(80).h(24)); });
    });
    // Subscribed before the window opens, so events sent during the first frames are recorded too.
    subscription = cx.app().subscribe<MenuEvent>(
        *menu, [this](gui::Entity<Menu>, const MenuEvent& e, gui::App&) { events.push_back(e); });
    window = &gui_test::open(cx, window_size, [this, at](gui::Window&, gui::Context<gui_test::ClosureView>&) {
      return gui::AnyElement(gui::div().id("page").size_full().relative().child(
          gui::div().absolute().left(at.x).top(at.y).child(gui::AnyElement(*menu))));
    });
    input.emplace(cx, *window);
    for (int i = 0; i < 2; ++i) cx.draw(*window);
  }
  const Menu& read() { return menu->read(cx.app()); }
  template <class F>
  void update(F&& fn) {
    // Work queued by `fn` runs before the frame is drawn, so the scene and `events` both show its
    // effects when this returns.
    menu->update(cx.app(), [&](Menu& m, gui::Context<Menu>& c) { fn(m, c); });
    cx.run_until_parked();
    cx.draw(*window);
  }
  void focus() {
    cx.app().update([&](gui::App&) { read().focus_handle().focus(*window); });
    cx.draw(*window);
  }
  void key(std::string_view k) { input->keystroke(k); }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  std::string list_id() { return "menu-list#" + std::to_string(read().menu_id()); }
  bool panel_shown() { return scene().find(list_id()).has_value(); }
  // Gives nothing when the row is not in the last drawn scene, for instance while the menu is
  // closed.
  std::optional<gui::Bounds> row(std::size_t i) {
    auto e = scene().find("menu-item#" + std::to_string(i));
    if (!e) return std::nullopt;
    return e->bounds;
  }
  // Throws std::bad_optional_access when the row is not drawn, so open the menu first.
  gui::Point row_centre(std::size_t i) { return row(i).value().center(); }
};

}  // namespace menu_test
