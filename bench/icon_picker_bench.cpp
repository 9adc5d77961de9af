// The icon picker over the whole emoji catalogue (3,944 entries) and the Iconoir set (1,671 paths),
// in a headless 780 x 580 window. Goal: opening the picker and filtering per keystroke within 4 ms.
//
// - BM_OpenPicker: a reset for a page (search cleared, every category rebuilt) and the next frame.
// - BM_EmojiKeystroke: one keystroke of "gato" and back, each a new filter over the catalogue, then
//   the frame that draws the grid (only its visible lines are built).
// - BM_EmojiRebuildAlone: the filter over the catalogue without drawing.
// - BM_IconKeystroke: the same keystrokes in the Iconoir tab, with the Portuguese aid ("casa").
// - BM_CheckedImage: drawing a page icon image already checked: the open and fstat of the cache key.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <array>
#include <optional>
#include <string>

#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "src/icon_picker.h"
#include "tests/common/temp_dir.h"

namespace {

using icon_picker::IconPicker;
using InputState = ::input::state::InputState;

struct Bench {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::Entity<IconPicker>> picker;

  Bench() {
    ::input::state::init(cx.app());
    window = &cx.open_window({780, 580}, [&](gui::Window& w, gui::App& app) {
      picker = app.new_entity<IconPicker>([&](gui::Context<IconPicker>& c) {
        return IconPicker::new_({"🐱", "🍕", "velmora:icon:svg:iconoir/regular/star.svg"}, w, c);
      });
      return gui::AnyView(*picker);
    });
    cx.run_until_parked();
  }
  void reset(std::optional<std::string> value) {
    picker->update(cx.app(), [&](IconPicker& p, IconPicker::Cx& c) { p.reset(value, *window, c); });
    cx.run_until_parked();
  }
  void type(const std::string& text) {
    picker->read(cx.app()).search.update(
        cx.app(), [&](InputState& s, gui::Context<InputState>& c) { s.set_value(text, *window, c); });
    cx.run_until_parked();
  }
};

const std::array<const char*, 8> kEmojiKeys{"g", "ga", "gat", "gato", "gat", "ga", "g", ""};
const std::array<const char*, 8> kIconKeys{"c", "ca", "cas", "casa", "cas", "ca", "c", ""};

void BM_OpenPicker(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.reset("🐱");
    benchmark::DoNotOptimize(b.picker->read(b.cx.app()).rows.size());
  }
}
BENCHMARK(BM_OpenPicker)->Unit(benchmark::kMillisecond);

void BM_EmojiKeystroke(benchmark::State& state) {
  Bench b;
  std::size_t i = 0;
  for (auto _ : state) {
    b.type(kEmojiKeys[i++ % kEmojiKeys.size()]);
    benchmark::DoNotOptimize(b.picker->read(b.cx.app()).rows.size());
  }
}
BENCHMARK(BM_EmojiKeystroke)->Unit(benchmark::kMillisecond);

void BM_EmojiRebuildAlone(benchmark::State& state) {
  Bench b;
  b.type("a");
  for (auto _ : state) {
    b.picker->update(b.cx.app(), [](IconPicker& p, IconPicker::Cx& c) { p.rebuild(c); });
    benchmark::DoNotOptimize(b.picker->read(b.cx.app()).rows.size());
  }
}
BENCHMARK(BM_EmojiRebuildAlone)->Unit(benchmark::kMillisecond);

void BM_IconKeystroke(benchmark::State& state) {
  Bench b;
  b.reset("velmora:icon:svg:iconoir/regular/star.svg");
  std::size_t i = 0;
  for (auto _ : state) {
    b.type(kIconKeys[i++ % kIconKeys.size()]);
    benchmark::DoNotOptimize(b.picker->read(b.cx.app()).rows.size());
  }
}
BENCHMARK(BM_IconKeystroke)->Unit(benchmark::kMillisecond);

void BM_CheckedImage(benchmark::State& state) {
  testing_support::TempDir dir;
  const std::string path = (dir / "icon.png").string();
  QImage picture(256, 256, QImage::Format_ARGB32);
  picture.fill(QColor(40, 120, 200));
  if (!picture.save(QString::fromStdString(path))) state.SkipWithError("cannot write the picture");
  for (auto _ : state) benchmark::DoNotOptimize(icon_picker::load_image_file(path).has_value());
}
BENCHMARK(BM_CheckedImage)->Unit(benchmark::kMicrosecond);

}  // namespace
