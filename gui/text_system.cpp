/*
 * Turns styled text into positioned glyph lines using a backend's font primitives. On a cache
 * miss, shape_text splits its text at line feeds, shape_line resolves the fonts of each piece and
 * calls layout_line, and wrap_shaped picks where rows start. Resolved font ids and shaped text
 * both depend on the known fonts and aliases, so a change to those must go through fonts_changed,
 * which empties both caches.
 */
#include "gui/text_system.h"

#include <algorithm>

#include "gui/shape_cache.h"

namespace gui {

namespace {

// Glyphs in order with their run and glyph index, and the x where each one ends.
template <class F>
void for_each_glyph(const LineLayout& layout, F&& fn) {
  for (std::size_t r = 0; r < layout.runs.size(); ++r)
    for (std::size_t g = 0; g < layout.runs[r].glyphs.size(); ++g) fn(r, g, layout.runs[r].glyphs[g]);
}

std::vector<const ShapedGlyph*> glyph_list(const LineLayout& layout) {
  std::vector<const ShapedGlyph*> out;
  for_each_glyph(layout, [&](std::size_t, std::size_t, const ShapedGlyph& g) { out.push_back(&g); });
  return out;
}

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// Relies on glyphs stored in ascending byte index. An index inside a multi-byte glyph gives the
// next glyph's x: with glyphs at bytes 0 and 3, index 1 returns the x of the second.
float LineLayout::x_for_index(std::size_t index) const {
  for (auto& run : runs)
    for (auto& g : run.glyphs)
      if (g.index >= index) return g.position.x;
  return width;
}

std::optional<std::size_t> LineLayout::index_for_x(float x) const {
  if (!(x < width)) return std::nullopt;
  std::optional<std::size_t> found;
  for (auto& run : runs)
    for (auto& g : run.glyphs) {
      // With nothing found yet, x lies before the first glyph, as over leading tabs, and that
      // glyph is the answer. With glyphs starting at 0, 10 and 20, x 15 stops at the third and
      // returns the second's index.
      if (g.position.x > x) return found ? found : std::optional<std::size_t>(g.index);
      found = g.index;
    }
  return found;
}

// Takes the first glyph whose midpoint lies right of x. For glyphs at 0 and 10 and a width of 20,
// x 4 gives the first index, 6 the second and 16 gives len.
std::size_t LineLayout::closest_index_for_x(float x) const {
  auto glyphs = glyph_list(*this);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    float start = glyphs[i]->position.x;
    float end = i + 1 < glyphs.size() ? glyphs[i + 1]->position.x : width;
    if (x < (start + end) / 2) return glyphs[i]->index;
  }
  return len;
}

ShapedLine ShapedLine::slice(std::size_t start, std::size_t end) const {
  ShapedLine out;
  // Clamping end first, then start to it, makes a reversed range empty and keeps end - start from
  // wrapping around.
  end = std::min(end, len());
  start = std::min(start, end);
  out.text = text.substr(start, end - start);
  float x0 = x_for_index(start), x1 = end >= len() ? width() : x_for_index(end);
  out.layout.font_size = layout.font_size;
  out.layout.ascent = layout.ascent;
  out.layout.descent = layout.descent;
  out.layout.len = end - start;
  out.layout.width = x1 - x0;
  for (auto& run : layout.runs) {
    ShapedRun r{run.font_id, run.font_size, {}};
    for (auto g : run.glyphs) {
      if (g.index < start || g.index >= end) continue;
      g.index -= start;
      g.position.x -= x0;
      r.glyphs.push_back(g);
    }
    if (!r.glyphs.empty()) out.layout.runs.push_back(std::move(r));
  }
  // Decorations store only lengths, so pos rebuilds where each one starts. For lengths 3 and 4 and
  // the slice [2, 5), the pieces are 1 and 2 bytes long.
  std::size_t pos = 0;
  for (auto& d : decorations) {
    std::size_t a = std::max(pos, start), b = std::min(pos + d.len, end);
    if (a < b) {
      DecorationRun cut = d;
      cut.len = b - a;
      out.decorations.push_back(cut);
    }
    pos += d.len;
  }
  return out;
}

// One pass with two running values: shift is what finished ranges added to x, range_x where the
// current range began. With s 0.5 and p 2 over x 20 to 40, a glyph at 30 lands on 20 + 2 + 5 = 27,
// and one at 40 on 34, since shift became 4 - 10 = -6.
ShapedLine ShapedLine::with_scaled_ranges(std::span<const std::pair<std::size_t, std::size_t>> ranges,
                                          float s, float p) const {
  if (ranges.empty()) return *this;
  ShapedLine out = *this;
  out.layout.runs.clear();
  float shift = 0, range_x = 0;
  bool inside = false;
  for (auto& run : layout.runs) {
    std::optional<ShapedRun> current;
    for (auto g : run.glyphs) {
      auto it = std::find_if(ranges.begin(), ranges.end(), [&](auto& r) { return r.second > g.index; });
      bool now_inside = it != ranges.end() && it->first <= g.index;
      float x = g.position.x;
      if (!inside && now_inside) {
        range_x = x;
      } else if (inside && !now_inside) {
        shift += 2 * p + (s - 1) * (x - range_x);
        range_x = x;
      }
      inside = now_inside;
      g.position.x = inside ? shift + range_x + p + s * (x - range_x) : shift + x;
      std::optional<float> size = inside ? std::optional<float>(s * layout.font_size) : run.font_size;
      if (!current || current->font_size != size) {
        if (current) out.layout.runs.push_back(std::move(*current));
        current = ShapedRun{run.font_id, size, {}};
      }
      current->glyphs.push_back(g);
    }
    if (current) out.layout.runs.push_back(std::move(*current));
  }
  // A range that reaches the last glyph has no later glyph to close it, so its change in width is
  // added here.
  if (inside) shift += 2 * p + (s - 1) * (layout.width - range_x);
  out.layout.width = layout.width + shift;
  return out;
}

TextSystem::TextSystem() : shapes_(std::make_unique<ShapeCache>(SHAPE_CACHE_ENTRIES)) {}

TextSystem::~TextSystem() = default;

// font_id caches failed look-ups too, so without this clearing a family that has just become
// available would stay unresolved. The counter lets callers notice that their own measurements are
// stale.
void TextSystem::fonts_changed() {
  ++fonts_generation_;
  font_ids_.clear();
  shapes_->clear();
}

std::size_t TextSystem::cached_shapes() const {
  return shapes_->size();
}

// Tries the family, its fallbacks in order, then the first registered family, or the first of
// all_font_families when none is registered. If nothing resolves, the id is 0, and that is cached
// as well until fonts_changed clears the map.
FontId TextSystem::font_id(const Font& requested) {
  FontKey key{requested.family, requested.weight.value, static_cast<int>(requested.style)};
  auto it = font_ids_.find(key);
  if (it != font_ids_.end()) return it->second;
  Font font = requested;
  font.family = std::string(family_for(font.family));
  for (auto& fallback : font.fallbacks) fallback = std::string(family_for(fallback));
  auto id = resolve_font(font);
  if (!id) {
    for (auto& fallback : font.fallbacks) {
      Font f = font;
      f.family = fallback;
      if ((id = resolve_font(f))) break;
    }
  }
  if (!id) {
    auto families = registered_families_.empty() ? all_font_families() : registered_families_;
    if (!families.empty()) {
      Font f = font;
      f.family = families.front();
      id = resolve_font(f);
    }
  }
  FontId result = id ? *id : 0;
  font_ids_.emplace(key, result);
  return result;
}

Result<void> TextSystem::add_fonts(std::span<const std::span<const std::byte>> fonts) {
  for (auto data : fonts)
    if (auto added = add_font(data); !added) return added;
  return {};
}

void TextSystem::add_family_alias(std::string alias, std::string family) {
  family_aliases_[std::move(alias)] = std::move(family);
  fonts_changed();  // earlier look-ups and shapes of the alias resolved without it
}

// Looks up once, so an alias of an alias isn't followed. The view points at the stored family or
// at the argument and must not outlive it.
std::string_view TextSystem::family_for(std::string_view family) const {
  auto it = family_aliases_.find(family);
  return it == family_aliases_.end() ? family : std::string_view(it->second);
}

// Order matters, since font_id takes the front as its last resort. A repeated family still calls
// fonts_changed, because a new face of it may match better.
void TextSystem::note_registered_family(std::string family) {
  if (std::find(registered_families_.begin(), registered_families_.end(), family) ==
      registered_families_.end())
    registered_families_.push_back(std::move(family));
  fonts_changed();  // a family unknown before may resolve now
}

float TextSystem::ascent(const Font& font, float font_size) {
  return metrics(font_id(font), font_size).ascent;
}

float TextSystem::descent(const Font& font, float font_size) {
  return metrics(font_id(font), font_size).descent;
}

float TextSystem::line_height(const Font& font, float font_size) {
  auto m = metrics(font_id(font), font_size);
  return m.ascent + m.descent + m.line_gap;
}

// Builds two lists that both cover the text exactly: font runs for layout_line, merged where font
// and size agree, and one decoration per non-empty run. For 5 bytes and runs of 3 and 4 in the
// same font and size, that is one font run of 5 and decorations of 3 and 2.
ShapedLine TextSystem::shape_line(std::string_view text, float font_size, std::span<const TextRun> runs) {
  ShapedLine line;
  line.text = std::string(text);
  std::vector<FontRun> font_runs;
  std::size_t covered = 0;
  for (auto& run : runs) {
    if (covered >= text.size()) break;
    std::size_t len = std::min(run.len, text.size() - covered);
    if (len == 0) continue;
    FontId id = font_id(run.font);
    if (!font_runs.empty() && font_runs.back().font_id == id && font_runs.back().font_size == run.font_size) {
      font_runs.back().len += len;
    } else {
      font_runs.push_back({len, id, run.font_size});
    }
    line.decorations.push_back({len, run.color, run.background, run.underline, run.strikethrough});
    covered += len;
  }
  if (covered < text.size()) {
    // Runs that stop short: the rest takes the last run's style.
    TextRun last = runs.empty() ? TextRun{} : runs.back();
    std::size_t len = text.size() - covered;
    FontId id = font_id(last.font);
    if (!font_runs.empty() && font_runs.back().font_id == id &&
        font_runs.back().font_size == last.font_size) {
      font_runs.back().len += len;
    } else {
      font_runs.push_back({len, id, last.font_size});
    }
    line.decorations.push_back({len, last.color, last.background, last.underline, last.strikethrough});
  }
  line.layout = layout_line(text, font_size, font_runs);
  return line;
}

// Greedy: a row takes glyphs until one ends past the width, then breaks after its last blank, or
// before that glyph if it has none. For "ab cd" at 10 per glyph and width 35, c ends at 40, so the
// second row starts at c, glyph 3.
std::vector<WrapBoundary> TextSystem::wrap_shaped(const ShapedLine& line, float width) {
  std::vector<WrapBoundary> out;
  struct G {
    std::size_t run, glyph, index;
    float x;
  };
  std::vector<G> glyphs;
  for_each_glyph(line.layout, [&](std::size_t r, std::size_t g, const ShapedGlyph& glyph) {
    glyphs.push_back({r, g, glyph.index, glyph.position.x});
  });
  if (glyphs.empty()) return out;
  auto end_x = [&](std::size_t i) { return i + 1 < glyphs.size() ? glyphs[i + 1].x : line.layout.width; };
  std::size_t row_start = 0;  // glyph where the current row starts
  // Where the current row starts: the first row at the line's start, which lies before the first
  // glyph when the line opens with tabs (they have no glyphs of their own, only their advance).
  float row_x = 0;
  std::size_t ws = 0;  // first glyph after the row's last blank (0: none in this row)
  std::size_t i = 0;
  while (i < glyphs.size()) {
    unsigned char c = static_cast<unsigned char>(line.text[glyphs[i].index]);
    if (is_blank(c)) {
      // Blanks hang past the edge instead of starting a row.
      if (i + 1 < glyphs.size()) ws = i + 1;
      ++i;
      continue;
    }
    // The glyph that opens a row is accepted at any width; otherwise the loop would break before
    // it forever. A first glyph behind leading tabs fails the x test until a boundary at glyph 0
    // moves row_x to it.
    const bool opens_row = i == row_start && glyphs[i].x <= row_x;
    if (opens_row || end_x(i) - row_x <= width) {
      ++i;
      continue;
    }
    // Leading tabs wider than the row keep it to themselves; its first glyph starts the next one.
    const std::size_t next = ws > row_start ? ws : i;
    out.push_back({glyphs[next].run, glyphs[next].glyph});
    row_start = next;
    row_x = glyphs[next].x;
    ws = 0;
    i = next;  // the glyphs moved to the new row are measured again there
  }
  return out;
}

std::vector<std::size_t> TextSystem::wrap_line(std::string_view text, const Font& font, float font_size,
                                               float width) {
  TextRun run;
  run.len = text.size();
  run.font = font;
  auto line = shape_line(text, font_size, std::span<const TextRun>(&run, 1));
  std::vector<std::size_t> out;
  for (auto& b : wrap_shaped(line, width)) out.push_back(line.layout.runs[b.run_ix].glyphs[b.glyph_ix].index);
  return out;
}

std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, float font_size,
                                                std::span<const TextRun> runs,
                                                std::optional<float> wrap_width,
                                                std::optional<std::size_t> line_clamp) {
  return *shape_text_shared(text, font_size, runs, wrap_width, line_clamp);
}

