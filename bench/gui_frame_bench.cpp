// One whole frame of a page of rows in a real window on Qt's offscreen platform: the views render,
// the tree is laid out with real fonts, prepainted, painted, and the scene is rasterised into the
// window. About 20 rows are in view at a time, so a frame should cost what is on screen, not what
// the page holds: compare the row counts of one benchmark with each other.
//
//   BM_TextRows            rows of plain text, unchanged from frame to frame
//   BM_BlockInputRows      rows of block inputs (auto-growing, block mode)
//   BM_RowsWithHiddenTools text rows with no tool bar (arg 0), one at opacity 0 (arg 1), or one
//                          shown (arg 2)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/block_input_page.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/text.h"
#include "gui/window.h"
#include "input/actions.h"
#include "input/state.h"

namespace {

constexpr gui::Size kWindowSize{780, 580};
constexpr float kRowHeight = 28;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFamily = "DejaVu Sans";

std::vector<std::byte> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

// An app on the Qt platform with one window whose root view the benchmark gives.
class Screen {
 public:
  Screen() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::qt::application();
    platform_.emplace();
    if (!platform_->text_system().add_font(read_bytes(kFontFile))) std::abort();
    app_.emplace(*platform_);
    input::state::init(*app_);
  }
  ~Screen() {
    if (window_) app_->close_window(*window_);
  }

  gui::App& app() { return *app_; }
  gui::Window& open(std::function<gui::AnyView(gui::Window&, gui::App&)> build) {
    gui::WindowOptions options;
    options.bounds = gui::Bounds{{0, 0}, kWindowSize};
    window_ = &app_->open_window(options, std::move(build));
    QCoreApplication::processEvents();
    frame();
    frame();
    return *window_;
  }
  // One frame drawn now, as the window draws it when a view notifies.
  void frame() {
    window_->refresh();
    window_->draw();
  }

 private:
  std::optional<gui::qt::QtPlatform> platform_;
  std::optional<gui::App> app_;
  gui::Window* window_ = nullptr;
};

gui::Div page() {
  return gui::div().id("page").size_full().flex_col().overflow_y_scroll().padding(12).gap(2);
}

struct TextRows {
  // The rows' texts, as a view holds its model: made once, copied into the elements every frame.
  std::vector<std::string> texts;
  int tools = 0;  // 0: none, 1: at opacity 0, 2: shown
  gui::AnyElement render(gui::Window&, gui::Context<TextRows>&) {
    auto list = page();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      auto row = gui::div()
                     .id(gui::ElementId("row", i))
                     .flex_row()
                     .items_center()
                     .gap(6)
                     .h(kRowHeight)
                     .flex_shrink_0()
                     .child(gui::div().flex_1().child(gui::text(texts[i])));
      if (tools != 0) {
        // Hover tools: present for the pointer, invisible until hovered.
        auto tools_bar = gui::div().id("tools").flex_row().gap(2).opacity(tools == 1 ? 0.0f : 1.0f);
        for (int t = 0; t < 3; ++t)
          tools_bar.child(gui::div()
                              .id(gui::ElementId("tool", static_cast<std::uint64_t>(t)))
                              .size(20)
                              .rounded(4)
                              .bg(gui::rgb(0xe0e0e0))
                              .on_click([](const gui::ClickEvent&, gui::Window&, gui::App&) {})
                              .child(gui::text("+")));
        row.child(std::move(tools_bar));
      }
      list.child(std::move(row));
    }
    return gui::div().size_full().font_family(kFamily).text_size(15).child(std::move(list));
  }
};

struct BlockRows {
  std::vector<gui::Entity<input::state::InputState>> inputs;
  gui::AnyElement render(gui::Window&, gui::Context<BlockRows>&) {
    return gui::div().size_full().font_family(kFamily).text_size(15).child(bench::block_input_column(inputs));
  }
};

void text_rows(benchmark::State& state, int tools) {
  Screen screen;
  const auto rows = static_cast<std::size_t>(state.range(0));
  auto& window = screen.open([&](gui::Window&, gui::App& app) {
    return gui::AnyView(app.new_entity<TextRows>([&](gui::Context<TextRows>&) {
      TextRows view;
      for (std::size_t i = 0; i < rows; ++i) view.texts.push_back(bench::row_text(i));
      view.tools = tools;
      return view;
    }));
  });
  for (auto _ : state) screen.frame();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["painted"] = static_cast<double>(window.scene().elements().size());
  state.counters["primitives"] = static_cast<double>(window.scene().size());
}

void BM_TextRows(benchmark::State& state) {
  text_rows(state, 0);
}
BENCHMARK(BM_TextRows)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RowsWithHiddenTools(benchmark::State& state) {
  text_rows(state, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_RowsWithHiddenTools)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Unit(benchmark::kMillisecond);

void BM_BlockInputRows(benchmark::State& state) {
  Screen screen;
  const auto rows = static_cast<std::size_t>(state.range(0));
  auto& window = screen.open([&](gui::Window& w, gui::App& app) {
    return gui::AnyView(app.new_entity<BlockRows>([&](gui::Context<BlockRows>& cx) {
      BlockRows view;
      view.inputs = bench::block_inputs(w, cx, rows);
      return view;
    }));
  });
  for (auto _ : state) screen.frame();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["painted"] = static_cast<double>(window.scene().elements().size());
}
BENCHMARK(BM_BlockInputRows)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
