// Truncated labels, rotated chevrons and emoji sequences with the emoji presentation selector,
// through the Qt text system and painter, at scale 1 and 2.
#include <gtest/gtest.h>

#include <QColor>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <variant>

#include <nlohmann/json.hpp>

#include "gui/div.h"
#include "gui/media.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/qt_text_system.h"
#include "gui/qt/screenshot.h"
#include "gui/text.h"
#include "tests/gui/support/qt_support.h"

namespace {

using namespace gui;
namespace support = testing_support;

// The path runs from (9,18) to (15,12) to (9,6), so unrotated it is 6 units wide and 12 tall. The
// ink test depends on these unequal sides.
constexpr const char* kChevron =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="m9 18 6-6-6-6"/></svg>)";

// Knows a single asset. Another path loads as nullopt, and the listing ignores the prefix it is
// given.
class ChevronAssets final : public AssetSource {
 public:
  std::optional<std::string> load(std::string_view path) const override {
    if (path == "chevron.svg") return std::string(kChevron);
    return std::nullopt;
  }
  std::vector<std::string> list(std::string_view) const override { return {"chevron.svg"}; }
};

// The catalogue's emoji whose U+FE0F comes before a joiner or a keycap.
std::vector<std::string> presentation_sequences() {
  // If the file cannot be opened the text stays empty, and parsing it throws, which fails the
  // calling test rather than giving it an empty list.
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/assets/emoji/catalog.json");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> out;
  for (const auto& entry : nlohmann::json::parse(text.str())) {
    const std::string value = entry["value"];
    // Compares raw UTF-8 bytes, so the joiner or keycap must follow U+FE0F directly. An emoji that
    // merely ends in U+FE0F is left out.
    if (value.find("\xEF\xB8\x8F\xE2\x80\x8D") != std::string::npos ||
        value.find("\xEF\xB8\x8F\xE2\x83\xA3") != std::string::npos)
      out.push_back(value);
  }
  return out;
}

// Sequences that end by facing right (" ZWJ U+27A1 U+FE0F") are newer than the installed colour
// emoji font, which draws them as the person and an arrow.
bool newer_than_the_font(const std::string& s) {
  // The pattern stops at U+27A1, so the U+FE0F after it is not required, nor is the position at
  // the end of the string checked.
  return s.find("\xE2\x80\x8D\xE2\x9E\xA1") != std::string::npos;
}

// Finds the first element whose id is the given one or whose id path ends in it: "right" matches
// "chevrons/right" but not "upright". Without a match the bounds are empty.
Bounds test_bounds(const Scene& scene, std::string_view id) {
  for (const auto& e : scene.elements())
    if (e.id == id || e.id.ends_with("/" + std::string(id))) return e.bounds;
  return {};
}

// One hidden window on a real Qt platform, drawn on demand into an image. The window callback
// keeps `this` and the view keeps a pointer to `build`, so a Screen must stay where it was
// constructed. Members are destroyed in reverse order: the view handle goes before the app, and
// the app before the platform it refers to. The tests call start_offscreen_qt() first, since the
// platform member is built with the object.
struct Screen {
  qt::QtPlatform platform;
  std::optional<App> app;
  std::function<AnyElement(Window&, App&)> build;
  Window* window = nullptr;

  struct View {
    std::function<AnyElement(Window&, App&)>* build;
    AnyElement render(Window& w, Context<View>& cx) { return (*build)(w, cx.app()); }
  };
  std::optional<Entity<View>> view;

  Screen(Size size, std::function<AnyElement(Window&, App&)> b) : build(std::move(b)) {
    // Fonts are registered before the window is opened, so its text is not measured without them.
    for (const char* path : {support::kJetBrainsMonoRegular, support::kNotoColorEmoji})
      if (!platform.text_system().add_font(support::read_file_bytes(path))) std::abort();
    auto assets = std::make_shared<ChevronAssets>();
    platform.set_asset_source(assets);
    app.emplace(platform);
    app->set_asset_source(assets);
    WindowOptions options;
    // The window is never shown; shoot() asks for the drawing itself.
    options.show = false;
    options.bounds = Bounds{{0, 0}, size};
    window = &app->open_window(options, [this](Window&, App& a) {
      view = a.new_entity<View>([this](Context<View>&) { return View{&build}; });
      return AnyView(*view);
    });
  }
  QImage shoot(const std::string& name, float scale) {
    // Draws explicitly so that the scene is current without running an event loop. Layout stays in
    // logical pixels and only the rendering is scaled: a 360 by 220 window at scale 2 gives a 720
    // by 440 image.
    window->draw();
    QImage image = qt::render_scene(window->scene(), window->viewport_size(), scale,
                                    platform.qt_text_system(), std::make_shared<ChevronAssets>(), Qt::white);
    EXPECT_TRUE(qt::save_png(image, support::screenshot_path(name)));
    return image;
  }
};

