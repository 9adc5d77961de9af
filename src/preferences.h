#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "src/store.h"

namespace preferences {

// A stored number as the preferences read it: an optional sign, digits with an optional fraction, an
// optional exponent, nothing around it. Infinity and NaN spellings and values too large for a float
// give none; values too small for a float give zero of their sign.
std::optional<float> parse_finite_float(std::string_view text);

// The window's eight appearance preferences, stored as settings rows under the field names.
struct Preferences {
  float opacity = 94;         // percent, 25 to 100
  float content_width = 100;  // percent, 40 to 100
  float font_size = 22;       // pixels, 14 to 40
  float sidebar_width = 206;  // pixels, 180 to 420
  bool sidebar = true;
  bool always_on_top = true;
  std::string theme = "dark";         // "dark" or "light"
  std::string content_font = "sans";  // "sans", "serif" or "mono"

  bool operator==(const Preferences&) const = default;

  // A complete, valid record from whatever is stored: defaults for missing, unreadable or non-finite
  // values, numbers clamped into range. Only database errors fail.
  static Result<Preferences> read(store::Store& store);

  // Checks every key of `changes` (a JSON object) in the object's order, writes all of them in one
  // batch, and returns the record read back. Nothing is written when any key fails.
  static Result<Preferences> update(store::Store& store, const nlohmann::ordered_json& changes);

  // {"opacity", "content_width", "font_size", "sidebar_width", "sidebar", "always_on_top", "theme",
  // "content_font"} in this order; each number as the shortest decimal that reads back as the float.
  nlohmann::ordered_json to_json() const;
};

}  // namespace preferences
