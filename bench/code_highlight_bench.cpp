// A code block's highlighting cache on 5,000 lines: one keystroke in the middle (the cache edits the
// kept tree and computes the runs again), and a sync with nothing changed (the cached runs handed
// back). The goal for a keystroke is well under one 8 ms frame.
//
// The highlighter cuts a parse off after its time limit, and a cold parse of 5,000 lines can take
// longer than that; the benchmarks lift the limits so that they measure highlighting, not the cut-off.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>

#include "kit/theme.h"
#include "src/code_highlight.h"

namespace {

constexpr int kBlocks = 500;  // of ten lines each
constexpr std::chrono::seconds kNoLimit{60};

// JavaScript functions, with a line comment before each or without; JavaScript reads every comment
// as JSDoc, which the highlighter parses as an injected language.
std::string javascript(bool comments) {
  std::string out;
  for (int i = 0; i < kBlocks; ++i) {
    const std::string n = std::to_string(i);
    out.append(comments ? "// Totals of block " : "const note");
    out.append(n);
    out.append(comments ? "\n" : " = 'totals';\n");
    out.append("export function total");
    out.append(n);
    out.append("(values) {\n  let sum = 0;\n  for (const value of values) {\n    if (value < 0) continue;\n");
    out.append("    sum += value * 2 + 0x1f;\n  }\n  const label = `block ");
    out.append(n);
    out.append("`;\n  return { label, sum, ok: sum > 10 && \"yes\" };\n}\n");
  }
  return out;
}

std::string cpp() {
  std::string out;
  for (int i = 0; i < kBlocks; ++i) {
    const std::string n = std::to_string(i);
    out.append("// Totals of block ");
    out.append(n);
    out.append("\ntemplate <typename T>\nT total");
    out.append(n);
    out.append("(const std::vector<T>& values) {\n  T sum{};\n  for (const auto& value : values) {\n");
    out.append("    if (value < 0) continue;\n    sum += value * 2 + 0x1F;\n  }\n");
    out.append("  return sum > 10 ? sum : T{};  /* small */\n}\n");
  }
  return out;
}

// A cache that has highlighted `text` once, without time limits.
code_highlight::CodeHighlight primed(std::string_view language, const std::string& text,
                                     const std::shared_ptr<const kit::HighlightTheme>& theme) {
  code_highlight::CodeHighlight cache;
  cache.styles(language, "", theme);
  cache.highlighter->set_time_limits(kNoLimit, kNoLimit);
  cache.styles(language, text, theme);
  return cache;
}

void keystroke(benchmark::State& state, std::string_view language, const std::string& base) {
  const auto theme = kit::Theme::default_dark().highlight_theme();
  code_highlight::CodeHighlight cache = primed(language, base, theme);
  // Two texts one typed character apart: every iteration is one keystroke, typed or erased.
  const size_t middle = base.find('{', base.size() / 2) + 1;
  std::string typed = base.substr(0, middle);
  typed += 'x';
  typed += std::string_view(base).substr(middle);
  bool toggle = false;
  for (auto _ : state) {
    toggle = !toggle;
    benchmark::DoNotOptimize(cache.styles(language, toggle ? typed : base, theme));
  }
  state.counters["runs"] = static_cast<double>(cache.runs.size());
  state.counters["cut_off"] = cache.highlighter->timed_out() ? 1 : 0;
}

void BM_KeystrokeIn5000LinesOfJavaScript(benchmark::State& state) {
  keystroke(state, "javascript", javascript(false));
}
BENCHMARK(BM_KeystrokeIn5000LinesOfJavaScript)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIn5000LinesOfCpp(benchmark::State& state) {
  keystroke(state, "cpp", cpp());
}
BENCHMARK(BM_KeystrokeIn5000LinesOfCpp)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIn5000LinesOfCommentedJavaScript(benchmark::State& state) {
  keystroke(state, "javascript", javascript(true));
}
BENCHMARK(BM_KeystrokeIn5000LinesOfCommentedJavaScript)->Unit(benchmark::kMicrosecond);

void BM_UnchangedTextIn5000Lines(benchmark::State& state) {
  const auto theme = kit::Theme::default_dark().highlight_theme();
  const std::string text = javascript(false);
  code_highlight::CodeHighlight cache = primed("javascript", text, theme);
  for (auto _ : state) benchmark::DoNotOptimize(cache.styles("javascript", text, theme));
  state.counters["runs"] = static_cast<double>(cache.runs.size());
}
BENCHMARK(BM_UnchangedTextIn5000Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
