// Elements wholly outside their clip are skipped by prepaint and paint: they paint nothing, take
// no events and record no bounds, while what still reaches into view, the focused element and
// element state survive.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/overlay.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::ElementId;
using gui::MouseButton;
using gui::Window;
using gui::test::SceneQuery;
using gui_test::ClosureView;

constexpr float kRowHeight = 20;
constexpr int kRows = 50;
constexpr gui::Size kWindow{200, 300};
// The list is a 100 px tall scroll box at the top of the window; the window goes on below it, so
// that culled rows lie where the pointer can still go.
constexpr float kListHeight = 100;

struct RowLog {
  std::vector<int> clicks, presses_outside, keys;
};

// An element that counts, in element state, the frames it was prepainted in.
class FrameCounter final : public gui::Element {
 public:
  struct Count {
    int frames = 0;
  };
  explicit FrameCounter(std::vector<int>* seen) : seen_(seen) {}
  std::optional<ElementId> element_id() const override { return ElementId("counter"); }
  gui::LayoutId request_layout(Window& window, App&) override {
    gui::Style style;
    style.size = {gui::px(10), gui::px(10)};
    return window.request_layout(style, {});
  }
  void prepaint(gui::Bounds, Window& window, App&) override {
    seen_->push_back(++window.element_state<Count>()->frames);
  }
  void paint(gui::Bounds, Window&, App&) override {}

 private:
  std::vector<int>* seen_;
};

class CullingTest : public ::testing::Test {
 protected:
  gui::test::TestAppContext cx;
  RowLog log;
  std::vector<int> counter_frames;
  std::optional<gui::FocusHandle> focus;
  gui::ScrollHandle scroll;

  gui::Div row(int i) {
    auto r = gui::div()
                 .id(ElementId("row", static_cast<std::uint64_t>(i)))
                 .h(kRowHeight)
                 .flex_shrink_0()
                 .bg(gui::rgb(0x336699))
                 .on_click([this, i](const gui::ClickEvent&, Window&, App&) { log.clicks.push_back(i); })
                 .on_mouse_down_out([this, i](const gui::MouseDownEvent&, Window&, App&) {
                   log.presses_outside.push_back(i);
                 })
                 .child(gui::text("row " + std::to_string(i)));
    if (i == 30) r.child(AnyElement(FrameCounter(&counter_frames)));
    if (i != 40) return r;
    return std::move(r).track_focus(*focus).on_key_down(
        [this](const gui::KeyDownEvent&, Window&, App&) { log.keys.push_back(40); });
  }

  Window& open_list() {
    focus.emplace(cx.app());
    return gui_test::open(cx, kWindow, [this](Window&, Context<ClosureView>&) -> AnyElement {
      auto list =
          gui::div().id("list").flex_col().w_full().h(kListHeight).overflow_y_scroll().track_scroll(scroll);
      for (int i = 0; i < kRows; ++i) list.child(row(i));
      return gui::div().id("root").size_full().child(std::move(list));
    });
  }

  void scroll_to_row(Window& window, int i) {
    scroll.set_offset({0, -kRowHeight * static_cast<float>(i)});
    window.refresh();
    cx.run_until_parked();
  }
};

