// A div is a handle: moving it hands over everything it was given, a moved-from div is an empty
// one that can be built again, and the tree adopts the div as it was built. A div's listeners of
// each kind work alone and together.
#include "gui/div.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

UNIT_ACTION(Poke, "div_test::Poke");
UNIT_ACTION(Other, "div_test::Other");

TEST(DivHandle, AMovedFromDivIsEmptyAndBuildsAfreshWithoutTouchingTheOneItWentTo) {
  gui::Div first = gui::div();
  first.child(gui::text("a")).bg(gui::rgb(0x112233)).w(40);
  std::move(first).id("first");
  gui::Div second = std::move(first);
  EXPECT_EQ(second.element_id(), ElementId("first"));
  EXPECT_EQ(second.style().size.width, gui::px(40));

  // What is left behind reads as a new div.
  const gui::Div& left = first;
  EXPECT_EQ(left.element_id(), std::nullopt);
  EXPECT_FALSE(left.style().background.has_value());
  EXPECT_EQ(left.style().size.width, gui::auto_length());
  EXPECT_EQ(left.style().opacity, 1.0f);

  std::move(first).id("again").w(10);
  EXPECT_EQ(first.element_id(), ElementId("again"));
  EXPECT_EQ(second.element_id(), ElementId("first"));
  EXPECT_EQ(second.style().size.width, gui::px(40));

  // Assigning a div to itself keeps it.
  second = std::move(second).h(5);
  EXPECT_EQ(second.element_id(), ElementId("first"));
  EXPECT_EQ(second.style().size.height, gui::px(5));
}

TEST(DivHandle, TheStyleOfATemporaryIsReadBeforeItGoes) {
  // Views keep the style of a built div as a template.
  static const gui::Style kept = gui::div().flex_row().flex_1().padding(3).style();
  EXPECT_EQ(kept.flex_direction, gui::FlexDirection::Row);
  EXPECT_EQ(kept.flex_grow, 1.0f);
  EXPECT_EQ(kept.padding.left, gui::px(3));
}

TEST(DivHandle, TheTreeAdoptsTheDivWithItsIdChildrenAndListeners) {
  gui::test::TestAppContext cx;
  std::vector<std::string> clicks;
  auto& window = gui_test::open(cx, {200, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    // Built by name, passed on by value twice, adopted by the parent.
    gui::Div button = gui::div();
    button.child(gui::text("press"));
    gui::Div passed = std::move(button).id("button").size(50).on_click(
        [&](const gui::ClickEvent&, Window&, App&) { clicks.push_back("button"); });
    auto hand_on = [](gui::Div&& d) { return std::move(d).bg(gui::rgb(0x336699)); };
    gui::Div last = hand_on(std::move(passed));
    // The handle left behind is an empty div: added, it takes no room and hears nothing.
    return gui::div().size_full().child(std::move(button)).child(std::move(last));
  });
  SceneQuery scene(window.scene());
  ASSERT_TRUE(scene.find("button").has_value());
  EXPECT_EQ(scene.find("button")->bounds, (gui::Bounds{{0, 0}, {50, 50}}));
  EXPECT_EQ(scene.text_of("button"), "press");
  EXPECT_EQ(scene.quads_of("button").size(), 1u);
  gui::test::TestInput(cx, window).click({10, 10});
  EXPECT_EQ(clicks, (std::vector<std::string>{"button"}));
}

