#pragma once

// Shaping with Qt: a UTF-8 line in styled runs becomes positioned glyphs, each tagged with the byte
// offset of the character it draws, in the fonts Qt chose (fallbacks included).

#include <QFont>
#include <QRawFont>
#include <cstddef>
#include <string_view>
#include <vector>

namespace gui::qt {

struct StyledSpan {
  std::size_t byte_length = 0;
  QFont font;  // family list (with fallbacks), pixel size, weight and style of this span
};

struct PlacedGlyph {
  quint32 glyph_id = 0;
  float x = 0;  // from the line's left edge
  float y = 0;  // from the baseline, downwards positive
  std::size_t byte_index = 0;
};

struct PlacedRun {
  QRawFont font;         // the face and pixel size Qt shaped this run with
  std::size_t span = 0;  // which input span the glyphs belong to
  std::vector<PlacedGlyph> glyphs;
};

struct PlacedLine {
  float width = 0;
  float ascent = 0;
  float descent = 0;
  std::vector<PlacedRun> runs;
};

// Shapes one line without wrapping. Spans must cover the text; a shorter list leaves the rest in the
// last span's font.
PlacedLine shape_placed_line(std::string_view text, const std::vector<StyledSpan>& spans);

}  // namespace gui::qt
