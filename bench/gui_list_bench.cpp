// Scrolling through a variable-height list: one frame per step of a scroll from top to bottom.
// The cost of a frame should not grow with the number of items, only with what is in view.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/list.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"

namespace {

constexpr float STEP = 37;  // pixels scrolled per frame

struct Page {
  gui::ListState list;
  gui::AnyElement render(gui::Window&, gui::Context<Page>&) {
    return gui::div().size_full().child(gui::list(list, [](std::size_t ix, gui::Window&, gui::App&) {
                                          float height = 20 + static_cast<float>(ix % 5) * 8;
                                          return gui::AnyElement(
                                              gui::div()
                                                  .id(gui::ElementId("row", ix))
                                                  .flex_row()
                                                  .gap(6)
                                                  .h(height)
                                                  .flex_none()
                                                  .child(gui::div().size(12).bg(gui::rgb(0x4477AA)))
                                                  .child(gui::text("Linha " + std::to_string(ix))));
                                        }).size_full());
  }
};

void BM_ScrollVariableHeightList(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  gui::test::TestAppContext cx;
  gui::ListState list(count, gui::ListAlignment::Top, 64);
  auto page = cx.app().new_entity<Page>([&](gui::Context<Page>&) { return Page{list}; });
  auto& window = cx.open_window({400, 600}, [&](gui::Window&, gui::App&) { return gui::AnyView(page); });
  std::size_t frames = 0;
  for (auto _ : state) {
    auto before = list.logical_scroll_top();
    list.scroll_by(STEP);
    // At the bottom: start again from the top (the heights stay measured, as after a first pass).
    if (list.logical_scroll_top() == before) list.scroll_to({0, 0});
    window.refresh();
    cx.draw(window);
    ++frames;
  }
  state.counters["items"] = static_cast<double>(count);
  state.counters["drawn"] = static_cast<double>(window.scene().elements().size());
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_ScrollVariableHeightList)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
