#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "gui/qt/qt_text_system.h"
#include "gui/qt/screenshot.h"
#include "gui/scene.h"
#include "tests/gui/support/qt_support.h"

namespace {

using namespace gui;
using gui::qt::QtTextSystem;
namespace support = testing_support;

constexpr float kSize = 16;

QtTextSystem& text_system() {
  return support::qt_text_system_with_fonts();
}

Font mono(float weight = FontWeight::NORMAL) {
  Font font;
  font.family = "JetBrains Mono";
  font.weight = FontWeight{weight};
  return font;
}

Font family(const std::string& name) {
  Font font;
  font.family = name;
  return font;
}

TextRun run(std::size_t len, Font font = mono(), Rgba color = BLACK) {
  TextRun r;
  r.len = len;
  r.font = std::move(font);
  r.color = color;
  return r;
}

ShapedLine shape(const std::string& text, float size = kSize) {
  const std::vector<TextRun> runs{run(text.size())};
  return text_system().shape_line(text, size, runs);
}

std::vector<std::size_t> char_boundaries(const std::string& text) {
  std::vector<std::size_t> boundaries;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (utf8::is_char_boundary(text, i)) boundaries.push_back(i);
  return boundaries;
}

TEST(QtTextSystem, RegistersFontsFromMemoryAndRefusesJunk) {
  auto& system = text_system();
  const auto families = system.all_font_families();
  EXPECT_NE(std::find(families.begin(), families.end(), "JetBrains Mono"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "Noto Color Emoji"), families.end());

  const std::string junk = "definitely not a font file";
  EXPECT_FALSE(system.add_font(std::as_bytes(std::span(junk.data(), junk.size()))));
  EXPECT_FALSE(system.resolve_font(family("No Such Family")));
  EXPECT_TRUE(system.resolve_font(mono(FontWeight::BOLD)));
}

TEST(QtTextSystem, MonospaceWidthsAreStableAndAdditive) {
  const ShapedLine first = shape("Hello, world");
  const ShapedLine again = shape("Hello, world");
  EXPECT_FLOAT_EQ(first.width(), again.width());
  // JetBrains Mono advances 600 units of its 1000-unit em: 9.6 px at 16 px, which the font engine
  // keeps in 1/64 px steps.
  EXPECT_NEAR(first.width(), 12 * 9.6f, 12 / 64.0f);
  EXPECT_NEAR(shape("Hello, world", 32).width(), 2 * first.width(), 0.1f);

  auto& system = text_system();
  EXPECT_NEAR(system.advance(system.font_id(mono()), kSize, U'x'), 9.6f, 1 / 64.0f);
  const float ascent = system.ascent(mono(), kSize), descent = system.descent(mono(), kSize);
  EXPECT_GT(ascent, 10);
  EXPECT_GT(descent, 2);
  EXPECT_GE(system.line_height(mono(), kSize), ascent + descent);
}

TEST(QtTextSystem, BoldRunShapesInTheBoldFace) {
  const std::string text = "plain bold";
  const std::vector<TextRun> runs{run(6), run(4, mono(FontWeight::BOLD))};
  const ShapedLine line = text_system().shape_line(text, kSize, runs);
  ASSERT_GE(line.layout.runs.size(), 2u);
  EXPECT_NE(line.layout.runs.front().font_id, line.layout.runs.back().font_id);
  EXPECT_EQ(line.layout.runs.back().glyphs.front().index, 6u);
  // The ink of a bold full stop is larger than a regular one, and it sits on the baseline.
  auto& system = text_system();
  const auto regular = system.character_bounds(system.font_id(mono()), 64, U'.');
  const auto bold = system.character_bounds(system.font_id(mono(FontWeight::BOLD)), 64, U'.');
  ASSERT_TRUE(regular && bold);
  EXPECT_GT(bold->size.width * bold->size.height, regular->size.width * regular->size.height);
  EXPECT_LT(regular->origin.y, 0);
  EXPECT_NEAR(regular->origin.y + regular->size.height, 0, 2);
  EXPECT_FALSE(
      system.character_bounds(system.font_id(mono()), 64, U'\U000F0000'));  // a private-use character
}

TEST(QtTextSystem, XAndIndexRoundTripOnEveryCharacterBoundary) {
  const std::vector<std::string> samples = {
      "plain ascii text",
      "ação é você, Ünïcödé",
      "emoji 😀 and 👍🏽 and 🇧🇷!",
  };
  for (const std::string& text : samples) {
    SCOPED_TRACE(text);
    const ShapedLine line = shape(text);
    // Every glyph starts at a character boundary; a cluster (a flag, a skin tone) is one glyph.
    std::vector<std::size_t> starts;
    for (const ShapedRun& r : line.layout.runs)
      for (const ShapedGlyph& g : r.glyphs) starts.push_back(g.index);
    const auto boundaries = char_boundaries(text);
    for (const std::size_t start : starts)
      EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), start), boundaries.end()) << start;

    float previous = -1;
    for (const std::size_t index : starts) {
      const float x = line.x_for_index(index);
      EXPECT_GT(x, previous) << "index " << index;
      previous = x;
      EXPECT_EQ(line.closest_index_for_x(x), index);
      EXPECT_EQ(line.closest_index_for_x(x + 1), index);  // nearer this start than the next one
      EXPECT_EQ(line.index_for_x(x + 0.5f), index);
    }
    EXPECT_FLOAT_EQ(line.x_for_index(text.size()), line.width());
    EXPECT_EQ(line.closest_index_for_x(line.width() + 50), text.size());
    EXPECT_EQ(line.closest_index_for_x(-5), 0u);
    EXPECT_FALSE(line.index_for_x(line.width() + 1));
  }
  // Accented letters and single emoji are one glyph per character; the flag and the toned thumb
  // are one glyph for several characters.
  EXPECT_EQ(shape("ação").layout.runs.front().glyphs.size(), 4u);
  std::size_t glyphs = 0;
  for (const ShapedRun& r : shape("👍🏽🇧🇷").layout.runs) glyphs += r.glyphs.size();
  EXPECT_EQ(glyphs, 2u);
}

