/*
 * Holds the built-in light and dark colours and syntax styles, and installs them in a theme
 * object. Two static tables pair each name with its light and dark value; choosing a mode copies
 * one side of the colour table into the theme and points it at the matching shared highlight
 * theme. Fresh themes and mode changes go through the same refill, so both end with the same
 * contents. The application keeps its current theme as a global, created on first need with the
 * dark defaults.
 */
#include "kit/theme.h"

#include <cstdint>
#include <initializer_list>

namespace kit {

namespace {

gui::Hsla hex(std::uint32_t rgb) {
  return gui::rgb(rgb).to_hsla();
}
// `alpha` is a fraction: the table below uses 0.0, which paints nothing, up to 0.6.
gui::Hsla hex_alpha(std::uint32_t rgb, float alpha) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha);
}

// One interface colour under its lookup name, with both modes side by side so that neither can
// lack a slot the other has.
struct Slot {
  const char* name;
  gui::Hsla light;
  gui::Hsla dark;
};

// The default colour sets: a neutral grey interface with a blue accent for links and focus.
const std::vector<Slot>& slots() {
  // Built on the first call and shared by all later ones. A new slot needs only a row here,
  // because the refill copies whatever the table holds.
  static const std::vector<Slot> table = {
      {"background", hex(0xFFFFFF), hex(0x0A0A0A)},
      {"foreground", hex(0x0A0A0A), hex(0xFAFAFA)},
      {"border", hex(0xE5E5E5), hex(0x262626)},
      {"input.border", hex(0xE5E5E5), hex(0x262626)},
      {"ring", hex(0x3B82F6), hex(0x3B82F6)},
      {"caret", hex(0x0A0A0A), hex(0xFAFAFA)},
      {"selection.background", hex_alpha(0x3B82F6, 0.3f), hex_alpha(0x3B82F6, 0.4f)},
      {"link", hex(0x2563EB), hex(0x60A5FA)},
      {"drag.border", hex(0x3B82F6), hex(0x3B82F6)},
      {"muted.background", hex(0xF5F5F5), hex(0x262626)},
      {"muted.foreground", hex(0x737373), hex(0xA3A3A3)},
      {"accent.background", hex(0xF5F5F5), hex(0x262626)},
      {"accent.foreground", hex(0x171717), hex(0xFAFAFA)},
      {"primary.background", hex(0x171717), hex(0xFAFAFA)},
      {"primary.foreground", hex(0xFAFAFA), hex(0x171717)},
      {"primary.hover.background", hex(0x262626), hex(0xE5E5E5)},
      {"primary.active.background", hex(0x404040), hex(0xD4D4D4)},
      {"secondary.background", hex(0xF5F5F5), hex(0x262626)},
      {"secondary.foreground", hex(0x171717), hex(0xFAFAFA)},
      {"secondary.hover.background", hex(0xE5E5E5), hex(0x303030)},
      {"secondary.active.background", hex(0xD4D4D4), hex(0x404040)},
      {"popover.background", hex(0xFFFFFF), hex(0x171717)},
      {"popover.foreground", hex(0x0A0A0A), hex(0xFAFAFA)},
      {"danger.background", hex(0xEF4444), hex(0x7F1D1D)},
      {"danger.foreground", hex(0xFAFAFA), hex(0xFAFAFA)},
      {"list.hover.background", hex(0xF5F5F5), hex(0x262626)},
      {"list.active.background", hex(0xE5E5E5), hex(0x303030)},
      {"overlay", hex_alpha(0x000000, 0.4f), hex_alpha(0x000000, 0.6f)},
      {"scrollbar.background", hex_alpha(0x000000, 0.0f), hex_alpha(0x000000, 0.0f)},
      {"scrollbar.thumb.background", hex_alpha(0x000000, 0.3f), hex_alpha(0xFFFFFF, 0.3f)},
      {"scrollbar.thumb.hover.background", hex_alpha(0x000000, 0.5f), hex_alpha(0xFFFFFF, 0.5f)},
  };
  return table;
}

// One syntax style per mode under a capture name. Unlike a colour slot, a name may be left out of
// the dark theme by giving it an empty dark style.
struct Syntax {
  const char* name;
  HighlightStyle light;
  HighlightStyle dark;
};

// Sets the colour alone; the two empty fields are font weight and font style, which the style
// leaves unset.
HighlightStyle color(std::uint32_t rgb) {
  return {hex(rgb), std::nullopt, std::nullopt};
}

