#include "tarvic-ui/src/context_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tests/gui/support/test_view.h"

namespace {

using tarvic_ui::context_menu::ContextMenu;
using tarvic_ui::menu::Menu;
using tarvic_ui::menu::MenuEvent;
using tarvic_ui::menu::MenuItem;

// Up to two 200 x 100 areas, one above the other, sharing one menu; `detached` renders the menu once
// beside them instead of inside each area, and `draw_detached` says whether the owner draws it.
struct Harness {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
  std::optional<gui::Entity<Menu>> menu;
  std::vector<MenuEvent> events;
  gui::Subscription subscription;
  int child_presses = 0;
  bool draw_detached = true;

  explicit Harness(bool detached, int areas = 2) {
    menu = cx.app().new_entity<Menu>([](gui::Context<Menu>& c) {
      return ContextMenu::menu({MenuItem::new_("Rename"), MenuItem::new_("Delete").destructive()}, c);
    });
    subscription = cx.app().subscribe<MenuEvent>(
        *menu, [this](gui::Entity<Menu>, const MenuEvent& e, gui::App&) { events.push_back(e); });
    window = &gui_test::open(
        cx, {400, 300}, [this, detached, areas](gui::Window&, gui::Context<gui_test::ClosureView>&) {
          gui::Div page = gui::div().id("page").size_full().flex_col();
          for (int i = 0; i < areas; ++i) {
            gui::Div inner = gui::div().id(gui::ElementId("row", i)).size_full();
            inner = gui::Div(std::move(inner).on_mouse_down(
                gui::MouseButton::Left,
                [this](const gui::MouseDownEvent&, gui::Window&, gui::App&) { ++child_presses; }));
            ContextMenu area = ContextMenu::new_(*menu).w(200).h(100).child(std::move(inner));
            if (detached) area = std::move(area).detached();
            page.child(std::move(area));
          }
          if (detached && draw_detached) page.child(gui::AnyElement(*menu));
          return gui::AnyElement(std::move(page));
        });
    input.emplace(cx, *window);
    for (int i = 0; i < 2; ++i) cx.draw(*window);
  }
  const Menu& read() { return menu->read(cx.app()); }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  std::optional<gui::Bounds> panel() {
    auto e = scene().find("menu-list#" + std::to_string(read().menu_id()));
    if (!e) return std::nullopt;
    return e->bounds;
  }
};

TEST(ContextMenu, RightClickOpensAtThePointerAndMovesWithTheNextOne) {
  Harness h(true, 1);
  h.input->click({50, 40}, gui::MouseButton::Right);
  ASSERT_TRUE(h.read().is_open());
  EXPECT_EQ(h.events, std::vector<MenuEvent>{MenuEvent::open_changed(true)});
  ASSERT_TRUE(h.read().panel_bounds());
  ASSERT_TRUE(h.panel());
  // The panel's border box has its corner at the pointer; the list sits one border inside it.
  EXPECT_EQ(h.read().panel_bounds().value().origin, (gui::Point{50, 40}));
  EXPECT_EQ(h.panel().value().origin, (gui::Point{51, 41}));
  EXPECT_EQ(h.scene().text_of("menu-list#" + std::to_string(h.read().menu_id())), "Rename\nDelete");

  h.input->click({190, 20}, gui::MouseButton::Right);
  EXPECT_TRUE(h.read().is_open());
  EXPECT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.read().panel_bounds().value().origin, (gui::Point{190, 20}));

  // Keys reach the open menu: it took focus on the right press.
  h.input->keystroke("down");
  EXPECT_EQ(h.read().highlighted(), 0u);
  h.input->keystroke("escape");
  EXPECT_FALSE(h.read().is_open());
  // A closed context menu ignores keys.
  h.input->keystroke("down");
  EXPECT_FALSE(h.read().is_open());
}

TEST(ContextMenu, LeftPressInsideClosesAndStillReachesTheChildren) {
  Harness h(false, 1);
  h.input->click({50, 40}, gui::MouseButton::Right);
  h.input->click({180, 20});
  EXPECT_FALSE(h.read().is_open());
  EXPECT_EQ(h.child_presses, 1);
  EXPECT_EQ(h.events,
            (std::vector<MenuEvent>{MenuEvent::open_changed(true), MenuEvent::open_changed(false)}));
  h.input->click({50, 40}, gui::MouseButton::Right);
  EXPECT_EQ(h.scene().find_all("menu-item#0").size(), 1u) << "an area holding its menu draws it once";
  h.input->click({180, 20});
  // While closed a left press does nothing to the menu.
  h.input->click({180, 20});
  EXPECT_EQ(h.events.size(), 4u);
  EXPECT_EQ(h.child_presses, 3);
}

TEST(ContextMenu, AreasShareOneMenu) {
  Harness h(true);
  h.input->click({30, 150}, gui::MouseButton::Right);
  ASSERT_TRUE(h.read().is_open());
  EXPECT_EQ(h.read().panel_bounds().value().origin, (gui::Point{30, 150}));
  EXPECT_EQ(h.read().trigger_bounds(), (gui::Bounds{{0, 100}, {200, 100}}));
  // One panel, drawn where the owner renders the menu.
  EXPECT_EQ(h.scene().find_all("menu-item#0").size(), 1u);
  h.input->click({60, 20}, gui::MouseButton::Right);
  EXPECT_TRUE(h.read().is_open());
  EXPECT_EQ(h.read().panel_bounds().value().origin, (gui::Point{60, 20}));
  EXPECT_EQ(h.read().trigger_bounds(), (gui::Bounds{{0, 0}, {200, 100}}));
  // A press outside both the panel and the area that opened it closes the menu.
  h.input->mouse_down({300, 250}, gui::MouseButton::Right);
  EXPECT_FALSE(h.read().is_open());
}

TEST(ContextMenu, DetachedAreasLeaveTheDrawingToTheOwner) {
  Harness h(true);
  h.input->click({50, 40}, gui::MouseButton::Right);
  ASSERT_TRUE(h.read().is_open());
  EXPECT_EQ(h.read().panel_bounds().value().origin, (gui::Point{50, 40}));
  EXPECT_EQ(h.scene().find_all("menu-item#0").size(), 1u);
  h.input->click({190, 90});
  EXPECT_FALSE(h.read().is_open());

  h.draw_detached = false;
  h.input->click({50, 40}, gui::MouseButton::Right);
  EXPECT_TRUE(h.read().is_open());
  EXPECT_FALSE(h.panel());
}

}  // namespace
