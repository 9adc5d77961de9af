/*
 * Resolves icon paths to SVG text and lists the known paths; an own icon hides an Iconoir one with
 * the same path, and loading copies the static text into a string.
 */
#include "tarvic-ui/src/assets.h"

#include "tarvic-ui/src/icon_data.h"
#include "tarvic-ui/src/iconoir.h"

namespace tarvic_ui::assets {

std::optional<std::string_view> lookup(std::string_view path) {
  if (const icon_data::Icon* own = icon_data::find(icon_data::own_icons(), path)) return own->svg;
  return iconoir::lookup(path);
}

std::optional<std::string> Assets::load(std::string_view path) const {
  auto svg = lookup(path);
  if (!svg) return std::nullopt;
  return std::string(*svg);
}

std::vector<std::string> Assets::list(std::string_view prefix) const {
  std::vector<std::string> paths;
  // Paths are not deduplicated across the tables, and an empty prefix matches every icon.
  for (auto table : {icon_data::own_icons(), icon_data::regular_icons(), icon_data::solid_icons()})
    for (const icon_data::Icon& icon : table)
      if (icon.path.starts_with(prefix)) paths.emplace_back(icon.path);
  return paths;
}

}  // namespace tarvic_ui::assets
