/*
 * Puts the application's greys over the default colours of the ready-made views' theme. Each grey
 * is written once, by its dark-mode value, and is turned into its light counterpart when asked
 * for, by the mode the component library holds at that moment. A colour fetched before a switch
 * therefore keeps its old value and has to be fetched again.
 */
#include "src/app_theme.h"

#include <array>
#include <utility>

#include "kit/theme.h"
#include "tarvic-ui/src/theme.h"

namespace app_theme {

namespace {

// Dark-mode grey -> its light-mode counterpart; callers always pass the dark value.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 18> NEUTRAL_PAIRS = {{
    {0x161616, 0xFFFFFF},
    {0x1B1B1B, 0xF7F7F7},
    {0x202020, 0xFFFFFF},
    {0x232323, 0xEFEFEF},
    {0x2A2A2A, 0xE8E8E8},
    {0x2C2C2C, 0xE8E8E8},
    {0x303030, 0xE5E5E5},
    {0x383838, 0xDEDEDE},
    {0x414141, 0xD4D4D4},
    {0x482A27, 0xFFE5E0},
    {0x484848, 0xD8D8D8},
    {0x666666, 0xA3A3A3},
    {0x858585, 0x808080},
    {0x999999, 0x737373},
    {0xA3A3A3, 0x737373},
    {0xBCBCBC, 0x525252},
    {0xD4D4D4, 0x404040},
    {0xEEEEEE, 0x262626},
}};

// The theme slots the application sets, by their dark-mode grey.
constexpr std::array<std::pair<const char*, std::uint32_t>, 21> SLOTS = {{
    {"accent.background", 0x303030},
    {"accent.foreground", 0xEEEEEE},
    {"background", 0x161616},
    {"border", 0x414141},
    {"caret", 0xEEEEEE},
    {"drag.border", 0xD4D4D4},
    {"foreground", 0xEEEEEE},
    {"input.border", 0x414141},
    {"link", 0xD4D4D4},
    {"muted.foreground", 0xA3A3A3},
    {"popover.background", 0x202020},
    {"popover.foreground", 0xEEEEEE},
    {"primary.background", 0xD4D4D4},
    {"primary.active.background", 0xBCBCBC},
    {"primary.foreground", 0x161616},
    {"primary.hover.background", 0xEEEEEE},
    {"ring", 0xA3A3A3},
    {"secondary.background", 0x303030},
    {"secondary.foreground", 0xEEEEEE},
    {"secondary.hover.background", 0x383838},
    {"selection.background", 0x484848},
}};

}  // namespace

void apply(bool light, gui::App& app) {
  // The mode comes first: the slots below are computed through `neutral`, which reads it.
  tarvic_ui::theme::set_theme(light ? tarvic_ui::theme::ThemeMode::Light : tarvic_ui::theme::ThemeMode::Dark);
  // Brings in the default slots of the mode, so it must precede the update below: run afterwards,
  // it would put default colours back over the application's greys.
  kit::Theme::change(light ? kit::ThemeMode::Light : kit::ThemeMode::Dark, app);
  kit::Theme::update(app, [](kit::Theme& theme) {
    theme.set_font_family(INTERFACE_FONT_FAMILY);
    // Slots outside the table keep the default set's colour.
    for (const auto& [slot, rgb] : SLOTS) theme.set_color(slot, neutral(rgb));
  });
}

gui::Hsla neutral(std::uint32_t rgb) {
  // In light mode a grey without a pair passes through unchanged.
  if (tarvic_ui::theme::is_light()) {
    for (const auto& [dark, light] : NEUTRAL_PAIRS)
      if (dark == rgb) {
        rgb = light;
        // Some light values are also dark keys further down: 0x414141 becomes 0xD4D4D4, and
        // without the stop that would go on to 0x404040.
        break;
      }
  }
  return gui::rgb(rgb).to_hsla();
}

}  // namespace app_theme
