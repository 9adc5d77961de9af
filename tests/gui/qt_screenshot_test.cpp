#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/qt_text_system.h"
#include "gui/qt/qt_window.h"
#include "gui/qt/screenshot.h"
#include "gui/scene.h"
#include "gui/text.h"
#include "gui/window.h"
#include "tests/common/temp_dir.h"
#include "tests/gui/support/qt_support.h"

namespace {

using namespace gui;
namespace support = testing_support;

const Rgba kPage = rgb(0xf2f2f2);

class MemoryAssets final : public AssetSource {
 public:
  explicit MemoryAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  std::optional<std::string> load(std::string_view path) const override {
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> list(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
};

QImage render(const Scene& scene, Size size, std::shared_ptr<const AssetSource> assets = nullptr) {
  Scene with_page;
  with_page.push(Quad{{{0, 0}, size}, {}, solid_background(kPage), {}, {}});
  for (const Primitive& p : scene.primitives()) with_page.push(p);
  return qt::render_scene(with_page, size, 1, support::qt_text_system_with_fonts(), std::move(assets));
}

int channel_distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

const QColor kPageColour(0xf2, 0xf2, 0xf2);

TEST(QtScreenshot, RoundedBorderedShadowedGradientCard) {
  support::start_offscreen_qt();
  const Bounds card{{40, 30}, {240, 140}};
  Scene scene;
  scene.push(Shadow{card.offset({0, 10}), CornersF::all(18), rgba(0x00000080), 20});
  scene.push(Quad{card, CornersF::all(18), linear_gradient(90, {rgb(0x2563eb), 0}, {rgb(0xdb2777), 1}),
                  EdgesF::all(3), rgb(0x111111)});
  const QImage image = render(scene, {320, 220});
  ASSERT_TRUE(qt::save_png(image, support::screenshot_path("qt_card")));

  const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
  // The gradient runs from blue on the left to pink on the right, inside the border.
  EXPECT_LT(channel_distance(at(50, 100), QColor(0x25, 0x63, 0xeb)), 60);
  EXPECT_LT(channel_distance(at(270, 100), QColor(0xdb, 0x27, 0x77)), 60);
  const QColor middle = at(160, 100);
  EXPECT_GT(middle.red(), 0x25 + 40);
  EXPECT_GT(middle.blue(), 0x77 + 20);
  // A dark border all around.
  for (const QPoint p : {QPoint(41, 100), QPoint(278, 100), QPoint(160, 31), QPoint(160, 168)})
    EXPECT_LT(at(p.x(), p.y()).lightness(), 40) << p.x() << "," << p.y();
  // The corners are cut round: the bounding box's corner pixel shows what lies behind.
  EXPECT_NE(at(41, 31), at(160, 31));
  EXPECT_GT(at(41, 31).lightness(), 100);
  // The shadow darkens the page below the card and fades out with distance.
  const int below = at(160, 180).lightness(), further = at(160, 200).lightness();
  EXPECT_LT(below, kPageColour.lightness() - 30);
  EXPECT_GT(further, below);
  EXPECT_EQ(at(5, 5), kPageColour);  // far away the page is untouched
}

TEST(QtScreenshot, TextLineWithBoldRunAndEmoji) {
  auto& system = support::qt_text_system_with_fonts();
  // The same word twice, the second time bold, then an underlined emoji.
  const std::string text = "nota nota 😀";
  Font regular;
  regular.family = "JetBrains Mono";
  Font bold = regular;
  bold.weight = FontWeight{FontWeight::BOLD};
  std::vector<TextRun> runs(3);
  for (TextRun& r : runs) {
    r.font = regular;
    r.color = rgb(0x202020);
  }
  runs[0].len = 5;  // "nota "
  runs[1].len = 4;  // "nota"
  runs[1].font = bold;
  runs[2].len = text.size() - 9;  // " 😀"
  runs[2].underline = UnderlineStyle{rgb(0x2563eb), 2, false};
  auto line = std::make_shared<ShapedLine>(system.shape_line(text, 24, runs));

  Scene scene;
  scene.push(TextLine{{10, 10}, 36, line});
  const QImage image = render(scene, {240, 56});
  ASSERT_TRUE(qt::save_png(image, support::screenshot_path("qt_text_line")));

  const auto x_of = [&](std::size_t index) { return static_cast<int>(10 + line->x_for_index(index)); };
  const auto is_ink = [](QColor c) { return c.lightness() < 110; };
  const int regular_ink = support::count_pixels(image, QRect(x_of(0), 10, x_of(4) - x_of(0), 36), is_ink);
  const int bold_ink = support::count_pixels(image, QRect(x_of(5), 10, x_of(9) - x_of(5), 36), is_ink);
  EXPECT_GT(regular_ink, 50);
  EXPECT_GT(bold_ink, regular_ink * 6 / 5);  // the bold word is clearly heavier
  // The emoji is in colour; the words are not.
  EXPECT_GT(support::count_pixels(image, QRect(x_of(10), 0, 240 - x_of(10), 56), support::is_coloured), 150);
  EXPECT_EQ(support::count_pixels(image, QRect(0, 0, x_of(9), 56), support::is_coloured), 0);
  // The underline of the last run is blue, below the baseline under the emoji.
  int blue_below = 0;
  for (int y = 36; y < 56; ++y) {
    const QColor c = image.pixelColor(x_of(10) + 4, y);
    if (c.blue() > 180 && c.red() < 120) ++blue_below;
  }
  EXPECT_GE(blue_below, 1);
}

TEST(QtScreenshot, TintedSvgIcon) {
  support::start_offscreen_qt();
  // A ring drawn in the current colour, like the icon set's outline icons.
  const std::string ring =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="4"><circle cx="12" cy="12" r="8"/></svg>)";
  auto assets = std::make_shared<MemoryAssets>(std::map<std::string, std::string>{{"icons/ring.svg", ring}});
  Scene scene;
  scene.push(SvgMask{{{8, 8}, {48, 48}}, "icons/ring.svg", rgb(0x16a34a)});
  scene.push(SvgMask{{{64, 8}, {48, 48}}, "icons/missing.svg", rgb(0x16a34a)});
  const QImage image = render(scene, {120, 64}, assets);
  ASSERT_TRUE(qt::save_png(image, support::screenshot_path("qt_svg_tinted")));

  // On the ring (radius 8 of 24 units, i.e. 16 px from the centre at 48 px) the tint shows.
  const QColor on_ring = image.pixelColor(32 + 16, 32);
  EXPECT_LT(channel_distance(on_ring, QColor(0x16, 0xa3, 0x4a)), 30);
  EXPECT_EQ(image.pixelColor(32, 32), kPageColour);  // the hole in the middle stays clear
  EXPECT_EQ(image.pixelColor(8, 8), kPageColour);    // and so do the corners
  // A missing asset paints nothing.
  EXPECT_EQ(support::count_pixels(image, QRect(64, 0, 56, 64),
                                  [](QColor c) { return c != QColor(0xf2, 0xf2, 0xf2); }),
            0);
}

TEST(QtScreenshot, RoundedClipsAndOpacityGroups) {
  support::start_offscreen_qt();
  Scene scene;
  // A square clipped to a circle.
  scene.push(PushClip{{{10, 10}, {60, 60}}, CornersF::all(30)});
  scene.push(Quad{{{0, 0}, {80, 80}}, {}, solid_background(rgb(0xdc2626)), {}, {}});
  scene.push(PopClip{});
  // Two overlapping opaque squares inside a half-transparent group: the group fades as one picture,
  // so the overlap is no darker than the rest.
  scene.push(PushOpacity{0.5f});
  scene.push(Quad{{{90, 10}, {40, 40}}, {}, solid_background(rgb(0x1d4ed8)), {}, {}});
  scene.push(Quad{{{110, 30}, {40, 40}}, {}, solid_background(rgb(0x1d4ed8)), {}, {}});
  scene.push(PopOpacity{});
  const QImage image = render(scene, {160, 80});
  ASSERT_TRUE(qt::save_png(image, support::screenshot_path("qt_clip_opacity")));

  EXPECT_EQ(image.pixelColor(40, 40), QColor(0xdc, 0x26, 0x26));
  EXPECT_EQ(image.pixelColor(13, 13), kPageColour);  // outside the circle, inside its square
  EXPECT_EQ(image.pixelColor(5, 40), kPageColour);
  const QColor alone = image.pixelColor(95, 15), overlap = image.pixelColor(120, 40);
  EXPECT_LE(channel_distance(alone, overlap), 3);
  // Half of the blue over the page.
  EXPECT_NEAR(alone.blue(), (0xd8 + 0xf2) / 2, 3);
  EXPECT_NEAR(alone.red(), (0x1d + 0xf2) / 2, 3);

  // On a display with two device pixels per logical pixel everything lands at twice the coordinates.
  Scene with_page;
  with_page.push(Quad{{{0, 0}, {160, 80}}, {}, solid_background(kPage), {}, {}});
  for (const Primitive& p : scene.primitives()) with_page.push(p);
  const QImage sharp =
      qt::render_scene(with_page, {160, 80}, 2, support::qt_text_system_with_fonts(), nullptr);
  ASSERT_EQ(sharp.size(), QSize(320, 160));
  EXPECT_EQ(sharp.pixelColor(80, 80), QColor(0xdc, 0x26, 0x26));
  EXPECT_EQ(sharp.pixelColor(26, 26), kPageColour);
  EXPECT_LE(channel_distance(sharp.pixelColor(190, 30), alone), 3);
  EXPECT_LE(channel_distance(sharp.pixelColor(240, 80), alone), 3);
  EXPECT_EQ(sharp.pixelColor(310, 10), kPageColour);
}

// Opacity groups composite whole pictures; where their children do not overlap, that must look
// exactly like painting each child with its colour's alpha multiplied by the groups' opacities.
TEST(QtScreenshot, NestedOpacityGroupsMatchTheUnlayeredBlend) {
  support::start_offscreen_qt();
  auto& text_system = support::qt_text_system_with_fonts();
  const float outer = 0.6f, inner = 0.5f;
  // The children, each with the opacity its groups give it: a rounded quad at fractional
  // coordinates, a triangle, text, and in the inner group another quad (a border would overlap its fill).
  const auto text_line = [&](float alpha) {
    TextRun run;
    run.font.family = "JetBrains Mono";
    run.color = rgb(0x14532d).with_alpha(alpha);
    run.len = 7;
    const std::vector<TextRun> runs{run};
    return std::make_shared<ShapedLine>(text_system.shape_line("opacity", 18, runs));
  };
  const auto children = [&](Scene& scene, Point at, float outer_alpha, float inner_alpha, bool grouped) {
    const auto quad = [&](Bounds b, Rgba colour, float alpha) {
      Quad q{b.offset(at), CornersF::all(6), solid_background(colour.with_alpha(alpha)), {}, {}};
      return q;
    };
    scene.push(quad({{10.5f, 10.25f}, {40, 30}}, rgb(0xdc2626), outer_alpha));
    scene.push(PathFill{{at + Point{60, 10}, at + Point{90, 10}, at + Point{75, 40}},
                        rgb(0x7c3aed).with_alpha(outer_alpha)});
    scene.push(TextLine{at + Point{10, 50}, 24, text_line(outer_alpha)});
    std::optional<std::size_t> group;
    if (grouped) group = scene.begin_opacity(inner);
    scene.push(quad({{100, 12.5f}, {36, 36}}, rgb(0x1d4ed8), inner_alpha));
    if (group) scene.end_opacity(*group);
  };
  struct Case {
    std::string name;
    float scale;
    Point at;  // where the children are drawn
    std::optional<Bounds> clip;
  };
  const std::vector<Case> cases = {
      {"at one device pixel per pixel", 1, {0, 0}, std::nullopt},
      {"at two device pixels per pixel", 2, {0, 0}, std::nullopt},
      {"at fractional coordinates", 1.5f, {3.3f, 1.7f}, std::nullopt},
      {"inside a clip", 1, {0, 0}, Bounds{{20, 5}, {95, 50}}},
      {"partly outside the picture", 1, {-20, -15}, std::nullopt},
  };
  for (const Case& c : cases) {
    Scene layered, flat;
    for (Scene* scene : {&layered, &flat}) {
      scene->push(Quad{{{0, 0}, {160, 90}}, {}, solid_background(kPage), {}, {}});
      if (c.clip) scene->push(PushClip{*c.clip, {}});
    }
    const std::size_t group = layered.begin_opacity(outer);
    children(layered, c.at, 1, 1, true);
    layered.end_opacity(group);
    children(flat, c.at, outer, outer * inner, false);
    for (Scene* scene : {&layered, &flat})
      if (c.clip) scene->push(PopClip{});
    const QImage a = qt::render_scene(layered, {160, 90}, c.scale, text_system, nullptr);
    const QImage b = qt::render_scene(flat, {160, 90}, c.scale, text_system, nullptr);
    if (&c == &cases.front()) {
      ASSERT_TRUE(qt::save_png(a, support::screenshot_path("qt_nested_opacity")));
    }
    ASSERT_EQ(a.size(), b.size()) << c.name;
    int worst = 0, painted = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QColor pa = a.pixelColor(x, y), pb = b.pixelColor(x, y);
        worst = std::max({worst, std::abs(pa.red() - pb.red()), std::abs(pa.green() - pb.green()),
                          std::abs(pa.blue() - pb.blue())});
        if (pa != kPageColour) ++painted;
      }
    EXPECT_LE(worst, 3) << c.name;
    EXPECT_GT(painted, 1000 * c.scale * c.scale / (c.clip ? 2 : 1)) << c.name;  // the groups did paint
  }
}

TEST(QtScreenshot, ImagesFromFilesFitAndRoundTheirCorners) {
  support::start_offscreen_qt();
  testing_support::TempDir dir;
  // 40 x 20: red on the left half, green on the right.
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(QColor(0, 200, 0));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) picture.setPixelColor(x, y, QColor(200, 0, 0));
  const std::string path = (dir / "halves.png").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));

  Scene scene;
  scene.push(Image{{{0, 0}, {40, 40}}, path, ObjectFit::Contain, {}, 0});
  scene.push(Image{{{50, 0}, {40, 40}}, path, ObjectFit::Cover, {}, 0});
  scene.push(Image{{{100, 0}, {40, 40}}, path, ObjectFit::Cover, CornersF::all(12), 0});
  scene.push(Image{{{150, 0}, {40, 40}}, (dir / "missing.png").string(), ObjectFit::Cover, {}, 0});
  const QImage image = render(scene, {200, 40});
  ASSERT_TRUE(qt::save_png(image, support::screenshot_path("qt_images")));

  const QColor red(200, 0, 0), green(0, 200, 0);
  const auto near = [](QColor a, QColor b) { return channel_distance(a, b) < 30; };
  // Contain: the whole picture, letterboxed above and below.
  EXPECT_EQ(image.pixelColor(10, 4), kPageColour);
  EXPECT_TRUE(near(image.pixelColor(10, 20), red));
  EXPECT_TRUE(near(image.pixelColor(30, 20), green));
  // Cover: the picture fills the box and is cut at the sides, so the middle holds the red-green seam.
  EXPECT_TRUE(near(image.pixelColor(52, 2), red));
  EXPECT_TRUE(near(image.pixelColor(66, 38), red));
  EXPECT_TRUE(near(image.pixelColor(74, 20), green));
  // Rounded corners show the page.
  EXPECT_EQ(image.pixelColor(100, 0), kPageColour);
  EXPECT_TRUE(near(image.pixelColor(110, 20), red));
  // A missing file leaves its box empty.
  EXPECT_EQ(image.pixelColor(170, 20), kPageColour);
}

