// The sidebar of a launched window over 10,000 pages with every page and group expanded, on the
// headless backend: the cost of one frame while the tree scrolls and while the pointer moves from
// row to row. The goal is at most 4 ms a frame.
//
// - BM_SidebarScrollFrame: the list scrolled by three rows, then the frame that follows.
// - BM_SidebarHoverFrame: the pointer moved onto the next row (the hovered row changes), then the frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <string>

#include "bench/support/corpus.h"
#include "bench/support/fatal.h"
#include "gui/test/test_platform.h"
#include "src/ui.h"

namespace {

constexpr float ROW = 31;
constexpr float SCROLL_STEP = 3 * ROW;
constexpr int HOVER_ROWS = 12;

bench::Corpus& corpus() {
  static bench::Corpus* shared = new bench::Corpus();
  return *shared;
}

// Every page with children and every group expanded, so that all 10,000 pages are rows of the tree.
void expand_everything() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string list = "[";
  auto add = [&](const std::string& id) { list += (list.size() > 1 ? ",\"" : "\"") + id + "\""; };
  const auto summaries = corpus().db().list_summaries();
  if (!summaries) bench::fatal(summaries.error().message);
  std::set<std::string> parents;
  for (const auto& summary : *summaries)
    if (summary.parent_id) parents.insert(*summary.parent_id);
  for (const std::string& id : parents) add(id);
  const auto groups = corpus().db().list_groups();
  if (!groups) bench::fatal(groups.error().message);
  for (const auto& group : *groups) add(group.id);
  if (auto set = corpus().db().set_setting("expanded_notes", list + "]"); !set)
    bench::fatal(set.error().message);
}

struct Window {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;

  Window() {
    expand_everything();
    auto store = store::Store::open(corpus().path());
    if (!store) bench::fatal(store.error().message);
    window = &ui::launch(cx.app(), std::move(*store));
    cx.run_until_parked();
    if (panel().tree.rows.size() < static_cast<std::size_t>(bench::Corpus::kPages))
      bench::fatal("the tree does not show every page");
  }
  gui::Entity<ui::Panel> entity() { return *ui::panel_of(*window, cx.app()); }
  const ui::Panel& panel() { return entity().read(cx.app()); }
};

void BM_SidebarScrollFrame(benchmark::State& state) {
  Window w;
  const std::uint64_t before = w.window->frame_count();
  float scrolled = 0;
  for (auto _ : state) {
    const bool back = scrolled > 9'000 * ROW;
    w.entity().update(w.cx.app(), [&](ui::Panel& panel, ui::Panel::Cx& c) {
      if (back) {
        panel.tree_list.scroll_to({});
      } else {
        panel.tree_list.scroll_by(SCROLL_STEP);
      }
      c.notify();
    });
    scrolled = back ? 0 : scrolled + SCROLL_STEP;
    w.cx.run_until_parked();
  }
  if (w.window->frame_count() == before) bench::fatal("no frame was painted");
  state.counters["rows"] = static_cast<double>(w.panel().tree.rows.size());
}
BENCHMARK(BM_SidebarScrollFrame)->Unit(benchmark::kMillisecond);

void BM_SidebarHoverFrame(benchmark::State& state) {
  Window w;
  gui::test::TestInput input(w.cx, *w.window);
  // Somewhere down the list, so that rows above the view exist too.
  w.entity().update(w.cx.app(), [&](ui::Panel& panel, ui::Panel::Cx& c) {
    panel.tree_list.scroll_to({5'000, 0});
    c.notify();
  });
  w.cx.run_until_parked();
  const gui::Bounds view = w.panel().tree_list.viewport_bounds();
  int row = 0;
  for (auto _ : state) {
    row = (row + 1) % HOVER_ROWS;
    input.mouse_move({view.origin.x + 60, view.origin.y + ROW * static_cast<float>(row) + ROW / 2});
  }
  if (!w.panel().hovered_row)
    bench::fatal("no row is hovered at " + std::to_string(view.origin.x) + "," +
                 std::to_string(view.origin.y) + " " + std::to_string(view.size.width) + "x" +
                 std::to_string(view.size.height));
}
BENCHMARK(BM_SidebarHoverFrame)->Unit(benchmark::kMillisecond);

}  // namespace
