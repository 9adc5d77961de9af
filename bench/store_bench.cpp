// Sidebar listing and page reads on a database of 10,000 pages with groups, nesting, icons and
// manual positions, as the window polls and an agent reads.
#include <benchmark/benchmark.h>

#include "bench/support/corpus.h"

namespace {

constexpr int kPages = bench::Corpus::kPages;
constexpr int kGroups = bench::Corpus::kGroups;

// One database for every benchmark of this program, removed at exit.
bench::Corpus& corpus() {
  static bench::Corpus instance;
  return instance;
}

void BM_ListSummaries(benchmark::State& state) {
  auto& db = corpus().db();
  for (auto _ : state) {
    auto summaries = db.list_summaries();
    if (!summaries || summaries->size() != kPages) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(summaries);
  }
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ListSummaries)->Unit(benchmark::kMillisecond);

void BM_Get(benchmark::State& state) {
  auto& db = corpus().db();
  const auto& ids = corpus().ids();
  size_t next = 0;
  for (auto _ : state) {
    auto note = db.get(ids[next]);
    if (!note) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(note);
    next = (next + 7919) % ids.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Get)->Unit(benchmark::kMicrosecond);

void BM_ListGroups(benchmark::State& state) {
  auto& db = corpus().db();
  for (auto _ : state) {
    auto groups = db.list_groups();
    if (!groups || groups->size() != kGroups) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(groups);
  }
}
BENCHMARK(BM_ListGroups)->Unit(benchmark::kMicrosecond);

}  // namespace
