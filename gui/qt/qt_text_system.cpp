/*
 * Resolves fonts, shapes lines and measures glyphs through Qt's raw fonts. A font id is an index
 * into faces_, which grows both when a font is resolved and when shaping falls back on a face not
 * seen before. Each face keeps the request used for shaping next to the raw font used for
 * measuring. Layout turns ids into requests, lets Qt shape the text, then maps the fonts Qt really
 * used back to ids.
 */
#include "gui/qt/qt_text_system.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "gui/qt/application.h"
#include "gui/qt/line_shaper.h"

namespace gui::qt {
namespace {

// Qt measures fonts at this pixel size when no size is asked for; metrics scale linearly from it.
constexpr qreal kReferencePixelSize = 16;

QFont::Style qt_style(FontStyle style) {
  switch (style) {
    case FontStyle::Italic:
      return QFont::StyleItalic;
    case FontStyle::Oblique:
      return QFont::StyleOblique;
    case FontStyle::Normal:
      break;
  }
  return QFont::StyleNormal;
}

// QFont takes whole pixel sizes only; a fractional size goes in as points at the screen's resolution,
// which QTextLayout turns back into the same fractional pixel size.
void set_size(QFont& font, float pixels) {
  if (pixels > 0 && std::floor(pixels) == pixels) {
    font.setPixelSize(static_cast<int>(pixels));
    return;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  // At 96 dpi, 13.5 pixels become 13.5 * 72 / 96 = 10.125 points. Sizes below one pixel, including
  // zero and negative ones, are raised to 1 because Qt refuses point sizes that are not positive.
  font.setPointSizeF(std::max<qreal>(pixels, 1) * 72.0 / dpi);
}

// A character above U+FFFF becomes a surrogate pair, so the string can hold two units for one
// character.
QString utf16_of(char32_t ch) {
  const char32_t text[1] = {ch};
  return QString::fromUcs4(text, 1);
}

}  // namespace

QtTextSystem::QtTextSystem() {
  // Qt's font database needs the application object to exist, so it is requested before any font
  // work.
  application();
  add_family_alias(kEmojiFamilyAlias, kEmojiFamily);
}

Result<void> QtTextSystem::add_font(std::span<const std::byte> data) {
  // Qt keeps the bytes for the process's lifetime; a deep copy frees the caller's buffer.
  const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  const int id = QFontDatabase::addApplicationFontFromData(bytes);
  if (id < 0) return fail("Cannot register font: unreadable font data");
  // One font file can carry several families, and each is noted.
  for (const QString& family : QFontDatabase::applicationFontFamilies(id))
    note_registered_family(family.toStdString());
  fonts_changed();
  return {};
}

std::vector<std::string> QtTextSystem::all_font_families() const {
  std::vector<std::string> families;
  for (const QString& family : QFontDatabase::families()) families.push_back(family.toStdString());
  return families;
}

namespace {

// The engine Qt falls back on for characters that no installed font covers draws boxes and has no
// family at all, which QRawFont::familyName reads as the first entry of an empty list: only a face
// with a naming table is asked for its family.
QString family_name(const QRawFont& raw) {
  if (!raw.isValid() || raw.fontTable("name").isEmpty()) return {};
  return raw.familyName();
}

}  // namespace

Result<FontId> QtTextSystem::resolve_font(const Font& font) {
  // Checked by hand because Qt would quietly substitute another family for an unknown name.
  if (!QFontDatabase::families().contains(QString::fromStdString(font.family)))
    return fail("Unknown font family: " + font.family);
  QFont request;
  QStringList families{QString::fromStdString(font.family)};
  for (const std::string& fallback : font.fallbacks) families.append(QString::fromStdString(fallback));
  request.setFamilies(families);
  request.setWeight(static_cast<QFont::Weight>(std::lround(font.weight.value)));
  request.setStyle(qt_style(font.style));
  // The face is stored at the reference size; raw_font sets the real size on a copy.
  request.setPixelSize(static_cast<int>(kReferencePixelSize));
  request.setHintingPreference(QFont::PreferNoHinting);
  QRawFont raw = QRawFont::fromFont(request);
  if (!raw.isValid()) return fail("Cannot load font family: " + font.family);
  const FontId id = static_cast<FontId>(faces_.size());
  faces_.push_back({request, raw, raw.familyName() == QLatin1String(kEmojiFamily)});
  // The key uses the names of the font Qt loaded, not the ones asked for, because shaping reports
  // the loaded font. If the same face is resolved twice, each call gets its own id and the lookup
  // keeps the first.
  face_ids_.try_emplace({raw.familyName().toStdString(), raw.styleName().toStdString(), raw.weight(),
                         static_cast<int>(raw.style())},
                        id);
  return id;
}

// Looks first for this exact raw font, then for its family, style name, weight and slope. Size is
// not part of the second key, so one face at 12 and at 20 pixels gets the same id. A face found in
// neither, typically a fallback Qt chose, is added.
FontId QtTextSystem::face_id(const QRawFont& raw) {
  if (auto it = engine_ids_.find(raw); it != engine_ids_.end()) return it->second;
  const QString family = family_name(raw);
  const auto key = std::make_tuple(family.toStdString(), raw.styleName().toStdString(), raw.weight(),
                                   static_cast<int>(raw.style()));
  auto it = face_ids_.find(key);
  if (it == face_ids_.end()) {
    QFont request(family);
    request.setWeight(static_cast<QFont::Weight>(raw.weight()));
    request.setStyle(raw.style());
    request.setHintingPreference(QFont::PreferNoHinting);
    // The id is the index the next push_back fills, so it has to be read before the face is added.
    const FontId id = static_cast<FontId>(faces_.size());
    faces_.push_back({request, raw, family == QLatin1String(kEmojiFamily)});
    it = face_ids_.emplace(key, id).first;
  }
  engine_ids_.emplace(raw, it->second);
  return it->second;
}

const QRawFont& QtTextSystem::raw_font(FontId font, float font_size) const {
  const auto key = std::make_pair(font, font_size);
  if (auto it = sized_.find(key); it != sized_.end()) return it->second;
  // An id out of range yields an invalid font, which the callers test for before measuring.
  QRawFont raw = font < faces_.size() ? faces_[font].raw : QRawFont();
  if (raw.isValid()) raw.setPixelSize(font_size);
  return sized_.emplace(key, std::move(raw)).first->second;
}

bool QtTextSystem::is_emoji_font(FontId font) const {
  return font < faces_.size() && faces_[font].emoji;
}

QFont QtTextSystem::request_for(FontId font, float font_size) const {
  QFont request = font < faces_.size() ? faces_[font].request : QFont();
  set_size(request, font_size);
  return request;
}

FontMetrics QtTextSystem::metrics(FontId font, float font_size) const {
  const QRawFont& raw = raw_font(font, font_size);
  if (!raw.isValid()) return {};
  return {static_cast<float>(raw.ascent()), static_cast<float>(raw.descent()),
          static_cast<float>(raw.leading())};
}

// Spans are built one for one from the runs, so a placed run's span index leads back to the run it
// came from. Lengths and glyph positions in the text are counted in bytes of the input.
LineLayout QtTextSystem::layout_line(std::string_view text, float font_size, std::span<const FontRun> runs) {
  std::vector<StyledSpan> spans;
  spans.reserve(runs.size());
  for (const FontRun& run : runs)
    spans.push_back({run.len, request_for(run.font_id, run.font_size.value_or(font_size))});
  // Without runs the whole text is shaped with the first face, if there is one.
  if (spans.empty() && !faces_.empty()) spans.push_back({text.size(), request_for(0, font_size)});

  const PlacedLine placed = shape_placed_line(text, spans);
  LineLayout layout;
  layout.font_size = font_size;
  layout.width = placed.width;
  layout.ascent = placed.ascent;
  layout.descent = placed.descent;
  layout.len = text.size();
  for (const PlacedRun& run : placed.runs) {
    ShapedRun shaped;
    // This is the font Qt used, which may differ from the one requested: an emoji inside a Latin
    // run comes back as a run of its own with another id.
    shaped.font_id = face_id(run.font);
    // The size stays unset where the run gave none. The check also covers the span added for text
    // without runs, which has no run to read from.
    if (run.span < runs.size()) shaped.font_size = runs[run.span].font_size;
    const bool emoji = is_emoji_font(shaped.font_id);
    shaped.glyphs.reserve(run.glyphs.size());
    for (const PlacedGlyph& glyph : run.glyphs)
      shaped.glyphs.push_back({glyph.glyph_id, {glyph.x, glyph.y}, glyph.byte_index, emoji});
    layout.runs.push_back(std::move(shaped));
  }
  return layout;
}

std::optional<Bounds> QtTextSystem::character_bounds(FontId font, float font_size, char32_t ch) {
  const QRawFont& raw = raw_font(font, font_size);
  if (!raw.isValid() || !raw.supportsCharacter(static_cast<uint>(ch))) return std::nullopt;
  const auto glyphs = raw.glyphIndexesForString(utf16_of(ch));
  if (glyphs.isEmpty()) return std::nullopt;
  // The box is relative to the glyph's origin on the baseline with y growing downwards, so a
  // letter standing on the baseline has a negative y.
  const QRectF box = raw.boundingRect(glyphs.front());
  return Bounds{{static_cast<float>(box.x()), static_cast<float>(box.y())},
                {static_cast<float>(box.width()), static_cast<float>(box.height())}};
}

// Unlike character_bounds, this does not ask whether the font covers the character, so an
// uncovered one can return the width of the missing-glyph shape. An invalid font gives 0.
float QtTextSystem::advance(FontId font, float font_size, char32_t ch) {
  const QRawFont& raw = raw_font(font, font_size);
  if (!raw.isValid()) return 0;
  const auto glyphs = raw.glyphIndexesForString(utf16_of(ch));
  if (glyphs.isEmpty()) return 0;
  const auto advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances);
  return advances.isEmpty() ? 0 : static_cast<float>(advances.front().x());
}

}  // namespace gui::qt
