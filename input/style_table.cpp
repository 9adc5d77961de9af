/*
 * Lets equal text styles share one immutable object. Each refinement is turned into a byte string
 * that serves as a map key, and a style met again returns the pointer stored at its first use.
 * Styles with fields the key leaves out bypass the map and get an object of their own, so two
 * different styles cannot be merged by mistake.
 */
#include "input/style_table.h"

#include <cstring>
#include <optional>

namespace input::style_table {
namespace {

// Copies the float's raw bytes, so keys compare bit for bit: 0.0 and -0.0 count as different and
// merely cost a second entry.
void append(std::string& key, float value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  key.append(bytes, sizeof value);
}

void append(std::string& key, const gui::Rgba& color) {
  append(key, color.r);
  append(key, color.g);
  append(key, color.b);
  append(key, color.a);
}

// The bytes that tell one refinement from another; none for one with fields no key covers (font
// families and layout), which is then never shared.
std::optional<std::string> key_of(const gui::TextStyleRefinement& r) {
  // A field added to the refinement must be put in the key or in this test, or styles that differ
  // only there would share one object.
  if (r.font_family || r.font_fallbacks || r.font_size || r.line_height || r.text_align || r.white_space ||
      r.truncate || r.line_clamp)
    return std::nullopt;
  std::string key;
  key.reserve(64);
  // A presence byte before each field keeps "unset" apart from every value.
  key.push_back(r.color ? 'c' : '-');
  if (r.color) append(key, *r.color);
  key.push_back(r.font_weight ? 'w' : '-');
  if (r.font_weight) append(key, r.font_weight->value);
  key.push_back(r.font_style ? static_cast<char>('0' + static_cast<int>(*r.font_style)) : '-');
  key.push_back(r.background ? 'b' : '-');
  if (r.background) append(key, *r.background);
  // The marker also carries the wavy flag, so a wavy and a straight underline of equal colour and
  // thickness get different keys.
  key.push_back(r.underline ? (r.underline->wavy ? 'W' : 'u') : '-');
  if (r.underline) {
    append(key, r.underline->color);
    append(key, r.underline->thickness);
  }
  key.push_back(r.strikethrough ? 's' : '-');
  if (r.strikethrough) {
    append(key, r.strikethrough->color);
    append(key, r.strikethrough->thickness);
  }
  return key;
}

}  // namespace

SharedRefinement StyleTable::intern(const gui::TextStyleRefinement& refinement) {
  std::optional<std::string> key = key_of(refinement);
  if (!key) return std::make_shared<const gui::TextStyleRefinement>(refinement);
  // A new key starts with a null pointer that the next line fills; a known key keeps its object.
  auto [found, inserted] = styles_.try_emplace(std::move(*key));
  if (inserted) found->second = std::make_shared<const gui::TextStyleRefinement>(refinement);
  return found->second;
}

std::vector<StyledRange> StyleTable::intern(
    const std::vector<std::pair<Range, gui::TextStyleRefinement>>& runs) {
  std::vector<StyledRange> styled;
  styled.reserve(runs.size());
  for (const auto& [range, refinement] : runs) styled.push_back({range, intern(refinement)});
  return styled;
}

// Takes the runs by value so that each refinement can be moved into its object instead of copied.
std::vector<StyledRange> unshared(std::vector<std::pair<Range, gui::TextStyleRefinement>> runs) {
  std::vector<StyledRange> styled;
  styled.reserve(runs.size());
  for (auto& [range, refinement] : runs)
    styled.push_back({range, std::make_shared<const gui::TextStyleRefinement>(std::move(refinement))});
  return styled;
}

}  // namespace input::style_table
