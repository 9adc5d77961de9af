// One frame of a long page: render, layout, prepaint and paint of about 5,000 elements, then
// the dispatch of a pointer move and a click through their listeners.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"

namespace {

constexpr int ROWS = 1250;  // four elements per row: 5,000 in all

// Root view of the benchmark: it keeps no row list, so each render builds the whole tree again
// from ROWS, and the click count is its only state.
struct Page {
  int clicks = 0;
  gui::AnyElement render(gui::Window&, gui::Context<Page>& cx) {
    auto list = gui::div().id("page").flex_col().w_full().h_full().overflow_y_scroll().padding(8).gap(2);
    for (int i = 0; i < ROWS; ++i) {
      // The four are the row, its square, the flex_1 box and the text in it. Rows take 1250 * 24 +
      // 1249 * 2 + 16 = 32,514 pixels in a 600 pixel window; without flex_shrink_0 the layout
      // could squeeze them to fit instead of overflowing.
      list.child(gui::div()
                     .id(gui::ElementId("row", static_cast<std::uint64_t>(i)))
                     .flex_row()
                     .items_center()
                     .gap(6)
                     .padding_x(4)
                     .h(24)
                     .flex_shrink_0()
                     .rounded(4)
                     .hover([](gui::StyleBuilder s) { return std::move(s).bg(gui::rgb(0x333333)); })
                     .on_click(cx.listener([](Page& self, const gui::ClickEvent&, gui::Window&,
                                              gui::Context<Page>&) { ++self.clicks; }))
                     .child(gui::div().size(16).rounded(3).bg(gui::rgb(0x4477aa)))
                     .child(gui::div().flex_1().child(gui::text("Linha " + std::to_string(i)))));
    }
    return gui::div().size_full().child(std::move(list));
  }
};

void BM_FrameOf5000Elements(benchmark::State& state) {
  gui::test::TestAppContext cx;
  auto& window = cx.open_window({800, 600}, [](gui::Window&, gui::App& app) {
    return gui::AnyView(app.new_entity<Page>([](gui::Context<Page>&) { return Page{}; }));
  });
  float y = 20;
  for (auto _ : state) {
    window.refresh();
    cx.draw(window);
    // Press and release share one point, so that they can pair into a click on the row there.
    window.dispatch_event(gui::MouseMoveEvent{{100, y}, std::nullopt, {}});
    window.dispatch_event(gui::MouseDownEvent{gui::MouseButton::Left, {100, y}, {}, 1, false});
    window.dispatch_event(gui::MouseUpEvent{gui::MouseButton::Left, {100, y}, {}, 1});
    // Rows repeat every 26 pixels, so steps of 13 alternate between a row's centre (20, 46) and
    // the gap below it (33, 59). The last value is 501, still inside the window, then 20 again.
    y = y > 500 ? 20 : y + 13;
  }
  state.counters["elements"] = static_cast<double>(window.scene().elements().size());
}
BENCHMARK(BM_FrameOf5000Elements)->Unit(benchmark::kMillisecond);

}  // namespace