// One listener of a kind on a div with none of the others: each works on its own, and the div
// takes the pointer (its hitbox) only for the kinds that need one.
TEST(DivListeners, EachKindWorksAloneAndAllWorkTogether) {
  enum Kind { Down, Up, Move, Wheel, DownOut, Click, Hover, KeyDown, Action, All };
  const std::vector<std::string> everything{"down",  "up",    "move", "wheel", "down out",
                                            "click", "hover", "key",  "action"};
  for (int kind = Down; kind <= All; ++kind) {
    gui::test::TestAppContext cx;
    cx.app().bind_keys({gui::KeyBinding("p", Poke{}, "Probe")});
    std::vector<std::string> heard;
    gui::FocusHandle focus{cx.app()};
    auto& window = gui_test::open(cx, {200, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
      auto note = [&heard](std::string what) {
        if (heard.empty() || heard.back() != what) heard.push_back(std::move(what));
      };
      auto probe = gui::div().id("probe").size(100).key_context("Probe").track_focus(focus);
      const bool all = kind == All;
      if (all || kind == Down)
        probe = std::move(probe).on_mouse_down(
            MouseButton::Left, [=](const gui::MouseDownEvent&, Window&, App&) { note("down"); });
      if (all || kind == Up)
        probe = std::move(probe).on_mouse_up(MouseButton::Left,
                                             [=](const gui::MouseUpEvent&, Window&, App&) { note("up"); });
      if (all || kind == Move)
        probe =
            std::move(probe).on_mouse_move([=](const gui::MouseMoveEvent&, Window&, App&) { note("move"); });
      if (all || kind == Wheel)
        probe = std::move(probe).on_scroll_wheel(
            [=](const gui::ScrollWheelEvent&, Window&, App&) { note("wheel"); });
      if (all || kind == DownOut)
        probe = std::move(probe).on_mouse_down_out(
            [=](const gui::MouseDownEvent&, Window&, App&) { note("down out"); });
      if (all || kind == Click)
        probe = std::move(probe).on_click([=](const gui::ClickEvent&, Window&, App&) { note("click"); });
      if (all || kind == Hover)
        probe = std::move(probe).on_hover([=](bool hovered, Window&, App&) {
          if (hovered) note("hover");
        });
      if (all || kind == KeyDown)
        probe = std::move(probe).on_key_down([=](const gui::KeyDownEvent& e, Window&, App&) {
          if (e.keystroke.key == "k") note("key");
        });
      if (all || kind == Action)
        probe = std::move(probe).on_action<Poke>([=](const Poke&, Window&, App&) { note("action"); });
      return gui::div().size_full().child(std::move(probe));
    });
    window.focus(focus);
    cx.run_until_parked();
    gui::test::TestInput input(cx, window);
    input.mouse_move({150, 150});
    input.mouse_move({20, 20});
    input.click({20, 20});
    input.scroll({20, 20}, {0, 10});
    input.click({150, 150});
    window.focus(focus);
    input.keystroke("k");
    input.keystroke("p");
    if (kind == All) {
      EXPECT_EQ(heard, (std::vector<std::string>{"hover", "move", "down", "click", "up", "wheel", "down out",
                                                 "key", "action"}));
    } else {
      EXPECT_EQ(heard, (std::vector<std::string>{everything[kind]})) << everything[kind];
    }
  }
}

TEST(DivListeners, AnActionTableSharedByEveryFrameAndOwnHandlersBothRun) {
  gui::test::TestAppContext cx;
  cx.app().bind_keys({gui::KeyBinding("p", Poke{}, "Probe"), gui::KeyBinding("o", Other{}, "Probe")});
  std::vector<std::string> heard;
  auto table = std::make_shared<gui::ActionTable>();
  table->push_back({std::type_index(typeid(Poke)), gui::DispatchPhase::Bubble,
                    [&](const gui::Action&, Window&, App&) { heard.push_back("table"); }});
  gui::FocusHandle focus{cx.app()};
  auto& window = gui_test::open(cx, {100, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().key_context("Probe").track_focus(focus).size_full().actions(table).on_action<Other>(
        [&](const Other&, Window&, App&) { heard.push_back("own"); });
  });
  window.focus(focus);
  cx.run_until_parked();
  gui::test::TestInput input(cx, window);
  input.keystroke("p");
  input.keystroke("o");
  window.refresh();
  cx.run_until_parked();
  input.keystroke("p");
  EXPECT_EQ(heard, (std::vector<std::string>{"table", "own", "table"}));
}

// A div keeps its first child in place and moves the others to a block of their own, and lays out a
// few children apart from many: every count is laid out alike, children in order, nested too.
TEST(DivChildren, EveryCountIsLaidOutInOrder) {
  const std::vector<std::size_t> counts{0, 1, 2, 3, 4, 5, 9};
  gui::test::TestAppContext cx;
  auto& window = gui_test::open(cx, {400, 400}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto column = gui::div().flex_col();
    for (std::size_t row = 0; row < counts.size(); ++row) {
      auto line = gui::div().id(ElementId("row", row)).flex_row().h(20);
      for (std::size_t i = 0; i < counts[row]; ++i)
        line.child(gui::div().id(ElementId("cell", i)).w(10).h(20).child(gui::div().id("inner").size(5)));
      column.child(std::move(line));
    }
    return column;
  });
  SceneQuery scene(window.scene());
  for (std::size_t row = 0; row < counts.size(); ++row) {
    const std::string row_id = ElementId("row", row).to_string();
    for (std::size_t i = 0; i < counts[row]; ++i) {
      const std::string cell = row_id + "/" + ElementId("cell", i).to_string();
      const auto placed = scene.find(cell);
      const auto inner = scene.find(cell + "/inner");
      ASSERT_TRUE(placed.has_value() && inner.has_value()) << cell;
      const gui::Bounds expected{{10.0f * static_cast<float>(i), 20.0f * static_cast<float>(row)}, {10, 20}};
      EXPECT_EQ(placed->bounds, expected) << cell;
      EXPECT_EQ(inner->bounds, (gui::Bounds{expected.origin, {5, 5}})) << cell;
    }
    EXPECT_FALSE(scene.find(row_id + "/" + ElementId("cell", counts[row]).to_string()).has_value()) << row_id;
  }
}

