// A frame takes the layout of subtrees that did not change from the last frame: their content is
// not measured again and their children are laid out only when looked at, while what is drawn
// stays exactly what a fresh window draws.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::ElementId;
using gui::Window;
using gui::test::SceneQuery;
using gui_test::ClosureView;

constexpr gui::Size kWindow{200, 300};
constexpr float kGlyph = 8, kLine = 20;
constexpr int kRows = 60;

// A measured leaf whose content is its text, one glyph 8 px wide, wrapped by whole glyphs; it
// counts how often it is measured and records its bounds under its id.
class Label final : public gui::Element {
 public:
  Label(std::string text, int* measures) : text_(std::move(text)), measures_(measures) {}
  std::optional<ElementId> element_id() const override { return ElementId("label"); }
  gui::LayoutId request_layout(Window& window, App&) override {
    return window.request_measured_layout(
        gui::Style{},
        [this](std::optional<float> known, std::optional<float>, gui::AvailableSpace available,
               gui::AvailableSpace) {
          ++*measures_;
          const float full = kGlyph * static_cast<float>(text_.size());
          const auto width = known ? known : available;
          if (!width || *width >= full) return gui::Size{full, kLine};
          const int per_row = std::max(1, static_cast<int>(*width / kGlyph));
          const int rows = (static_cast<int>(text_.size()) + per_row - 1) / per_row;
          return gui::Size{kGlyph * static_cast<float>(per_row), kLine * static_cast<float>(rows)};
        },
        gui::LayoutKeyBuilder().add_text(text_).key());
  }
  void prepaint(gui::Bounds, Window&, App&) override {}
  void paint(gui::Bounds bounds, Window& window, App&) override {
    const auto first = window.begin_painted_element();
    window.end_painted_element(bounds, first);
  }

 private:
  std::string text_;
  int* measures_;
};

struct Page {
  std::vector<std::string> labels;
  gui::ScrollHandle scroll;
  int measures = 0;
  bool nowrap = false;

  AnyElement render() {
    auto list =
        gui::div().id("list").flex_col().size_full().padding(4).gap(2).overflow_y_scroll().track_scroll(
            scroll);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      auto text = gui::text("row " + std::to_string(i));
      list.child(gui::div()
                     .id(ElementId("row", i))
                     .flex_row()
                     .flex_shrink_0()
                     .gap(4)
                     .child(gui::div().id("text").w(60).child(
                         nowrap ? gui::div().whitespace_nowrap().child(std::move(text))
                                : gui::div().child(std::move(text))))
                     .child(gui::div().flex_1().child(AnyElement(Label(labels[i], &measures)))));
    }
    return gui::div().id("root").size_full().child(std::move(list));
  }
};

std::vector<std::string> labels() {
  std::vector<std::string> out;
  for (int i = 0; i < kRows; ++i) out.push_back(std::string(static_cast<std::size_t>(3 + i % 7), 'x'));
  return out;
}

