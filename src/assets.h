// The application's asset source and its embedded fonts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/text_system.h"
#include "tarvic-ui/src/assets.h"

namespace assets {

// The block editor's drag grip, the application's one icon of its own.
inline constexpr std::string_view GRIP_ICON_PATH = "velmora/icons/grip-vertical.svg";
std::string_view grip_icon();

// The three embedded families: the interface and sans content font, the serif and the mono.
inline constexpr const char* SANS_FAMILY = "QX Legible Next";
inline constexpr const char* SERIF_FAMILY = "Libron";
inline constexpr const char* MONO_FAMILY = "JetBrains Mono";
inline constexpr std::size_t FONT_COUNT = 12;

// Serves the grip icon for exactly its path; everything else comes from the component library.
class Assets : public gui::AssetSource {
 public:
  std::optional<std::string> load(std::string_view path) const override;
  std::vector<std::string> list(std::string_view prefix) const override;

 private:
  tarvic_ui::assets::Assets library_;
};

// Registers the 12 embedded font files in their order (sans, serif, mono; regular, bold, italic,
// bold italic each) under the three family names. The fonts are part of the executable, so a
// rejection ends the process with "Register embedded Velmora fonts".
void register_fonts(gui::TextSystem& text_system);

}  // namespace assets
