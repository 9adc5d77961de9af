// A sidebar split with grips and a keyboard-focused separator, in both modes.
#include <gtest/gtest.h>

#include <QColor>

#include "gui/div.h"
#include "gui/text.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/resizable.h"
#include "tarvic-ui/src/theme.h"
#include "tests/tarvic_ui/support/screen.h"

namespace {

using tarvic_ui::resizable::Resizable;
using tarvic_ui::resizable::ResizablePanel;
using tarvic_ui::theme::ThemeMode;

gui::AnyElement pane(const char* label, bool light, std::uint32_t shade) {
  return gui::AnyElement(gui::div()
                             .size_full()
                             .padding(16)
                             .bg(gui::rgb(shade).to_hsla())
                             .text_color(gui::rgb(light ? 0x262626 : 0xF5F5F5).to_hsla())
                             .child(gui::text(label)));
}

TEST(ResizableScreenshots, SplitWithFocusedSeparatorAndGrips) {
  for (bool light : {true, false}) {
    tarvic_ui::theme::set_theme(light ? ThemeMode::Light : ThemeMode::Dark);
    tarvic_test::Screen screen({560, 220}, [light](gui::Window&, gui::App&) {
      return gui::AnyElement(
          gui::div()
              .size_full()
              .font_family("QX Legible Next")
              .text_size(14)
              .child(Resizable::new_("sidebar-content-split")
                         .grips()
                         .child(ResizablePanel::new_().size(200).min_size(180).max_size(420).child(
                             pane("Páginas", light, light ? 0xF4F4F5 : 0x1C1C1F)))
                         .child(ResizablePanel::new_().min_size(240).child(
                             pane("Conteúdo", light, light ? 0xFFFFFF : 0x161616)))));
    });
    screen.shoot("warm-up");
    // Tab to the separator, then a key marks keyboard work: the line and grip light up.
    screen.window().focus_next();
    tarvic_ui::focus_ring::set_keyboard(true);
    const QImage image = screen.shoot(light ? "resizable-light" : "resizable-dark");
    ASSERT_FALSE(image.isNull());
    bool grip = false;
    for (const auto& e : screen.window().scene().elements()) grip = grip || e.id.ends_with("/grip");
    EXPECT_TRUE(grip);
    // The line at x = 200 is drawn in the highlight, darker (light mode) or brighter than the panels.
    const QColor line = image.pixelColor(400, 40);
    const QColor panel = image.pixelColor(420, 40);
    if (light)
      EXPECT_LT(line.red(), panel.red() - 30);
    else
      EXPECT_GT(line.red(), panel.red() + 30);
  }
  tarvic_ui::theme::set_theme(ThemeMode::Dark);
  tarvic_ui::focus_ring::set_keyboard(false);
}

}  // namespace
