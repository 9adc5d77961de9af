#include "gui/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace gui {

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";
// Rounding of the measured width: a row this much wider than its box still fits.
constexpr float WIDTH_SLACK = 0.5f;

// The painted style differs from the laid-out one (a hover or pressed style of an ancestor): the
// stretches drawn in the laid-out style take the painted colour and decorations.
void restyle(ShapedLine& row, const TextStyle& laid_out, const TextStyle& painted) {
  for (auto& d : row.decorations) {
    if (d.color != laid_out.color || d.underline != laid_out.underline ||
        d.strikethrough != laid_out.strikethrough)
      continue;
    d.color = painted.color;
    d.underline = painted.underline;
    d.strikethrough = painted.strikethrough;
  }
}

std::size_t previous_char_boundary(std::string_view text, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

TextElement::Node::Given::~Given() = default;
TextElement::Node::Shaping::~Shaping() = default;

void TextElement::Node::DropBlock::operator()(Given* given) const noexcept {
  delete given;
}
void TextElement::Node::DropBlock::operator()(Shaping* shaping) const noexcept {
  delete shaping;
}

TextElement::Node::Node(std::string text) {
  if (!text.empty()) text_ = given().owned = std::move(text);
  text_key_ = text_bytes_key(text_);
}

TextElement::Node* TextElement::Node::make(std::string_view text) {
  void* block = element_pool::allocate(sizeof(Node) + text.size());
  char* chars = static_cast<char*>(block) + sizeof(Node);
  const std::uint64_t key = text_bytes_key<true>(text, chars);
  return ::new (block) Node(std::string_view(chars, text.size()), key);
}

const TextStyle& TextElement::Node::style() const {
  static const TextStyle NOT_LAID_OUT;
  return kept_ ? kept_->style : NOT_LAID_OUT;
}

ShapedLine TextElement::Node::ellipsize(const ShapedLine& row, std::size_t start, float width,
                                        TextSystem& text_system, float font_size) const {
  const std::vector<TextRun> all = runs(style());
  // The runs of [start, start + cut), then the ellipsis in the style of the last kept byte.
  auto runs_for = [&](std::size_t cut) {
    std::vector<TextRun> out;
    std::size_t pos = 0;
    for (const TextRun& r : all) {
      const std::size_t a = std::max(pos, start), b = std::min(pos + r.len, start + cut);
      if (a < b) {
        TextRun piece = r;
        piece.len = b - a;
        out.push_back(std::move(piece));
      } else if (out.empty() && pos + r.len > start) {
        TextRun piece = r;  // nothing kept: the ellipsis takes the row's first style
        piece.len = 0;
        out.push_back(std::move(piece));
      }
      pos += r.len;
      if (pos >= start + cut && !out.empty()) break;
    }
    if (out.empty() && !all.empty()) out.push_back(all.back());
    if (!out.empty()) out.back().len += ELLIPSIS.size();
    std::erase_if(out, [](const TextRun& r) { return r.len == 0; });
    return out;
  };
  const std::vector<TextRun> alone = runs_for(0);
  const float ellipsis_width = text_system.shape_line(ELLIPSIS, font_size, alone).width();
  std::size_t cut = row.len();
  while (cut > 0 && row.x_for_index(cut) + ellipsis_width > width)
    cut = previous_char_boundary(row.text, cut);
  const std::string text = row.text.substr(0, cut) + std::string(ELLIPSIS);
  return text_system.shape_line(text, font_size, runs_for(cut));
}

std::vector<TextRun> TextElement::Node::runs(const TextStyle& style) const {
  std::vector<TextRun> out;
  if (highlights().empty()) {
    out.push_back(style.to_run(text_.size()));
    return out;
  }
  std::size_t pos = 0;
  for (auto& h : highlights()) {
    std::size_t start = std::clamp(h.start, pos, text_.size()), end = std::clamp(h.end, start, text_.size());
    if (start > pos) out.push_back(style.to_run(start - pos));
    if (end > start) {
      TextStyle s = style;
      s.refine(h.style);
      out.push_back(s.to_run(end - start));
    }
    pos = end;
  }
  if (pos < text_.size()) out.push_back(style.to_run(text_.size() - pos));
  return out;
}

const std::vector<TextRun>& TextElement::Node::laid_out_runs() {
  Shaping& s = shaping();
  if (!s.runs_built) {
    s.runs = runs(style());
    s.runs_built = true;
  }
  return s.runs;
}

namespace {

// `font_layout_key` of a run's font. The texts of a frame are set in a few fonts, mostly the one
// they inherit: the last font's part is kept for the next text.
std::uint64_t last_font_key(const std::string& family, FontWeight weight, FontStyle style,
                            std::optional<float> font_size, std::span<const std::string> features,
                            std::span<const std::string> fallbacks) {
  struct Last {
    bool known = false;
    std::string family;
    FontWeight weight;
    FontStyle style = FontStyle::Normal;
    std::optional<float> font_size;
    std::vector<std::string> features;
    std::vector<std::string> fallbacks;
    std::uint64_t key = 0;
  };
  thread_local Last last;
  if (last.known && last.weight == weight && last.style == style && last.font_size == font_size &&
      last.family == family && std::ranges::equal(last.features, features) &&
      std::ranges::equal(last.fallbacks, fallbacks))
    return last.key;
  last = {true,
          family,
          weight,
          style,
          font_size,
          {features.begin(), features.end()},
          {fallbacks.begin(), fallbacks.end()},
          font_layout_key(family, weight, style, font_size, features, fallbacks)};
  return last.key;
}

// One run's part of a text's key: its length and what of its font shapes it.
void add_run_font(LayoutKeyBuilder& k, std::size_t len, const std::string& family, FontWeight weight,
                  FontStyle style, std::optional<float> font_size, std::span<const std::string> features,
                  std::span<const std::string> fallbacks) {
  k.add(static_cast<std::uint64_t>(len))
      .add(last_font_key(family, weight, style, font_size, features, fallbacks));
}

// Whether the part of the key every text in `kept` shares was made for this rem size and the
// fonts the text system has now: the sizes in pixels follow from the style and the rem size.
bool shared_text_key_holds(const Window::KeptTextStyle& kept, float rem) {
  return kept.text_key != 0 && kept.text_key_rem == rem &&
         kept.text_key_fonts == kept.text_system->fonts_generation();
}

// Makes that part, with the sizes in pixels the texts in the style take. Kept out of the texts'
// way: one text in a style makes it, the others find it made.
[[gnu::noinline]] void make_shared_text_key(const Window::KeptTextStyle& kept, float rem,
                                            TextSystem& text_system) {
  const TextStyle& style = kept.style;
  const float font_size = style.font_size_px(rem);
  const float line_height = style.line_height_px(rem);
  const std::uint64_t fonts = text_system.fonts_generation();
  // What the measure reads besides the text: the size, line height, wrapping, clamp and fonts
  // (colours and decorations do not change the size).
  LayoutKeyBuilder shared;
  shared.add_float(font_size).add_float(line_height);
  shared.add(static_cast<std::uint64_t>(style.white_space == WhiteSpace::Normal));
  shared.add(style.line_clamp ? static_cast<std::uint64_t>(*style.line_clamp) + 1 : 0);
  shared.add(fonts).add(kept.font_key);
  kept.text_key = shared.key();
  kept.text_key_rem = rem;
  kept.text_key_font_size = font_size;
  kept.text_key_line_height = line_height;
  kept.text_key_fonts = fonts;
  kept.text_system = &text_system;
}

}  // namespace

inline LayoutKey TextElement::Node::content_key() const {
  LayoutKeyBuilder k;
  k.add(text_key_).add(kept_->text_key);
  // Without highlights, the one run `runs` would make: the whole text in the style's font.
  if (!highlights().empty()) add_run_fonts(k);
  return k.key();
}

void TextElement::Node::add_run_fonts(LayoutKeyBuilder& k) const {
  const std::vector<TextRun>& runs = shaping_->runs;
  k.add(static_cast<std::uint64_t>(runs.size()));
  for (const TextRun& run : runs)
    add_run_font(k, run.len, run.font.family, run.font.weight, run.font.style, run.font_size,
                 run.font.features, run.font.fallbacks);
}

LayoutId TextElement::Node::request_layout(Window& window, App& app) {
  const Window::KeptTextStyle& kept = window.kept_text_style();
  kept_ = &kept;
  // The texts of a frame are set in a few styles: the first text in one resolves its sizes.
  const float rem = window.rem_size();
  if (!shared_text_key_holds(kept, rem)) [[unlikely]]
    make_shared_text_key(kept, rem, app.text_system());
  font_size_ = kept.text_key_font_size;
  line_height_ = kept.text_key_line_height;
  shaping_.reset();
  // Highlights make runs of their own, which the key reads; a plain text's key reads the style.
  if (!highlights().empty()) laid_out_runs();
  const LayoutKey key = content_key();
  // The element outlives the frame's layout, which is when the measure runs.
  return window.request_measured_layout(
      [](void* self, std::optional<float> known_width, std::optional<float>, AvailableSpace available_width,
         AvailableSpace) { return static_cast<Node*>(self)->measure(known_width, available_width); },
      this, key);
}

Size TextElement::Node::measure(std::optional<float> known_width, AvailableSpace available_width) {
  const bool wraps = style().white_space == WhiteSpace::Normal;
  std::optional<float> wrap = wraps ? (known_width ? known_width : available_width) : std::nullopt;
  Shaping& s = shaping();
  // Layout asks again and again at a width or two: answer those from what was measured.
  for (const auto& m : s.measured)
    if (m && m->wrap == wrap) {
      s.lines = m->lines;
      s.wrap_width = wrap;
      return Size{known_width ? *known_width : m->width, m->height};
    }
  if (!s.lines || s.wrap_width != wrap) {
    s.lines =
        kept_->text_system->shape_text_shared(text_, font_size_, laid_out_runs(), wrap, style().line_clamp);
    s.wrap_width = wrap;
  }
  float width = 0;
  std::size_t rows = 0;
  for (auto& line : *s.lines) {
    rows += line.row_count();
    std::size_t start = 0;
    for (std::size_t b = 0; b <= line.wrap_boundaries.size(); ++b) {
      std::size_t end = b < line.wrap_boundaries.size() ? line.boundary_index(line.wrap_boundaries[b])
                                                        : line.unwrapped.len();
      float right = end >= line.unwrapped.len() ? line.unwrapped.width() : line.unwrapped.x_for_index(end);
      width = std::max(width, right - line.unwrapped.x_for_index(start));
      start = end;
    }
  }
  // Blanks hanging past the wrap width take no room.
  if (wrap) width = std::min(width, *wrap);
  const float height = static_cast<float>(rows) * line_height_;
  s.measured[s.next_measured] = Measured{wrap, s.lines, std::ceil(width), height};
  s.next_measured = (s.next_measured + 1) % s.measured.size();
  return Size{known_width ? *known_width : std::ceil(width), height};
}

void TextElement::Node::prepaint(Bounds, Window&, App&) {}

void TextElement::Node::shape_for(Bounds bounds, Window& window, App& app) {
  Shaping& s = shaping();
  // The final width may differ from the last measurement (a parent stretched or shrank it).
  if (style().white_space == WhiteSpace::Normal && s.wrap_width != bounds.size.width) {
    for (const auto& m : s.measured)
      if (m && m->wrap == bounds.size.width) {
        s.lines = m->lines;
        s.wrap_width = m->wrap;
        return;
      }
    float rem = window.rem_size();
    s.lines = app.text_system().shape_text_shared(text_, style().font_size_px(rem), laid_out_runs(),
                                                  bounds.size.width, style().line_clamp);
    s.wrap_width = bounds.size.width;
  } else if (!s.lines) {
    // Sized from the last frame's layout without measuring: shaped here, as the measure would have.
    s.lines = app.text_system().shape_text_shared(text_, style().font_size_px(window.rem_size()),
                                                  laid_out_runs(), std::nullopt, style().line_clamp);
  }
}

void TextElement::Node::paint(Bounds bounds, Window& window, App& app) {
  const std::size_t first = window.begin_painted_element();
  const bool has_id = given_ && given_->id;
  if (window.paint_opacity() <= 0) {
    // Invisible: nothing to cut into rows, but the element is still there.
    if (has_id) window.end_painted_element(bounds, first);
    return;
  }
  shape_for(bounds, window, app);
  const std::shared_ptr<const std::vector<WrappedLine>>& lines = shaping_->lines;
  if (!lines) return;
  const TextStyle& painted = window.text_style();
  const TextStyle& style = this->style();
  const bool restyled = painted.color != style.color || painted.underline != style.underline ||
                        painted.strikethrough != style.strikethrough;
  // Truncated and clamped text never draws outside its box.
  const bool cuts = style.truncate || style.line_clamp;
  if (cuts) window.scene_push_clip(bounds);
  float y = bounds.top();
  float lh = line_height_;
  // Rows outside the visible area are not cut out of their line: a paragraph of thousands of rows
  // would cost every row (and every row a walk over the whole line) at every frame. A row's glyphs may
  // reach a little past its box: a row's height of margin either side.
  const Bounds visible = window.content_mask().value_or(Bounds{{0, 0}, window.viewport_size()});
  const auto in_view = [&](float top, float bottom) {
    return bottom + lh >= visible.top() && top - lh <= visible.bottom();
  };
  std::size_t line_start = 0;
  for (auto& line : *lines) {
    if (y - lh > visible.bottom()) break;
    const float line_bottom = y + lh * static_cast<float>(line.row_count());
    if (!in_view(y, line_bottom)) {
      y = line_bottom;
      line_start += line.unwrapped.len() + 1;
      continue;
    }
    std::size_t start = 0;
    for (std::size_t b = 0; b <= line.wrap_boundaries.size(); ++b) {
      std::size_t end = b < line.wrap_boundaries.size() ? line.boundary_index(line.wrap_boundaries[b])
                                                        : line.unwrapped.len();
      if (!in_view(y, y + lh)) {
        y += lh;
        start = end;
        continue;
      }
      auto row = std::make_shared<ShapedLine>(line.unwrapped.slice(start, end));
      if (style.truncate && row->width() > bounds.size.width + WIDTH_SLACK)
        *row = ellipsize(*row, line_start + start, bounds.size.width, app.text_system(),
                         style.font_size_px(window.rem_size()));
      if (restyled) restyle(*row, style, painted);
      float x = bounds.left();
      if (style.text_align == TextAlign::Center) x += (bounds.size.width - row->width()) / 2;
      if (style.text_align == TextAlign::Right) x += bounds.size.width - row->width();
      window.paint_line({x, y}, lh, std::move(row));
      y += lh;
      start = end;
    }
    line_start += line.unwrapped.len() + 1;  // and the line feed
  }
  if (cuts) window.scene_pop_clip();
  if (has_id) window.end_painted_element(bounds, first);
}

}  // namespace gui
