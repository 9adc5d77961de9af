// The Iconoir icon set: "iconoir/regular/<name>.svg" and "iconoir/solid/<name>.svg".
#pragma once

#include <optional>
#include <string_view>

namespace tarvic_ui::iconoir {

// The SVG of an Iconoir path, borrowed from static data; none for any other path.
std::optional<std::string_view> lookup(std::string_view path);

}  // namespace tarvic_ui::iconoir
