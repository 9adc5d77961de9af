// Typing one character into a large multi-line input: the soft-wrap index's incremental rewrap per
// keystroke and its erasure, at the end and in the middle of the text, for growing text sizes (it should stay
// flat).
#include <benchmark/benchmark.h>

#include <string>

#include "gui/test/test_platform.h"
#include "input/rope_ext.h"
#include "input/text_wrapper.h"

namespace {

constexpr float kFontSize = 16;
constexpr float kWrapWidth = 400;

std::string text_of(size_t bytes) {
  const std::string line = "Uma linha de nota com algumas palavras que passa da largura da coluna.\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

void typing(benchmark::State& state, bool middle) {
  gui::test::TestTextSystem text_system;
  input::text_wrapper::TextWrapper wrapper(gui::Font{"Test Mono", {}, gui::FontStyle::Normal, {}, {}},
                                           kFontSize);
  wrapper.set_wrap_width(kWrapWidth, text_system);
  input::rope::Rope text(text_of(static_cast<size_t>(state.range(0))));
  wrapper.update(text, {0, 0}, text.to_string(), text_system);
  for (auto _ : state) {
    const size_t at = middle ? text.length() / 2 : text.length();
    const input::Range range{at, at};
    input::rope_ext::RopeExt::replace(text, range, "a");
    wrapper.update(text, range, "a", text_system);
    benchmark::DoNotOptimize(wrapper.row_count());
    // Erase it again, so that the edited line keeps its length over the run.
    input::rope_ext::RopeExt::replace(text, {at, at + 1}, "");
    wrapper.update(text, {at, at + 1}, "", text_system);
  }
  state.counters["rows"] = static_cast<double>(wrapper.row_count());
}

void BM_RewrapTypingAtEnd(benchmark::State& state) {
  typing(state, false);
}
void BM_RewrapTypingInMiddle(benchmark::State& state) {
  typing(state, true);
}

BENCHMARK(BM_RewrapTypingAtEnd)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_RewrapTypingInMiddle)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);

}  // namespace