TEST_F(CullingTest, RowsOutsideTheClipRecordNothingAndTakeNoEvents) {
  auto& window = open_list();
  SceneQuery scene(window.scene());
  // Five rows fit the list; a sixth touches its edge.
  for (int i = 0; i <= 5; ++i) EXPECT_TRUE(scene.find("row#" + std::to_string(i))) << i;
  for (int i : {6, 7, 20, 49}) EXPECT_FALSE(scene.find("row#" + std::to_string(i))) << i;
  EXPECT_EQ(scene.all_text().find("row 20"), std::string::npos);

  // Row 7 would lie at y 140, below the list, inside the window: a press there reaches no row, and
  // the press-outside listeners of culled rows are not there to hear it.
  gui::test::TestInput input(cx, window);
  input.click({50, 7 * kRowHeight + 5});
  EXPECT_TRUE(log.clicks.empty());
  EXPECT_EQ(log.presses_outside, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  // Scrolled into view, the rows take part again.
  log = {};
  scroll_to_row(window, 20);
  SceneQuery scrolled(window.scene());
  EXPECT_FALSE(scrolled.find("row#0"));
  ASSERT_TRUE(scrolled.find("row#21"));
  EXPECT_EQ(scrolled.find("row#21")->bounds.top(), kRowHeight);
  input.click({50, kRowHeight + 5});
  EXPECT_EQ(log.clicks, (std::vector<int>{21}));
}

TEST_F(CullingTest, CulledElementsKeepTheirElementState) {
  auto& window = open_list();
  scroll_to_row(window, 28);
  ASSERT_FALSE(counter_frames.empty());
  const int shown = counter_frames.back();
  counter_frames.clear();
  scroll_to_row(window, 0);  // row 30 is culled for a few frames
  window.refresh();
  cx.run_until_parked();
  EXPECT_TRUE(counter_frames.empty());
  scroll_to_row(window, 28);
  // Counting on where it stopped: the state was not dropped while the row was away.
  ASSERT_FALSE(counter_frames.empty());
  EXPECT_EQ(counter_frames.front(), shown + 1);
}

TEST_F(CullingTest, TheFocusedElementIsDrawnWhileScrolledAway) {
  auto& window = open_list();
  // Focused while it has never been drawn: the next frame finds it.
  focus->focus(window);
  cx.run_until_parked();
  window.refresh();
  cx.run_until_parked();
  SceneQuery scene(window.scene());
  EXPECT_TRUE(scene.find("row#40"));
  EXPECT_FALSE(scene.find("row#39"));
  EXPECT_FALSE(scene.find("row#41"));
  gui::test::TestInput input(cx, window);
  input.keystroke("a");
  EXPECT_EQ(log.keys, (std::vector<int>{40}));
  window.blur();
  cx.run_until_parked();
  EXPECT_FALSE(SceneQuery(window.scene()).find("row#40"));
}

// Elements outside the clip whose paint still reaches into it are drawn; others are culled.
TEST(CullingReach, WhatReachesIntoViewIsDrawn) {
  struct Case {
    std::string name;
    std::function<gui::Div()> outside;  // a box laid out below the clip
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"plain box", [] { return gui::div().id("probe").size(10).bg(gui::rgb(0xff0000)); }, false},
      {"absolute child hanging up into view",
       [] {
         return gui::div().id("holder").size(10).relative().child(
             gui::div().id("probe").absolute().top(-40).left(0).size(10).bg(gui::rgb(0xff0000)));
       },
       true},
      {"shadow reaching into view",
       [] {
         return gui::div().id("probe").size(10).shadow(
             {gui::BoxShadow{gui::rgba(0x00000080), {0, -15}, 8, 0}});
       },
       true},
      {"overlay anchored in view",
       [] {
         return gui::div().id("holder").size(10).child(gui::deferred(
             gui::anchored().position({5, 5}).child(gui::div().id("probe").size(10).bg(gui::rgb(0xff0000)))));
       },
       true},
  };
  for (const Case& c : cases) {
    gui::test::TestAppContext cx;
    auto& window = gui_test::open(cx, {100, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
      // A 50 px clip at the top; the box sits 20 px below its bottom edge.
      return gui::div().size_full().child(gui::div()
                                              .id("clip")
                                              .w_full()
                                              .h(50)
                                              .overflow_hidden()
                                              .flex_col()
                                              .child(gui::div().h(70).flex_shrink_0())
                                              .child(c.outside().flex_shrink_0()));
    });
    EXPECT_EQ(SceneQuery(window.scene()).find("probe").has_value(), c.drawn) << c.name;
  }
}

