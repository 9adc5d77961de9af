// The Markdown view of a 20 KB document (headings, paragraphs with marks, lists, a table, code):
// parsed and built from cold, and built again from the cached description, as the editor does at
// every keystroke; each with and without a headless frame's layout and paint.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "kit/markdown_view.h"
#include "kit/theme.h"

namespace {

constexpr std::size_t kDocumentBytes = 20 * 1024;

const std::string& document() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; out.size() < kDocumentBytes; ++i) {
      const std::string n = std::to_string(i);
      out += "## Section " + n + "\n\n";
      out += "A paragraph with **strong** and *emphasis*, `inline code`, a [link](https://example.com/" + n +
             ") and ~~struck~~ words, long enough to wrap once or twice at the width of a note.\n\n";
      out += "- first item\n- second item with `code`\n  - nested item\n- [x] a finished task\n\n";
      out += "| Name | Count | Price |\n|:-----|:-----:|------:|\n| apples | " + n +
             " | 1.20 |\n| pears | 3 | 0.50 |\n\n";
      out += "```python\ndef total(items):\n    return sum(i.price for i in items if i.count > " + n +
             ")\n```\n\n";
      out += "> A quote with a footnote reference[^" + n + "].\n\n[^" + n + "]: The note.\n\n";
    }
    return out;
  }();
  return text;
}

kit::markdown_view::MarkdownStyle style() {
  kit::markdown_view::MarkdownStyle s;
  s.highlight_theme = kit::Theme::default_light().highlight_theme();
  return s;
}

void BM_ParseCold(benchmark::State& state) {
  const auto s = style();
  for (auto _ : state) benchmark::DoNotOptimize(kit::markdown_view::parse(document(), s));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_ParseCold)->Unit(benchmark::kMillisecond);

struct Page {
  kit::markdown_view::MarkdownStyle style;
  gui::AnyElement render(gui::Window&, gui::Context<Page>&) {
    return gui::div().w(720).flex_col().child(kit::markdown_view::markdown_view("md", document(), style));
  }
};

// One frame of a window showing the view: the cache emptied first when `cold`.
void frame(benchmark::State& state, bool cold) {
  gui::test::TestAppContext cx;
  auto page = cx.app().new_entity<Page>([](gui::Context<Page>&) { return Page{style()}; });
  gui::Window& window =
      cx.open_window({720, 900}, [&](gui::Window&, gui::App&) { return gui::AnyView(page); });
  auto& cache = kit::markdown_view::document_cache(cx.app());
  for (auto _ : state) {
    if (cold) cache.clear();
    window.refresh();
    cx.draw(window);
  }
  state.counters["parses"] = static_cast<double>(cache.misses());
}

void BM_FrameCold(benchmark::State& state) {
  frame(state, true);
}
BENCHMARK(BM_FrameCold)->Unit(benchmark::kMillisecond);

void BM_FrameCached(benchmark::State& state) {
  frame(state, false);
}
BENCHMARK(BM_FrameCached)->Unit(benchmark::kMillisecond);

// Only the element tree, without layout: what the cache leaves to do at every frame.
void BM_BuildCached(benchmark::State& state) {
  gui::test::TestAppContext cx;
  const auto s = style();
  const auto& cache_document = kit::markdown_view::document_cache(cx.app()).get(document(), s);
  const kit::Theme theme = kit::Theme::default_light();
  for (auto _ : state) {
    auto& cache = kit::markdown_view::document_cache(cx.app());
    benchmark::DoNotOptimize(kit::markdown_view::build("md", *cache.get(document(), s), s, theme));
  }
  benchmark::DoNotOptimize(cache_document);
}
BENCHMARK(BM_BuildCached)->Unit(benchmark::kMicrosecond);

}  // namespace
