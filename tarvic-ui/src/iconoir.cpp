/*
 * Picks one of two icon tables by the path's prefix and searches it.
 */
#include "tarvic-ui/src/iconoir.h"

#include "tarvic-ui/src/icon_data.h"

namespace tarvic_ui::iconoir {

namespace {
constexpr std::string_view SOLID_PREFIX = "iconoir/solid/";
constexpr std::string_view REGULAR_PREFIX = "iconoir/regular/";
}  // namespace

std::optional<std::string_view> lookup(std::string_view path) {
  const icon_data::Icon* found = nullptr;
  if (path.size() > SOLID_PREFIX.size() && path.starts_with(SOLID_PREFIX))
    found = icon_data::find(icon_data::solid_icons(), path);
  else if (path.size() >= REGULAR_PREFIX.size() && path.starts_with(REGULAR_PREFIX))
    found = icon_data::find(icon_data::regular_icons(), path);
  if (!found) return std::nullopt;
  return found->svg;
}

}  // namespace tarvic_ui::iconoir
