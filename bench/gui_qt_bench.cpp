// Paint time of one full frame through the Qt backend: 2,000 quads (rounded, bordered, some with
// gradients) and 200 shaped text lines at 1280x800, rasterised by QPainter into an offscreen picture.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/qt/application.h"
#include "gui/qt/qt_text_system.h"
#include "gui/qt/scene_painter.h"
#include "gui/scene.h"

namespace {

using namespace gui;

// Times ScenePainter drawing one prepared Scene into a QImage. build_frame lays out the quads and
// shapes the text with the shared font system from text_system, and BM_PaintFrame calls it before
// the loop, so layout and shaping stay out of the measured time. The painter is given the same
// text system that shaped the lines. Each iteration clears and repaints one reused image.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kQuads = 2000;
constexpr int kTextLines = 200;

// file_size throws when the path does not exist, so a missing font fails here and never reaches
// add_font.
std::vector<std::byte> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::byte> bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

qt::QtTextSystem& text_system() {
  static qt::QtTextSystem* system = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin when the application is constructed, so the variable has to be
    // set first. The 0 above keeps a value already in the environment.
    qt::application();
    auto* created = new qt::QtTextSystem;
    for (const char* path : {"/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
                             "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}) {
      const auto bytes = read_bytes(path);
      if (!created->add_font(bytes)) std::abort();
    }
    return created;
  }();
  return *system;
}

Scene build_frame() {
  auto& system = text_system();
  Scene scene;
  // A grid of cards in the manner of a sidebar and a page of blocks.
  for (int i = 0; i < kQuads; ++i) {
    // Positions wrap 60 and 30 pixels short of the edges, so a 56 by 24 quad stays inside the
    // image: i = 33 gives 1221 % 1220 = 1.
    const float x = static_cast<float>((i * 37) % (kWidth - 60));
    const float y = static_cast<float>((i * 53) % (kHeight - 30));
    Quad quad;
    quad.bounds = {{x, y}, {56, 24}};
    quad.corner_radii = CornersF::all(i % 3 == 0 ? 0.0f : 6.0f);
    quad.background = i % 5 == 0 ? linear_gradient(135, {rgb(0x2563eb), 0}, {rgb(0xdb2777), 1})
                                 : solid_background(rgba(0x20406080 + static_cast<std::uint32_t>(i % 64)));
    if (i % 2 == 0) {
      quad.border_widths = EdgesF::all(1);
      quad.border_color = rgb(0x333333);
    }
    scene.push(quad);
  }
  Font font;
  font.family = "JetBrains Mono";
  for (int i = 0; i < kTextLines; ++i) {
    const std::string text = "Linha " + std::to_string(i) + " de uma nota com acentuação e um emoji 😀";
    TextRun run;
    // Counted in bytes, so the single run covers the whole UTF-8 string.
    run.len = text.size();
    run.font = font;
    run.color = rgb(0x202020);
    const std::vector<TextRun> runs{run};
    auto line = std::make_shared<ShapedLine>(system.shape_line(text, 14, runs));
    // Two columns, at x 20 and 660, with rows only 8 pixels apart, so neighbouring rows overlap; i
    // = 199 lands at y = 99 * 8 = 792.
    scene.push(TextLine{{static_cast<float>(20 + (i % 2) * 640), static_cast<float>((i / 2) * 8)}, 20, line});
  }
  return scene;
}

void BM_PaintFrame(benchmark::State& state) {
  const Scene scene = build_frame();
  qt::ScenePainter painter(text_system(), nullptr);
  QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // The clear is timed too; without it each frame would blend over the last.
    target.fill(Qt::white);
    QPainter qt_painter(&target);
    painter.paint(qt_painter, scene, 1);
    qt_painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["primitives"] = static_cast<double>(scene.size());
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

}  // namespace
