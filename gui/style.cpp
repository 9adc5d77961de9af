/*
 * Turns an inherited text style into what shaping and layout take. Refinements are laid over the
 * style first; the result then yields pixel sizes, a run for the shaper and a key for its font.
 */
#include "gui/style.h"

#include "gui/layout_memo.h"

namespace gui {

const TextStyleRefinement& TextRefinementBox::none() {
  static const TextStyleRefinement NONE;
  return NONE;
}

// An unset field means "inherit", so a refinement can replace a background, underline or row limit
// but not remove one. Lengths are copied unresolved: an inherited line height of 1.3 follows a
// child's own font size.
void TextStyle::refine(const TextStyleRefinement& r) {
  if (r.color) color = *r.color;
  if (r.font_family) font_family = *r.font_family;
  if (r.font_fallbacks) font_fallbacks = *r.font_fallbacks;
  if (r.font_size) font_size = *r.font_size;
  if (r.font_weight) font_weight = *r.font_weight;
  if (r.font_style) font_style = *r.font_style;
  if (r.line_height) line_height = *r.line_height;
  if (r.text_align) text_align = *r.text_align;
  if (r.white_space) white_space = *r.white_space;
  if (r.background) background = *r.background;
  if (r.underline) underline = *r.underline;
  if (r.strikethrough) strikethrough = *r.strikethrough;
  if (r.truncate) truncate = *r.truncate;
  if (r.line_clamp) line_clamp = *r.line_clamp;
}

// A fraction counts against the font size, so 1.3 at 16 px gives 20.8 px. Neither length may be
// auto, which resolves to nothing.
float TextStyle::line_height_px(float rem_size) const {
  float size = font_size_px(rem_size);
  return *line_height.resolve(size, rem_size);
}

std::uint64_t font_layout_key(std::string_view family, FontWeight weight, FontStyle style,
                              std::optional<float> font_size, std::span<const std::string> features,
                              std::span<const std::string> fallbacks) {
  LayoutKeyBuilder k;
  k.add_text(family).add_float(weight.value);
  k.add(static_cast<std::uint64_t>(style)).add_optional(font_size);
  // The counts mark where each list ends; without them, a name would give the same key as a
  // feature or as a fallback.
  k.add(static_cast<std::uint64_t>(features.size()));
  for (const auto& feature : features) k.add_text(feature);
  k.add(static_cast<std::uint64_t>(fallbacks.size()));
  for (const auto& fallback : fallbacks) k.add_text(fallback);
  return k.key();
}

// Styles that differ only in font size share this key.
std::uint64_t TextStyle::font_key() const {
  return font_layout_key(font_family, font_weight, font_style, std::nullopt, {}, font_fallbacks);
}

TextRun TextStyle::to_run(std::size_t len) const {
  // A decoration without a colour of its own is drawn in the text's colour.
  std::optional<UnderlineStyle> under = underline;
  if (under && under->color.is_transparent()) under->color = color;
  std::optional<StrikethroughStyle> through = strikethrough;
  if (through && through->color.is_transparent()) through->color = color;
  return {len, font(), color, background, under, through, std::nullopt};
}

Background linear_gradient(float angle, LinearColorStop from, LinearColorStop to) {
  Background b;
  b.kind = Background::Kind::LinearGradient;
  b.angle = angle;
  b.from = from;
  b.to = to;
  return b;
}

}  // namespace gui
