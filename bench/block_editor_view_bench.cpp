// One keystroke in the page editor and the frame that shows it, in a real window on Qt's offscreen
// platform with the application's fonts and icons: the editor sits in a scrolled document column in a
// 780 x 580 window, as in the main view, scrolled to the middle of the page, with the caret in a block
// on screen. Pages of 100, 1,000 and 10,000 blocks of mixed kinds (headings, paragraphs with marks,
// bullets, numbered items, tasks, quotes, code, dividers, tables): about twenty rows are in view at a
// time, so a frame should cost what is on screen, not what the page holds.
//
//   BM_KeystrokeToFrame/<blocks>   one character typed into the focused block input, then the frame
//   BM_ScrollStepToFrame/<blocks>  one wheel step down the page (three lines), then its frame and
//                                  the one more that rows coming into view from their spacers ask
//                                  for; back to the top at the end of the page
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/editor_column.h"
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
// A wheel step takes the frame that shows it and, when rows come into view from their spacers, one
// more. The fade of the gutter tools of the row now under the pointer runs on over later frames,
// which the display paces: drawn back to back they would be a hundred frames of one animation.
constexpr int kMaxFramesPerStep = 2;

// Eleven blocks of every kind the view draws, repeated until the page holds `blocks` blocks.
std::string page_of(size_t blocks) {
  const char* const pattern[] = {
      "## Uma seção da nota",
      "Um parágrafo com **negrito**, *itálico* e `código` no meio de algumas palavras a mais.",
      "- um item de lista com texto",
      "1. um item numerado",
      "- [ ] uma tarefa por fazer",
      "- [x] uma tarefa feita",
      "> uma citação curta",
      "```cpp\nint main() { return 0; }\n```",
      "---",
      "| a | b |\n| --- | --- |\n| 1 | 2 |",
      "Outro parágrafo, mais longo, que quebra em duas linhas na coluna do documento quando a janela é "
      "estreita como esta.",
  };
  std::vector<std::string_view> parts;
  for (size_t i = 0; i < blocks; ++i) parts.emplace_back(pattern[i % std::size(pattern)]);
  std::string out;
  for (const std::string_view part : parts) {
    out.append(part);
    out.append(2, '\n');
  }
  return out;
}

gui::Keystroke typed_letter() {
  gui::Keystroke keystroke = *gui::Keystroke::parse("a");
  keystroke.key_char.emplace(1, 'a');
  return keystroke;
}

class Screen {
 public:
  explicit Screen(size_t blocks) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::qt::application();
    platform_.emplace();
    assets::register_fonts(platform_->text_system());
    app_.emplace(*platform_);
    auto source = std::make_shared<assets::Assets>();
    app_->set_asset_source(source);
    platform_->set_asset_source(source);
    input::state::init(*app_);
    kit::popup_menu::init(*app_);
    block_editor::init(*app_);
    app_theme::apply(false, *app_);
    gui::WindowOptions options;
    options.bounds = gui::Bounds{{0, 0}, kWindowSize};
    window_ = &app_->open_window(options, [&](gui::Window& window, gui::App& app) {
      auto editor = app.new_entity<BlockEditor>(
          [&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(window, c); });
      column_ = app.new_entity<bench::EditorColumn>([&](auto&) {
        return bench::EditorColumn{editor, gui::ScrollHandle()};
      });
      return gui::AnyView(*column_);
    });
    QCoreApplication::processEvents();
    const std::string markdown = page_of(blocks);
    editor().update(*app_, [&](BlockEditor& e, gui::Context<BlockEditor>& c) {
      e.set_scroll_handle(column().scroll);
      e.set_value(markdown, *window_, c);
    });
    frame();
    frame();
    // The middle of the page on screen, the caret in a paragraph there.
    gui::ScrollHandle scroll = column().scroll;
    scroll.set_offset({0, -scroll.max_offset().height / 2});
    frame();
    frame();
    target_ = blocks / 2;
    for (size_t i = blocks / 2; i < blocks; ++i) {
      const auto bounds = editor().read(*app_).row_bounds->find(editor().read(*app_).document.blocks[i].id);
      const bool paragraph = editor().read(*app_).document.blocks[i].kind.is<blocks::Kind::Paragraph>();
      if (bounds != editor().read(*app_).row_bounds->end() && paragraph) {
        target_ = i;
        break;
      }
    }
    editor().update(
        *app_, [&](BlockEditor& e, gui::Context<BlockEditor>& c) { e.activate(target_, 0, *window_, c); });
    frame();
    frame();
  }
  ~Screen() {
    if (window_) app_->close_window(*window_);
  }

  // One character into the focused input, as a key press delivers it, then the frame.
  void keystroke() {
    window_->dispatch_event(gui::PlatformInput(gui::KeyDownEvent{typed_, false}));
    app_->update([](gui::App&) {});
    frame();
  }
  // One wheel step over the document column, then every frame the window asks for after it.
  void scroll_step() {
    gui::ScrollHandle scroll = column().scroll;
    if (-scroll.offset().y >= scroll.max_offset().height) scroll.set_offset({0, 0});
    const float before = scroll.offset().y;
    gui::ScrollWheelEvent wheel;
    wheel.position = {kWindowSize.width / 2, kWindowSize.height / 2};
    wheel.delta = gui::ScrollDelta{{0, -3}, false};
    window_->dispatch_event(gui::PlatformInput(wheel));
    app_->update([](gui::App&) {});
    for (int i = 0; i < kMaxFramesPerStep && window_->is_dirty(); ++i) {
      window_->draw();
      ++frames_;
    }
    travelled_ += std::abs(column().scroll.offset().y - before);
  }
  size_t frames() const { return frames_; }
  float travelled() const { return travelled_; }
  size_t blocks() { return editor().read(*app_).document.blocks.size(); }

 private:
  const gui::Entity<BlockEditor>& editor() { return column().editor; }
  const bench::EditorColumn& column() { return column_->read(*app_); }
  void frame() {
    window_->refresh();
    window_->draw();
  }

  std::optional<gui::qt::QtPlatform> platform_;
  std::optional<gui::App> app_;
  std::optional<gui::Entity<bench::EditorColumn>> column_;
  gui::Window* window_ = nullptr;
  size_t target_ = 0;
  size_t frames_ = 0;
  float travelled_ = 0;
  gui::Keystroke typed_ = typed_letter();
};

void BM_KeystrokeToFrame(benchmark::State& state) {
  Screen screen(static_cast<size_t>(state.range(0)));
  for (auto _ : state) screen.keystroke();
  state.counters["blocks"] = static_cast<double>(screen.blocks());
}
BENCHMARK(BM_KeystrokeToFrame)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_ScrollStepToFrame(benchmark::State& state) {
  Screen screen(static_cast<size_t>(state.range(0)));
  for (auto _ : state) screen.scroll_step();
  state.counters["blocks"] = static_cast<double>(screen.blocks());
  const auto steps = static_cast<double>(state.iterations());
  state.counters["frames_per_step"] = static_cast<double>(screen.frames()) / steps;
  state.counters["px_per_step"] = static_cast<double>(screen.travelled()) / steps;
}
BENCHMARK(BM_ScrollStepToFrame)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