TEST(QtTextSystem, PerRunFontSizesChangeAdvances) {
  auto& system = text_system();
  const std::string text = "abcdef";
  const FontId font = system.font_id(mono());
  const std::vector<FontRun> uniform{{6, font, std::nullopt}};
  const std::vector<FontRun> mixed{{2, font, std::nullopt}, {2, font, 32.0f}, {2, font, std::nullopt}};
  const LineLayout plain = system.layout_line(text, kSize, uniform);
  const LineLayout sized = system.layout_line(text, kSize, mixed);
  // The middle run advances twice as far; the runs around it keep their own size.
  EXPECT_NEAR(sized.width, plain.width + 2 * 9.6f, 0.1f);
  EXPECT_NEAR(sized.x_for_index(4) - sized.x_for_index(2), 2 * (plain.x_for_index(4) - plain.x_for_index(2)),
              0.1f);
  EXPECT_NEAR(sized.x_for_index(6) - sized.x_for_index(4), plain.x_for_index(6) - plain.x_for_index(4),
              0.05f);
  EXPECT_GT(sized.ascent, plain.ascent);
  // The painter draws the sized run at its own size.
  bool found = false;
  for (const ShapedRun& r : sized.runs)
    if (r.glyphs.front().index == 2) {
      EXPECT_EQ(r.font_size, 32.0f);
      found = true;
    }
  EXPECT_TRUE(found);

  // Shaping styled runs takes each run's own size the same way.
  std::vector<TextRun> runs{run(2), run(2), run(2)};
  runs[1].font_size = 32.0f;
  const ShapedLine styled = system.shape_line(text, kSize, runs);
  EXPECT_NEAR(styled.width(), sized.width, 0.01f);
}

