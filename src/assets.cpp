#include "src/assets.h"

#include <cstdio>
#include <cstdlib>
#include <span>

namespace assets::font_data {
// Defined by the generated font source.
std::span<const std::span<const std::byte>> fonts();
}  // namespace assets::font_data

namespace assets {

namespace {

// The family names inside the embedded files, which the application's names stand for.
constexpr const char* SANS_FILE_FAMILY = "Atkinson Hyperlegible Next";
constexpr const char* SERIF_FILE_FAMILY = "Literata";

}  // namespace

std::string_view grip_icon() {
  // Two columns of three dots: 418 bytes, kept byte for byte.
  static constexpr std::string_view svg = R"svg(<svg
  xmlns="http://www.w3.org/2000/svg"
  width="24"
  height="24"
  viewBox="0 0 24 24"
  fill="none"
  stroke="currentColor"
  stroke-width="2"
  stroke-linecap="round"
  stroke-linejoin="round"
>
    <circle cx="9" cy="5" r="1"/>
    <circle cx="9" cy="12" r="1"/>
    <circle cx="9" cy="19" r="1"/>
    <circle cx="15" cy="5" r="1"/>
    <circle cx="15" cy="12" r="1"/>
    <circle cx="15" cy="19" r="1"/>
</svg>)svg";
  return svg;
}

std::optional<std::string> Assets::load(std::string_view path) const {
  if (path == GRIP_ICON_PATH) return std::string(grip_icon());
  return library_.load(path);
}

std::vector<std::string> Assets::list(std::string_view prefix) const {
  std::vector<std::string> paths = library_.list(prefix);
  if (GRIP_ICON_PATH.starts_with(prefix)) paths.emplace_back(GRIP_ICON_PATH);
  return paths;
}

void register_fonts(gui::TextSystem& text_system) {
  if (!text_system.add_fonts(font_data::fonts())) {
    std::fputs("Register embedded Velmora fonts\n", stderr);
    std::abort();
  }
  text_system.add_family_alias(SANS_FAMILY, SANS_FILE_FAMILY);
  text_system.add_family_alias(SERIF_FAMILY, SERIF_FILE_FAMILY);
}

}  // namespace assets
