// Sidebar listing and page reads on a database of 10,000 pages with groups, nesting, icons and
// manual positions, as the window polls and an agent reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "src/store.h"
#include "src/uuid.h"

namespace {
namespace fs = std::filesystem;

constexpr int kPages = 10'000;
constexpr int kGroups = 20;
constexpr int kRootPages = 1'000;
constexpr int kMaxDepth = 4;

// One database for every benchmark of this program, removed at exit.
class Corpus {
 public:
  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    auto opened = store::Store::open(folder_ / "notes.sqlite3");
    if (!opened) {
      std::fprintf(stderr, "open: %s\n", opened.error().message.c_str());
      std::abort();
    }
    store_.emplace(std::move(*opened));
    fill();
  }
  ~Corpus() {
    store_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  store::Store& db() { return *store_; }
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  void run(sqlite::Statement& stmt) {
    if (!stmt.run()) std::abort();
    stmt.reset();
  }

  void fill() {
    auto& conn = store_->connection();
    if (!conn.execute_batch("BEGIN IMMEDIATE")) std::abort();
    std::vector<std::string> groups;
    for (int g = 0; g < kGroups; ++g) {
      auto made = store_->create_group("Grupo " + std::to_string(g));
      if (!made) std::abort();
      groups.push_back(made->id);
    }
    auto note = conn.prepare("INSERT INTO notes(id,title,markdown,parent_id) VALUES(?1,?2,?3,?4)");
    auto member = conn.prepare("INSERT INTO sidebar_membership(note_id,group_id) VALUES(?1,?2)");
    auto icon = conn.prepare("INSERT INTO note_presentation(note_id,icon) VALUES(?1,?2)");
    auto order = conn.prepare("INSERT INTO sidebar_note_order(note_id,position) VALUES(?1,?2)");
    if (!note || !member || !icon || !order) std::abort();
    const std::string body =
        "# Título\n\nUm parágrafo de texto com **negrito** e uma lista:\n\n- um\n- dois\n";
    std::vector<int> depth;
    for (int i = 0; i < kPages; ++i) {
      const std::string id = uuid::v4();
      std::optional<std::string> parent;
      int level = 0;
      if (i >= kRootPages) {
        // Each page after the roots hangs under an earlier page that is not yet at the deepest level.
        int candidate = (i * 7919) % i;
        while (depth[candidate] >= kMaxDepth) candidate = (candidate * 31 + 7) % kRootPages;
        parent = ids_[candidate];
        level = depth[candidate] + 1;
      }
      if (!note->bind_all(id, "Página " + std::to_string(i), body, parent)) std::abort();
      run(*note);
      if (!parent && i % 2 == 0) {
        if (!member->bind_all(id, groups[i % kGroups])) std::abort();
        run(*member);
      }
      if (i % 5 == 0) {
        if (!icon->bind_all(id, "📝")) std::abort();
        run(*icon);
      }
      if (i % 3 == 0) {
        if (!order->bind_all(id, static_cast<int64_t>(i % 50))) std::abort();
        run(*order);
      }
      ids_.push_back(id);
      depth.push_back(level);
    }
    if (!conn.execute_batch("COMMIT")) std::abort();
  }

  fs::path folder_;
  std::optional<store::Store> store_;
  std::vector<std::string> ids_;
};

Corpus& corpus() {
  static Corpus instance;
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
