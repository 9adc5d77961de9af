/*
 * Reads, checks and writes the user's preferences, which the store keeps as text under one key
 * each. Constant tables tie each key to a member of Preferences and to its limits or choices, and
 * both read and update loop over them. Reading is lenient, replacing or clamping stored text that
 * does not fit, while updating refuses such a value with a message. An update checks all changes
 * before it writes them, then returns the preferences as read back from the store.
 */
#include "src/preferences.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "base/try.h"

namespace preferences {
namespace {

// Both limits are inclusive. They bound what update accepts and what read returns, so changing one
// also changes how values already stored are read.
struct NumberPreference {
  std::string_view key;
  float Preferences::*field;
  double minimum;
  double maximum;
};

// In the order they are read.
constexpr std::array<NumberPreference, 4> NUMBERS{{
    {"opacity", &Preferences::opacity, 25, 100},
    {"content_width", &Preferences::content_width, 40, 100},
    {"font_size", &Preferences::font_size, 14, 40},
    {"sidebar_width", &Preferences::sidebar_width, 180, 420},
}};

struct FlagPreference {
  std::string_view key;
  bool Preferences::*field;
};

constexpr std::array<FlagPreference, 2> FLAGS{{
    {"sidebar", &Preferences::sidebar},
    {"always_on_top", &Preferences::always_on_top},
}};

constexpr std::array<std::string_view, 2> THEMES{"dark", "light"};
constexpr std::array<std::string_view, 3> CONTENT_FONTS{"sans", "serif", "mono"};

// The span does not own its choices; it points at the constant arrays above, which last as long as
// the program.
struct ChoicePreference {
  std::string_view key;
  std::string Preferences::*field;
  std::span<const std::string_view> choices;  // the first is the default
};

constexpr std::array<ChoicePreference, 2> CHOICES{{
    {"theme", &Preferences::theme, THEMES},
    {"content_font", &Preferences::content_font, CONTENT_FONTS},
}};

constexpr std::string_view FALSE_TEXT = "false";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The shortest decimal that reads back as `value`, never in exponent form: "94", "87.5".
std::string shortest_decimal(double value) {
  // The largest double has 309 digits before the point in fixed form, so the buffer has ample
  // room.
  std::array<char, 512> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (error != std::errc()) return std::to_string(value);
  return std::string(buffer.data(), end);
}

// Single-precision values are written through double precision: 94 as 94.0, and 25.1f with the digits
// of its widened value (25.100000381469727), as agents have always seen them.
nlohmann::ordered_json json_number(float value) {
  return static_cast<double>(value);
}

std::string choices_text(std::span<const std::string_view> choices) {
  std::string text = "[";
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) text += ", ";
    text += '"';
    text += choices[i];
    text += '"';
  }
  return text + "]";
}

// The stored text for one change, or the message that refuses it.
Result<std::string> stored_text(const std::string& key, const nlohmann::ordered_json& value) {
  for (const auto& number : NUMBERS) {
    if (key != number.key) continue;
    // The type is tested first because get<double> throws on a value that is not a number.
    const bool in_range = value.is_number() && std::isfinite(value.get<double>()) &&
                          value.get<double>() >= number.minimum && value.get<double>() <= number.maximum;
    if (!in_range) {
      return fail(key + " must be a number between " + shortest_decimal(number.minimum) + " and " +
                  shortest_decimal(number.maximum));
    }
    // The text comes from the double that was given, not from a float, so 25.1 is stored as "25.1"
    // without the digits that widening a float would add.
    return shortest_decimal(value.get<double>());
  }
  for (const auto& flag : FLAGS) {
    if (key != flag.key) continue;
    // Numbers and strings are refused too: neither 1 nor "true" counts as a boolean.
    if (!value.is_boolean()) return fail(key + " must be a boolean");
    return std::string(value.get<bool>() ? "true" : "false");
  }
  for (const auto& choice : CHOICES) {
    if (key != choice.key) continue;
    if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      for (std::string_view allowed : choice.choices) {
        if (text == allowed) return text;
      }
    }
    return fail("Invalid " + key + "; choose from " + choices_text(choice.choices));
  }
  return fail("Unknown preference: " + key);
}

}  // namespace