// A whole view through the Qt platform on the offscreen display: element tree, layout, paint and
// rasterisation, as the application's window would show it.
class CardView {
 public:
  AnyElement render(Window&, Context<CardView>&) {
    return div()
        .w(percent(100))
        .h(percent(100))
        .bg(rgb(0xf2f2f2))
        .padding(24)
        .font_family("JetBrains Mono")
        .child(div()
                   .id("card")
                   .w(200)
                   .h(90)
                   .padding(12)
                   .rounded(12)
                   .border(2)
                   .border_color(rgb(0x111111))
                   .bg(linear_gradient(180, {rgb(0xffffff), 0}, {rgb(0xbfdbfe), 1}))
                   .shadow({BoxShadow{rgba(0x00000066), {0, 6}, 12, 0}})
                   .text_size(18)
                   .text_color(rgb(0x1e3a8a))
                   .child(text("Cartão 😀")));
  }
};

TEST(QtScreenshot, ViewRenderedThroughTheQtPlatform) {
  support::start_offscreen_qt();
  qt::QtPlatform platform;
  for (const char* path : {support::kJetBrainsMonoRegular, support::kNotoColorEmoji}) {
    const auto bytes = support::read_file_bytes(path);
    ASSERT_TRUE(platform.text_system().add_font(bytes));
  }
  App app(platform);
  WindowOptions options;
  options.show = false;
  options.bounds = Bounds{{0, 0}, {300, 160}};
  std::optional<Entity<CardView>> view;  // the window holds its root weakly
  Window& window = app.open_window(options, [&](Window&, App& a) {
    view = a.new_entity<CardView>([](Context<CardView>&) { return CardView(); });
    return AnyView(*view);
  });
  auto image = qt::screenshot(window);
  ASSERT_TRUE(image) << image.error().message;
  ASSERT_TRUE(qt::save_png(*image, support::screenshot_path("qt_view_card")));

  const QColor page(0xf2, 0xf2, 0xf2);
  EXPECT_EQ(image->pixelColor(5, 5), page);
  // The card: a dark border at its left edge, a gradient from white at the top to light blue below.
  EXPECT_LT(image->pixelColor(25, 70).lightness(), 60);
  const QColor top = image->pixelColor(200, 30), bottom = image->pixelColor(200, 108);
  EXPECT_GT(top.lightness(), bottom.lightness());
  EXPECT_GT(bottom.blue(), bottom.red() + 30);
  // The shadow under the card, and the text in its colour with the emoji in colour.
  EXPECT_LT(image->pixelColor(120, 120).lightness(), page.lightness() - 15);
  EXPECT_GT(support::count_pixels(*image, QRect(36, 36, 176, 30),
                                  [](QColor c) { return c.blue() > c.red() + 60 && c.lightness() < 120; }),
            20);
  EXPECT_GT(
      support::count_pixels(*image, QRect(36, 36, 176, 30),
                            [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 100; }),
      10);
}

}  // namespace

namespace {

TEST(QtWindowOptions, FixedSizeWhenNotResizable) {
  support::start_offscreen_qt();
  qt::QtPlatform platform;
  App app(platform);
  std::optional<Entity<CardView>> view;
  auto open = [&](bool resizable) -> QWindow& {
    WindowOptions options;
    options.show = false;
    options.resizable = resizable;
    options.bounds = Bounds{{0, 0}, {300, 160}};
    Window& window = app.open_window(options, [&](Window&, App& a) {
      view = a.new_entity<CardView>([](Context<CardView>&) { return CardView(); });
      return AnyView(*view);
    });
    return dynamic_cast<qt::QtWindow&>(window.platform_window()).native();
  };
  QWindow& fixed = open(false);
  EXPECT_EQ(fixed.minimumSize(), QSize(300, 160));
  EXPECT_EQ(fixed.maximumSize(), QSize(300, 160));
  QWindow& free = open(true);
  EXPECT_NE(free.maximumSize(), QSize(300, 160));
}

}  // namespace
