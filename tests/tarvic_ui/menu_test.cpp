/*
 * Drives a menu through the keyboard, the pointer and its owner's calls, and checks what it
 * highlights, which events it emits and where its panel lands. Most cases build a harness around
 * one menu, clear the recorded events after the setup, act, and compare the whole event list, so
 * an extra or missing event fails as well. The pure helpers for stepping, placement and available
 * height are checked directly with tables. Rows are addressed by their index in the full item
 * list, so labels, separators and disabled rows count in the numbering though they cannot be
 * chosen.
 */
#include "tarvic-ui/src/menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tarvic-ui/src/focus_ring.h"
#include "tests/tarvic_ui/support/menu_harness.h"

namespace {

using menu_test::MenuHarness;
using std::chrono::milliseconds;
using tarvic_ui::menu::Align;
using tarvic_ui::menu::edge_index;
using tarvic_ui::menu::ItemKind;
using tarvic_ui::menu::Menu;
using tarvic_ui::menu::MenuEvent;
using tarvic_ui::menu::MenuItem;
using tarvic_ui::menu::Side;
using tarvic_ui::menu::step_index;

// Takes the item by value and hands it back, so a disabled row can be written inline in an item
// list.
MenuItem disabled(MenuItem item) {
  item.disabled = true;
  return item;
}

// [label, A, separator, B, disabled C]
std::vector<MenuItem> lettered() {
  // Only indexes 1 and 3 can be chosen, so a walk through this menu alternates between them,
  // wrapping at both ends.
  return {MenuItem::group_label("Letters"), MenuItem::new_("A"), MenuItem::separator(), MenuItem::new_("B"),
          disabled(MenuItem::new_("C"))};
}

// The flags have the same shape as `lettered()`: true at 1 and 3. With no current row a forward
// step starts before the first row and a backward one after the last, giving 1 and 3.
TEST(Menu, StepAndEdgeIndex) {
  const std::vector<bool> flags = {false, true, false, true, false};
  struct Case {
    std::optional<std::size_t> current;
    int step;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {std::nullopt, 1, 1},
      {std::nullopt, -1, 3},
      {1, 1, 3},
      {3, 1, 1},   // wraps past the end
      {1, -1, 3},  // wraps past the start
      {0, 1, 1},
      {4, 1, 1},
      {9, -1, 3},  // a stale index counts as the last row
      {1, 2, 3},
  };
  // A case without a current row prints -1.
  for (const Case& c : cases)
    EXPECT_EQ(step_index(c.current, flags, c.step), c.expected)
        << (c.current ? static_cast<int>(*c.current) : -1) << " step " << c.step;
  // With no row to land on, because the list is empty or all flags are false, the search has to
  // end with nullopt instead of going round for ever.
  EXPECT_EQ(step_index(std::nullopt, {}, 1), std::nullopt);
  EXPECT_EQ(step_index(2, {false, false, false}, 1), std::nullopt);
  // The second argument picks the end: false gives the first selectable row and true the last.
  EXPECT_EQ(edge_index(flags, false), 1u);
  EXPECT_EQ(edge_index(flags, true), 3u);
  EXPECT_EQ(edge_index({false, false}, true), std::nullopt);
}

TEST(Menu, KeyboardOpensNavigatesChoosesAndCloses) {
  MenuHarness h([](gui::Context<Menu>& c) { return Menu::new_(lettered(), c); });
  h.focus();
  // The flag is shared by the whole process, so it is cleared first; finding it set afterwards
  // shows that the key press did it.
  tarvic_ui::focus_ring::set_keyboard(false);
  h.key("down");
  ASSERT_TRUE(h.read().is_open());
  EXPECT_TRUE(tarvic_ui::focus_ring::keyboard());
  EXPECT_TRUE(h.panel_shown());
  EXPECT_EQ(h.events, std::vector<MenuEvent>{MenuEvent::open_changed(true)});
  struct Step {
    const char* key;
    std::size_t highlighted;
  };
  // Opening with "down" already highlighted row 1, so the first step goes to 3 and the second
  // wraps to 1. The sequence ends on 3, the row that enter then chooses.
  const Step steps[] = {{"down", 3}, {"down", 1}, {"up", 3}, {"up", 1}, {"end", 3}, {"home", 1}, {"end", 3}};
  for (const Step& s : steps) {
    h.key(s.key);
    EXPECT_EQ(h.read().highlighted(), s.highlighted) << s.key;
  }
  h.key("enter");
  EXPECT_FALSE(h.read().is_open());
  EXPECT_EQ(h.read().highlighted(), std::nullopt);
  // The choice is reported before the close, so an owner hears which row was taken while handling
  // the first of the two events.
  EXPECT_EQ(h.events, (std::vector<MenuEvent>{MenuEvent::open_changed(true), MenuEvent::activated(3),
                                              MenuEvent::open_changed(false)}));
  EXPECT_FALSE(h.panel_shown());

  // "up" opens on the last selectable row; escape closes without choosing.
  h.events.clear();
  h.key("up");
  EXPECT_EQ(h.read().highlighted(), 3u);
  h.key("escape");
  EXPECT_FALSE(h.read().is_open());
  EXPECT_EQ(h.events,
            (std::vector<MenuEvent>{MenuEvent::open_changed(true), MenuEvent::open_changed(false)}));

  // Other keys leave a closed menu closed.
  h.key("a");
  h.key("left");
  EXPECT_FALSE(h.read().is_open());
}

// Space opens the menu even though nothing can be highlighted, and enter then has no row to
// choose, so it neither emits an event nor closes the menu.
TEST(Menu, MenuWithoutSelectableRows) {
  MenuHarness h([](gui::Context<Menu>& c) {
    return Menu::new_({MenuItem::group_label("Only"), MenuItem::separator(), disabled(MenuItem::new_("X"))},
                      c);
  });
  h.focus();
  h.key("space");
  EXPECT_TRUE(h.read().is_open());
  EXPECT_EQ(h.read().highlighted(), std::nullopt);
  h.key("down");
  h.key("enter");
  EXPECT_TRUE(h.read().is_open());
  EXPECT_EQ(h.read().highlighted(), std::nullopt);
  h.update([](Menu& m, gui::Context<Menu>& c) { m.choose_highlighted(c); });
  // The single event is the opening one; neither the keys nor the direct call added another.
  EXPECT_EQ(h.events.size(), 1u);
}

TEST(Menu, OwnerOperations) {
  MenuHarness h([](gui::Context<Menu>& c) { return Menu::new_(lettered(), c); });
  // Navigation and choosing do nothing while closed.
  h.update([](Menu& m, gui::Context<Menu>& c) {
    m.navigate(1, c);
    m.choose_highlighted(c);
  });
  EXPECT_EQ(h.read().highlighted(), std::nullopt);
  EXPECT_TRUE(h.events.empty());

  h.update([](Menu& m, gui::Context<Menu>& c) {
    m.set_open(true, c);
    m.set_open(true, c);  // unchanged: no second event
  });
  EXPECT_EQ(h.events, std::vector<MenuEvent>{MenuEvent::open_changed(true)});
  // Opening through `set_open` leaves no highlight, unlike opening with an arrow key, so the first
  // step lands on row 1. Stepping back from there wraps to 3.
  h.update([](Menu& m, gui::Context<Menu>& c) { m.navigate(1, c); });
  EXPECT_EQ(h.read().highlighted(), 1u);
  h.update([](Menu& m, gui::Context<Menu>& c) { m.navigate(-1, c); });
  EXPECT_EQ(h.read().highlighted(), 3u);

  // New items keep the menu open and drop the highlight.
  h.update([](Menu& m, gui::Context<Menu>& c) {
    m.set_items({MenuItem::new_("X"), MenuItem::new_("Y"), MenuItem::new_("Z")}, c);
  });
  EXPECT_TRUE(h.read().is_open());
  // A highlight is an index, so keeping it across a change of items would point it at an unrelated
  // row.
  EXPECT_EQ(h.read().highlighted(), std::nullopt);
  EXPECT_EQ(h.scene().text_of(h.list_id()), "X\nY\nZ");

  // With no highlight, choosing takes the first selectable row.
  h.events.clear();
  // This also closes the menu, which the checks below depend on: they run against a closed menu
  // with three items.
  h.update([](Menu& m, gui::Context<Menu>& c) { m.choose_highlighted(c); });
  EXPECT_EQ(h.events, (std::vector<MenuEvent>{MenuEvent::activated(0), MenuEvent::open_changed(false)}));

  // Out-of-range indexes do nothing.
  h.events.clear();
  h.update([](Menu& m, gui::Context<Menu>& c) {
    // The list now has indexes 0 to 2, so 7 is past its end for both calls.
    m.activate(7, c);
    m.select_radio(7, c);
    m.dismiss(c);  // closed: only snaps the tween
  });
  EXPECT_TRUE(h.events.empty());
  EXPECT_FALSE(h.read().tween().moving());
  // The tween rests at 0, its fully closed end.
  EXPECT_EQ(h.read().tween().value(), 0);
}

// Rows 0 and 1 form group 1, rows 2 and 3 form group 2, and each group starts with its first row
// checked.
TEST(Menu, RadioGroups) {
  MenuHarness h([](gui::Context<Menu>& c) {
    return Menu::new_({MenuItem::radio(1, "Small", true), MenuItem::radio(1, "Large", false),
                       MenuItem::radio(2, "Serif", true), MenuItem::radio(2, "Sans", false)},
                      c);
  });
  // Takes a fresh copy of the checked marks in row order, so a whole state can be compared at
  // once.
  auto checked = [&] {
    std::vector<bool> out;
    for (const MenuItem& item : h.read().items()) out.push_back(item.variant.checked);
    return out;
  };
  h.update([](Menu& m, gui::Context<Menu>& c) { m.set_open(true, c); });
  h.events.clear();

  // Checking row 1 unchecks row 0 and leaves group 2 alone. Radio rows keep the menu open unless
  // told otherwise, so no close event follows.
  h.update([](Menu& m, gui::Context<Menu>& c) { m.activate(1, c); });
  EXPECT_EQ(checked(), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(h.events, std::vector<MenuEvent>{MenuEvent::radio_selected(1, 1)});
  EXPECT_TRUE(h.read().is_open());

  // A checked row stays as it is, silently.
  h.events.clear();
  h.update([](Menu& m, gui::Context<Menu>& c) { m.activate(1, c); });
  EXPECT_TRUE(h.events.empty());
  EXPECT_TRUE(h.read().is_open());

  // The owner's selection is silent and keeps to the row's group.
  h.update([](Menu& m, gui::Context<Menu>& c) {
    // Row 3 takes the mark from row 2 and row 0 takes it from row 1. Unlike `activate`, this route
    // emits nothing, so an owner can set the state without hearing its own change back.
    m.select_radio(3, c);
    m.select_radio(0, c);
  });
  EXPECT_EQ(checked(), (std::vector<bool>{true, false, false, true}));
  EXPECT_TRUE(h.events.empty());
}

// Plain rows close the menu by default while radio and checkbox rows keep it open;
// `close_on_click` overrides this in either direction.
TEST(Menu, CloseOnClickAndCheckboxes) {
  struct Case {
    MenuItem item;
    bool stays_open;
    MenuEvent event;
  };
  std::vector<Case> cases;
  cases.push_back({MenuItem::new_("Keep").close_on_click(false), true, MenuEvent::activated(0)});
  cases.push_back({MenuItem::new_("Plain"), false, MenuEvent::activated(0)});
  // The radio event carries the row index first and the group second: row 0 of group 5.
  cases.push_back(
      {MenuItem::radio(5, "Radio", false).close_on_click(true), false, MenuEvent::radio_selected(0, 5)});
  // The toggled event carries the new state, so an unchecked box reports true and a checked one
  // false.
  cases.push_back({MenuItem::of({ItemKind::Checkbox, false}, "Check"), true, MenuEvent::toggled(0, true)});
  cases.push_back({MenuItem::of({ItemKind::Checkbox, true}, "Uncheck"), true, MenuEvent::toggled(0, false)});
  for (const Case& c : cases) {
    MenuHarness h([&](gui::Context<Menu>& cx) { return Menu::new_({c.item}, cx); });
    h.update([](Menu& m, gui::Context<Menu>& cx) { m.set_open(true, cx); });
    h.events.clear();
    h.update([](Menu& m, gui::Context<Menu>& cx) { m.activate(0, cx); });
    EXPECT_EQ(h.read().is_open(), c.stays_open) << c.item.label;
    ASSERT_FALSE(h.events.empty()) << c.item.label;
    // Only the first event is compared, because rows that close the menu add a close event after
    // it.
    EXPECT_EQ(h.events.front(), c.event) << c.item.label;
  }
}

TEST(Menu, PointerHighlightChoiceAndOutsidePress) {
  MenuHarness h([](gui::Context<Menu>& c) { return Menu::new_(lettered(), c); });
  const gui::Point trigger = {60, 32};
  h.input->click(trigger);
  ASSERT_TRUE(h.read().is_open());
  // Opening with the pointer leaves the keyboard flag off, the opposite of opening with a key.
  EXPECT_FALSE(tarvic_ui::focus_ring::keyboard());

  h.input->mouse_move(h.row_centre(3));
  EXPECT_EQ(h.read().highlighted(), 3u);
  h.input->mouse_move(h.row_centre(4));  // disabled rows take no highlight
  EXPECT_EQ(h.read().highlighted(), std::nullopt);
  h.input->mouse_move(h.row_centre(1));
  EXPECT_EQ(h.read().highlighted(), 1u);
  h.events.clear();
  // A press on a disabled row is still inside the panel, so it neither chooses nor closes; the
  // menu has to be open for the next click to work.
  h.input->click(h.row_centre(4));
  EXPECT_TRUE(h.events.empty());
  h.input->click(h.row_centre(1));
  EXPECT_EQ(h.events, (std::vector<MenuEvent>{MenuEvent::activated(1), MenuEvent::open_changed(false)}));

  // A press on the trigger of an open menu closes it once and does not reopen it.
  h.input->click(trigger);
  h.events.clear();
  h.input->click(trigger);
  EXPECT_FALSE(h.read().is_open());
  // Comparing the full list rules out a close followed by a reopening from the same press.
  EXPECT_EQ(h.events, std::vector<MenuEvent>{MenuEvent::open_changed(false)});

  // A press elsewhere closes it; any button counts.
  h.input->click(trigger);
  h.events.clear();
  // Only the press is sent, without a release, so the close must happen on the way down.
  h.input->mouse_down({380, 280}, gui::MouseButton::Right);
  EXPECT_FALSE(h.read().is_open());
  EXPECT_EQ(h.events, std::vector<MenuEvent>{MenuEvent::open_changed(false)});
}

TEST(Menu, MotionFadesOnCloseButVanishesOnChoice) {
  MenuHarness h([](gui::Context<Menu>& c) { return Menu::new_(lettered(), c).motion(true); });
  h.update([](Menu& m, gui::Context<Menu>& c) { m.set_open(true, c); });
  EXPECT_TRUE(h.panel_shown());
  // At 80 ms the opening is past its middle but not finished; by 180 ms it has to rest at exactly
  // 1.
  h.cx.advance_clock(milliseconds(80));
  EXPECT_GT(h.read().tween().value(), 0.5f);
  EXPECT_LT(h.read().tween().value(), 1.0f);
  h.cx.advance_clock(milliseconds(100));
  EXPECT_EQ(h.read().tween().value(), 1.0f);

  // Escape fades out over the open and close time, the panel drawn until the end.
  h.focus();
  // `is_open` turns false at once, while the panel stays in the scene until the fade ends. The two
  // are checked separately for that reason.
  h.key("escape");
  EXPECT_FALSE(h.read().is_open());
  h.cx.advance_clock(milliseconds(80));
  EXPECT_TRUE(h.panel_shown());
  // The fading panel swallows presses on it: nothing below sees them, and it does not reopen.
  h.input->click(h.row_centre(1));
  EXPECT_FALSE(h.read().is_open());
  // 180 ms after escape the fade is over and the panel has left the scene.
  h.cx.advance_clock(milliseconds(100));
  EXPECT_FALSE(h.panel_shown());

  // A chosen row makes the panel vanish in the same frame.
  h.update([](Menu& m, gui::Context<Menu>& c) { m.set_open(true, c); });
  // Lets the opening finish, so the panel is at full strength when the row is chosen and no early
  // fade can explain its absence.
  h.cx.advance_clock(milliseconds(200));
  h.update([](Menu& m, gui::Context<Menu>& c) {
    m.navigate(1, c);
    m.choose_highlighted(c);
  });
  EXPECT_FALSE(h.read().is_open());
  EXPECT_FALSE(h.panel_shown());

  // Without motion the panel goes at once on escape as well.
  MenuHarness still([](gui::Context<Menu>& c) { return Menu::new_(lettered(), c); });
  still.update([](Menu& m, gui::Context<Menu>& c) { m.set_open(true, c); });
  still.focus();
  still.key("escape");
  EXPECT_FALSE(still.panel_shown());
}

// The trigger spans x 100 to 140 and y 50 to 70, with a gap of 4 and a shift of 3 along the edge.
// Top and Start give (100 + 3, 50 - 4) = (103, 46). The shift is added for End as well: 140 + 3 =
// 143. Bottom and Center return the same point as a start alignment would, since the panel's width
// is not an input here.
TEST(Menu, PlacementTable) {
  const gui::Bounds r{{100, 50}, {40, 20}};
  struct Case {
    Side side;
    Align align;
    gui::Point point;
    gui::Corner corner;
  };
  const Case cases[] = {
      {Side::Top, Align::Start, {103, 46}, gui::Corner::BottomLeft},
      {Side::Top, Align::End, {143, 46}, gui::Corner::BottomRight},
      {Side::Bottom, Align::Center, {103, 74}, gui::Corner::TopLeft},
      {Side::Bottom, Align::End, {143, 74}, gui::Corner::TopRight},
      {Side::Left, Align::Start, {96, 53}, gui::Corner::TopRight},
      {Side::Left, Align::End, {96, 73}, gui::Corner::BottomRight},
      {Side::Right, Align::Start, {144, 53}, gui::Corner::TopLeft},
      {Side::Right, Align::End, {144, 73}, gui::Corner::BottomLeft},
  };
  for (const Case& c : cases) {
    const auto p = tarvic_ui::menu::place(c.side, c.align, r, 4, 3);
    EXPECT_EQ(p.point.x, c.point.x) << static_cast<int>(c.side) << static_cast<int>(c.align);
    EXPECT_EQ(p.point.y, c.point.y) << static_cast<int>(c.side) << static_cast<int>(c.align);
    EXPECT_EQ(p.corner, c.corner) << static_cast<int>(c.side) << static_cast<int>(c.align);
  }
  struct Height {
    Side side;
    float top;
    float expected;
  };
  // A 24 px trigger in a 300 px window.
  const Height heights[] = {{Side::Bottom, 20, 244},  {Side::Bottom, 240, 228}, {Side::Top, 240, 228},
                            {Side::Bottom, 100, 164}, {Side::Left, 20, 284},    {Side::Bottom, 30, 234}};
  // Below a trigger at 20 there is 300 - 44 - 4 - 8 = 244, with 8 kept as the window margin. At
  // 240 only 24 is left below, so the 240 - 4 - 8 = 228 above is used instead. A side placement
  // has the full height less both margins: 284.
  for (const Height& c : heights)
    EXPECT_EQ(tarvic_ui::menu::available_height(c.side, {{0, c.top}, {80, 24}}, 4, 300), c.expected) << c.top;
  // Here there is 44 below and 28 above, yet the result is 96: the height has a lower limit, even
  // when the panel will not fit beside the trigger.
  EXPECT_EQ(tarvic_ui::menu::available_height(Side::Bottom, {{0, 40}, {80, 24}}, 4, 120), 96);
}

// The trigger is 80 x 24, so these positions put it 2 px from one or two edges of the 400 x 300
// window, in several cases with the panel asked for on the side that has no room.
TEST(Menu, PanelStaysInsideTheWindowNearEveryEdge) {
  struct Case {
    gui::Point at;
    Side side;
    Align align;
  };
  const Case cases[] = {
      {{2, 2}, Side::Top, Align::Start},        {{318, 2}, Side::Top, Align::End},
      {{318, 274}, Side::Bottom, Align::Start}, {{2, 274}, Side::Bottom, Align::Start},
      {{2, 140}, Side::Left, Align::Start},     {{318, 140}, Side::Right, Align::End},
      {{150, 274}, Side::Right, Align::End},    {{150, 2}, Side::Left, Align::End},
  };
  for (const Case& c : cases) {
    MenuHarness h(
        [&](gui::Context<Menu>& cx) { return Menu::new_(lettered(), cx).side(c.side).align(c.align); }, c.at);
    h.update([](Menu& m, gui::Context<Menu>& cx) { m.set_open(true, cx); });
    const gui::Bounds panel = h.read().panel_bounds().value();
    // The limits are the window's edges less the 8 px margin: 8 to 392 across and 8 to 292 down.
    EXPECT_GE(panel.left(), 8) << c.at.x << "," << c.at.y;
    EXPECT_GE(panel.top(), 8) << c.at.x << "," << c.at.y;
    EXPECT_LE(panel.right(), 392) << c.at.x << "," << c.at.y;
    EXPECT_LE(panel.bottom(), 292) << c.at.x << "," << c.at.y;
  }
  // Room to spare: the panel sits below the trigger, the gap apart, centred on it.
  MenuHarness h([](gui::Context<Menu>& cx) { return Menu::new_(lettered(), cx); }, {150, 40});
  h.update([](Menu& m, gui::Context<Menu>& cx) { m.set_open(true, cx); });
  const gui::Bounds panel = h.read().panel_bounds().value();
  // 40 + 24 for the trigger plus the gap of 4 gives 68, and the trigger's middle is 150 + 40 =
  // 190. The panel is wider than the trigger, so it sticks out equally on both sides.
  EXPECT_EQ(panel.top(), 68);
  EXPECT_FLOAT_EQ(panel.center().x, 190);
  EXPECT_EQ(panel.size.width, 128);
}

// Twenty rows of 28 px make 560. The window leaves 600 - 34 - 4 - 8 = 554 below the trigger, so
// the height of 360 is the scroll area's own limit and not the window's.
TEST(Menu, ScrollAreaListHeightAndKeyboardScroll) {
  std::vector<MenuItem> items;
  for (int i = 0; i < 20; ++i) items.push_back(MenuItem::new_("Row " + std::to_string(i)));
  MenuHarness h([&](gui::Context<Menu>& cx) { return Menu::new_(items, cx).scroll_area(true); }, {20, 10},
                {400, 600});
  h.focus();
  h.key("down");
  h.cx.draw(*h.window);
  const auto area = h.scene().find("menu-scroll#" + std::to_string(h.read().menu_id()));
  ASSERT_TRUE(area);
  EXPECT_EQ(area->bounds.size.height, 360);
  // The key that opened the menu highlighted row 0, so fifteen more reach row 15. Its lower edge
  // is at 16 x 28 = 448, and the list scrolls just far enough to show it: 448 - 360 = 88.
  for (int i = 0; i < 15; ++i) h.key("down");
  EXPECT_EQ(h.read().highlighted(), 15u);
  EXPECT_EQ(h.read().scroll_handle().offset().y, -88);
  h.key("home");
  EXPECT_EQ(h.read().scroll_handle().offset().y, 0);
  h.key("end");
  // The last row brings the list to its full scroll range, 560 - 360 = 200; offsets are negative
  // because the content moves up.
  EXPECT_EQ(h.read().scroll_handle().offset().y, -(20 * 28 - 360));
}

}  // namespace