// An element that logs the element path it sees in each phase.
class PathProbe final : public gui::Element {
 public:
  explicit PathProbe(std::vector<std::string>* log) : log_(log) {}
  std::optional<ElementId> element_id() const override { return ElementId("probe"); }
  gui::LayoutId request_layout(Window& window, App&) override {
    log_->push_back("layout " + window.element_path());
    gui::Style style;
    style.size = {gui::px(10), gui::px(10)};
    return window.request_layout(style, {});
  }
  void prepaint(gui::Bounds, Window& window, App&) override {
    log_->push_back("prepaint " + window.element_path());
  }
  void paint(gui::Bounds, Window& window, App&) override {
    log_->push_back("paint " + window.element_path());
  }

 private:
  std::vector<std::string>* log_;
};

// Rows of `list`, each holding `inner` below an element with an id and one without.
gui::Div probed_list(const char* list, gui::ScrollHandle& scroll,
                     const std::function<AnyElement(int)>& inner) {
  auto div = gui::div().id(list).flex_col().w_full().h(kListHeight).overflow_y_scroll().track_scroll(scroll);
  for (int i = 0; i < kRows; ++i)
    div.child(gui::div()
                  .id(ElementId("row", static_cast<std::uint64_t>(i)))
                  .h(kRowHeight)
                  .flex_shrink_0()
                  .child(gui::div().id("cell").child(gui::div().child(inner(i)))));
  return div;
}

// The paths are read only now and then, after culled siblings whose ids were never turned into
// text, and under names that are prefixes of each other ("row#4", "row#40"): each must be exact.
TEST(CullingPaths, EveryPhaseSeesTheExactPathAroundCulledRows) {
  gui::test::TestAppContext cx;
  std::vector<std::string> log;
  gui::ScrollHandle scroll;
  auto& window = gui_test::open(cx, kWindow, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().id("root").size_full().child(probed_list("list", scroll, [&](int i) -> AnyElement {
      if (i % 10 == 4) return AnyElement(PathProbe(&log));
      return gui::text("row " + std::to_string(i));
    }));
  });
  scroll.set_offset({0, -kRowHeight * 40});
  window.refresh();
  log.clear();
  cx.run_until_parked();
  ASSERT_FALSE(log.empty());
  // The root view's own id comes first; everything below it is the tree's.
  const std::string view =
      log.front().substr(log.front().find(' ') + 1, log.front().find('/') - log.front().find(' '));
  std::vector<std::string> expected;
  for (int i : {4, 14, 24, 34, 44})
    expected.push_back("layout " + view + "root/list/row#" + std::to_string(i) + "/cell/probe");
  // Rows 40 to 45 are in view.
  expected.push_back("prepaint " + view + "root/list/row#44/cell/probe");
  expected.push_back("paint " + view + "root/list/row#44/cell/probe");
  EXPECT_EQ(log, expected);

  SceneQuery scene(window.scene());
  for (int i = 40; i <= 45; ++i) {
    const auto row = scene.find("root/list/row#" + std::to_string(i) + "/cell");
    ASSERT_TRUE(row) << i;
    EXPECT_EQ(row->id, view + "root/list/row#" + std::to_string(i) + "/cell");
  }
  EXPECT_FALSE(scene.find("row#4"));
}

// The focus sits inside a row of one of two lists that use the same row ids: that row alone is
// drawn while scrolled away, not its namesake in the other list nor the row whose id is a prefix.
TEST(CullingPaths, OnlyTheRowHoldingTheFocusIsDrawnWhileScrolledAway) {
  gui::test::TestAppContext cx;
  gui::FocusHandle focus(cx.app());
  gui::ScrollHandle scroll_a, scroll_b;
  std::vector<int> keys;
  auto& window = gui_test::open(cx, kWindow, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto field = [&](int i) -> AnyElement {
      auto d = gui::div().id("field").size(10);
      if (i != 40) return d;
      return std::move(d).track_focus(focus).on_key_down(
          [&, i](const gui::KeyDownEvent&, Window&, App&) { keys.push_back(i); });
    };
    auto plain = [](int) -> AnyElement { return gui::div().id("field").size(10); };
    return gui::div()
        .id("root")
        .size_full()
        .flex_col()
        .child(probed_list("a", scroll_a, field))
        .child(probed_list("b", scroll_b, plain));
  });
  focus.focus(window);
  scroll_a.set_offset({0, -kRowHeight * 10});
  scroll_b.set_offset({0, -kRowHeight * 10});
  window.refresh();
  cx.run_until_parked();
  window.refresh();
  cx.run_until_parked();
  SceneQuery scene(window.scene());
  EXPECT_TRUE(scene.find("a/row#40"));
  for (const char* culled : {"a/row#4", "a/row#41", "a/row#39", "b/row#40", "b/row#4"})
    EXPECT_FALSE(scene.find(culled)) << culled;
  EXPECT_TRUE(scene.find("b/row#10"));
  gui::test::TestInput input(cx, window);
  input.keystroke("a");
  EXPECT_EQ(keys, (std::vector<int>{40}));
}

