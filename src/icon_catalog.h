#pragma once

#include <string>
#include <string_view>
#include <vector>

// The built-in emoji catalogue, the Iconoir asset paths and the search folding both icon searches use.
namespace icon_catalog {

// Emoji categories, in catalogue order.
inline constexpr unsigned CATEGORY_COUNT = 9;
// 0 = no skin-tone modifier, 1 to 5 = one modifier from light (U+1F3FB) to dark (U+1F3FF),
// MIXED_TONES = two different modifiers in one sequence.
inline constexpr unsigned MIXED_TONES = 6;

struct Emoji {
  std::string value;   // the complete sequence, modifiers included; the stored icon value
  std::string name;    // Brazilian Portuguese name
  std::string search;  // folded keywords in English and Portuguese, separated by blanks
  unsigned category = 0;
  unsigned tone = 0;

  bool operator==(const Emoji&) const = default;
};

// The catalogue in stored order, grouped by ascending category. Built on first use (thread-safe) and
// kept for the life of the process.
const std::vector<Emoji>& emojis();

// "iconoir/regular/<name>.svg" then "iconoir/solid/<name>.svg", in ascending byte order. Built on
// first use and kept for the life of the process.
const std::vector<std::string_view>& icon_paths();

// The search form of a text: lower case (full Unicode mapping), then the Portuguese accented vowels
// and "ç" replaced by their plain letters. Nothing is removed.
std::string fold(std::string_view text);

}  // namespace icon_catalog