// What a frame shows: every recorded element with its bounds, and every painted line.
struct Shown {
  std::vector<std::pair<std::string, gui::Bounds>> elements;
  std::string text;
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shown(const Window& window) {
  Shown out;
  for (const auto& e : window.scene().elements()) out.elements.emplace_back(e.id, e.bounds);
  out.text = SceneQuery(window.scene()).all_text();
  return out;
}

void redraw(gui::test::TestAppContext& cx, Window& window) {
  window.refresh();
  cx.run_until_parked();
}

// The page drawn in a window of its own, from scratch, at the given scroll offset.
Shown fresh(const Page& state, gui::Point offset) {
  gui::test::TestAppContext cx;
  Page page;
  page.labels = state.labels;
  page.nowrap = state.nowrap;
  auto& window = gui_test::open(cx, kWindow, [&](Window&, Context<ClosureView>&) { return page.render(); });
  page.scroll.set_offset(offset);
  redraw(cx, window);
  return shown(window);
}

class LayoutReuse : public ::testing::TestWithParam<bool> {
 protected:
  gui::test::TestAppContext cx;
  Page page;
  Window& open() {
    page.labels = labels();
    page.nowrap = GetParam();
    return gui_test::open(cx, kWindow, [this](Window&, Context<ClosureView>&) { return page.render(); });
  }
};

TEST_P(LayoutReuse, AnUnchangedFrameMeasuresNothingAndDrawsTheSame) {
  auto& window = open();
  const Shown first = shown(window);
  ASSERT_TRUE(SceneQuery(window.scene()).find("row#0/label"));
  EXPECT_NE(first.text.find("row 3"), std::string::npos);
  EXPECT_GT(page.measures, kRows - 1);  // every row is laid out once, on screen or not
  page.measures = 0;
  redraw(cx, window);
  EXPECT_EQ(page.measures, 0);
  EXPECT_EQ(shown(window), first);
  EXPECT_EQ(shown(window), fresh(page, {}));
}

TEST_P(LayoutReuse, AChangedRowIsLaidOutAgainAndMovesTheRowsBelowIt) {
  auto& window = open();
  const gui::Bounds row1 = SceneQuery(window.scene()).find("row#1")->bounds;
  const float row4_top = SceneQuery(window.scene()).find("row#4")->bounds.top();
  page.measures = 0;
  page.labels[1] = std::string(40, 'y');  // wraps to rows of 14 glyphs in its 112 px: three lines
  redraw(cx, window);
  EXPECT_GT(page.measures, 0);
  EXPECT_LT(page.measures, 5);  // the changed label only
  SceneQuery scene(window.scene());
  EXPECT_EQ(scene.find("row#1")->bounds.top(), row1.top());
  EXPECT_EQ(scene.find("row#1/label")->bounds.size.height, 3 * kLine);
  EXPECT_EQ(scene.find("row#1")->bounds.size.height, 3 * kLine);
  EXPECT_FLOAT_EQ(scene.find("row#4")->bounds.top(), row4_top + 3 * kLine - row1.size.height);
  EXPECT_EQ(shown(window), fresh(page, {}));
}

TEST_P(LayoutReuse, RowsScrolledIntoViewAreWhereAFreshLayoutPutsThem) {
  auto& window = open();
  for (float y : {-130.0f, -555.0f, -40.0f, -5000.0f}) {
    page.scroll.set_offset({0, y});
    redraw(cx, window);
    const Shown now = shown(window);
    EXPECT_EQ(now, fresh(page, page.scroll.offset())) << y;
    EXPECT_FALSE(now.text.empty()) << y;
  }
}

TEST_P(LayoutReuse, RowsOffScreenForManyFramesComeBackWhereAFreshLayoutPutsThem) {
  auto& window = open();
  for (float y : {-555.0f, 0.0f, -5000.0f, -130.0f}) {
    // Unchanged frames first: the rows out of view keep the places earlier frames gave them.
    for (int i = 0; i < 3; ++i) redraw(cx, window);
    page.scroll.set_offset({0, y});
    redraw(cx, window);
    EXPECT_EQ(shown(window), fresh(page, page.scroll.offset())) << y;
  }
}

TEST_P(LayoutReuse, AnotherWindowSizeLaysOutAgain) {
  auto& window = open();
  page.measures = 0;
  static_cast<gui::test::TestWindow&>(window.platform_window()).resize({300, 200});
  cx.run_until_parked();
  EXPECT_GT(page.measures, 0);
  const Shown resized = shown(window);
  gui::test::TestAppContext other;
  Page again;
  again.labels = page.labels;
  again.nowrap = page.nowrap;
  auto& w = gui_test::open(other, {300, 200}, [&](Window&, Context<ClosureView>&) { return again.render(); });
  EXPECT_EQ(resized, shown(w));
}

INSTANTIATE_TEST_SUITE_P(Text, LayoutReuse, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Nowrap" : "Wrapping"; });

}  // namespace
