// In-window drag and drop.
#include "gui/drag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/text.h"
#include "tests/gui/support/overlay_harness.h"

namespace {

using gui::Bounds;
using gui::MouseButton;
using gui::Point;
using overlay_test::Harness;

struct Card {
  std::string name;
};
struct Other {
  int value = 0;
};

// The drag view: the card's name in a chip.
struct CardView {
  Card card;
  gui::AnyElement render(gui::Window&, gui::Context<CardView>&) {
    return gui::div().id("drag-view").w(80).h(20).child(gui::text("dragging " + card.name));
  }
};

class DragTest : public ::testing::Test {
 protected:
  DragTest()
      : h({400, 300}, [this](gui::Window&, gui::App&) {
          auto view = [](const Card& c, gui::Window&, gui::App& app) {
            return app.new_entity<CardView>([&](gui::Context<CardView>&) { return CardView{c}; });
          };
          auto outer =
              gui::drop_target(gui::div().id("outer").absolute().left(200).top(0).w(200).h(300).child(
                                   gui::drop_target(gui::div().id("inner").w(100).h(100))
                                       .on_drag_move<Card>([this](const gui::DragMoveEvent<Card>& e,
                                                                  gui::Window&, gui::App&) {
                                         moves.push_back({"inner", e.bounds});
                                       })
                                       .on_drop<Card>([this](const Card& c, gui::Window&, gui::App& app) {
                                         log.push_back("inner got " + c.name);
                                         if (inner_stops) app.stop_propagation();
                                       })))
                  .on_drag_move<Card>([this](const gui::DragMoveEvent<Card>& e, gui::Window&, gui::App&) {
                    moves.push_back({"outer", e.bounds});
                    last_payload = e.payload.name;
                  })
                  .on_drop<Card>([this](const Card& c, gui::Window&, gui::App&) {
                    log.push_back("outer got " + c.name);
                  })
                  .on_drop<Other>([this](const Other&, gui::Window&, gui::App&) { log.push_back("other"); });
          return gui::div()
              .size_full()
              .relative()
              .child(gui::drag_source(
                         gui::div().id("source").absolute().left(0).top(0).w(50).h(50).on_mouse_down(
                             MouseButton::Left, [this](auto&, auto&, auto&) { log.push_back("pressed"); }),
                         Card{"A"}, view)
                         .on_drag_start([this](const Card& c, const gui::MouseMoveEvent&, gui::Window&,
                                               gui::App&) { log.push_back("started " + c.name); }))
              .child(std::move(outer))
              .child(gui::drag_overlay());
        }) {}

  struct Move {
    std::string target;
    Bounds bounds;
  };
  std::vector<std::string> log;
  std::vector<Move> moves;
  std::string last_payload;
  bool inner_stops = true;
  Harness h;
};

TEST_F(DragTest, ADragCarriesItsPayloadToEveryMoveListenerAndDropsOnTheInnermostTarget) {
  auto& in = h.input();
  in.mouse_move({10, 10});
  in.mouse_down({10, 10});
  EXPECT_FALSE(gui::has_active_drag(h.app()));
  // Within the threshold the press stays a press.
  in.mouse_move({11, 11}, MouseButton::Left);
  EXPECT_FALSE(gui::has_active_drag(h.app()));
  in.mouse_move({30, 10}, MouseButton::Left);
  ASSERT_TRUE(gui::has_active_drag(h.app()));
  ASSERT_TRUE(gui::active_drag<Card>(h.app()));
  EXPECT_EQ(gui::active_drag<Card>(h.app())->name, "A");
  EXPECT_FALSE(gui::active_drag<Other>(h.app()));
  EXPECT_EQ(log, (std::vector<std::string>{"pressed", "started A"}));
  // The move that started the drag is not reported as a drag move.
  EXPECT_TRUE(moves.empty());
  // The drag view follows the pointer.
  EXPECT_EQ(h.bounds_of("drag-view"), (Bounds{{30, 10}, {80, 20}}));
  EXPECT_NE(h.scene().all_text().find("dragging A"), std::string::npos);

  // Every listener hears every move, wherever the pointer is, with its own bounds; innermost first.
  in.mouse_move({150, 50}, MouseButton::Left);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].target, "inner");
  EXPECT_EQ(moves[0].bounds, (Bounds{{200, 0}, {100, 100}}));
  EXPECT_EQ(moves[1].target, "outer");
  EXPECT_EQ(moves[1].bounds, (Bounds{{200, 0}, {200, 300}}));
  EXPECT_EQ(last_payload, "A");
  EXPECT_EQ(h.bounds_of("drag-view")->origin, (Point{150, 50}));

  in.mouse_move({250, 50}, MouseButton::Left);
  in.mouse_up({250, 50});
  // The inner target stopped the drop.
  EXPECT_EQ(log.back(), "inner got A");
  EXPECT_EQ(std::count(log.begin(), log.end(), "outer got A"), 0);
  EXPECT_FALSE(gui::has_active_drag(h.app()));
  EXPECT_FALSE(h.scene().find("drag-view"));
  // Moves after the end reach no listener.
  moves.clear();
  in.mouse_move({260, 60});
  EXPECT_TRUE(moves.empty());
}

TEST_F(DragTest, ADropThatIsNotStoppedBubblesToTheOuterTarget) {
  inner_stops = false;
  h.input().drag({10, 10}, {250, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"pressed", "started A", "inner got A", "outer got A"}));
}

TEST_F(DragTest, AReleaseOverNoTargetEndsTheDragWithoutADrop) {
  h.input().drag({10, 10}, {100, 200});
  EXPECT_EQ(log, (std::vector<std::string>{"pressed", "started A"}));
  EXPECT_FALSE(gui::has_active_drag(h.app()));
  // Only the outer target lies under the pointer here: it alone takes the next drop.
  h.input().drag({10, 10}, {300, 200});
  EXPECT_EQ(log.back(), "outer got A");
}

TEST_F(DragTest, ACancelledDragDropsNothing) {
  auto& in = h.input();
  in.mouse_move({10, 10});
  in.mouse_down({10, 10});
  in.mouse_move({250, 50}, MouseButton::Left);
  ASSERT_TRUE(gui::has_active_drag(h.app()));
  gui::cancel_drag(h.app());
  h.cx().run_until_parked();
  EXPECT_FALSE(gui::has_active_drag(h.app()));
  EXPECT_FALSE(h.scene().find("drag-view"));
  in.mouse_up({250, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"pressed", "started A"}));
}

TEST_F(DragTest, APressAndReleaseWithoutMovingIsNoDrag) {
  h.input().click({10, 10});
  h.input().mouse_move({250, 50}, MouseButton::Left);
  EXPECT_FALSE(gui::has_active_drag(h.app()));
  EXPECT_EQ(log, (std::vector<std::string>{"pressed"}));
}

}  // namespace
