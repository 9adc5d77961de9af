// Opening a big page in the page editor: a 2 MB page of typical Markdown (headings, paragraphs with
// marks, lists, tasks, quotes, code, tables) set into a `BlockEditor` in a 780 x 580 window on Qt's
// offscreen platform, then its first two frames. A page this size must open in a moment and keep the
// process small, since only about twenty rows are ever on screen.
//
//   BM_OpenBigPage   set_value of the page and the first frames; counters: the blocks, the process's
//                    peak resident memory (VmHWM) and its growth over the load, in MB, and that growth
//                    per block in bytes (the page, its blocks and their inputs, nearly all never drawn)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench/support/editor_column.h"
#include "bench/support/process_status.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/window.h"
#include "input/actions.h"
#include "input/state.h"
#include "kit/popup_menu.h"
#include "src/app_theme.h"
#include "src/assets.h"
#include "src/block_editor.h"

namespace {

using block_editor::BlockEditor;

constexpr gui::Size kWindowSize{780, 580};
constexpr size_t kPageBytes = 1'998'800;

// Blocks of every common kind, repeated until the page holds about `bytes` bytes.
std::string page_of_bytes(size_t bytes) {
  const char* const pattern[] = {
      "## Uma seção da nota",
      "Um parágrafo com **negrito**, *itálico* e `código` no meio de algumas palavras a mais.",
      "- um item de lista com texto\n- e outro item logo abaixo",
      "1. um item numerado\n2. o segundo item",
      "- [ ] uma tarefa por fazer",
      "- [x] uma tarefa feita",
      "> uma citação curta",
      "```cpp\nint main() {\n  return 0;\n}\n```",
      "| a | b |\n| --- | --- |\n| 1 | 2 |",
      "Outro parágrafo, mais longo, que quebra em duas linhas na coluna do documento quando a janela é "
      "estreita como esta, e segue com mais algumas palavras para encher a linha.",
  };
  std::string out;
  for (size_t i = 0;; ++i) {
    const std::string_view part = pattern[i % std::size(pattern)];
    if (out.size() + part.size() + 2 > bytes) break;
    out.append(part);
    out.append(2, '\n');
  }
  return out;
}

void BM_OpenBigPage(benchmark::State& state) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
  const std::string markdown = page_of_bytes(kPageBytes);
  size_t blocks = 0;
  double before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<gui::qt::QtPlatform> platform;
    platform.emplace();
    assets::register_fonts(platform->text_system());
    std::optional<gui::App> app;
    app.emplace(*platform);
    auto source = std::make_shared<assets::Assets>();
    app->set_asset_source(source);
    platform->set_asset_source(source);
    input::state::init(*app);
    kit::popup_menu::init(*app);
    block_editor::init(*app);
    app_theme::apply(false, *app);
    gui::WindowOptions options;
    options.bounds = gui::Bounds{{0, 0}, kWindowSize};
    std::optional<gui::Entity<bench::EditorColumn>> column;
    gui::Window* window = &app->open_window(options, [&](gui::Window& w, gui::App& a) {
      auto editor =
          a.new_entity<BlockEditor>([&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(w, c); });
      column = a.new_entity<bench::EditorColumn>([&](auto&) {
        return bench::EditorColumn{editor, gui::ScrollHandle()};
      });
      return gui::AnyView(*column);
    });
    QCoreApplication::processEvents();
    before = bench::status_megabytes("self", "VmRSS");
    state.ResumeTiming();

    const bench::EditorColumn& view = column->read(*app);
    view.editor.update(*app, [&](BlockEditor& e, gui::Context<BlockEditor>& c) {
      e.set_scroll_handle(view.scroll);
      e.set_value(markdown, *window, c);
    });
    for (int i = 0; i < 2; ++i) {
      window->refresh();
      window->draw();
    }

    state.PauseTiming();
    blocks = view.editor.read(*app).document.blocks.size();
    app->close_window(*window);
    state.ResumeTiming();
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["peak_MB"] = bench::status_megabytes("self", "VmHWM");
  const double growth = bench::status_megabytes("self", "VmHWM") - before;
  state.counters["growth_MB"] = growth;
  if (blocks > 0) state.counters["growth_per_block_B"] = growth * 1024 * 1024 / static_cast<double>(blocks);
}
BENCHMARK(BM_OpenBigPage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
