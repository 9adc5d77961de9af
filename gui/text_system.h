// Text: fonts, shaping of styled runs into lines, wrapping, and x <-> byte index queries.
//
// Offsets are UTF-8 byte offsets into the shaped text. A backend implements the few virtual
// primitives (font registry, font metrics, glyph layout of one line); shaping with colours and
// decorations, wrapping and hit testing are built on them here, the same for every backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gui/color.h"
#include "gui/geometry.h"

namespace gui {

struct FontWeight {
  float value = 400;
  static constexpr float THIN = 100, LIGHT = 300, NORMAL = 400, MEDIUM = 500, SEMIBOLD = 600, BOLD = 700,
                         EXTRA_BOLD = 800, BLACK = 900;
  friend auto operator<=>(const FontWeight&, const FontWeight&) = default;
};

enum class FontStyle { Normal, Italic, Oblique };

struct Font {
  std::string family;
  FontWeight weight;
  FontStyle style = FontStyle::Normal;
  std::vector<std::string> features;   // OpenType feature tags, such as "calt"
  std::vector<std::string> fallbacks;  // families tried, in order, for characters the family lacks
  friend bool operator==(const Font&, const Font&) = default;
};

using FontId = std::uint32_t;

struct FontMetrics {
  float ascent = 0;   // above the baseline, positive
  float descent = 0;  // below the baseline, positive
  float line_gap = 0;
};

struct UnderlineStyle {
  Rgba color;
  float thickness = 1;
  bool wavy = false;
  friend bool operator==(const UnderlineStyle&, const UnderlineStyle&) = default;
};

struct StrikethroughStyle {
  Rgba color;
  float thickness = 1;
  friend bool operator==(const StrikethroughStyle&, const StrikethroughStyle&) = default;
};

// One styled run of the text to shape: it covers the next `len` bytes.
struct TextRun {
  std::size_t len = 0;
  Font font;
  Rgba color = BLACK;
  std::optional<Rgba> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  // This run's own size; none takes the size the line is shaped at.
  std::optional<float> font_size;
};

// A run of a layout that the backend's glyph layout receives: bytes in one font.
struct FontRun {
  std::size_t len = 0;
  FontId font_id = 0;
  // Shaped at this size instead of the line's; the resulting run carries it as its font_size.
  std::optional<float> font_size;
};

struct ShapedGlyph {
  std::uint32_t id = 0;
  Point position;         // x from the line start, y offset from the baseline
  std::size_t index = 0;  // byte index in the line's text
  bool is_emoji = false;
};

struct ShapedRun {
  FontId font_id = 0;
  // When set, the painter draws this run's glyphs at this size instead of the layout's size.
  std::optional<float> font_size;
  std::vector<ShapedGlyph> glyphs;
};

// The glyph layout of one line.
struct LineLayout {
  float font_size = 0;
  float width = 0;
  float ascent = 0;
  float descent = 0;
  std::size_t len = 0;
  std::vector<ShapedRun> runs;

  // x of the glyph at or after `index`; the width for the end of the line.
  float x_for_index(std::size_t index) const;
  // The glyph under `x`: the last glyph that starts at or before x; none past the last glyph's end.
  std::optional<std::size_t> index_for_x(float x) const;
  // The boundary nearest to x, between 0 and len.
  std::size_t closest_index_for_x(float x) const;
};

// Colour and decoration of a stretch of a shaped line, for painting.
struct DecorationRun {
  std::size_t len = 0;
  Rgba color;
  std::optional<Rgba> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
};

struct ShapedLine {
  std::string text;
  LineLayout layout;
  std::vector<DecorationRun> decorations;

  float width() const { return layout.width; }
  std::size_t len() const { return layout.len; }
  float x_for_index(std::size_t index) const { return layout.x_for_index(index); }
  std::optional<std::size_t> index_for_x(float x) const { return layout.index_for_x(x); }
  std::size_t closest_index_for_x(float x) const { return layout.closest_index_for_x(x); }

  // The bytes [start, end) as a line of their own, starting at x 0.
  ShapedLine slice(std::size_t start, std::size_t end) const;
  // Scales the glyphs of byte `ranges` (sorted, disjoint) by `scale` around their start and pads
  // each range by `padding` on both sides, moving the glyphs after it; the scaled runs carry the
  // scaled font size.
  ShapedLine with_scaled_ranges(std::span<const std::pair<std::size_t, std::size_t>> ranges, float scale,
                                float padding) const;
};

// A position in a shaped line: the glyph `glyph_ix` of run `run_ix`.
struct WrapBoundary {
  std::size_t run_ix = 0;
  std::size_t glyph_ix = 0;
  friend bool operator==(const WrapBoundary&, const WrapBoundary&) = default;
};

// One logical line (no line feed), shaped and broken into rows at `wrap_boundaries`.
struct WrappedLine {
  ShapedLine unwrapped;
  std::vector<WrapBoundary> wrap_boundaries;
  std::size_t row_count() const { return wrap_boundaries.size() + 1; }
  std::size_t boundary_index(const WrapBoundary& b) const {
    return unwrapped.layout.runs[b.run_ix].glyphs[b.glyph_ix].index;
  }
};

class ShapeCache;

// How many shaped texts `shape_text` keeps across frames: a long page of rows, each measured at a
// couple of widths.
inline constexpr std::size_t SHAPE_CACHE_ENTRIES = 4096;

class TextSystem {
 public:
  TextSystem();
  virtual ~TextSystem();

