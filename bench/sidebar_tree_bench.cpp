// The sidebar's tree over 10,000 pages in 200 groups, everything expanded: rebuilding it from the
// summaries, planning one drop, and re-syncing the row motion after a collapse.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "src/note_tree.h"
#include "src/sidebar_drag.h"
#include "src/ui_motion.h"

namespace {

constexpr int kGroups = 200;
constexpr int kRootsPerGroup = 10;
constexpr int kChildrenPerRoot = 2;  // each with one child of its own: 50 pages per group

struct Corpus {
  std::vector<store::NoteSummary> summaries;
  std::vector<store::SidebarGroup> groups;
  std::vector<std::string> expanded;
};

store::NoteSummary summary(std::string id, std::optional<std::string> parent,
                           std::optional<std::string> group) {
  store::NoteSummary s;
  s.title = "Página " + id;
  s.id = std::move(id);
  s.parent_id = std::move(parent);
  s.group_id = std::move(group);
  s.revision = 1;
  return s;
}

// Ids shaped like the store's version-4 UUIDs, 36 characters.
std::string uuid_like(std::size_t n) {
  std::string digits = std::to_string(n);
  return "5f0c2a9e-7b1d-4c3e-9a8f-" + std::string(12 - digits.size(), '0') + digits;
}

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus c;
    for (int g = 0; g < kGroups; ++g) {
      std::string group = uuid_like(c.groups.size() + 1'000'000);
      c.groups.push_back({group, "Grupo " + std::to_string(g)});
      c.expanded.push_back(group);
      for (int r = 0; r < kRootsPerGroup; ++r) {
        std::string root = uuid_like(c.summaries.size());
        c.summaries.push_back(summary(root, std::nullopt, group));
        c.expanded.push_back(root);
        for (int k = 0; k < kChildrenPerRoot; ++k) {
          std::string child = uuid_like(c.summaries.size());
          c.summaries.push_back(summary(child, root, std::nullopt));
          std::string leaf = uuid_like(c.summaries.size());
          c.summaries.push_back(summary(leaf, child, std::nullopt));
          c.expanded.push_back(child);
          c.expanded.push_back(leaf);  // childless: shows its placeholder
        }
      }
    }
    return c;
  }();
  return c;
}

note_tree::NoteTree built_tree() {
  const Corpus& c = corpus();
  note_tree::NoteTree tree;
  tree.groups = c.groups;
  tree.expanded.insert(c.expanded.begin(), c.expanded.end());
  tree.set_notes(c.summaries);
  return tree;
}

void BM_RebuildTree(benchmark::State& state) {
  const Corpus& c = corpus();
  note_tree::NoteTree tree = built_tree();
  for (auto _ : state) {
    tree.set_notes(c.summaries);
    benchmark::DoNotOptimize(tree.rows.data());
  }
  state.counters["pages"] = static_cast<double>(c.summaries.size());
  state.counters["rows"] = static_cast<double>(tree.rows.size());
}
BENCHMARK(BM_RebuildTree)->Unit(benchmark::kMicrosecond);

// The deepest row of the last group, its bottom band asking for the root level: the plan climbs
// two levels and walks the new parent's ancestors.
void BM_PlanDrop(benchmark::State& state) {
  const Corpus& c = corpus();
  note_tree::NoteTree tree = built_tree();
  note_tree::TreeRow row;
  for (const note_tree::TreeRow& r : tree.rows) {
    if (r.is_page() && r.depth == 2) row = r;
  }
  const std::string& dragged = c.summaries.front().id;
  for (auto _ : state) {
    auto after = sidebar_drag::plan(tree, c.summaries, dragged, row, 0.9f, sidebar_drag::desired_depth(2, 0));
    auto inside = sidebar_drag::plan(tree, c.summaries, dragged, row, 0.5f, 2);
    benchmark::DoNotOptimize(after);
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_PlanDrop)->Unit(benchmark::kMicrosecond);

// Collapsing and expanding the last group again, with every row animated.
void BM_AnimatedMotionSync(benchmark::State& state) {
  const Corpus& c = corpus();
  note_tree::NoteTree tree = built_tree();
  gui::test::FakeClock clock;  // time stands still, as within one frame
  ui_motion::TreeMotion motion{clock};
  motion.sync(tree, c.summaries, false);
  const std::string& group = c.groups.back().id;
  for (auto _ : state) {
    tree.toggle(group, c.summaries);
    motion.sync(tree, c.summaries, true);
    benchmark::DoNotOptimize(motion.rows.data());
  }
  state.counters["rows"] = static_cast<double>(motion.rows.size());
}
BENCHMARK(BM_AnimatedMotionSync)->Unit(benchmark::kMicrosecond);

}  // namespace
// The rows alone, as after a toggle.
namespace {
void BM_RowsOnly(benchmark::State& state) {
  const Corpus& c = corpus();
  note_tree::NoteTree tree = built_tree();
  for (auto _ : state) {
    tree.rebuild(c.summaries);
    benchmark::DoNotOptimize(tree.rows.data());
  }
}
BENCHMARK(BM_RowsOnly)->Unit(benchmark::kMicrosecond);
}  // namespace
