// The embedded icon tables (generated at build time), each sorted by path in byte order.
#pragma once

#include <span>
#include <string_view>

namespace tarvic_ui::icon_data {

struct Icon {
  std::string_view path;
  std::string_view svg;
};

std::span<const Icon> own_icons();
std::span<const Icon> regular_icons();
std::span<const Icon> solid_icons();

// Binary search of `path` in a sorted table.
inline const Icon* find(std::span<const Icon> table, std::string_view path) {
  std::size_t lo = 0, hi = table.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int order = table[mid].path.compare(path);
    if (order == 0) return &table[mid];
    if (order < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace tarvic_ui::icon_data
