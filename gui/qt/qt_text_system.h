#pragma once

// The framework's text system over Qt: fonts registered from memory, faces resolved through Qt's
// font matching (emoji take the colour-emoji family explicitly), lines shaped by QTextLayout.

#include <QFont>
#include <QRawFont>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gui/text_system.h"

namespace gui::qt {

// The family that draws emoji: sequences and characters shown as emoji by default.
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";
// The emoji family name views ask for; it resolves to the colour emoji font above.
inline constexpr const char* kEmojiFamilyAlias = "Apple Color Emoji";

class QtTextSystem final : public TextSystem {
 public:
  QtTextSystem();

  Result<void> add_font(std::span<const std::byte> data) override;
  std::vector<std::string> all_font_families() const override;
  Result<FontId> resolve_font(const Font& font) override;
  FontMetrics metrics(FontId font, float font_size) const override;
  LineLayout layout_line(std::string_view text, float font_size, std::span<const FontRun> runs) override;
  std::optional<Bounds> character_bounds(FontId font, float font_size, char32_t ch) override;
  float advance(FontId font, float font_size, char32_t ch) override;

  // The face of a font id at a pixel size, for painting its glyphs; cached per size.
  const QRawFont& raw_font(FontId font, float font_size) const;
  // Whether the font id is a face of the emoji family (its glyphs carry their own colours).
  bool is_emoji_font(FontId font) const;

 private:
  struct Face {
    QFont request;  // what to ask Qt for: the family list, weight and style
    QRawFont raw;   // the face Qt picked, at some pixel size
    bool emoji = false;
  };
  FontId face_id(const QRawFont& raw);
  QFont request_for(FontId font, float font_size) const;

  struct RawFontHash {
    size_t operator()(const QRawFont& raw) const noexcept { return qHash(raw); }
  };

  std::vector<Face> faces_;
  std::map<std::tuple<std::string, std::string, int, int>, FontId> face_ids_;
  // The faces of the font engines that shaping has handed back, each asked for its name only once.
  std::unordered_map<QRawFont, FontId, RawFontHash> engine_ids_;
  mutable std::map<std::pair<FontId, float>, QRawFont> sized_;
};

}  // namespace gui::qt