TEST(TextStyleScreenshot, TruncatedLabelsAndRotatedChevrons) {
  support::start_offscreen_qt();
  Screen screen({360, 220}, [](Window&, App&) {
    // The widths used below cover both cases: 160 and 110 px are too narrow for their texts, while
    // 300 px leaves the five letters of the last one whole.
    auto label = [](float width, const char* text) {
      return div().w(width).h(24).bg(rgb(0xEEF2FF)).truncate().child(gui::text(text));
    };
    // Takes degrees and hands radians to rotate(), so 90 becomes about 1.571.
    auto chevron = [](float degrees) {
      return svg()
          .path("chevron.svg")
          .size(24)
          .flex_none()
          .text_color(rgb(0x1F2937))
          .rotate(degrees * std::numbers::pi_v<float> / 180);
    };
    return AnyElement(div()
                          .size_full()
                          .padding(16)
                          .flex_col()
                          .gap(10)
                          .font_family("JetBrains Mono")
                          .text_size(14)
                          .text_color(rgb(0x111111))
                          .child(div().id("long").child(label(160, "Reunião de planejamento trimestral")))
                          .child(label(110, "Lista de compras da semana"))
                          .child(label(300, "Curto"))
                          .child(div()
                                     .id("chevrons")
                                     .flex_row()
                                     .gap(16)
                                     .child(div().id("right").child(chevron(0)))
                                     .child(div().id("down").child(chevron(90)))
                                     .child(div().id("left").child(chevron(180)))
                                     .child(div().id("up").child(chevron(270)))));
  });
  for (float scale : {1.0f, 2.0f}) {
    const QImage image =
        screen.shoot(scale == 1 ? "text_truncated_chevrons_1x" : "text_truncated_chevrons_2x", scale);
    const Scene& scene = screen.window->scene();
    // The long label ends in an ellipsis inside its 160 px box.
    bool ellipsis = false;
    // Looks at each line that ends in an ellipsis, including the one from the 110 px label, which
    // the wider limit also admits. The extra half pixel allows for rounding.
    for (const auto& p : scene.primitives())
      if (const auto* line = std::get_if<TextLine>(&p))
        if (line->line->text.ends_with("\u2026")) {
          ellipsis = true;
          EXPECT_LE(line->line->width(), 160.5f);
        }
    EXPECT_TRUE(ellipsis);
    // Nothing of the label's text reaches past its box: the pixels right of it are the page.
    const int right_of_box = static_cast<int>((16 + 160 + 4) * scale);
    EXPECT_EQ(support::count_pixels(image,
                                    QRect(right_of_box, static_cast<int>(16 * scale),
                                          static_cast<int>(40 * scale), static_cast<int>(24 * scale)),
                                    [](QColor c) { return c.lightness() < 200; }),
              0);
    // The chevron turned by 90 degrees points down: its ink spans the box's width, not its height.
    auto ink = [&](const char* id) {
      const Bounds b = test_bounds(scene, id);
      // The start values lie beyond any pixel, so the first dark one sets all four. With no ink
      // both differences come out equal, and the strict comparisons below fail instead of passing
      // by accident.
      int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
      for (int y = static_cast<int>(b.top() * scale); y < static_cast<int>(b.bottom() * scale); ++y)
        for (int x = static_cast<int>(b.left() * scale); x < static_cast<int>(b.right() * scale); ++x)
          if (image.pixelColor(x, y).lightness() < 160) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      return std::make_pair(right - left, bottom - top);
    };
    // With its 2-unit round stroke the chevron covers about 8 by 14 px at scale 1, and 14 by 8
    // after a quarter turn. The left and up chevrons are only drawn for the picture.
    const auto right = ink("right"), down = ink("down");
    EXPECT_GT(right.second, right.first) << "a right chevron is taller than wide";
    EXPECT_GT(down.first, down.second) << "turned down it is wider than tall";
  }
}

