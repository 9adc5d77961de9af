// A page dragged through the sidebar of a launched window over 10,000 pages, every page expanded.
//
// - BM_DragMoveOverRow: one drag-move event over a deep row whose plan changes with every move
//   (before, inside, after in turn), which is what the pointer costs while it travels.
// - BM_DragMoveSamePlan: a move that plans the same drop again: the hover timer keeps running.
// - BM_ScrollingDragFrame: one animation frame with the pointer at the list's top edge: the scroll
//   and the re-plan from the row that moved under the pointer.
// - BM_StillDragFrame: one frame with the pointer resting in the middle of the list.
// - BM_DropAndReload: the drop itself: the save check, the store's move and the tree's reload.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bench/support/corpus.h"
#include "bench/support/fatal.h"
#include "gui/div.h"
#include "gui/list.h"
#include "gui/test/test_platform.h"
#include "src/ui.h"
#include "src/ui_motion.h"

namespace {

using namespace std::chrono_literals;

constexpr float LIST_TOP = 40;
constexpr float LIST_HEIGHT = 600;
constexpr float ROW = ui_motion::kRowHeight;

// The panel's tree list drawn on its own, one plain row per item.
struct TreeListView {
  gui::ListState list;
  gui::AnyElement render(gui::Window&, gui::Context<TreeListView>&) {
    return gui::AnyElement(gui::div().size_full().padding_top(LIST_TOP).child(gui::AnyElement(
        gui::div()
            .w(200)
            .h(LIST_HEIGHT)
            .flex_none()
            .child(gui::AnyElement(gui::list(list, [](std::size_t, gui::Window&, gui::App&) {
                                     return gui::AnyElement(gui::div().w_full().h(ROW).flex_none());
                                   }).size_full())))));
  }
};

struct DragFixture {
  bench::Corpus corpus;
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  gui::Window* list_window = nullptr;
  std::string dragged;

  DragFixture() {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& id : corpus.ids()) all.push_back(id);
    if (auto groups = corpus.db().list_groups())
      for (const auto& g : *groups) all.push_back(g.id);
    if (!corpus.db().set_setting("expanded_notes", all.dump())) bench::fatal("cannot expand the tree");
    auto store = store::Store::open(corpus.path());
    if (!store) bench::fatal(store.error().message);
    window = &ui::launch(cx.app(), std::move(*store));
    cx.run_until_parked();
    list_window = &cx.open_window({400, 700}, [&](gui::Window&, gui::App& a) {
      return gui::AnyView(a.new_entity<TreeListView>(
          [&](gui::Context<TreeListView>&) { return TreeListView{panel().tree_list}; }));
    });
    // The page of the last row: a leaf, outside the subtree of any row in the middle.
    const auto& rows = panel().tree.rows;
    const auto last =
        std::find_if(rows.rbegin(), rows.rend(), [](const note_tree::TreeRow& r) { return r.is_page(); });
    if (last == rows.rend()) bench::fatal("no page rows");
    dragged = panel().summaries[last->note].id;
    cx.app().start_drag(
        gui::ActiveDrag{.type = typeid(ui::NoteDrag),
                        .payload = std::make_shared<const ui::NoteDrag>(ui::NoteDrag{dragged, "x"}),
                        .view = {},
                        .cursor_offset = {}});
    update([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.start_tree_drag(dragged, c); });
  }

  gui::Entity<ui::Panel> entity() { return *ui::panel_of(*window, cx.app()); }
  const ui::Panel& panel() { return entity().read(cx.app()); }
  template <class F>
  void update(F&& fn) {
    entity().update(cx.app(), [&](ui::Panel& p, ui::Panel::Cx& c) { fn(p, *window, c); });
  }

  // The deepest row far down the tree, away from the dragged page.
  std::size_t deep_row() {
    const auto& rows = panel().tree.rows;
    std::size_t best = rows.size() / 2;
    for (std::size_t r = rows.size() / 2; r < rows.size(); ++r)
      if (rows[r].is_page() && rows[r].depth > rows[best].depth) best = r;
    return best;
  }
};

