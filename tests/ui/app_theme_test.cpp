/*
 * Checks how dark tones translate to the light mode and which theme slots the application fills.
 * The mode is shared by the whole process, so each test holds a guard that puts it back to dark.
 * Colours are compared as packed 0xRRGGBB numbers, and alpha is checked separately because the
 * packing drops it.
 */
#include "src/app_theme.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "gui/test/test_platform.h"
#include "kit/theme.h"
#include "tarvic-ui/src/theme.h"

namespace {

using tarvic_ui::theme::ThemeMode;

// Restores dark from the destructor, so it also happens when a failed assertion leaves the test
// early. Declared first in a test, it is destroyed last.
struct ModeGuard {
  ~ModeGuard() { tarvic_ui::theme::set_theme(ThemeMode::Dark); }
};

// Adding 0.5 rounds to the nearest step. A channel of 0x41 is stored as 65/255, and if that came
// back as 64.9999, plain truncation would give 0x40.
std::uint32_t hex_of(gui::Hsla colour) {
  const gui::Rgba c = colour.to_rgba();
  auto channel = [](float v) { return static_cast<std::uint32_t>(v * 255 + 0.5f); };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

TEST(Neutral, EveryPairInBothModesAndOthersUnchanged) {
  ModeGuard guard;
  struct Pair {
    std::uint32_t dark, light;
  };
  // The dark tone is the key in both modes. Two keys may share a light tone, as 0x999999 and
  // 0xA3A3A3 do, so the mapping cannot be run backwards. The last entry is a colour the table does
  // not know, which passes through unchanged.
  const Pair pairs[] = {
      {0x161616, 0xFFFFFF}, {0x1B1B1B, 0xF7F7F7}, {0x202020, 0xFFFFFF}, {0x232323, 0xEFEFEF},
      {0x2A2A2A, 0xE8E8E8}, {0x2C2C2C, 0xE8E8E8}, {0x303030, 0xE5E5E5}, {0x383838, 0xDEDEDE},
      {0x414141, 0xD4D4D4}, {0x482A27, 0xFFE5E0}, {0x484848, 0xD8D8D8}, {0x666666, 0xA3A3A3},
      {0x858585, 0x808080}, {0x999999, 0x737373}, {0xA3A3A3, 0x737373}, {0xBCBCBC, 0x525252},
      {0xD4D4D4, 0x404040}, {0xEEEEEE, 0x262626}, {0x123456, 0x123456},
  };
  for (const Pair& p : pairs) {
    tarvic_ui::theme::set_theme(ThemeMode::Dark);
    EXPECT_EQ(hex_of(app_theme::neutral(p.dark)), p.dark);
    EXPECT_EQ(app_theme::neutral(p.dark).a, 1);
    tarvic_ui::theme::set_theme(ThemeMode::Light);
    EXPECT_EQ(hex_of(app_theme::neutral(p.dark)), p.light) << std::hex << p.dark;
    EXPECT_EQ(app_theme::neutral(p.dark).a, 1);
  }
}

TEST(Apply, SetsModeFontAndSlotsInEachMode) {
  ModeGuard guard;
  gui::test::TestAppContext cx;
  struct Slot {
    const char* name;
    std::uint32_t dark, light;
  };
  // Hover and active move opposite ways from the primary background: in dark, hover goes brighter
  // (0xEEEEEE) and active dimmer (0xBCBCBC), while in light hover goes darker and active lighter.
  const Slot slots[] = {
      {"accent.background", 0x303030, 0xE5E5E5},
      {"accent.foreground", 0xEEEEEE, 0x262626},
      {"background", 0x161616, 0xFFFFFF},
      {"border", 0x414141, 0xD4D4D4},
      {"caret", 0xEEEEEE, 0x262626},
      {"drag.border", 0xD4D4D4, 0x404040},
      {"foreground", 0xEEEEEE, 0x262626},
      {"input.border", 0x414141, 0xD4D4D4},
      {"link", 0xD4D4D4, 0x404040},
      {"muted.foreground", 0xA3A3A3, 0x737373},
      {"popover.background", 0x202020, 0xFFFFFF},
      {"popover.foreground", 0xEEEEEE, 0x262626},
      {"primary.background", 0xD4D4D4, 0x404040},
      {"primary.active.background", 0xBCBCBC, 0x525252},
      {"primary.foreground", 0x161616, 0xFFFFFF},
      {"primary.hover.background", 0xEEEEEE, 0x262626},
      {"ring", 0xA3A3A3, 0x737373},
      {"secondary.background", 0x303030, 0xE5E5E5},
      {"secondary.foreground", 0xEEEEEE, 0x262626},
      {"secondary.hover.background", 0x383838, 0xDEDEDE},
      {"selection.background", 0x484848, 0xD8D8D8},
  };
  // Covers the switch in both directions and then light applied twice in a row, which must change
  // nothing.
  for (bool light : {true, false, true, true}) {
    app_theme::apply(light, cx.app());
    // The theme is fetched again after each apply, so no reference from the previous round is
    // used.
    const kit::Theme& theme = kit::theme(cx.app());
    EXPECT_EQ(tarvic_ui::theme::theme_mode(), light ? ThemeMode::Light : ThemeMode::Dark);
    EXPECT_EQ(theme.is_dark(), !light);
    EXPECT_EQ(theme.font_family(), "QX Legible Next");
    for (const Slot& s : slots) {
      EXPECT_EQ(hex_of(theme.color(s.name)), light ? s.light : s.dark) << s.name << " light=" << light;
      EXPECT_EQ(theme.color(s.name).a, 1) << s.name;
    }
    // A slot the application leaves alone keeps the default set of the mode.
    EXPECT_EQ(theme.color("danger.background"),
              kit::Theme::default_for(light ? kit::ThemeMode::Light : kit::ThemeMode::Dark)
                  .color("danger.background"));
  }
}

}  // namespace