  // ---- what a backend implements ----
  // Registers the fonts in `data` (TrueType, OpenType or a collection) under their family names.
  virtual Result<void> add_font(std::span<const std::byte> data) = 0;
  virtual std::vector<std::string> all_font_families() const = 0;
  // The best face for the font's family, weight and style; fails when the family is unknown.
  virtual Result<FontId> resolve_font(const Font& font) = 0;
  virtual FontMetrics metrics(FontId font, float font_size) const = 0;
  // Glyph layout of one line of text (no line feed) with the font runs, falling back per
  // character (to the fonts' fallbacks, then the emoji font) where a font lacks a glyph.
  virtual LineLayout layout_line(std::string_view text, float font_size, std::span<const FontRun> runs) = 0;
  // The ink bounds of one character relative to its origin on the baseline (y grows downwards).
  virtual std::optional<Bounds> character_bounds(FontId font, float font_size, char32_t ch) = 0;
  // The typographic advance of one character.
  virtual float advance(FontId font, float font_size, char32_t ch) = 0;

  // ---- built on them ----
  // Resolves like `resolve_font`, falling back to the first registered family, and caches.
  FontId font_id(const Font& font);
  float ascent(const Font& font, float font_size);
  float descent(const Font& font, float font_size);
  // The natural line height of a font: ascent + descent + line gap.
  float line_height(const Font& font, float font_size);

  // Registers several font files in one call, in order; stops at the first one that fails.
  Result<void> add_fonts(std::span<const std::span<const std::byte>> fonts);
  // Makes `alias` name `family` wherever a family is resolved (the font's own and its fallbacks).
  void add_family_alias(std::string alias, std::string family);
  // The family an alias names; any other name as it is.
  std::string_view family_for(std::string_view family) const;
  // The families registered from font data, first registration first; an unknown family falls
  // back to the first of them (to the first system family only when none was registered).
  const std::vector<std::string>& registered_families() const { return registered_families_; }

  // Shapes one line; the runs must cover `text` exactly (a shorter list is extended with the last
  // run's style, a longer one cut).
  ShapedLine shape_line(std::string_view text, float font_size, std::span<const TextRun> runs);
  // Shapes text that may contain line feeds: one wrapped line per logical line, wrapped at
  // `wrap_width` when given, at most `line_clamp` rows in total when given. Results are cached
  // (least recently used first out, SHAPE_CACHE_ENTRIES at most) until the fonts change.
  std::vector<WrappedLine> shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                                      std::optional<float> wrap_width,
                                      std::optional<std::size_t> line_clamp = std::nullopt);
  // The same lines, shared with the cache instead of copied.
  std::shared_ptr<const std::vector<WrappedLine>> shape_text_shared(
      std::string_view text, float font_size, std::span<const TextRun> runs, std::optional<float> wrap_width,
      std::optional<std::size_t> line_clamp = std::nullopt);
  // The byte offsets where continuation rows of `text` (one line) start when wrapped at `width`:
  // after the last blank that fits, else before the first character that does not fit; a row
  // always holds at least one character.
  std::vector<std::size_t> wrap_line(std::string_view text, const Font& font, float font_size, float width);
  // The same rule over an already shaped line.
  static std::vector<WrapBoundary> wrap_shaped(const ShapedLine& line, float width);

  // Shaped texts held by the cache of `shape_text`.
  std::size_t cached_shapes() const;
  // Counts changes of the fonts (added, aliased): text measured before a change may measure
  // differently after it.
  std::uint64_t fonts_generation() const { return fonts_generation_; }

 protected:
  // Backends call this for each family a registered font file brings.
  void note_registered_family(std::string family);
  // Backends call this when fonts are added: resolved fonts and shaped text may differ now.
  void fonts_changed();

 private:
  std::vector<WrappedLine> shape_text_uncached(std::string_view text, float font_size,
                                               std::span<const TextRun> runs, std::optional<float> wrap_width,
                                               std::optional<std::size_t> line_clamp);

  struct FontKey {
    std::string family;
    float weight;
    int style;
    auto operator<=>(const FontKey&) const = default;
  };
  std::map<FontKey, FontId> font_ids_;
  std::map<std::string, std::string, std::less<>> family_aliases_;
  std::vector<std::string> registered_families_;
  std::unique_ptr<ShapeCache> shapes_;
  std::uint64_t fonts_generation_ = 0;
};

}  // namespace gui
