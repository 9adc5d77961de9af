#include "gui/qt/line_shaper.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>

#include "gui/qt/utf_offsets.h"

namespace gui::qt {
namespace {

// Wide enough that a line given to the shaper is never broken.
constexpr qreal kUnboundedWidth = 1.0e7;
// Glyph positions and caret positions come from different computations; this absorbs rounding.
constexpr float kPositionSlack = 0.01f;

void prepare(QTextLayout& layout, const Utf16Map& map, const std::vector<StyledSpan>& spans,
             std::vector<int>& span_starts) {
  layout.setText(map.text());
  if (!spans.empty()) layout.setFont(spans.front().font);
  QList<QTextLayout::FormatRange> formats;
  std::size_t byte = 0;
  for (const StyledSpan& span : spans) {
    const int start = map.to_utf16(byte);
    byte = std::min(byte + span.byte_length, map.byte_length());
    span_starts.push_back(start);
    QTextCharFormat format;
    format.setFont(span.font, QTextCharFormat::FontPropertiesAll);
    formats.append({start, map.to_utf16(byte) - start, format});
  }
  if (!formats.isEmpty() && byte < map.byte_length())
    formats.back().length = map.text().size() - formats.back().start;
  layout.setFormats(formats);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
}

std::size_t span_of(const std::vector<int>& span_starts, int utf16) {
  const auto it = std::upper_bound(span_starts.begin(), span_starts.end(), utf16);
  return it == span_starts.begin() ? 0 : static_cast<std::size_t>(it - span_starts.begin() - 1);
}

}  // namespace

PlacedLine shape_placed_line(std::string_view text, const std::vector<StyledSpan>& spans) {
  const Utf16Map map(text);
  QTextLayout layout;
  std::vector<int> span_starts;
  prepare(layout, map, spans, span_starts);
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
  for (int i = 0; i < map.text().size(); ++i) {
    if (map.text().at(i).isLowSurrogate()) continue;
    starts.push_back({static_cast<float>(line.cursorToX(i)), i});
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
