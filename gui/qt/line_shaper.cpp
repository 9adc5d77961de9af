#include "gui/qt/line_shaper.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>

#include <unicode/uchar.h>

#include "gui/qt/qt_text_system.h"
#include "gui/qt/utf_offsets.h"

namespace gui::qt {
namespace {

// Wide enough that a line given to the shaper is never broken.
constexpr qreal kUnboundedWidth = 1.0e7;
// Glyph positions and caret positions come from different computations; this absorbs rounding.
constexpr float kPositionSlack = 0.01f;

std::size_t span_of(const std::vector<int>& span_starts, int utf16) {
  const auto it = std::upper_bound(span_starts.begin(), span_starts.end(), utf16);
  return it == span_starts.begin() ? 0 : static_cast<std::size_t>(it - span_starts.begin() - 1);
}

constexpr char32_t kVariationSelector15 = 0xFE0E;
constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kCombiningKeycap = 0x20E3;

bool is_skin_tone(char32_t c) {
  return c >= 0x1F3FB && c <= 0x1F3FF;
}

bool is_regional_indicator(char32_t c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The tag characters that spell a subdivision flag after its black flag.
bool is_tag(char32_t c) {
  return c >= 0xE0020 && c <= 0xE007F;
}

struct Utf16Range {
  int start;
  int length;
};

// Emoji that show as emoji: sequences that ask for it (U+FE0F) and characters drawn as emoji by
// default (unless U+FE0E asks for text), with their joined parts, modifiers, tags and keycap, and
// flags. The text fonts do not fall back to the emoji font, so that a character such as "☑" or "©"
// keeps its plain glyph in the text colour; these take the emoji font explicitly, the whole sequence
// at once so that it is not split between two fonts and drawn as several glyphs.
std::vector<Utf16Range> emoji_presentation_sequences(const QString& text) {
  std::vector<Utf16Range> out;
  const QList<uint> ucs4 = text.toUcs4();
  std::vector<int> offsets;  // UTF-16 offset of each code point, and the end
  offsets.reserve(ucs4.size() + 1);
  int at = 0;
  for (uint c : ucs4) {
    offsets.push_back(at);
    at += c > 0xFFFF ? 2 : 1;
  }
  offsets.push_back(at);
  const qsizetype n = ucs4.size();
  for (qsizetype i = 0; i < n;) {
    qsizetype j = i + 1;
    if (is_regional_indicator(ucs4[i]) && j < n && is_regional_indicator(ucs4[j])) ++j;
    bool presentation = false;
    bool text_presentation = false;
    for (;;) {
      while (j < n && (ucs4[j] == kVariationSelector16 || ucs4[j] == kVariationSelector15 ||
                       is_skin_tone(ucs4[j]) || is_tag(ucs4[j]))) {
        presentation = presentation || ucs4[j] == kVariationSelector16;
        text_presentation = text_presentation || (j == i + 1 && ucs4[j] == kVariationSelector15);
        ++j;
      }
      if (j < n && ucs4[j] == kCombiningKeycap) {
        ++j;
        break;
      }
      if (j + 1 < n && ucs4[j] == kZeroWidthJoiner) {
        j += 2;  // the joiner and the next part
        continue;
      }
      break;
    }
    const bool by_default =
        !text_presentation && u_hasBinaryProperty(static_cast<UChar32>(ucs4[i]), UCHAR_EMOJI_PRESENTATION);
    if (presentation || by_default) out.push_back({offsets[i], offsets[j] - offsets[i]});
    i = j;
  }
  return out;
}

// The text Qt shapes: the line's UTF-16 text without the U+FE0F of emoji presentation sequences.
// The colour emoji font has no glyph for U+FE0F, so Qt would draw it from another font and break
// the sequence into pieces; the emoji font alone already draws the emoji presentation.
struct ShapingText {
  QString text;
  std::vector<int> original;      // the line's UTF-16 index of each shaped index, and the end
  std::vector<Utf16Range> emoji;  // in shaped indices
  int shaped_index(int utf16) const {
    return static_cast<int>(std::lower_bound(original.begin(), original.end(), utf16) - original.begin());
  }
};

ShapingText shaping_text(const QString& text) {
  ShapingText out;
  const std::vector<Utf16Range> sequences = emoji_presentation_sequences(text);
  std::vector<bool> dropped(static_cast<std::size_t>(text.size()), false);
  for (const Utf16Range& r : sequences)
    for (int k = r.start; k < r.start + r.length; ++k)
      if (text.at(k).unicode() == kVariationSelector16) dropped[static_cast<std::size_t>(k)] = true;
  for (int k = 0; k < text.size(); ++k) {
    if (dropped[static_cast<std::size_t>(k)]) continue;
    out.text.append(text.at(k));
    out.original.push_back(k);
  }
  out.original.push_back(static_cast<int>(text.size()));
  for (const Utf16Range& r : sequences) {
    const int start = out.shaped_index(r.start);
    out.emoji.push_back({start, out.shaped_index(r.start + r.length) - start});
  }
  return out;
}

void prepare(QTextLayout& layout, const Utf16Map& map, const ShapingText& shaping,
             const std::vector<StyledSpan>& spans, std::vector<int>& span_starts) {
  layout.setText(shaping.text);
  if (!spans.empty()) layout.setFont(spans.front().font);
  QList<QTextLayout::FormatRange> formats;
  std::size_t byte = 0;
  for (const StyledSpan& span : spans) {
    const int start = map.to_utf16(byte);
    byte = std::min(byte + span.byte_length, map.byte_length());
    span_starts.push_back(start);
    QTextCharFormat format;
    format.setFont(span.font, QTextCharFormat::FontPropertiesAll);
    const int shaped_start = shaping.shaped_index(start);
    formats.append({shaped_start, shaping.shaped_index(map.to_utf16(byte)) - shaped_start, format});
  }
  if (!formats.isEmpty() && byte < map.byte_length())
    formats.back().length = shaping.text.size() - formats.back().start;
  // Later ranges override earlier ones where they overlap.
  for (const Utf16Range& range : shaping.emoji) {
    const std::size_t span = span_of(span_starts, shaping.original[static_cast<std::size_t>(range.start)]);
    QFont font = span < spans.size() ? spans[span].font : layout.font();
    font.setFamilies({QString::fromLatin1(kEmojiFamily)});
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    formats.append({range.start, range.length, format});
  }
  layout.setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
}

}  // namespace

PlacedLine shape_placed_line(std::string_view text, const std::vector<StyledSpan>& spans) {
  const Utf16Map map(text);
  QTextLayout layout;
  std::vector<int> span_starts;
  const ShapingText shaping = shaping_text(map.text());
  prepare(layout, map, shaping, spans, span_starts);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(kUnboundedWidth);
  layout.endLayout();

  PlacedLine placed;
  if (!line.isValid()) {
    if (!spans.empty()) {
      const QFontMetricsF metrics(spans.front().font);
      placed.ascent = static_cast<float>(metrics.ascent());
      placed.descent = static_cast<float>(metrics.descent());
    }
    return placed;
  }
  placed.width = static_cast<float>(line.naturalTextWidth());
  placed.ascent = static_cast<float>(line.ascent());
  placed.descent = static_cast<float>(line.descent());

  // Caret x of every character start; a glyph belongs to the last character that starts at or before it.
  struct CharStart {
    float x;
    int utf16;
  };
  std::vector<CharStart> starts;
  for (int i = 0; i < shaping.text.size(); ++i) {
    if (shaping.text.at(i).isLowSurrogate()) continue;
    starts.push_back({static_cast<float>(line.cursorToX(i)), shaping.original[static_cast<std::size_t>(i)]});
  }
  std::stable_sort(starts.begin(), starts.end(),
                   [](const CharStart& a, const CharStart& b) { return a.x < b.x; });

  const float baseline = placed.ascent;
  for (const QGlyphRun& run : line.glyphRuns()) {
    const auto ids = run.glyphIndexes();
    const auto positions = run.positions();
    PlacedRun current{run.rawFont(), 0, {}};
    bool have_span = false;
    for (qsizetype g = 0; g < ids.size(); ++g) {
      const float x = static_cast<float>(positions[g].x());
      auto it = std::upper_bound(starts.begin(), starts.end(), x + kPositionSlack,
                                 [](float value, const CharStart& s) { return value < s.x; });
      int utf16 = 0;
      if (it != starts.begin()) {
        // Of several characters at the same x (a cluster), the first one owns the glyph.
        const float owner_x = std::prev(it)->x;
        auto first = std::lower_bound(starts.begin(), it, owner_x - kPositionSlack,
                                      [](const CharStart& s, float value) { return s.x < value; });
        utf16 = first->utf16;
        for (auto s = first; s != it; ++s) utf16 = std::min(utf16, s->utf16);
      }
      const std::size_t span = span_of(span_starts, utf16);
      if (have_span && span != current.span) {
        placed.runs.push_back(std::move(current));
        current = PlacedRun{run.rawFont(), span, {}};
      }
      current.span = span;
      have_span = true;
      current.glyphs.push_back(
          {ids[g], x, static_cast<float>(positions[g].y()) - baseline, map.to_byte(utf16)});
    }
    if (!current.glyphs.empty()) placed.runs.push_back(std::move(current));
  }
  // Runs arrive per font item; keep them in visual (and, left to right, logical) order.
  std::stable_sort(placed.runs.begin(), placed.runs.end(), [](const PlacedRun& a, const PlacedRun& b) {
    return a.glyphs.front().x < b.glyphs.front().x;
  });
  return placed;
}

}  // namespace gui::qt
