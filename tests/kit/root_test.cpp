// The root view and the vertical scrollbar.
#include "kit/root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/drag.h"
#include "gui/scroll.h"
#include "gui/test/test_platform.h"
#include "kit/scrollbar.h"

namespace {

using gui::Bounds;
using gui::MouseButton;

struct Main {
  std::vector<std::string>* log;
  gui::ScrollHandle scroll;
  gui::AnyElement render(gui::Window&, gui::Context<Main>&) {
    return gui::div()
        .id("main")
        .relative()
        .w(200)
        .h(100)
        .child(
            gui::div()
                .id("content")
                .size_full()
                .flex_col()
                .overflow_y_scroll()
                .track_scroll(scroll)
                .on_mouse_down(MouseButton::Left, [this](auto&, auto&, auto&) { log->push_back("content"); })
                .child(gui::div().h(400).flex_none()))
        .child(kit::Scrollbar::vertical("bar", scroll));
  }
};

class RootTest : public ::testing::Test {
 protected:
  RootTest() {
    main = cx.app().new_entity<Main>([&](gui::Context<Main>&) { return Main{&log, {}}; });
    root = kit::new_root(cx.app(), *main);
    window = &cx.open_window({400, 300}, [this](gui::Window&, gui::App&) { return gui::AnyView(*root); });
    input.emplace(cx, *window);
  }
  gui::ScrollHandle scroll() { return main->read(cx.app()).scroll; }

  std::vector<std::string> log;
  gui::test::TestAppContext cx;
  std::optional<gui::Entity<Main>> main;
  std::optional<gui::Entity<kit::Root>> root;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
};

TEST_F(RootTest, TheRootHoldsTheMainViewAndDrawsOverlaysAboveIt) {
  auto typed = root->read(cx.app()).view_as<Main>();
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed, *main);
  EXPECT_FALSE(root->read(cx.app()).view_as<kit::Root>());
  root->update(cx.app(), [&](kit::Root& r, gui::Context<kit::Root>& rcx) {
    r.open_overlay("menu", [&](gui::Window&, gui::App&) {
      return gui::div().id("menu").absolute().left(20).top(20).size(40).occlude().on_mouse_down(
          MouseButton::Left, [&](auto&, auto&, auto&) { log.push_back("menu"); });
    });
    rcx.notify();
  });
  cx.run_until_parked();
  input->click({30, 30});
  EXPECT_EQ(log, (std::vector<std::string>{"menu"}));
  root->update(cx.app(), [&](kit::Root& r, gui::Context<kit::Root>& rcx) {
    EXPECT_TRUE(r.has_overlay("menu"));
    r.close_overlay("menu");
    rcx.notify();
  });
  cx.run_until_parked();
  input->click({30, 30});
  EXPECT_EQ(log, (std::vector<std::string>{"menu", "content"}));
}

TEST(ScrollbarTest, ThumbGeometryFollowsTheVisibleShare) {
  auto g = kit::thumb_geometry(100, 100, 300, 0);
  EXPECT_EQ(g.length, 25);
  EXPECT_EQ(g.top, 0);
  EXPECT_EQ(g.ratio, 4);
  EXPECT_EQ(kit::thumb_geometry(100, 100, 300, 300).top, 75);
  // Long content keeps a thumb that can be grabbed.
  EXPECT_EQ(kit::thumb_geometry(100, 100, 1e6f, 0).length, kit::SCROLLBAR_MIN_THUMB);
  // Content that fits: the thumb fills the track and does not move.
  EXPECT_EQ(kit::thumb_geometry(100, 100, 0, 0).ratio, 0);
}

TEST_F(RootTest, DraggingTheThumbScrollsTheHandleAndAPressOnTheTrackJumps) {
  auto handle = scroll();
  EXPECT_EQ(handle.max_offset().height, 300);
  // The bar spans the right 10 px; its track is 96 px (2 px padding), the thumb 24 px.
  input->drag({195, 10}, {195, 28});
  EXPECT_EQ(handle.offset().y, -75);  // 18 px of thumb travel at 300 / 72 content px each
  // The drag goes on outside the bar until the release.
  input->mouse_down({195, 25});
  input->mouse_move({300, 200}, MouseButton::Left);
  EXPECT_EQ(handle.offset().y, -300);
  input->mouse_up({300, 200});
  input->mouse_move({300, 10});
  EXPECT_EQ(handle.offset().y, -300);
  // A press low on the track brings the thumb's centre there.
  handle.set_offset({0, 0});
  cx.run_until_parked();
  window->refresh();
  cx.run_until_parked();
  input->click({195, 98 - 12});
  EXPECT_EQ(handle.offset().y, -300);
  EXPECT_TRUE(log.empty());
}

}  // namespace
