// One frame of a page of block inputs in a headless 780 by 580 window, about 20 of them in view, by how
// many the page holds: what each input's element costs per frame, in view or scrolled away, without a
// rasteriser (the headless backend records the scene and shapes with its monospace text system).
// Compare the row counts with each other: an input out of view should cost next to nothing.
//
//   BM_BlockInputFrame            no input focused
//   BM_BlockInputFrameWithFocus   the first input focused, its caret shown
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "input/input.h"
#include "input/state.h"

namespace {

constexpr gui::Size kWindowSize{780, 580};

std::string row_text(std::size_t ix) {
  return "Linha " + std::to_string(ix) + " de uma nota com algumas palavras e acentuação";
}

struct Page {
  std::vector<gui::Entity<input::state::InputState>> inputs;
  gui::AnyElement render(gui::Window&, gui::Context<Page>&) {
    auto list = gui::div().id("page").size_full().flex_col().overflow_y_scroll().padding(12).gap(2);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      list.child(
          gui::div()
              .id(gui::ElementId("block", i))
              .flex_shrink_0()
              .child(input::input::Input::new_(inputs[i]).appearance(false).bare_metrics().into_element()));
    }
    return gui::div().size_full().text_size(15).child(std::move(list));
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
      for (std::size_t i = 0; i < rows; ++i) {
        page.inputs.push_back(page_cx.app().new_entity<InputState>([&](gui::Context<InputState>& c) {
          auto input = InputState::new_(w, c).block_mode(true).auto_grow(1, 1000);
          input.set_value(row_text(i), w, c);
          return input;
        }));
      }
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
