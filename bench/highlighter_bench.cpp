// The syntax highlighter on 5,000 lines of C++: from cold, and again after a one-character edit in
// the middle handed over as an edit of the whole text; and its time limits on hostile input.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "kit/syntax_highlighter.h"
#include "kit/theme.h"

namespace {

constexpr int kCppLines = 5000;
constexpr std::chrono::seconds kNoLimit{60};

// C++ as a program holds it: a header's worth of declarations, a class, functions with loops,
// strings, comments and templates, repeated with its names numbered.
const std::string& cpp_text() {
  static const std::string text = [] {
    std::string out;
    int lines = 0;
    for (int i = 0; lines < kCppLines; ++i) {
      std::string n = std::to_string(i);
      std::string chunk = "// Keeps the totals of block " + n +
                          " and tells when they change.\n"
                          "namespace store_" +
                          n +
                          " {\n"
                          "\n"
                          "template <typename T>\n"
                          "class Totals" +
                          n +
                          " : public Observer {\n"
                          " public:\n"
                          "  explicit Totals" +
                          n +
                          "(std::vector<T> values) : values_(std::move(values)) {}\n"
                          "  /* The sum of every value, computed once. */\n"
                          "  T sum() const {\n"
                          "    T total{};\n"
                          "    for (const auto& value : values_) {\n"
                          "      if (value < 0) continue;\n"
                          "      total += value * 2 + 0x1F;\n"
                          "    }\n"
                          "    return total;\n"
                          "  }\n"
                          "  std::string describe() const { return \"totals of " +
                          n +
                          ": \\n\" + std::to_string(sum()); }\n"
                          "\n"
                          " private:\n"
                          "  std::vector<T> values_;\n"
                          "  bool dirty_ = false;\n"
                          "};\n"
                          "\n"
                          "}  // namespace store_" +
                          n +
                          "\n"
                          "\n";
      out += chunk;
      lines += 25;
    }
    return out;
  }();
  return text;
}

// The registry as the program amends it: C++ over C's highlight query.
const kit::LanguageRegistry& registry() {
  static const kit::LanguageRegistry registry = [] {
    kit::LanguageRegistry r = kit::LanguageRegistry::shipped();
    auto c = r.language("c");
    auto cpp = r.language("cpp");
    cpp->highlight_query = c->highlight_query + "\n" + cpp->highlight_query;
    r.register_language(*cpp);
    return r;
  }();
  return registry;
}

const kit::HighlightTheme& theme() {
  static const auto theme = kit::Theme::default_dark().highlight_theme();
  return *theme;
}

void BM_HighlightCppFromCold(benchmark::State& state) {
  const std::string& text = cpp_text();
  registry().compiled("cpp");  // the queries compile once per process
  std::size_t runs = 0;
  for (auto _ : state) {
    auto highlighter = kit::SyntaxHighlighter::create("cpp", registry());
    // The whole work, also on a loaded machine where it would pass the limits of a frame.
    highlighter->set_time_limits(kNoLimit, kNoLimit);
    highlighter->set_text(text);
    auto styles = highlighter->styles({0, text.size()}, theme());
    runs = styles.size();
    benchmark::DoNotOptimize(styles);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_HighlightCppFromCold)->Unit(benchmark::kMillisecond);

void BM_RehighlightCppAfterOneCharacterEdit(benchmark::State& state) {
  const std::string& text = cpp_text();
  // A character typed in the middle and taken away again, each handed over as the whole text.
  std::string edited = text;
  std::size_t middle = edited.find("total += value", edited.size() / 2);
  edited.insert(middle, "x");
  auto highlighter = kit::SyntaxHighlighter::create("cpp", registry());
  highlighter->set_time_limits(kNoLimit, kNoLimit);
  highlighter->set_text(text);
  highlighter->styles({0, text.size()}, theme());
  bool flip = false;
  for (auto _ : state) {
    const std::string& next = flip ? text : edited;
    flip = !flip;
    highlighter->set_text(next);
    auto styles = highlighter->styles({0, next.size()}, theme());
    benchmark::DoNotOptimize(styles);
  }
  if (highlighter->timed_out()) state.SkipWithError("cut off");
}
BENCHMARK(BM_RehighlightCppAfterOneCharacterEdit)->Unit(benchmark::kMillisecond);

// Hostile code blocks of 2 MB: deep nesting, one endless line of tokens, a large file and a
// Markdown text of many paragraphs. Each
// must stay within the parse and query limits, shown plain when cut off.
std::string hostile(int kind) {
  constexpr std::size_t kBytes = 2'000'000;
  std::string out;
  out.reserve(kBytes);
  if (kind == 0) {
    while (out.size() < kBytes / 2) out += "[{(";
    while (out.size() < kBytes) out += ")}]";
  } else if (kind == 1) {
    while (out.size() < kBytes) out += "a+\"b\"*(c-1)/`x${y}`;";
  } else if (kind == 2) {
    while (out.size() < kBytes) out += cpp_text();
    out.resize(kBytes);
  } else {
    // Markdown of many short paragraphs: one injected inline layer each.
    while (out.size() < kBytes) out += "A *b* `c`.\n\n";
  }
  return out;
}

void BM_HostileTwoMegabytes(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  const char* language = kind == 2 ? "cpp" : kind == 3 ? "markdown" : "javascript";
  std::string text = hostile(kind);
  bool cut_off = false;
  for (auto _ : state) {
    auto highlighter = kit::SyntaxHighlighter::create(language, registry());
    highlighter->set_text(text);
    auto styles = highlighter->styles({0, text.size()}, theme());
    cut_off = highlighter->timed_out();
    benchmark::DoNotOptimize(styles);
  }
  state.counters["cut_off"] = cut_off ? 1 : 0;
}
BENCHMARK(BM_HostileTwoMegabytes)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A keystroke in the middle of a 2 MB block: the re-parse and the runs together stay under a
// frame's share.
void BM_HostileKeystroke(benchmark::State& state) {
  std::string text = hostile(2);
  std::string edited = text;
  edited.insert(text.size() / 2, "x");
  auto highlighter = kit::SyntaxHighlighter::create("cpp", registry());
  highlighter->set_text(text);
  bool flip = false;
  for (auto _ : state) {
    const std::string& next = flip ? text : edited;
    flip = !flip;
    highlighter->set_text(next);
    auto styles = highlighter->styles({0, next.size()}, theme());
    benchmark::DoNotOptimize(styles);
  }
}
BENCHMARK(BM_HostileKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
