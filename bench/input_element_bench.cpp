// One frame of a page of block inputs in a headless 780 by 580 window, about 20 of them in view, by how
// many the page holds: what each input's element costs per frame, in view or scrolled away, without a
// rasteriser (the headless backend records the scene and shapes with its monospace text system).
// Compare the row counts with each other: an input out of view should cost next to nothing.
//
//   BM_BlockInputFrame            no input focused
//   BM_BlockInputFrameWithFocus   the first input focused, its caret shown
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "bench/support/block_input_page.h"
#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "input/state.h"

namespace {

constexpr gui::Size kWindowSize{780, 580};

struct Page {
  std::vector<gui::Entity<input::state::InputState>> inputs;
  gui::AnyElement render(gui::Window&, gui::Context<Page>&) {
    return gui::div().size_full().text_size(15).child(bench::block_input_column(inputs));
  }
};

void frames(benchmark::State& state, bool focused) {
  using input::state::InputState;
  gui::test::TestAppContext cx;
  input::state::init(cx.app());
  const auto rows = static_cast<std::size_t>(state.range(0));
  std::vector<gui::Entity<InputState>> inputs;
  gui::Window& window = cx.open_window(kWindowSize, [&](gui::Window& w, gui::App& app) {
    return gui::AnyView(app.new_entity<Page>([&](gui::Context<Page>& page_cx) {
      Page page;
      page.inputs = bench::block_inputs(w, page_cx, rows);
      inputs = page.inputs;
      return page;
    }));
  });
  if (focused) {
    inputs.front().update(cx.app(), [&](InputState& s, gui::Context<InputState>& c) { s.focus(window, c); });
  }
  cx.run_until_parked();
  for (auto _ : state) {
    window.refresh();
    cx.draw(window);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["painted"] = static_cast<double>(window.scene().elements().size());
}

void BM_BlockInputFrame(benchmark::State& state) {
  frames(state, false);
}
BENCHMARK(BM_BlockInputFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BlockInputFrameWithFocus(benchmark::State& state) {
  frames(state, true);
}
BENCHMARK(BM_BlockInputFrameWithFocus)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
