// The rich clipboard on large and hostile input.
//
// - BM_PasteHostileHtml/0: a paste whose HTML is 10 MiB of nested <b> elements, with a short plain
//   text beside it, into a paragraph of a small page: the HTML is refused and the plain text pasted.
// - BM_PasteHostileHtml/1: the same with 100,000 nested <div> elements. Goal for both: under 0.5 s.
// - BM_FromHtmlAtDepthLimit: 1 MiB of sibling elements below the deepest nesting the parser is given
//   (the worst the parser's depth-dependent work gets on input it accepts); beside it the same without
//   the nesting, /0.
// - BM_FromHtmlFragment: a 1 MB fragment as browsers write it (headings, marked paragraphs, lists).
// - BM_ToHtml: the HTML of a page of 10,000 blocks.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "kit/popup_menu.h"
#include "src/block_editor.h"
#include "src/macos.h"
#include "src/rich_clipboard.h"

namespace {

using block_editor::BlockEditor;

std::string nested_bold() {
  std::string html;
  while (html.size() + 3 <= rich_clipboard::kMaxHtmlBytes) html += "<b>";
  return html;
}

std::string nested_divs() {
  std::string html;
  for (int i = 0; i < 100'000; ++i) html += "<div>";
  html += "deep";
  for (int i = 0; i < 100'000; ++i) html += "</div>";
  return html;
}

struct Fixture {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::Entity<BlockEditor>> editor;

  Fixture() {
    input::state::init(cx.app());
    kit::popup_menu::init(cx.app());
    window = &cx.open_window({1280, 800}, [&](gui::Window& w, gui::App& app) {
      editor =
          app.new_entity<BlockEditor>([&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(w, c); });
      return gui::AnyView(*editor);
    });
    cx.run_until_parked();
  }
};

void BM_PasteHostileHtml(benchmark::State& state) {
  Fixture f;
  const std::string html = state.range(0) == 0 ? nested_bold() : nested_divs();
  for (auto _ : state) {
    state.PauseTiming();
    f.editor->update(f.cx.app(), [&](BlockEditor& e, auto& c) {
      e.set_value("# Page\n\nbefore after", *f.window, c);
      e.activate(1, 7, *f.window, c);
    });
    f.cx.run_until_parked();
    f.cx.app().write_to_clipboard(
        {{{std::string(macos::PLAIN_TEXT_MIME), "fallback "}, {std::string(macos::HTML_MIME), html}}});
    state.ResumeTiming();
    const bool pasted = f.editor->update(
        f.cx.app(), [&](BlockEditor& e, auto& c) { return e.paste_clipboard(false, *f.window, c); });
    f.cx.run_until_parked();
    benchmark::DoNotOptimize(pasted);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_PasteHostileHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr size_t kSiblingBytes = 1 << 20;

void BM_FromHtmlAtDepthLimit(benchmark::State& state) {
  std::string html;
  const size_t levels = state.range(0) == 0 ? 0 : rich_clipboard::kMaxParseDepth - 4;
  for (size_t i = 0; i < levels; ++i) html += "<div>";
  while (html.size() < kSiblingBytes) html += "<i>x</i>";
  for (auto _ : state) benchmark::DoNotOptimize(rich_clipboard::from_html(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_FromHtmlAtDepthLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FromHtmlFragment(benchmark::State& state) {
  std::string html = "<meta charset='utf-8'>";
  for (int i = 0; html.size() < 1'000'000; ++i) {
    html += "<h2 style=\"color: rgb(0, 0, 0);\">Seção " + std::to_string(i) + "</h2>";
    html +=
        "<p style=\"margin: 0px;\">Texto com <b>negrito</b>, <em>itálico</em> e <a "
        "href=\"https://example.com/\">um link</a> para ler.</p>";
    html += "<ul><li>um</li><li><span style=\"font-weight:700\">dois</span></li></ul>";
  }
  for (auto _ : state) benchmark::DoNotOptimize(rich_clipboard::from_html(html));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_FromHtmlFragment)->Unit(benchmark::kMillisecond);

void BM_ToHtml(benchmark::State& state) {
  std::string markdown;
  for (int i = 0; i < 2'500; ++i)
    markdown += "## Seção\n\nTexto com **negrito** e *itálico*.\n\n- um\n- dois\n\n";
  const blocks::Document page = blocks::Document::parse(markdown);
  for (auto _ : state) benchmark::DoNotOptimize(rich_clipboard::to_html(page.blocks));
}
BENCHMARK(BM_ToHtml)->Unit(benchmark::kMillisecond);

}  // namespace
