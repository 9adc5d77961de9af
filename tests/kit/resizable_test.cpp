// The panel group: initial sizes, dragging a divider within the panels' ranges, the callback after a
// drag, the reset that brings the initial sizes back, and a window too narrow for the sizes.
#include "kit/resizable.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tests/gui/support/test_view.h"

namespace {

using kit::resizable::Axis;
using kit::resizable::ResizablePanel;
using kit::resizable::ResizablePanelGroup;
using kit::resizable::ResizableState;

// A 600 by 300 window holding the sidebar-like split: 240 (180..420) and the rest (240 at least).
struct Harness {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::Entity<ResizableState>> state;
  std::optional<gui::test::TestInput> input;
  std::vector<std::vector<float>> reported;

  Harness() {
    window = &gui_test::open(cx, {600, 300}, [this](gui::Window&, gui::Context<gui_test::ClosureView>& v) {
      if (!state)
        state = v.app().new_entity<ResizableState>(
            [](gui::Context<ResizableState>&) { return ResizableState(); });
      return gui::AnyElement(
          ResizablePanelGroup("split", Axis::Horizontal, *state)
              .on_resize([this](const gui::Entity<ResizableState>& s, gui::Window&, gui::App& a) {
                reported.push_back(s.read(a).sizes());
              })
              .child(ResizablePanel().size(240).size_range(180, 420).child(
                  gui::AnyElement(gui::div().id("left"))))
              .child(ResizablePanel().size_range(240, 1e9f).child(gui::AnyElement(gui::div().id("right")))));
    });
    input.emplace(cx, *window);
    cx.run_until_parked();
  }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  gui::Bounds bounds(std::string_view id) const { return scene().find(id).value().bounds; }
  std::vector<float> sizes() { return state->read(cx.app()).sizes(); }
  void resize_window(float width) {
    static_cast<gui::test::TestWindow&>(window->platform_window()).resize({width, 300});
    cx.run_until_parked();
  }
  void drag_by(float dx) {
    const gui::Bounds h = bounds("resize-handle#0");
    const gui::Point from{h.left() + h.size.width / 2, 150};
    input->drag(from, {from.x + dx, 150});
    cx.run_until_parked();
  }
};

TEST(PanelGroup, TakesInitialSizesAndDragsWithinRanges) {
  Harness h;
  EXPECT_EQ(h.sizes(), (std::vector<float>{240, 360}));
  EXPECT_FLOAT_EQ(h.bounds("panel#1").left(), 240);
  struct Step {
    float dx;
    float first;
  };
  // From the size left by the step before: a free move, the first panel's minimum, the second's.
  const Step steps[] = {{60, 300}, {-200, 180}, {500, 360}, {-30, 330}};
  std::size_t callbacks = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dx);
    h.drag_by(s.dx);
    EXPECT_EQ(h.sizes(), (std::vector<float>{s.first, 600 - s.first}));
    EXPECT_FLOAT_EQ(h.bounds("panel#1").left(), s.first);
    ASSERT_EQ(h.reported.size(), ++callbacks);
    EXPECT_EQ(h.reported.back(), (std::vector<float>{s.first, 600 - s.first}));
  }
  // A press and release without a move is no resize.
  const gui::Bounds handle = h.bounds("resize-handle#0");
  h.input->click({handle.left() + 4, 150});
  h.cx.run_until_parked();
  EXPECT_EQ(h.reported.size(), callbacks);
}

TEST(PanelGroup, ResetBringsTheInitialSizesBack) {
  Harness h;
  h.drag_by(100);
  EXPECT_EQ(h.sizes(), (std::vector<float>{340, 260}));
  h.state->update(h.cx.app(), [](ResizableState& s, gui::Context<ResizableState>&) { s.reset(); });
  h.window->refresh();
  h.cx.run_until_parked();
  EXPECT_EQ(h.sizes(), (std::vector<float>{240, 360}));
}

TEST(PanelGroup, AWindowTooNarrowForTheSizesShrinksThePanelsBeforeTheLastDownToTheirMinimum) {
  // The first panel's size (given, then dragged) gives way so that the second keeps its 240, down
  // to the first one's own minimum; with room again the size comes back.
  struct Case {
    float drag;
    float window;
    std::vector<float> sizes;
  };
  const Case cases[] = {
      {0, 440, {200, 240}}, {0, 400, {180, 240}}, {120, 460, {220, 240}}, {120, 700, {360, 340}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    Harness h;
    if (c.drag != 0) h.drag_by(c.drag);
    h.resize_window(c.window);
    EXPECT_EQ(h.sizes(), c.sizes);
    EXPECT_FLOAT_EQ(h.bounds("panel#1").left(), c.sizes.front());
    h.resize_window(600);
    EXPECT_EQ(h.sizes().front(), c.drag != 0 ? 360 : 240);
  }
}

TEST(PanelGroup, ResizePairKeepsTheSumWithinBothRanges) {
  const std::vector<std::pair<float, float>> ranges{{100, 300}, {50, 400}, {0, 1000}};
  struct Case {
    std::vector<float> sizes;
    std::size_t n;
    float delta;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {{200, 200, 100}, 0, 50, {250, 150, 100}},
      {{200, 200, 100}, 0, 500, {300, 100, 100}},
      {{200, 200, 100}, 0, -500, {100, 300, 100}},
      {{200, 200, 100}, 1, 100, {200, 300, 0}},
      {{200, 200, 100}, 2, 10, {200, 200, 100}},
      {{200, 200}, 0, 10, {200, 200}},  // ranges of another length
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::resizable::resize_pair(c.sizes, ranges, c.n, c.delta), c.expected)
        << c.n << " " << c.delta;
}

}  // namespace