// Characters shown as text by default keep the text fonts; emoji presentation comes from U+FE0F, from
// characters that are emoji by default, flags and keycaps.
TEST(QtTextSystem, OnlyEmojiPresentationTakesTheEmojiFont) {
  struct Case {
    std::string text;
    bool emoji;
  };
  const std::vector<Case> cases{
      {"☑", false},     {"☐", false}, {"©", false},      {"®", false},       {"™", false},
      {"1", false},     {"#", false}, {"*", false},      {"❤", false},       {"😀", true},
      {"❤️", true}, {"🇧🇷", true}, {"1️⃣", true}, {"👍🏽", true}, {"☑️", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ShapedLine line =
        text_system().shape_line(c.text, kSize, std::vector<TextRun>{run(c.text.size(), mono())});
    std::size_t glyphs = 0, emoji = 0;
    for (const ShapedRun& r : line.layout.runs)
      for (const ShapedGlyph& g : r.glyphs) {
        ++glyphs;
        emoji += g.is_emoji;
      }
    ASSERT_GT(glyphs, 0u);
    EXPECT_EQ(emoji, c.emoji ? glyphs : 0u);
  }
}

TEST(QtTextSystem, ABallotBoxIsDrawnInTheTextColour) {
  const std::string text = "☑ ☐ ©";
  const ShapedLine line =
      text_system().shape_line(text, 32, std::vector<TextRun>{run(text.size(), mono(), BLACK)});
  Scene scene;
  scene.push(TextLine{{4, 4}, 40, std::make_shared<ShapedLine>(line)});
  const QImage image = qt::render_scene(scene, {160, 48}, 1, text_system(), nullptr);
  ASSERT_TRUE(qt::save_png(image, support::screenshot_path("qt_text_ballot_boxes")));
  const QRect area(0, 0, 160, 48);
  EXPECT_EQ(support::count_pixels(image, area, support::is_coloured), 0);
  EXPECT_GT(support::count_pixels(image, area, [](QColor c) { return c.lightness() < 100; }), 60);
}

TEST(QtTextSystem, AccentsAndEmojiTakeTheirOwnByteIndexes) {
  const std::string text = "é😀a";  // 2 + 4 + 1 bytes
  const ShapedLine line = shape(text);
  std::vector<std::size_t> indexes;
  bool saw_emoji = false;
  for (const ShapedRun& r : line.layout.runs)
    for (const ShapedGlyph& g : r.glyphs) {
      indexes.push_back(g.index);
      if (g.index == 2) {
        EXPECT_TRUE(g.is_emoji);
        saw_emoji = true;
      }
    }
  EXPECT_EQ(indexes, (std::vector<std::size_t>{0, 2, 6}));
  EXPECT_TRUE(saw_emoji);
  EXPECT_EQ(line.index_for_x(line.x_for_index(2) + 1), 2u);
  EXPECT_EQ(line.index_for_x(line.x_for_index(6) + 1), 6u);
}

// While alive, lets through Qt's notice that a face has no OpenType tables for a script (each font
// it falls back through for a script no font covers says so) and hands every other message on.
class OpenTypeNoticesAllowed {
 public:
  OpenTypeNoticesAllowed() { previous() = qInstallMessageHandler(&filter); }
  ~OpenTypeNoticesAllowed() { qInstallMessageHandler(previous()); }
  OpenTypeNoticesAllowed(const OpenTypeNoticesAllowed&) = delete;
  OpenTypeNoticesAllowed& operator=(const OpenTypeNoticesAllowed&) = delete;

 private:
  static QtMessageHandler& previous() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.trimmed().startsWith(QLatin1String("OpenType support missing for"))) return;
    if (previous()) previous()(type, context, message);
  }
};

// Scripts that no font of the application (nor, on a bare system, any installed one) covers are drawn
// by Qt's box engine, which has no family: shaping them once crashed on asking it for one.
TEST(QtTextSystem, CharactersNoFontCoversShapeAndPaint) {
  (void)text_system();  // the test's own message handler first, then the filter in front of it
  const OpenTypeNoticesAllowed notices;
  const std::vector<std::string> texts{
      "(மனோஜ்குமார் பழனிச்சாமி) #2281",  // Tamil, with combining vowel signs
      "ᠮᠣᠩᠭᠣᠯ",                       // Mongolian
      "𓀀𓀁 hieroglyphs",
      "\xee\x80\x80\xee\x80\x81",  // private use
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (const Font& font : {mono(), family("QX Legible Next")}) {
      const ShapedLine line =
          text_system().shape_line(text, kSize, std::vector<TextRun>{run(text.size(), font)});
      EXPECT_EQ(line.len(), text.size());
      EXPECT_GT(line.width(), 0);
      // The same faces come back when the text is shaped again.
      const ShapedLine again =
          text_system().shape_line(text, kSize, std::vector<TextRun>{run(text.size(), font)});
      ASSERT_EQ(again.layout.runs.size(), line.layout.runs.size());
      for (std::size_t i = 0; i < line.layout.runs.size(); ++i)
        EXPECT_EQ(again.layout.runs[i].font_id, line.layout.runs[i].font_id);
      Scene scene;
      scene.push(TextLine{{0, 0}, 24, std::make_shared<ShapedLine>(line)});
      EXPECT_FALSE(qt::render_scene(scene, {400, 24}, 1, text_system(), nullptr).isNull());
    }
  }
}

