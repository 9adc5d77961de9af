// The component library's asset source: its own icons ("icons/<name>.svg") and the Iconoir set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"

namespace tarvic_ui::assets {

// The own icons first, then the Iconoir set; borrowed from static data.
std::optional<std::string_view> lookup(std::string_view path);

class Assets : public gui::AssetSource {
 public:
  std::optional<std::string> load(std::string_view path) const override;
  // Own icons, then regular, then solid Iconoir icons, each in table order.
  std::vector<std::string> list(std::string_view prefix) const override;
};

}  // namespace tarvic_ui::assets