std::shared_ptr<const std::vector<WrappedLine>> TextSystem::shape_text_shared(
    std::string_view text, float font_size, std::span<const TextRun> runs, std::optional<float> wrap_width,
    std::optional<std::size_t> line_clamp) {
  // All five arguments form the key. The fonts are not in it, which is why fonts_changed has to
  // clear the cache.
  if (auto cached = shapes_->find(text, runs, font_size, wrap_width, line_clamp)) return cached;
  auto lines = std::make_shared<const std::vector<WrappedLine>>(
      shape_text_uncached(text, font_size, runs, wrap_width, line_clamp));
  shapes_->insert(
      {std::string(text), std::vector<TextRun>(runs.begin(), runs.end()), font_size, wrap_width, line_clamp},
      lines);
  return lines;
}

// Unless the clamp stops it, the loop runs once more than there are line feeds: "a\n" gives two
// lines and an empty text one.
std::vector<WrappedLine> TextSystem::shape_text_uncached(std::string_view text, float font_size,
                                                         std::span<const TextRun> runs,
                                                         std::optional<float> wrap_width,
                                                         std::optional<std::size_t> line_clamp) {
  std::vector<WrappedLine> out;
  std::size_t start = 0, rows = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::size_t line_end = end == std::string_view::npos ? text.size() : end;
    // The runs of this line: cut to [start, line_end).
    std::vector<TextRun> line_runs;
    std::size_t pos = 0;
    // With one run of 5 over "ab\ncd", the second line [3, 5) gets a run of 2; the line feed
    // belongs to no line.
    for (auto& r : runs) {
      std::size_t a = std::max(pos, start), b = std::min(pos + r.len, line_end);
      if (a < b) {
        TextRun cut = r;
        cut.len = b - a;
        line_runs.push_back(std::move(cut));
      }
      pos += r.len;
    }
    // No run reaches into an empty line or one past the runs' end. A zero-length copy of the last
    // run keeps its style available: shape_line extends it over uncovered text, and the metrics
    // below read its font.
    if (line_runs.empty() && !runs.empty()) {
      line_runs.push_back(runs.back());
      line_runs.back().len = 0;
    }
    WrappedLine line;
    line.unwrapped = shape_line(text.substr(start, line_end - start), font_size, line_runs);
    if (line.unwrapped.layout.len == 0 && !line_runs.empty()) {
      auto m = metrics(font_id(line_runs.front().font), font_size);
      line.unwrapped.layout.ascent = m.ascent;
      line.unwrapped.layout.descent = m.descent;
      line.unwrapped.layout.font_size = font_size;
    }
    if (wrap_width) line.wrap_boundaries = wrap_shaped(line.unwrapped, *wrap_width);
    if (line_clamp && rows + line.row_count() > *line_clamp) {
      // rows never exceeds the clamp, so this can't wrap around. With a clamp of 3, 2 rows used
      // and a line of 4 rows, keep is 1 and all its boundaries go, while unwrapped still holds the
      // whole line. A clamp of 0 gives an empty result.
      std::size_t keep = *line_clamp - rows;
      if (keep == 0) break;
      line.wrap_boundaries.resize(keep - 1);
    }
    rows += line.row_count();
    out.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace gui