// Tabs have no glyphs, only their advance: a line that opens with tabs once had its first row measured
// from its first glyph, so the row was drawn wider than the width by the tabs.
TEST(QtTextSystem, LeadingTabsCountInTheFirstRowsWidth) {
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> rows;
  };
  // Monospace: one advance a character; the tab stops are the shaper's.
  const float advance = shape("x").width();
  const float stop = shape("\tx").x_for_index(1);
  ASSERT_GT(stop, 0);
  const std::vector<Case> cases{
      // The tabs and the first word fit; the rest wraps after the blanks as usual.
      {"\t\t# useful for Jack", 2 * stop + 10.5f * advance, {"\t\t# useful ", "for Jack"}},
      // Tabs wider than the row keep it to themselves.
      {"\t\t\tab", stop, {"\t\t\t", "ab"}},
      {"\tw", 14, {"\t", "w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ShapedLine line = shape(c.text);
    std::vector<std::string> rows;
    std::size_t previous = 0;
    for (const WrapBoundary& b : TextSystem::wrap_shaped(line, c.width)) {
      const std::size_t at = line.layout.runs[b.run_ix].glyphs[b.glyph_ix].index;
      rows.push_back(c.text.substr(previous, at - previous));
      previous = at;
    }
    rows.push_back(c.text.substr(previous));
    EXPECT_EQ(rows, c.rows);
    // Each row, drawn on its own, fits up to the blanks that hang after it.
    for (const std::string& row : rows) {
      const std::string inked = row.substr(0, row.find_last_not_of(" \t") + 1);
      if (!inked.empty()) {
        EXPECT_LE(shape(inked).width(), c.width + 0.01f) << row;
      }
    }
  }
}

TEST(QtTextSystem, WrapsAtWordsToTheWidthOnRealGlyphs) {
  auto& system = text_system();
  const std::string text = "uma nota com várias palavras";
  // 10 cells of 9.6 px fit in 100 px.
  const auto boundaries = system.wrap_line(text, mono(), kSize, 100);
  ASSERT_FALSE(boundaries.empty());
  std::size_t start = 0;
  for (std::size_t boundary : boundaries) {
    EXPECT_GT(boundary, start);
    EXPECT_EQ(text[boundary - 1], ' ') << boundary;  // rows break after a blank
    EXPECT_LE(shape(text.substr(start, boundary - start - 1)).width(), 100)
        << text.substr(start, boundary - start);
    start = boundary;
  }
  const std::vector<TextRun> runs{run(text.size())};
  const auto wrapped = system.shape_text(text, kSize, runs, 100.0f);
  ASSERT_EQ(wrapped.size(), 1u);
  EXPECT_EQ(wrapped.front().row_count(), boundaries.size() + 1);
}

TEST(QtTextSystem, PainterDrawsARunAtItsOwnSize) {
  const std::string text = "xx";
  std::vector<TextRun> runs{run(1), run(1)};
  runs[1].font_size = 40.0f;
  auto line = std::make_shared<ShapedLine>(text_system().shape_line(text, kSize, runs));
  Scene scene;
  scene.push(TextLine{{0, 0}, 60, line});
  const QImage image = qt::render_scene(scene, {80, 60}, 1, text_system(), nullptr);
  const auto ink_rows = [&](int x0, int x1) {
    int rows = 0;
    for (int y = 0; y < 60; ++y) {
      bool ink = false;
      for (int x = x0; x < x1 && !ink; ++x) ink = image.pixelColor(x, y).lightness() < 128;
      rows += ink;
    }
    return rows;
  };
  const int small = ink_rows(0, static_cast<int>(line->x_for_index(1)));
  const int large = ink_rows(static_cast<int>(line->x_for_index(1)), 80);
  EXPECT_GT(small, 4);
  EXPECT_NEAR(static_cast<double>(large) / small, 40.0 / kSize, 0.5);
}

TEST(QtTextSystem, ColourEmojiIsDrawnInColour) {
  const std::string text = "ok 😀";
  const ShapedLine line = shape(text, 32);
  Scene scene;
  scene.push(TextLine{{4, 4}, 40, std::make_shared<ShapedLine>(line)});
  const QImage image = qt::render_scene(scene, {160, 48}, 1, text_system(), nullptr);
  ASSERT_TRUE(qt::save_png(image, support::screenshot_path("qt_text_emoji")));

  const int emoji_left = static_cast<int>(4 + line.x_for_index(3));
  const int text_right = static_cast<int>(4 + line.x_for_index(2));
  const QRect emoji_area(emoji_left, 0, 160 - emoji_left, 48);
  const QRect text_area(0, 0, text_right, 48);
  EXPECT_GT(support::count_pixels(image, emoji_area, support::is_coloured), 200);
  EXPECT_EQ(support::count_pixels(image, text_area, support::is_coloured), 0);
  EXPECT_GT(support::count_pixels(image, text_area, [](QColor c) { return c.lightness() < 100; }), 30);
}

}  // namespace
