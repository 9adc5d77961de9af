// A code block's highlighting cache on 5,000 lines of JavaScript: one keystroke in the middle (the
// cache edits the kept tree and computes the runs again), and a sync with nothing changed (the
// cached runs handed back). The goal for a keystroke is well under one 8 ms frame.
#include <benchmark/benchmark.h>

#include <string>

#include "kit/theme.h"
#include "src/code_highlight.h"

namespace {

constexpr int kLines = 5000;

const std::string& code_text() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; i < kLines / 10; ++i) {
      const std::string n = std::to_string(i);
      out += "// Totals of block " + n + ", kept up to date.\n";
      out += "export function total" + n + "(values) {\n";
      out += "  let sum = 0;\n";
      out += "  for (const value of values) {\n";
      out += "    if (value < 0) continue;\n";
      out += "    sum += value * 2 + 0x1f;\n";
      out += "  }\n";
      out += "  const label = `block " + n + "`;\n";
      out += "  return { label, sum, ok: sum > 10 && \"yes\" };\n";
      out += "}\n";
    }
    return out;
  }();
  return text;
}

void BM_KeystrokeIn5000Lines(benchmark::State& state) {
  const auto theme = kit::Theme::default_dark().highlight_theme();
  code_highlight::CodeHighlight cache;
  const std::string& base = code_text();
  cache.styles("javascript", base, theme);
  // Two texts one typed character apart, so that every iteration is one keystroke (typed or erased).
  const size_t middle = base.find("let sum", base.size() / 2);
  std::string typed = base;
  typed.insert(middle + 3, "x");
  bool toggle = false;
  for (auto _ : state) {
    toggle = !toggle;
    benchmark::DoNotOptimize(cache.styles("javascript", toggle ? typed : base, theme));
  }
  state.counters["runs"] = static_cast<double>(cache.runs.size());
}
BENCHMARK(BM_KeystrokeIn5000Lines)->Unit(benchmark::kMicrosecond);

void BM_UnchangedTextIn5000Lines(benchmark::State& state) {
  const auto theme = kit::Theme::default_dark().highlight_theme();
  code_highlight::CodeHighlight cache;
  cache.styles("javascript", code_text(), theme);
  for (auto _ : state) benchmark::DoNotOptimize(cache.styles("javascript", code_text(), theme));
}
BENCHMARK(BM_UnchangedTextIn5000Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