// The syntax styles of the two default highlight themes.
std::shared_ptr<const HighlightTheme> default_highlight_theme(bool dark) {
  static const std::vector<Syntax> table = {
      {"attribute", color(0x957931), color(0xE7CB8F)},
      {"boolean", color(0xC5060B), color(0xE1D797)},
      {"comment", color(0x007FFF), color(0x9E9E9E)},
      {"comment.doc", color(0x007FFF), color(0x9E9E9E)},
      {"constant", color(0xC5060B), color(0xE1D797)},
      {"constructor", color(0x0433FF), color(0xB5AF9A)},
      {"embedded", color(0x333333), color(0xCACCCA)},
      {"function", color(0x0000A2), color(0xFDD888)},
      {"keyword", color(0x0433FF), color(0xC28B12)},
      {"link_text",
       {hex(0x0000A2), std::nullopt, gui::FontStyle::Normal},
       {hex(0x307BF6), std::nullopt, gui::FontStyle::Normal}},
      {"link_uri",
       {hex(0x6A7293), std::nullopt, gui::FontStyle::Italic},
       {hex(0x7FAEF9), std::nullopt, gui::FontStyle::Italic}},
      {"number", color(0x0433FF), color(0xE1D797)},
      {"string", color(0x036A07), color(0x62BA46)},
      {"string.escape", color(0x036A07), color(0x62BA46)},
      {"string.regex", color(0x036A07), color(0x62BA46)},
      {"string.special", color(0xD21F07), color(0xE1D797)},
      {"string.special.symbol", color(0xD21F07), color(0xE1D797)},
      {"tag", color(0x0433FF), color(0xB5AF9A)},
      {"text.literal", color(0x6F42C1), color(0xE1D797)},
      {"title", color(0x0433FF), {hex(0xFDD888), gui::FontWeight{gui::FontWeight::SEMIBOLD}, std::nullopt}},
      {"type", color(0x6F42C1), color(0xC75828)},
      {"property", color(0x333333), color(0xCACCCA)},
      {"variable", color(0x333333), {}},
      {"variable.special", color(0xC5060B), color(0xE19773)},
  };
  // Both highlight themes are built together, once, and handed out as pointers to const. Themes of
  // the same mode therefore share one object, and switching modes swaps a pointer instead of
  // copying styles.
  static const auto themes = [] {
    auto light = std::make_shared<HighlightTheme>();
    auto dark_theme = std::make_shared<HighlightTheme>();
    light->name = "light";
    dark_theme->name = "dark";
    for (const auto& s : table) {
      light->styles.emplace(s.name, s.light);
      // A dark entry with nothing set is no entry at all.
      if (s.dark != HighlightStyle{}) dark_theme->styles.emplace(s.name, s.dark);
    }
    return std::pair<std::shared_ptr<const HighlightTheme>, std::shared_ptr<const HighlightTheme>>(
        light, dark_theme);
  }();
  return dark ? themes.second : themes.first;
}

}  // namespace

Theme make_theme(ThemeMode mode) {
  Theme theme;
  Theme::update_colors_for(theme, mode);
  return theme;
}

// Looks up the full name, then drops the last dotted part until something matches:
// `string.special.key` is tried first, then `string.special`, which the default themes define. In
// the default dark theme `variable.parameter` falls back to `variable`, which has no entry there,
// so the result is null and the caller must handle it. A non-null pointer refers into this theme's
// `styles` and is valid only as long as that entry.
const HighlightStyle* HighlightTheme::style(std::string_view capture) const {
  for (;;) {
    auto it = styles.find(capture);
    if (it != styles.end()) return &it->second;
    auto dot = capture.rfind('.');
    if (dot == std::string_view::npos) return nullptr;
    capture = capture.substr(0, dot);
  }
}

Theme Theme::default_light() {
  return make_theme(ThemeMode::Light);
}
Theme Theme::default_dark() {
  return make_theme(ThemeMode::Dark);
}

gui::Hsla Theme::color(std::string_view slot) const {
  auto it = colors_.find(slot);
  // An unknown slot yields a default-constructed colour and no error, so a misspelled name shows
  // up only on screen.
  return it == colors_.end() ? gui::Hsla{} : it->second;
}

// Refills the theme in place. Clearing first means that colours under names outside the table do
// not survive a mode change, and neither do changed values of the built-in slots.
void Theme::update_colors_for(Theme& theme, ThemeMode mode) {
  theme.mode_ = mode;
  theme.colors_.clear();
  for (const auto& s : slots()) theme.colors_[s.name] = mode == ThemeMode::Dark ? s.dark : s.light;
  theme.highlight_theme_ = default_highlight_theme(mode == ThemeMode::Dark);
}

// Installs the dark default only when no theme is set, so a theme set earlier is kept and repeated
// calls change nothing.
void Theme::ensure(gui::App& app) {
  if (!app.has_global<Theme>()) app.set_global(default_dark());
}

const Theme& Theme::global(gui::App& app) {
  // Must come before the read, so that the first caller finds a theme even if nothing has set one.
  ensure(app);
  return app.global<Theme>();
}

// Rewrites the existing global through `update` with the defaults of `mode`, even when that mode
// is already active.
void Theme::change(ThemeMode mode, gui::App& app) {
  update(app, [&](Theme& theme) { update_colors_for(theme, mode); });
}

}  // namespace kit