// A list without element state is culled first; its sibling, whose name begins with the first
// one's, keeps the state of its culled rows all the same.
TEST(CullingPaths, ASiblingListKeepsTheStateOfItsCulledRows) {
  gui::test::TestAppContext cx;
  std::vector<int> frames;
  gui::ScrollHandle scroll_plain, scroll_counted;
  auto& window = gui_test::open(cx, kWindow, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto plain = [](int i) -> AnyElement { return gui::text("row " + std::to_string(i)); };
    auto counted = [&](int i) -> AnyElement {
      if (i == 30) return AnyElement(FrameCounter(&frames));
      return gui::text("row " + std::to_string(i));
    };
    return gui::div()
        .id("root")
        .size_full()
        .flex_col()
        .child(probed_list("list", scroll_plain, plain))
        .child(probed_list("list2", scroll_counted, counted));
  });
  const auto scroll_to = [&](int row) {
    scroll_counted.set_offset({0, -kRowHeight * static_cast<float>(row)});
    window.refresh();
    cx.run_until_parked();
  };
  scroll_to(28);
  ASSERT_FALSE(frames.empty());
  const int shown = frames.back();
  frames.clear();
  scroll_to(0);
  window.refresh();
  cx.run_until_parked();
  EXPECT_TRUE(frames.empty());
  scroll_to(28);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), shown + 1);
}

// A scrolling list of rows whose rows 3 and 30 count the frames they are drawn in; row 3 is named
// `row_3_id`, and row 30 is left out while `row_30_present` is false.
struct CountingList {
  std::vector<int> frames_3, frames_30;
  bool row_30_present = true;
  gui::ScrollHandle scroll;
  gui::test::TestAppContext cx;
  Window* window = nullptr;

  explicit CountingList(ElementId row_3_id = ElementId("row", 3)) {
    window = &gui_test::open(cx, kWindow, [this, row_3_id](Window&, Context<ClosureView>&) -> AnyElement {
      auto list =
          gui::div().id("list").flex_col().w_full().h(kListHeight).overflow_y_scroll().track_scroll(scroll);
      for (int i = 0; i < kRows; ++i) {
        if (i == 30 && !row_30_present) continue;
        auto row =
            gui::div().id(i == 3 ? row_3_id : ElementId("row", static_cast<std::uint64_t>(i))).h(kRowHeight);
        if (i == 3) row.child(AnyElement(FrameCounter(&frames_3)));
        if (i == 30) row.child(AnyElement(FrameCounter(&frames_30)));
        list.child(std::move(row).flex_shrink_0());
      }
      return gui::div().id("root").size_full().child(std::move(list));
    });
  }
  // Scrolls `row` to the top of the list and draws.
  void frame_at(int row) {
    scroll.set_offset({0, -kRowHeight * static_cast<float>(row)});
    window->refresh();
    cx.run_until_parked();
  }
};

