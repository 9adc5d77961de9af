// A window composed the way the notes window is: a sidebar-like list of page rows, a page-like column
// of text, and a popup hanging from a row, drawn with the real fonts at scale 1 and 2.
#include <gtest/gtest.h>

#include <QColor>
#include <string>

#include "gui/div.h"
#include "gui/media.h"
#include "gui/overlay.h"
#include "gui/text.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/theme.h"
#include "tests/tarvic_ui/support/screen.h"

namespace {

using tarvic_ui::button::Button;
using tarvic_ui::button::ButtonSize;
using tarvic_ui::button::ButtonVariant;

const gui::Rgba kSidebar = gui::rgb(0x1C1C1C);
const gui::Rgba kPage = gui::rgb(0x111111);
const gui::Rgba kActiveRow = gui::rgb(0x2E2E2E);
const gui::Rgba kPopup = gui::rgb(0x262626);
const gui::Rgba kText = gui::rgb(0xE8E8E8);

const char* const kTitles[] = {"Bem-vindo ao Velmora", "Ideias para o fim de semana",
                               "Receitas da avó, com todas as variações que a família inventou", "Leituras",
                               "Projeto jardim"};

gui::AnyElement sidebar_row(int index, bool active) {
  return gui::div()
      .id(gui::ElementId("row", static_cast<std::uint64_t>(index)))
      .flex_row()
      .items_center()
      .gap(6)
      .h(28)
      .padding_x(8)
      .rounded(6)
      .text_size(13)
      .text_color(kText)
      .bg(active ? kActiveRow : kSidebar)
      .child(gui::svg()
                 .path("icons/chevron_right.svg")
                 .rotate(index == 1 ? 1.5707964f : 0.0f)
                 .size(12)
                 .text_color(gui::rgb(0x8A8A8A)))
      .child(gui::div().flex_1().min_w(0).truncate().child(gui::text(kTitles[index])));
}

gui::AnyElement composed() {
  gui::Div sidebar = gui::div().id("sidebar").w(200).h_full().bg(kSidebar).padding(8).flex_col().gap(2);
  for (int i = 0; i < 5; ++i) sidebar.child(sidebar_row(i, i == 0));

  gui::Div page = gui::div()
                      .id("page")
                      .flex_1()
                      .h_full()
                      .bg(kPage)
                      .padding_x(48)
                      .padding_y(36)
                      .flex_col()
                      .gap(12)
                      .text_color(kText)
                      .child(gui::div().font_family("Libron").text_size(30).font_weight(700).child(
                          gui::text("Bem-vindo ao Velmora")))
                      .child(gui::div().text_size(16).child(
                          gui::text("Suas notas são páginas em Markdown guardadas num só banco de dados. "
                                    "Escreva à vontade: tudo é salvo sozinho. 🌱")))
                      .child(gui::div()
                                 .font_family("JetBrains Mono")
                                 .text_size(14)
                                 .bg(gui::rgb(0x1E1E1E))
                                 .rounded(8)
                                 .padding(12)
                                 .child(gui::text("velmora mcp")));

  // The popup hangs below the rows, as a page menu does from its row.
  gui::Div popup =
      gui::div()
          .id("popup")
          .w(180)
          .bg(kPopup)
          .rounded(10)
          .border(1)
          .border_color(gui::rgb(0x3A3A3A))
          .padding(6)
          .flex_col()
          .gap(2)
          .text_color(kText)
          .child(Button::new_("rename", "Renomear").variant(ButtonVariant::Ghost).size(ButtonSize::Sm))
          .child(Button::new_("delete", "Excluir página")
                     .variant(ButtonVariant::Destructive)
                     .size(ButtonSize::Sm));

  return gui::div()
      .size_full()
      .flex_row()
      .font_family("QX Legible Next")
      .child(std::move(sidebar))
      .child(std::move(page))
      .child(gui::deferred(
                 gui::anchored().position({120, 170}).snap_to_window_with_margin(8).child(std::move(popup)))
                 .with_priority(1));
}

int channel_distance(QColor a, gui::Rgba b) {
  return std::abs(a.red() - static_cast<int>(b.r * 255)) + std::abs(a.green() - static_cast<int>(b.g * 255)) +
         std::abs(a.blue() - static_cast<int>(b.b * 255));
}

// Pixels in a rectangle (logical pixels) that are much lighter than the background: drawn text.
int bright_pixels(const QImage& image, float scale, gui::Bounds area) {
  int n = 0;
  for (int x = static_cast<int>(area.left() * scale); x < static_cast<int>(area.right() * scale); ++x)
    for (int y = static_cast<int>(area.top() * scale); y < static_cast<int>(area.bottom() * scale); ++y)
      n += image.pixelColor(x, y).lightness() > 150;
  return n;
}

TEST(ComposedWindowScreenshot, SidebarPageAndPopupWithTheRealFonts) {
  tarvic_ui::theme::set_theme(tarvic_ui::theme::ThemeMode::Dark);
  for (float scale : {1.0f, 2.0f}) {
    tarvic_test::Screen screen({720, 360}, [](gui::Window&, gui::App&) { return composed(); });
    const QImage image = screen.shoot(scale == 1 ? "composed_window_1x" : "composed_window_2x", scale);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), static_cast<int>(720 * scale));
    const auto at = [&](float x, float y) {
      return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // The two columns and the active row in their colours.
    EXPECT_LT(channel_distance(at(100, 340), kSidebar), 12);
    EXPECT_LT(channel_distance(at(700, 340), kPage), 12);
    EXPECT_LT(channel_distance(at(186, 22), kActiveRow), 12) << "the active row's right end";
    // The page's heading and paragraph are drawn as text.
    EXPECT_GT(bright_pixels(image, scale, {{248, 36}, {300, 36}}), 200 * scale * scale);
    EXPECT_GT(bright_pixels(image, scale, {{248, 84}, {400, 20}}), 200 * scale * scale);
    // The long title is cut inside its row: nothing of it is drawn past the sidebar's padding.
    EXPECT_GT(bright_pixels(image, scale, {{40, 68}, {140, 28}}), 100 * scale * scale);
    EXPECT_EQ(bright_pixels(image, scale, {{186, 68}, {12, 28}}), 0);
    // The popup lies over the sidebar and the page, with its two buttons inside it.
    EXPECT_LT(channel_distance(at(125, 175), kPopup), 20);
    EXPECT_LT(channel_distance(at(290, 175), kPopup), 20);
    EXPECT_GT(bright_pixels(image, scale, {{128, 176}, {160, 28}}), 60 * scale * scale) << "Renomear";
  }
}

}  // namespace