// Checks the whole text against a decimal grammar before converting it, so spaces, "inf", "nan"
// and trailing characters give no value.
std::optional<float> parse_finite_float(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
  const size_t number_start = i;

  size_t digits = 0;
  // Digits on both sides of the point share one count: ".5" and "5." pass, while "." alone is
  // refused.
  for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs at least one digit, so "1e" and "1e+" are refused instead of being read as
    // 1.
    if (i == text.size() || !is_digit(text[i])) return std::nullopt;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  if (i != text.size()) return std::nullopt;

  // from_chars takes no '+' but does take a '-'; a '-' after '+' was refused above.
  const char* begin = text.data() + (negative ? 0 : number_start);
  // For "+5" the conversion starts at the 5; for "-5" it starts at the sign.
  float value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large, or too small: the leading digit's place tells them apart.
    const std::optional<int64_t> leading = decimal::leading_digit_exponent(text);
    // "1e60" has its leading digit at place 60 and is refused, while "1e-60" has it at place -60
    // and becomes zero, keeping its sign.
    if (leading && *leading >= 0) return std::nullopt;
    return negative ? -0.0f : 0.0f;
  }
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

Result<Preferences> Preferences::read(store::Store& store) {
  Preferences prefs;
  for (const auto& choice : CHOICES) {
    auto stored = store.setting(choice.key);
    TRY(stored);
    std::string& field = prefs.*choice.field;
    // The default is set first and replaced only by an exact match, so unset or unknown stored
    // text leaves the default.
    field = std::string(choice.choices.front());
    if (*stored) {
      for (std::string_view allowed : choice.choices) {
        if (**stored == allowed) field = **stored;
      }
    }
  }
  for (const auto& number : NUMBERS) {
    auto stored = store.setting(number.key);
    TRY(stored);
    float& field = prefs.*number.field;
    if (*stored) {
      // Text that does not parse leaves the value that a new Preferences starts with.
      if (auto parsed = parse_finite_float(**stored)) field = *parsed;
    }
    // Stored numbers may lie outside the limits: a font_size of "60" is read as 40.
    field = std::clamp(field, static_cast<float>(number.minimum), static_cast<float>(number.maximum));
  }
  for (const auto& flag : FLAGS) {
    auto stored = store.setting(flag.key);
    TRY(stored);
    // A flag is on unless exactly "false" is stored, so an unset flag or any other text reads as
    // true.
    prefs.*flag.field = !(*stored && **stored == FALSE_TEXT);
  }
  return prefs;
}

Result<Preferences> Preferences::update(store::Store& store, const nlohmann::ordered_json& changes) {
  if (!changes.is_object()) return fail("preferences must be an object");
  if (changes.empty()) return fail("Provide at least one preference");
  // The texts are gathered first, so one refused change returns before anything is stored, even if
  // the changes before it were valid.
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(changes.size());
  for (const auto& [key, value] : changes.items()) {
    auto text = stored_text(key, value);
    TRY(text);
    pairs.emplace_back(key, std::move(*text));
  }
  TRY(store.set_settings(pairs));
  // Reading back fills in the preferences that were not changed, and gives the numbers as the
  // floats later reads will return.
  return read(store);
}

// The keys are written out by hand in a fixed order that ordered_json keeps, so a preference added
// to the tables above must be added here as well.
nlohmann::ordered_json Preferences::to_json() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["opacity"] = json_number(opacity);
  json["content_width"] = json_number(content_width);
  json["font_size"] = json_number(font_size);
  json["sidebar_width"] = json_number(sidebar_width);
  json["sidebar"] = sidebar;
  json["always_on_top"] = always_on_top;
  json["theme"] = theme;
  json["content_font"] = content_font;
  return json;
}

}  // namespace preferences