// A culled row keeps its own states only: a row whose id merely starts with the culled one's
// ("row#3", "row#30") loses its state when it is not drawn, as any absent element does.
TEST(CullingPaths, ACulledRowKeepsNoStateOfARowWhoseIdExtendsItsOwn) {
  CountingList list;
  ASSERT_FALSE(list.frames_3.empty());
  const int shown_3 = list.frames_3.back();
  list.frame_at(28);  // row 3 culled, row 30 drawn
  ASSERT_FALSE(list.frames_30.empty());
  list.row_30_present = false;
  list.frame_at(27);  // row 3 still culled; row 30 gone (row 31 takes its place in view)
  list.row_30_present = true;
  list.frames_30.clear();
  list.frame_at(27);
  ASSERT_FALSE(list.frames_30.empty());
  EXPECT_EQ(list.frames_30.front(), 1);  // counting afresh
  list.frames_3.clear();
  list.frame_at(0);
  ASSERT_FALSE(list.frames_3.empty());
  EXPECT_EQ(list.frames_3.front(), shown_3 + 1);  // counting on where it stopped
}

// A culled row keeps its state while a row in view holds one too, whatever its id holds: the
// separators of the element path and the index mark included.
TEST(CullingPaths, ACulledRowKeepsItsStateBesideARowInViewWhateverItsId) {
  const std::vector<ElementId> ids = {ElementId("row", 3),         ElementId("tools/more"),
                                      ElementId("tools@more"),     ElementId("row#3 copy"),
                                      ElementId(std::uint64_t{7}), ElementId("row#03"),
                                      ElementId("row#3", 5),       ElementId("row#99999999999999999999")};
  for (const ElementId& id : ids) {
    SCOPED_TRACE(id.to_string());
    CountingList list(id);
    ASSERT_FALSE(list.frames_3.empty());
    const int shown_3 = list.frames_3.back();
    list.frame_at(28);  // row 3 culled beside row 30 drawn
    list.frame_at(27);
    ASSERT_FALSE(list.frames_30.empty());
    list.frames_3.clear();
    list.frame_at(0);
    ASSERT_FALSE(list.frames_3.empty());
    EXPECT_EQ(list.frames_3.front(), shown_3 + 1);
  }
}

// A container that prepaints and paints its children one by one, each deciding on its own whether
// it is culled: what a div does with its children must come out the same.
class OneByOne final : public gui::Element {
 public:
  OneByOne(gui::Style style, std::vector<AnyElement> children)
      : style_(std::move(style)), children_(std::move(children)) {}
  gui::LayoutId request_layout(Window& window, App& app) override {
    std::vector<gui::LayoutId> ids;
    for (auto& c : children_) ids.push_back(c.request_layout(window, app));
    return window.request_layout(style_, ids);
  }
  void prepaint(gui::Bounds, Window& window, App& app) override {
    for (auto& c : children_) c.prepaint(window, app);
  }
  void paint(gui::Bounds, Window& window, App& app) override {
    for (auto& c : children_) c.paint(window, app);
  }

 private:
  gui::Style style_;
  std::vector<AnyElement> children_;
};

enum class Arrangement { Column, Row, ColumnReverse, Wrapped };

template <class S>
S arranged(S s, Arrangement a) {
  switch (a) {
    case Arrangement::Column:
      return std::move(s).flex_col().gap(4);
    case Arrangement::Row:
      return std::move(s).flex_row().gap(4);
    case Arrangement::ColumnReverse:
      return std::move(s).flex_col_reverse();
    case Arrangement::Wrapped:
      return std::move(s).flex_row().flex_wrap().w(60);
  }
  return s;
}

// Rows in and out of a 50 px clip, at and around its edges: plain ones, ones whose shadow, absolute
// child or overflowing child reaches into view from outside, and one holding an overlay.
std::vector<AnyElement> reaching_rows() {
  std::vector<AnyElement> rows;
  auto box = [](int i) {
    return gui::div()
        .id(ElementId("row", static_cast<std::uint64_t>(i)))
        .size(10)
        .flex_shrink_0()
        .bg(gui::rgb(0x336699));
  };
  for (int i = 0; i < 40; ++i) {
    auto row = box(i);
    if (i == 12) row = std::move(row).shadow({gui::BoxShadow{gui::rgba(0x00000080), {-40, -60}, 8, 0}});
    if (i == 20)
      row = std::move(row).relative().child(
          gui::div().id("hanging").absolute().top(-150).left(0).size(10).bg(gui::rgb(0xff0000)));
    if (i == 3)
      row = std::move(row).child(gui::div().id("long").w(10).h(200).flex_shrink_0().bg(gui::rgb(0x00ff00)));
    if (i == 30)
      row = std::move(row).child(gui::deferred(
          gui::anchored().position({5, 5}).child(gui::div().id("floating").size(10).bg(gui::rgb(0xff0000)))));
    rows.emplace_back(std::move(row));
  }
  return rows;
}

