// Styles: the layout and paint properties of an element, and the inherited text style.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/color.h"
#include "gui/element_pool.h"
#include "gui/geometry.h"
#include "gui/platform.h"
#include "gui/scene.h"
#include "gui/text_system.h"

namespace gui {

// A length: logical pixels, rems (times the window's rem size), a fraction of the parent, or auto.
struct Length {
  enum class Kind { Auto, Px, Rems, Fraction } kind = Kind::Auto;
  float value = 0;

  bool is_auto() const { return kind == Kind::Auto; }
  // Pixels, or none for auto and for a fraction of an unknown parent size.
  std::optional<float> resolve(std::optional<float> parent, float rem_size) const {
    switch (kind) {
      case Kind::Auto:
        return std::nullopt;
      case Kind::Px:
        return value;
      case Kind::Rems:
        return value * rem_size;
      case Kind::Fraction:
        if (!parent) return std::nullopt;
        return value * *parent;
    }
    return std::nullopt;
  }
  friend bool operator==(const Length&, const Length&) = default;
};

constexpr Length px(float v) {
  return {Length::Kind::Px, v};
}
inline Length rems(float v) {
  return {Length::Kind::Rems, v};
}
// A fraction of the parent's size: relative(0.5) is 50 %.
inline Length relative(float fraction) {
  return {Length::Kind::Fraction, fraction};
}
inline Length percent(float p) {
  return {Length::Kind::Fraction, p / 100};
}
inline Length auto_length() {
  return {};
}

struct LengthSize {
  Length width;
  Length height;
  friend bool operator==(const LengthSize&, const LengthSize&) = default;
};

// A byte each: every div of every frame holds a style, and the layout compares its fields.
enum class Display : std::uint8_t { Flex, None };
enum class Position : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
enum class AlignItems : std::uint8_t { Start, End, Center, Stretch, Baseline };
enum class AlignSelf : std::uint8_t { Auto, Start, End, Center, Stretch, Baseline };
enum class AlignContent : std::uint8_t { Start, End, Center, Stretch, SpaceBetween, SpaceAround };
enum class JustifyContent : std::uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Overflow { Visible, Hidden, Scroll };
enum class TextAlign { Left, Center, Right };
enum class WhiteSpace { Normal, Nowrap };

// Text properties inherited down the tree; unset fields take the parent's value.
struct TextStyleRefinement {
  std::optional<Rgba> color;
  std::optional<std::string> font_family;
  std::optional<std::vector<std::string>> font_fallbacks;
  std::optional<Length> font_size;
  std::optional<FontWeight> font_weight;
  std::optional<FontStyle> font_style;
  // Pixels or rems, or a fraction (multiple) of the font size.
  std::optional<Length> line_height;
  std::optional<TextAlign> text_align;
  std::optional<WhiteSpace> white_space;
  std::optional<Rgba> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  std::optional<bool> truncate;  // cut the single line with an ellipsis
  // At most this many rows; with truncate the last one ends in an ellipsis when cut.
  std::optional<std::size_t> line_clamp;

  bool empty() const {
    return !color && !font_family && !font_fallbacks && !font_size && !font_weight && !font_style &&
           !line_height && !text_align && !white_space && !background && !underline && !strikethrough &&
           !truncate && !line_clamp;
  }
};

// A style's text refinement, kept apart: most elements refine no text property, so a style holds a
// pointer only, made when a first property is set. Reads never make it.
class TextRefinementBox {
 public:
  TextRefinementBox() = default;
  TextRefinementBox(const TextRefinementBox& other)
      : refinement_(other.refinement_ ? make(*other.refinement_) : nullptr) {}
  TextRefinementBox(TextRefinementBox&& other) noexcept
      : refinement_(std::exchange(other.refinement_, nullptr)) {}
  TextRefinementBox& operator=(const TextRefinementBox& other) {
    if (this != &other) {
      if (!other.refinement_)
        reset();
      else if (refinement_)
        *refinement_ = *other.refinement_;
      else
        refinement_ = make(*other.refinement_);
    }
    return *this;
  }
  TextRefinementBox& operator=(TextRefinementBox&& other) noexcept {
    std::swap(refinement_, other.refinement_);
    return *this;
  }
  ~TextRefinementBox() { reset(); }

