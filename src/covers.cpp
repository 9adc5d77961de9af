/*
 * Builds the stored string for a cover preset and looks a preset up again by requiring the prefix
 * and then an exact id.
 */
#include "src/covers.h"

namespace covers {

std::string stored_value(const CoverPreset& preset) {
  std::string value(STORED_PREFIX);
  value += preset.id;
  return value;
}

std::optional<CoverPreset> preset(std::string_view stored) {
  if (!stored.starts_with(STORED_PREFIX)) return std::nullopt;
  const std::string_view id = stored.substr(STORED_PREFIX.size());
  for (const CoverPreset& candidate : PRESETS) {
    if (candidate.id == id) return candidate;
  }
  return std::nullopt;
}

}  // namespace covers