struct Painted {
  std::vector<std::pair<std::string, gui::Bounds>> elements;
  std::size_t primitives = 0;
  friend bool operator==(const Painted&, const Painted&) = default;
  friend void PrintTo(const Painted& painted, std::ostream* out) {
    for (const auto& [id, b] : painted.elements)
      *out << id << " (" << b.left() << ", " << b.top() << ", " << b.size.width << " x " << b.size.height
           << ") ";
    *out << painted.primitives << " primitives";
  }
};

Painted paint_rows(Arrangement arrangement, gui::Point list_origin, bool one_by_one) {
  gui::test::TestAppContext cx;
  auto& window = gui_test::open(cx, {100, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    AnyElement list;
    if (one_by_one) {
      list = AnyElement(
          OneByOne(arranged(gui::StyleBuilder(), arrangement).flex_shrink_0().style_, reaching_rows()));
    } else {
      auto div = arranged(gui::div(), arrangement).flex_shrink_0();
      for (auto& row : reaching_rows()) div.child(std::move(row));
      list = AnyElement(std::move(div));
    }
    // The list starts above and left of the clip, so that rows are culled on either side of it.
    return gui::div().size_full().child(gui::div().id("clip").w(50).h(50).overflow_hidden().child(
        gui::div().absolute().left(list_origin.x).top(list_origin.y).child(std::move(list))));
  });
  Painted painted;
  // The paths from the clip on: the root view's id is its own in each app.
  for (const auto& e : window.scene().elements())
    painted.elements.emplace_back(e.id.substr(e.id.find("clip")), e.bounds);
  painted.primitives = window.scene().size();
  return painted;
}

TEST(CullingRanges, ADivCullsItsChildrenAsEachWouldCullItself) {
  struct Case {
    const char* name;
    Arrangement arrangement;
    gui::Point origin;
  };
  const std::vector<Case> cases = {
      {"column", Arrangement::Column, {0, -100}},
      {"column touching the top edge", Arrangement::Column, {0, -80}},
      {"column touching the bottom edge", Arrangement::Column, {0, -20}},
      {"row", Arrangement::Row, {-100, 0}},
      {"reversed column", Arrangement::ColumnReverse, {0, -150}},
      {"wrapped rows", Arrangement::Wrapped, {0, -40}},
  };
  for (const Case& c : cases) {
    const Painted fast = paint_rows(c.arrangement, c.origin, false);
    const Painted slow = paint_rows(c.arrangement, c.origin, true);
    EXPECT_EQ(fast, slow) << c.name;
    // Some rows are drawn and some culled, or the case shows nothing.
    EXPECT_GT(fast.elements.size(), 2u) << c.name;
    EXPECT_LT(fast.elements.size(), 40u) << c.name;
  }
}

// Which rows below the list hold states is searched once and kept while no state comes or goes:
// frames drawn again at the same place reuse it, and a state made since (row 30's, once it was
// shown) is seen when its row is culled in turn.
TEST(CullingPaths, RowsCulledFrameAfterFrameKeepTheStatesMadeSinceTheLastSearch) {
  CountingList list;
  ASSERT_FALSE(list.frames_3.empty());
  const int shown_3 = list.frames_3.back();
  for (int frame = 0; frame < 3; ++frame) list.frame_at(28);  // row 3 culled, row 30 drawn
  ASSERT_FALSE(list.frames_30.empty());
  const int shown_30 = list.frames_30.back();
  list.frames_3.clear();
  list.frames_30.clear();
  for (int frame = 0; frame < 3; ++frame) list.frame_at(0);  // row 30 culled, row 3 drawn
  ASSERT_FALSE(list.frames_3.empty());
  EXPECT_EQ(list.frames_3.front(), shown_3 + 1);
  EXPECT_TRUE(list.frames_30.empty());
  list.frame_at(28);
  ASSERT_FALSE(list.frames_30.empty());
  EXPECT_EQ(list.frames_30.front(), shown_30 + 1);
}

