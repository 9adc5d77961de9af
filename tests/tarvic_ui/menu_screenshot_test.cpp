// An open menu with icons, a checked radio row, a separator, a disabled and a highlighted row; a
// context menu at the pointer; a popover holding a slider: in both modes with the real fonts.
#include <gtest/gtest.h>

#include <QColor>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/text.h"
#include "tarvic-ui/src/context_menu.h"
#include "tarvic-ui/src/menu.h"
#include "tarvic-ui/src/popover.h"
#include "tarvic-ui/src/slider.h"
#include "tarvic-ui/src/theme.h"
#include "tests/tarvic_ui/support/screen.h"
#include "tests/tarvic_ui/support/theme_mode.h"

namespace {

using tarvic_test::brightness;
using tarvic_test::ink;
using tarvic_test::Mode;

using tarvic_ui::context_menu::ContextMenu;
using tarvic_ui::menu::Menu;
using tarvic_ui::menu::MenuItem;
using tarvic_ui::popover::Popover;
using tarvic_ui::slider::Slider;
using tarvic_ui::theme::ThemeMode;

// Kept apart from `frame` as the ground colour that the panel's fill has to stand out from.
gui::Hsla page(bool light) {
  return gui::rgb(light ? 0xF4F4F4 : 0x141414).to_hsla();
}

gui::Div frame(bool light) {
  return gui::div()
      .size_full()
      .bg(page(light))
      .font_family("QX Legible Next")
      .text_size(14)
      .text_color(ink(light))
      .padding(20);
}

// The rows that can be highlighted are 1, 2, 5, 6 and 9; labels, separators and the disabled row
// are skipped by navigation. The two radio rows share group 1, with "Wide" checked.
std::vector<MenuItem> page_items() {
  MenuItem archived = MenuItem::new_("Archived");
  archived.disabled = true;
  return {MenuItem::group_label("Page"),
          MenuItem::new_("New page").icon("icons/plus.svg").shortcut("⌘N"),
          MenuItem::new_("Turn into").icon("icons/type.svg"),
          MenuItem::separator(),
          MenuItem::group_label("Width"),
          MenuItem::radio(1, "Narrow", false),
          MenuItem::radio(1, "Wide", true),
          MenuItem::separator(),
          std::move(archived),
          MenuItem::new_("Delete").destructive().shortcut("⌫")};
}

// The menu can only be created from the screen's app, so the screen comes first and its closure
// leaves the menu out until the optional is filled.
TEST(MenuScreenshots, OpenMenuWithEveryKindOfRow) {
  for (bool light : {true, false}) {
    Mode mode(light ? ThemeMode::Light : ThemeMode::Dark);
    std::optional<gui::Entity<Menu>> menu;
    tarvic_test::Screen screen({300, 400}, [&](gui::Window&, gui::App&) {
      gui::Div root = frame(light);
      if (menu) root.child(gui::AnyElement(*menu));
      return gui::AnyElement(std::move(root));
    });
    menu = screen.app().new_entity<Menu>([](gui::Context<Menu>& c) {
      return Menu::new_(page_items(), c)
          .label_trigger("Page")
          .align(tarvic_ui::menu::Align::Start)
          .width(220);
    });
    screen.shoot(light ? "menu-closed-light" : "menu-closed-dark");
    // `set_open` highlights nothing by itself. The first step goes to row 1 and the second to row
    // 2, so the picture shows "Turn into" highlighted.
    menu->update(screen.app(), [](Menu& m, gui::Context<Menu>& c) {
      m.set_open(true, c);
      m.navigate(1, c);
      m.navigate(1, c);
    });
    const QImage shot = screen.shoot(light ? "menu-open-light" : "menu-open-dark");
    // Read after the shot, when the open panel has been drawn. The sample below is taken 4 units
    // in from the left and bottom edges, and each coordinate is doubled because the image has two
    // pixels to a window unit.
    const gui::Bounds panel = menu->read(screen.app()).panel_bounds().value();
    // The panel's fill, well inside it, differs from the page around it.
    const QColor inside =
        shot.pixelColor(static_cast<int>((panel.left() + 4) * 2), static_cast<int>((panel.bottom() - 4) * 2));
    // One comparison serves both modes: the fill must be brighter than 128 in light mode and must
    // not be in dark mode.
    EXPECT_EQ(brightness(inside) > 128, light);
    EXPECT_GT(panel.size.height, 200);
  }
}

// Both overlays must be open in the same picture, which decides how each one is opened below.
TEST(MenuScreenshots, ContextMenuAndPopoverWithSlider) {
  for (bool light : {true, false}) {
    Mode mode(light ? ThemeMode::Light : ThemeMode::Dark);
    std::optional<gui::Entity<Menu>> menu;
    std::optional<gui::Entity<Popover>> popover;
    std::optional<gui::Entity<Slider>> slider;
    // The 20 px padding of the root puts the 200 x 120 area at x 20 to 220 and y 20 to 140, so the
    // press at (70, 60) lands inside it.
    tarvic_test::Screen screen({460, 320}, [&](gui::Window&, gui::App&) {
      gui::Div root = frame(light).flex_row().gap(20);
      if (menu)
        root.child(ContextMenu::new_(*menu)
                       .w(200)
                       .h(120)
                       .rounded(8)
                       .border(1)
                       .border_color(ink(light).opacity(0.2f))
                       .child(gui::div().padding(8).child(gui::text("Right-click here"))));
      if (popover) root.child(gui::AnyElement(*popover));
      return gui::AnyElement(std::move(root));
    });
    // Created before the popover, whose content closure dereferences the slider when it runs.
    slider = screen.app().new_entity<Slider>([](gui::Context<Slider>& c) { return Slider::new_(40, c); });
    menu = screen.app().new_entity<Menu>([](gui::Context<Menu>& c) {
      return ContextMenu::menu({MenuItem::new_("Rename"), MenuItem::new_("Duplicate"), MenuItem::separator(),
                                MenuItem::new_("Delete").destructive()},
                               c);
    });
    popover = screen.app().new_entity<Popover>([&](gui::Context<Popover>& c) {
      return Popover::new_(c)
          .label_trigger("Text size")
          .align(tarvic_ui::menu::Align::Start)
          .width(224)
          .padding(12)
          .content([&](gui::Window&, gui::App&) {
            std::vector<gui::AnyElement> out;
            out.push_back(gui::div().padding_bottom(8).child(gui::text("Text size")));
            out.push_back(gui::AnyElement(*slider));
            return out;
          });
    });
    // The entities exist by now, so this frame holds the area that the press lands on.
    screen.shoot(light ? "menu-context-closed-light" : "menu-context-closed-dark");
    // A right press inside the area, as the platform would deliver it.
    gui::MouseDownEvent press;
    press.button = gui::MouseButton::Right;
    press.position = {70, 60};
    screen.window().dispatch_event(gui::PlatformInput(press));
    // The popover is opened with a key because a press on its trigger would fall outside the
    // context menu and close it. Handing the key straight to the entity also avoids moving focus
    // first.
    popover->update(screen.app(), [&](Popover& p, gui::Context<Popover>& c) {
      gui::KeyDownEvent enter;
      enter.keystroke.key = "enter";
      p.on_key(enter, screen.window(), c);
    });
    // Gives opening motion time to run before the picture is taken.
    screen.advance(std::chrono::milliseconds(200));
    const QImage shot = screen.shoot(light ? "menu-context-popover-light" : "menu-context-popover-dark");
    EXPECT_TRUE(menu->read(screen.app()).is_open());
    // The panel's corner stays at the press itself, so opening the popover has not moved or closed
    // the menu.
    EXPECT_EQ(menu->read(screen.app()).panel_bounds().value().origin, (gui::Point{70, 60}));
    EXPECT_TRUE(popover->read(screen.app()).is_open());
    EXPECT_FALSE(shot.isNull());
  }
}

}  // namespace