// An element that counts its drops.
class CountedDrop final : public gui::Element {
 public:
  explicit CountedDrop(int& drops) : drops_(&drops) {}
  CountedDrop(CountedDrop&& other) noexcept : drops_(std::exchange(other.drops_, nullptr)) {}
  ~CountedDrop() override {
    if (drops_) ++*drops_;
  }
  gui::LayoutId request_layout(Window&, App&) override { return 0; }
  void prepaint(gui::Bounds, Window&, App&) override {}
  void paint(gui::Bounds, Window&, App&) override {}

 private:
  int* drops_;
};

// A div drops each of its children once, whether it kept one in place or moved them to a block, and
// whether each came as an element or as an `AnyElement`.
TEST(DivChildren, EachChildIsDroppedOnceWithItsDiv) {
  for (const std::size_t count : {0, 1, 2, 4, 5, 9}) {
    for (const bool as_any : {false, true}) {
      int drops = 0;
      {
        auto parent = gui::div();
        for (std::size_t i = 0; i < count; ++i) {
          if (as_any)
            parent.child(AnyElement(CountedDrop(drops)));
          else
            parent.child(CountedDrop(drops));
        }
        auto outer = gui::div().child(std::move(parent));
        EXPECT_EQ(drops, 0) << count << (as_any ? " as AnyElement" : "");
      }
      EXPECT_EQ(drops, static_cast<int>(count)) << count << (as_any ? " as AnyElement" : "");
    }
  }
}

// A style's background lives in a block of its own: it copies, moves, compares and clears as a value,
// and a div paints the one its style holds.
TEST(DivStyle, TheBackgroundKeptApartCopiesComparesAndPaints) {
  const gui::Background red = gui::solid_background(gui::rgb(0xff0000));
  const gui::Background green = gui::solid_background(gui::rgb(0x00ff00));
  const gui::Style with_red = gui::div().bg(red).style();
  struct Case {
    const char* what;
    std::function<gui::Style()> make;
    std::optional<gui::Background> background;
  };
  const std::vector<Case> cases{
      {"unset", [] { return gui::Style{}; }, std::nullopt},
      {"set", [&] { return with_red; }, red},
      {"copied and changed",
       [&] {
         gui::Style copy = with_red;
         copy.background = green;
         return copy;
       },
       green},
      {"assigned over",
       [&] {
         gui::Style s = gui::div().bg(green).style();
         s = with_red;
         return s;
       },
       red},
      {"assigned an unset one",
       [&] {
         gui::Style s = with_red;
         s = gui::Style{};
         return s;
       },
       std::nullopt},
      {"moved",
       [&] {
         gui::Style from = with_red;
         gui::Style to = std::move(from);
         return to;
       },
       red},
      {"cleared",
       [&] {
         gui::Style s = with_red;
         s.background = std::nullopt;
         return s;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    const gui::Style style = c.make();
    EXPECT_EQ(std::optional<gui::Background>(style.background), c.background) << c.what;
    EXPECT_EQ(style.background.has_value(), c.background.has_value()) << c.what;
    gui::Style same = style;
    EXPECT_TRUE(same.background == style.background) << c.what;

    gui::test::TestAppContext cx;
    auto& window = gui_test::open(cx, {100, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
      return gui::div().child(gui::div().id("box").with_style([&](gui::Style& s) { s = style; }).size(10));
    });
    const auto quads = SceneQuery(window.scene()).quads_of("box");
    if (c.background) {
      ASSERT_EQ(quads.size(), 1u) << c.what;
      EXPECT_EQ(quads[0].background, *c.background) << c.what;
    } else {
      EXPECT_TRUE(quads.empty()) << c.what;
    }
  }
  // Copies are values of their own: the copy changed above left the style it came from as it was.
  EXPECT_EQ(std::optional<gui::Background>(with_red.background), red);
}

}  // namespace