TEST(OpacityZero, AnInvisibleButtonPaintsNothingButStillClicks) {
  gui::test::TestAppContext cx;
  int clicks = 0;
  auto& window = gui_test::open(cx, {200, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().size_full().child(gui::div().id("tools").opacity(0).child(
        gui::div()
            .id("button")
            .size(40)
            .bg(gui::rgb(0x2255aa))
            .border(1)
            .shadow({gui::BoxShadow{gui::rgba(0x00000080), {0, 2}, 4, 0}})
            .cursor(gui::CursorStyle::PointingHand)
            .on_click([&](const gui::ClickEvent&, Window&, App&) { ++clicks; })
            .child(gui::text("+"))));
  });
  const auto& primitives = window.scene().primitives();
  // Nothing at all is painted: no quads, shadows, text, clips or opacity groups.
  EXPECT_TRUE(primitives.empty()) << primitives.size();
  SceneQuery scene(window.scene());
  ASSERT_TRUE(scene.find("button"));
  EXPECT_EQ(scene.find("button")->bounds, (gui::Bounds{{0, 0}, {40, 40}}));

  gui::test::TestInput input(cx, window);
  input.click({20, 20});
  EXPECT_EQ(clicks, 1);
  auto& platform_window = static_cast<gui::test::TestWindow&>(window.platform_window());
  EXPECT_EQ(platform_window.cursor(), gui::CursorStyle::PointingHand);
}

TEST(OpacityZero, AHoverStyleShowsHiddenToolsOverTheirRow) {
  gui::test::TestAppContext cx;
  auto& window = gui_test::open(cx, {200, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().size_full().child(
        gui::div()
            .id("tools")
            .w(60)
            .h(20)
            .opacity(0)
            .hover([](gui::StyleBuilder s) { return std::move(s).opacity(1); })
            .child(gui::div().id("tool").size(20).bg(gui::rgb(0x2255aa))));
  });
  EXPECT_TRUE(SceneQuery(window.scene()).quads_of("tool").empty());
  gui::test::TestInput input(cx, window);
  input.mouse_move({10, 10});
  EXPECT_EQ(SceneQuery(window.scene()).quads_of("tool").size(), 1u);
}

TEST(OpacityGroups, AGroupRecordsTheBoundsOfWhatItPainted) {
  gui::test::TestAppContext cx;
  auto& window = gui_test::open(cx, {300, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().size_full().padding(10).child(
        gui::div()
            .id("outer")
            .w(200)
            .h(100)
            .opacity(0.5f)
            .flex_row()
            .child(gui::div().id("a").size(30).bg(gui::rgb(0xff0000)))
            .child(gui::div().id("inner").opacity(0.5f).margin_left(50).margin_top(20).child(
                gui::div().id("b").size(20).bg(gui::rgb(0x0000ff)))));
  });
  std::vector<gui::Bounds> groups;
  for (const auto& p : window.scene().primitives())
    if (const auto* group = std::get_if<gui::PushOpacity>(&p)) {
      ASSERT_TRUE(group->bounds);
      groups.push_back(*group->bounds);
    }
  ASSERT_EQ(groups.size(), 2u);
  // What they painted, with a pixel for antialiased edges; not the window, nor the empty part of
  // the outer box.
  EXPECT_EQ(groups[0], (gui::Bounds{{9, 9}, {102, 42}}));
  EXPECT_EQ(groups[1], (gui::Bounds{{89, 29}, {22, 22}}));
}

}  // namespace