TEST(TextStyleScreenshot, SvgImageFilesAreDrawnAtTheirPaintedSize) {
  support::start_offscreen_qt();
  Screen screen({160, 160}, [](Window&, App&) {
    // Padding of 20 on both sides of a 120 px image fills the 160 px window exactly.
    return AnyElement(div().size_full().padding(20).child(img("asset:chevron.svg").size(120)));
  });
  const QImage image = screen.shoot("svg_image_drawn_size_2x", 2);
  // A 24-unit drawing shown 120 px wide: drawn at that size its strokes have crisp edges; a
  // 24-pixel decode scaled up would blur them into wide grey bands.
  const int dark = support::count_pixels(image, image.rect(), [](QColor c) { return c.lightness() < 60; });
  const int grey = support::count_pixels(image, image.rect(),
                                         [](QColor c) { return c.lightness() >= 60 && c.lightness() < 230; });
  // At scale 2 one drawing unit is 10 pixels, so the stroke is 20 wide and about 170 long, some
  // 3400 dark pixels before the round caps. The limit of 2000 leaves room for the edges.
  EXPECT_GT(dark, 2000);
  EXPECT_LT(grey, dark / 2);
}

TEST(TextStyleScreenshot, EmojiPresentationSequencesShapeAsOneGlyph) {
  support::start_offscreen_qt();
  auto& system = support::qt_text_system_with_fonts();
  const std::vector<std::string> sequences = presentation_sequences();
  // Pins the number of matching catalogue entries, so a catalogue change that adds or removes such
  // a sequence has to update it.
  ASSERT_EQ(sequences.size(), 258u);
  std::vector<std::string> shown;
  for (const std::string& s : sequences) {
    TextRun run;
    // The length is in bytes, so the single run covers the whole sequence. It asks for the text
    // font, which leaves the colour glyph to be found by fallback.
    run.len = s.size();
    run.font.family = "JetBrains Mono";
    const std::vector<TextRun> runs{run};
    const ShapedLine line = system.shape_line(s, 24, runs);
    std::size_t glyphs = 0;
    bool emoji = true;
    for (const auto& r : line.layout.runs)
      for (const auto& g : r.glyphs) {
        ++glyphs;
        // Stays true for a line without glyphs; the count of exactly one catches that case.
        emoji = emoji && g.is_emoji;
      }
    // Skipped only after shaping, so these sequences still pass through the shaper, but their
    // glyphs are not judged and they stay out of the grid.
    if (newer_than_the_font(s)) continue;
    EXPECT_EQ(glyphs, 1u) << s;
    EXPECT_TRUE(emoji) << s;
    shown.push_back(s);
  }
  // Limits how much the skip may swallow: of 258 sequences at most 57 can be left out.
  EXPECT_GT(shown.size(), 200u);

  // A grid of them, for a person to look at.
  Screen screen({16 * 36 + 32, 4 * 36 + 32}, [&](Window&, App&) {
    // Cells of 36 px wrap after 16 in the 608 px window, since 16 * 36 plus 32 of padding fills
    // it.
    Div grid =
        div().size_full().padding(16).flex_row().flex_wrap().font_family("JetBrains Mono").text_size(26);
    // Four rows of 16 make 64 cells; further sequences would run past the window's bottom.
    for (std::size_t i = 0; i < shown.size() && i < 64; ++i)
      grid.child(div().w(36).h(36).child(text(shown[i])));
    return AnyElement(std::move(grid));
  });
  for (float scale : {1.0f, 2.0f}) {
    const QImage image = screen.shoot(scale == 1 ? "emoji_fe0f_grid_1x" : "emoji_fe0f_grid_2x", scale);
    // White page and grey pixels do not count as coloured, so emoji painted without colour would
    // fail here.
    EXPECT_GT(support::count_pixels(image, image.rect(), support::is_coloured), 500);
  }
}

}  // namespace