  // Whether no property is refined.
  bool empty() const { return !refinement_ || refinement_->empty(); }
  const TextStyleRefinement& operator*() const { return refinement_ ? *refinement_ : none(); }
  const TextStyleRefinement* operator->() const { return &**this; }
  // The refinement when a property is, else null.
  const TextStyleRefinement* get() const { return empty() ? nullptr : refinement_; }
  // The refinement to set properties in, made on first use.
  TextStyleRefinement& edit() {
    if (!refinement_) refinement_ = make({});
    return *refinement_;
  }

 private:
  static TextStyleRefinement* make(const TextStyleRefinement& from) {
    return element_pool::make<TextStyleRefinement>(from);
  }
  void reset() {
    if (refinement_) element_pool::destroy(std::exchange(refinement_, nullptr));
  }
  static const TextStyleRefinement& none();

  TextStyleRefinement* refinement_ = nullptr;
};

// The layout key part of what picks and shapes a run's glyphs: family, weight, style, size (none: the
// text's own), font features and fallbacks.
std::uint64_t font_layout_key(std::string_view family, FontWeight weight, FontStyle style,
                              std::optional<float> font_size, std::span<const std::string> features,
                              std::span<const std::string> fallbacks);

struct TextStyle {
  Rgba color = BLACK;
  std::string font_family;
  std::vector<std::string> font_fallbacks;
  Length font_size = rems(1);
  FontWeight font_weight;
  FontStyle font_style = FontStyle::Normal;
  Length line_height = relative(1.3f);
  TextAlign text_align = TextAlign::Left;
  WhiteSpace white_space = WhiteSpace::Normal;
  std::optional<Rgba> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  bool truncate = false;
  std::optional<std::size_t> line_clamp;

  void refine(const TextStyleRefinement& r);
  Font font() const { return {font_family, font_weight, font_style, {}, font_fallbacks}; }
  // `font_layout_key` of the style's font: texts set alike in it shape alike.
  std::uint64_t font_key() const;
  float font_size_px(float rem_size) const { return *font_size.resolve(rem_size, rem_size); }
  float line_height_px(float rem_size) const;
  TextRun to_run(std::size_t len) const;
};

// The layout fields most styles leave as they are: where a positioned element sits, its size limits,
// its aspect ratio and its margin.
struct RareLayout {
  Edges<Length> inset;  // all auto
  LengthSize min_size;
  LengthSize max_size;
  Edges<Length> margin{px(0), px(0), px(0), px(0)};
  std::optional<float> aspect_ratio;
  friend bool operator==(const RareLayout&, const RareLayout&) = default;
};
inline constexpr RareLayout DEFAULT_RARE_LAYOUT{};

struct Style {
  // What a dropped style may have to free, together at its start: most have nothing, and finding
  // that out reads one line. A background, shadows and the rare layout fields, which most styles
  // leave unset, live in blocks of the element pool, so that the style of a div that only lays
  // out its children is smaller: views build thousands of those a frame.
  element_pool::OptionalBox<Background> background;
  // None when there are no shadows (the `shadow` setter keeps none for an empty list).
  element_pool::OptionalBox<std::vector<BoxShadow>> box_shadow;
  TextRefinementBox text;
  // None while every rare layout field has its default; read through `rare_layout`.
  element_pool::OptionalBox<RareLayout> rare_layout_fields;

  // Layout: the kinds first, a byte each, then the lengths.
  Display display = Display::Flex;
  Position position = Position::Relative;
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  AlignItems align_items = AlignItems::Stretch;
  AlignSelf align_self = AlignSelf::Auto;
  AlignContent align_content = AlignContent::Stretch;
  JustifyContent justify_content = JustifyContent::Start;
  LengthSize size;
  Edges<Length> padding{px(0), px(0), px(0), px(0)};
  EdgesF border_widths;
  LengthSize gap{px(0), px(0)};  // width: between columns, height: between rows
  float flex_grow = 0;
  float flex_shrink = 1;
  Length flex_basis;  // auto
  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;

  // Paint.
  Rgba border_color;
  float opacity = 1;
  std::optional<CursorStyle> cursor;
  bool visible = true;
  Corners<Length> corner_radii{px(0), px(0), px(0), px(0)};

  const RareLayout& rare_layout() const {
    return rare_layout_fields ? *rare_layout_fields : DEFAULT_RARE_LAYOUT;
  }
  // The rare layout fields to set, made with their defaults on first use.
  RareLayout& rare_layout_to_set() {
    return rare_layout_fields ? *rare_layout_fields : rare_layout_fields.emplace(RareLayout{});
  }
};

}  // namespace gui
