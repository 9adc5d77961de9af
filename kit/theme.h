// The ready-made views' global theme: named colour slots ("background", "muted.foreground", ...),
// the interface font family, the syntax highlight theme and the dark flag, with a default light
// and a default dark set. It is an app global, so it can be switched before any window exists.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/app.h"
#include "gui/color.h"
#include "gui/text_system.h"

namespace kit {

enum class ThemeMode { Light, Dark };

// How one syntax capture is drawn; unset fields leave the text's own style.
struct HighlightStyle {
  std::optional<gui::Hsla> color;
  std::optional<gui::FontWeight> font_weight;
  std::optional<gui::FontStyle> font_style;
  friend bool operator==(const HighlightStyle&, const HighlightStyle&) = default;
};

struct HighlightTheme {
  std::string name;
  std::map<std::string, HighlightStyle, std::less<>> styles;

  // The style of a capture name; a dotted name without its own entry takes its longest listed
  // prefix ("keyword.conditional" takes "keyword"); none when nothing matches.
  const HighlightStyle* style(std::string_view capture) const;
  friend bool operator==(const HighlightTheme&, const HighlightTheme&) = default;
};

// The interface font family of the default sets.
inline constexpr std::string_view DEFAULT_FONT_FAMILY = "QX Legible Next";

class Theme {
 public:
  static Theme default_light();
  static Theme default_dark();
  static Theme default_for(ThemeMode mode) {
    return mode == ThemeMode::Dark ? default_dark() : default_light();
  }

  ThemeMode mode() const { return mode_; }
  bool is_dark() const { return mode_ == ThemeMode::Dark; }
  // The colour of a slot; transparent for a slot that no set defines.
  gui::Hsla color(std::string_view slot) const;
  bool has_color(std::string_view slot) const { return colors_.contains(slot); }
  void set_color(std::string slot, gui::Hsla color) { colors_[std::move(slot)] = color; }
  const std::map<std::string, gui::Hsla, std::less<>>& colors() const { return colors_; }

  const std::string& font_family() const { return font_family_; }
  void set_font_family(std::string family) { font_family_ = std::move(family); }
  const std::shared_ptr<const HighlightTheme>& highlight_theme() const { return highlight_theme_; }
  void set_highlight_theme(std::shared_ptr<const HighlightTheme> theme) {
    highlight_theme_ = std::move(theme);
  }

  // The app's theme; the default dark set until something changes it.
  static const Theme& global(gui::App& app);
  // Changes the app's theme in place; observers of the global hear of it. The caller redraws.
  template <class F>
  static void update(gui::App& app, F&& fn) {
    ensure(app);
    app.update_global<Theme>([&](Theme& theme, gui::App&) { fn(theme); });
  }
  // Switches to the default colour set of `mode` (slots, highlight theme, dark flag); the font
  // family stays. Needs no window; the caller redraws.
  static void change(ThemeMode mode, gui::App& app);

 private:
  static void ensure(gui::App& app);
  static void update_colors_for(Theme& theme, ThemeMode mode);
  friend Theme make_theme(ThemeMode mode);

  ThemeMode mode_ = ThemeMode::Dark;
  std::map<std::string, gui::Hsla, std::less<>> colors_;
  std::string font_family_{DEFAULT_FONT_FAMILY};
  std::shared_ptr<const HighlightTheme> highlight_theme_;
};

// Shorthand for Theme::global.
inline const Theme& theme(gui::App& app) {
  return Theme::global(app);
}

}  // namespace kit