void BM_DragMoveOverRow(benchmark::State& state) {
  DragFixture f;
  const std::size_t row = f.deep_row();
  const note_tree::TreeRow tree_row = f.panel().tree.rows[row];
  const gui::Bounds bounds{{0, 100}, {200, ROW}};
  const float fractions[] = {0.1f, 0.5f, 0.9f};
  for (const float fraction : fractions) {
    f.update([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.update_tree_drop(f.dragged, tree_row, bounds, {150, 100 + fraction * ROW}, c);
    });
    if (!f.panel().pending_drop) bench::fatal("no drop planned over the row");
  }
  std::size_t move = 0;
  for (auto _ : state) {
    const gui::Point pointer{150, 100 + fractions[move++ % 3] * ROW};
    f.update([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.update_tree_drop(f.dragged, tree_row, bounds, pointer, c);
    });
    benchmark::DoNotOptimize(f.panel().pending_drop);
  }
}
BENCHMARK(BM_DragMoveOverRow)->Unit(benchmark::kMicrosecond);

void BM_DragMoveSamePlan(benchmark::State& state) {
  DragFixture f;
  const std::size_t row = f.deep_row();
  const note_tree::TreeRow tree_row = f.panel().tree.rows[row];
  const gui::Bounds bounds{{0, 100}, {200, ROW}};
  for (auto _ : state) {
    f.update([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.update_tree_drop(f.dragged, tree_row, bounds, {150, 100 + ROW / 2}, c);
    });
    benchmark::DoNotOptimize(f.panel().pending_drop);
  }
}
BENCHMARK(BM_DragMoveSamePlan)->Unit(benchmark::kMicrosecond);

void run_frames(benchmark::State& state, float pointer_y) {
  DragFixture f;
  f.update([&](ui::Panel& p, gui::Window&, ui::Panel::Cx&) {
    p.tree_list.scroll_to({p.tree_list.item_count() / 2, 0});
    p.tree_drag_pointer = gui::Point{150, pointer_y};
  });
  f.cx.draw(*f.list_window);
  for (auto _ : state) {
    f.cx.clock().advance(16ms);
    f.update([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      p.drag_frame_scheduled = false;
      p.step_tree_drag(w, c);
    });
    benchmark::DoNotOptimize(f.panel().pending_drop);
  }
}

void BM_ScrollingDragFrame(benchmark::State& state) {
  run_frames(state, LIST_TOP + 2);
}
BENCHMARK(BM_ScrollingDragFrame)->Unit(benchmark::kMicrosecond);

void BM_StillDragFrame(benchmark::State& state) {
  run_frames(state, LIST_TOP + LIST_HEIGHT / 2);
}
BENCHMARK(BM_StillDragFrame)->Unit(benchmark::kMicrosecond);

void BM_DropAndReload(benchmark::State& state) {
  DragFixture f;
  const std::string target = f.panel().summaries[f.panel().tree.rows[f.deep_row()].note].id;
  const gui::Bounds bounds{{0, 100}, {200, ROW}};
  std::size_t move = 0;
  for (auto _ : state) {
    // Before and after the same page in turn, so that every drop moves the page.
    const gui::Point pointer{150, 100 + (move++ % 2 ? 0.9f : 0.1f) * ROW};
    f.update([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      const auto row = std::find_if(p.tree.rows.begin(), p.tree.rows.end(), [&](const note_tree::TreeRow& r) {
        return r.is_page() && p.summaries[r.note].id == target;
      });
      p.update_tree_drop(f.dragged, *row, bounds, pointer, c);
      if (!p.pending_drop) bench::fatal("no drop planned");
      p.commit_tree_drop(f.dragged, w, c);
    });
    if (f.panel().error) bench::fatal(*f.panel().error);
  }
}
BENCHMARK(BM_DropAndReload)->Unit(benchmark::kMillisecond);

}  // namespace
