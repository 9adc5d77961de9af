// Every button variant and size, and an open tooltip, in both modes with the real fonts.
#include <gtest/gtest.h>

#include <QColor>
#include <chrono>

#include "gui/div.h"
#include "gui/text.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/theme.h"
#include "tarvic-ui/src/tooltip.h"
#include "tests/tarvic_ui/support/screen.h"
#include "tests/tarvic_ui/support/theme_mode.h"

namespace {

using tarvic_test::Mode;

using namespace tarvic_ui::button;
using tarvic_ui::theme::ThemeMode;

// The order sets the rows of the gallery and the button numbers; Primary has to stay first for the
// test that looks up b#2.
constexpr ButtonVariant kVariants[] = {ButtonVariant::Primary,
                                       ButtonVariant::Secondary,
                                       ButtonVariant::Outline,
                                       ButtonVariant::Ghost,
                                       ButtonVariant::Link,
                                       ButtonVariant::Destructive,
                                       ButtonVariant::DestructiveOutline};
// Md has to stay third, because its place here makes it b#2 in the Primary row.
constexpr ButtonSize kTextSizes[] = {ButtonSize::Xs, ButtonSize::Sm, ButtonSize::Md, ButtonSize::Lg,
                                     ButtonSize::Xl};
constexpr ButtonSize kIconSizes[] = {ButtonSize::IconXs, ButtonSize::IconSm, ButtonSize::Icon};

// The backdrop has to be told the mode, since it does not read the theme; callers pass the same
// flag they set the Mode from.
gui::Hsla page(bool light) {
  return gui::rgb(light ? 0xFFFFFF : 0x161616).to_hsla();
}

// Builds one row per variant: five text sizes, one button with icons on both sides, three icon
// sizes and a disabled one.
gui::AnyElement gallery(bool light) {
  gui::Div rows =
      gui::div().size_full().bg(page(light)).padding(24).flex_col().gap(14).font_family("QX Legible Next");
  // One counter runs through all rows, so no two buttons share an id and with it their animation
  // state. Each row takes ten numbers: Primary has b#0 to b#9, and Outline in Lg is b#23.
  int n = 0;
  for (ButtonVariant v : kVariants) {
    gui::Div row = gui::div().flex_row().items_center().gap(12);
    for (ButtonSize s : kTextSizes)
      row.child(Button::new_(gui::ElementId("b", static_cast<std::uint64_t>(n++)), "Salvar nota")
                    .variant(v)
                    .size(s));
    row.child(Button::new_(gui::ElementId("b", static_cast<std::uint64_t>(n++)), "Abrir")
                  .variant(v)
                  .icon_before("icons/folder_open.svg")
                  .icon_after("icons/chevron_down.svg"));
    for (ButtonSize s : kIconSizes)
      row.child(Button::icon(gui::ElementId("b", static_cast<std::uint64_t>(n++)), "icons/plus.svg")
                    .variant(v)
                    .size(s));
    row.child(Button::new_(gui::ElementId("b", static_cast<std::uint64_t>(n++)), "Desativado")
                  .variant(v)
                  .disabled(true));
    rows.child(std::move(row));
  }
  return rows;
}

// Compares only the end of the id, because a scene id is prefixed with the ids of the elements
// around it. It sees the frame drawn last, so draw before asking.
bool has_element(const gui::Window& window, std::string_view id) {
  for (const auto& e : window.scene().elements())
    if (e.id.ends_with(id)) return true;
  return false;
}

// Takes image pixels, not logical ones; callers double the scene's coordinates first.
QColor at(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

TEST(ButtonScreenshots, EveryVariantAndSizeInBothModes) {
  for (bool light : {true, false}) {
    Mode mode(light ? ThemeMode::Light : ThemeMode::Dark);
    // The height holds all seven rows: 7 x 40 for the Xl buttons, 6 x 14 of gaps and 2 x 24 of
    // padding make 412 of the 480.
    tarvic_test::Screen screen({980, 480}, [light](gui::Window&, gui::App&) { return gallery(light); });
    const QImage image = screen.shoot(light ? "buttons-light" : "buttons-dark");
    ASSERT_FALSE(image.isNull());
    // The first Primary button: a solid fill in the foreground colour of the mode, its label in the
    // opposite tone inside it.
    const auto el = screen.window().scene().elements();
    gui::Bounds first;
    // The "b" in the suffix keeps b#12 or b#22 from matching as well.
    for (const auto& e : el)
      if (e.id.ends_with("b#2")) first = e.bounds;  // Primary, Md
    ASSERT_GT(first.size.width, 40);
    // Samples 4 logical pixels in from the left edge at mid-height, where the rounded corners do
    // not reach.
    const QColor fill = at(image, static_cast<int>((first.left() + 4) * 2),
                           static_cast<int>((first.top() + first.size.height / 2) * 2));
    // Red alone is enough for these near-grey tones: about 38 in light mode and 245 in dark, give
    // or take 12.
    EXPECT_NEAR(fill.red(), light ? 0x26 : 0xF5, 12) << light;
    int light_pixels = 0, dark_pixels = 0;
    for (int x = static_cast<int>(first.left() * 2); x < static_cast<int>(first.right() * 2); ++x)
      for (int y = static_cast<int>(first.top() * 2); y < static_cast<int>(first.bottom() * 2); ++y) {
        const int v = at(image, x, y).red();
        light_pixels += v > 200;
        dark_pixels += v < 60;
      }
    EXPECT_GT(light ? light_pixels : dark_pixels, 30) << "the label shows inside the fill";
  }
}

TEST(ButtonScreenshots, OpenTooltip) {
  using namespace std::chrono_literals;
  for (bool light : {true, false}) {
    Mode mode(light ? ThemeMode::Light : ThemeMode::Dark);
    // Names both the tooltip and its images. Tooltip state is looked up by id without naming a
    // window, so a separate id per mode keeps the second pass apart from the first.
    const std::string id = light ? "tip-light" : "tip-dark";
    tarvic_test::Screen screen({360, 160}, [light, id](gui::Window&, gui::App&) {
      return gui::AnyElement(gui::div()
                                 .size_full()
                                 .bg(page(light))
                                 .font_family("QX Legible Next")
                                 .padding_top(90)
                                 .padding_left(150)
                                 .flex_row()
                                 .items_start()
                                 .child(tarvic_ui::tooltip::Tooltip::new_(id, "Negrito (⌘B)")
                                            .child(Button::icon("bold", "icons/type.svg")
                                                       .variant(ButtonVariant::Ghost)
                                                       .size(ButtonSize::IconSm))));
    });
    screen.shoot(id + "-closed");
    // A copy taken after the first drawn frame and before the pointer moves, so the popup is later
    // compared with the trigger's place while closed.
    const auto state = tarvic_ui::tooltip::state_of(gui::ElementId(id), screen.app().clock().now());
    ASSERT_TRUE(state.trigger_bounds);
    gui::MouseMoveEvent move;
    // 8 pixels in from the corner lies well inside the 28-pixel IconSm button.
    move.position = {state.trigger_bounds->left() + 8, state.trigger_bounds->top() + 8};
    screen.window().dispatch_event(gui::PlatformInput{move});
    screen.shoot(id + "-waiting");
    // The popup waits before it opens: it must be absent right after the move and present once a
    // second has passed.
    EXPECT_FALSE(has_element(screen.window(), "popup"));
    screen.advance(1s);
    const QImage image = screen.shoot(id);
    ASSERT_TRUE(has_element(screen.window(), "popup"));
    // The popup above the trigger shows its text: dark on white in light mode, light on dark.
    gui::Bounds popup;
    for (const auto& e : screen.window().scene().elements())
      if (e.id.ends_with("popup")) popup = e.bounds;
    // y grows downwards, so the popup ends strictly above the trigger; the 90 pixels of top
    // padding leave it room there.
    EXPECT_LT(popup.bottom(), state.trigger_bounds->top());
    int ink = 0;
    // Leaves out the outermost 4 image pixels, 2 logical ones, on each side so that the popup's
    // edge is not counted as text.
    for (int x = static_cast<int>(popup.left() * 2) + 4; x < static_cast<int>(popup.right() * 2) - 4; ++x)
      for (int y = static_cast<int>(popup.top() * 2) + 4; y < static_cast<int>(popup.bottom() * 2) - 4; ++y) {
        const int v = image.pixelColor(x, y).red();
        // The two modes need opposite tests: text is what is darker than 100 on the light popup
        // and lighter than 180 on the dark one.
        ink += light ? v < 100 : v > 180;
      }
    EXPECT_GT(ink, 50);
  }
}

}  // namespace
