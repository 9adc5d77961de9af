// The main view's frame on the headless backend: the split of sidebar and page, the sidebar's slide
// out and back, the stored split width, the window-drag areas, the delete confirmation, the agent
// indicator and the interaction fades.
#include <gtest/gtest.h>

#include <chrono>

#include "src/app_theme.h"
#include "tests/ui/support/panel_shell.h"

namespace {

using namespace std::chrono_literals;
using ui_test::PanelShell;

// The expectations count on the shell opening its window at this size, and one test resizes back
// to it. Content is expected 1 px inside the frame, so the page should end at x = 779 and the
// footer at y = 579.
constexpr float WINDOW_WIDTH = 780;
constexpr float WINDOW_HEIGHT = 580;

// Expected colours pass through app_theme::neutral instead of being compared as raw hex, so the
// expectation follows whatever the theme makes of the value.
gui::Rgba colour(std::uint32_t dark) {
  return app_theme::neutral(dark).to_rgba();
}

// The limit is strict and applies per channel, alpha included: float rounding passes, while a
// difference of one whole 8-bit step (about 0.0039) already counts as another colour.
bool same_colour(const gui::Rgba& a, const gui::Rgba& b) {
  constexpr float close = 1.0f / 255;
  return std::abs(a.r - b.r) < close && std::abs(a.g - b.g) < close && std::abs(a.b - b.b) < close &&
         std::abs(a.a - b.a) < close;
}

TEST(UiLayout, TheSplitHoldsTheSidebarBesideThePageAndTheFooterBelow) {
  PanelShell shell;
  // The id is streamed into the failure message because the loop goes on after a miss, and the
  // report must tell which element was absent.
  for (const char* id : {"sidebar-content-split", "sidebar-window-drag", "sidebar-heading", "new-group",
                         "new-note", "notes-tree", "agent-indicator", "panel-body", "footer-controls"})
    EXPECT_TRUE(shell.shows(id)) << id;
  EXPECT_FALSE(shell.shows("show-sidebar"));
  EXPECT_EQ(shell.text_of("sidebar-drag-handle"), "VelMora");

  const auto sidebar = *shell.bounds("sidebar-column");
  EXPECT_FLOAT_EQ(sidebar.size.width, ui::DEFAULT_SIDEBAR_WIDTH);
  const auto body = *shell.bounds("panel-body");
  EXPECT_NEAR(body.left(), sidebar.right(), 1);
  // One pixel is left for the window's frame on the right: 780 - 1 = 779.
  EXPECT_NEAR(body.right(), WINDOW_WIDTH - 1, 0.5);

  // The sidebar's rows in order: drag row, heading, tree, indicator at the bottom.
  const auto drag_row = *shell.bounds("sidebar-window-drag");
  const auto heading = *shell.bounds("sidebar-heading");
  const auto tree = *shell.bounds("notes-tree");
  const auto indicator = *shell.bounds("agent-indicator");
  EXPECT_FLOAT_EQ(drag_row.size.height, 24);
  EXPECT_FLOAT_EQ(heading.size.height, 30);
  // Strictly less: a gap is required between the drag row and the heading, while the rows below
  // may touch.
  EXPECT_LT(drag_row.bottom(), heading.top());
  EXPECT_LE(heading.bottom(), tree.top());
  EXPECT_LE(tree.bottom(), indicator.top());

  const auto footer = *shell.bounds("footer-controls");
  EXPECT_FLOAT_EQ(footer.size.height, 36);
  EXPECT_NEAR(footer.bottom(), WINDOW_HEIGHT - 1, 0.5);
  EXPECT_NEAR(footer.left(), body.left(), 0.5);
  EXPECT_NEAR(body.bottom(), footer.top(), 0.5);

  const auto edge = *shell.bounds("window-drag-edge");
  EXPECT_FLOAT_EQ(edge.size.height, 4);
  // The edge spans the window without the frame pixel on either side: 780 - 2 = 778.
  EXPECT_NEAR(edge.size.width, WINDOW_WIDTH - 2, 0.5);
  EXPECT_LE(edge.top(), 1);
}

TEST(UiLayout, TheNarrowestWindowWithTheWidestSidebarKeepsThePageInView) {
  // The width is written before the panel opens, as the text form settings are stored in, so the
  // panel starts with it as if left by an earlier run.
  PanelShell shell([](store::Store& store) { ASSERT_TRUE(store.set_setting("sidebar_width", "420")); });
  shell.native().resize(ui::MIN_WINDOW_SIZE);
  shell.cx().run_until_parked();
  // The page keeps its 240 and the sidebar gives way; the stored width stays for a wider window.
  const auto body = *shell.bounds("panel-body");
  const auto footer = *shell.bounds("footer-controls");
  EXPECT_NEAR(body.right(), ui::MIN_WINDOW_SIZE.width - 1, 0.5);
  EXPECT_GE(body.size.width, 240);
  EXPECT_NEAR(footer.left(), body.left(), 0.5);
  EXPECT_NEAR(shell.bounds("sidebar-column")->right(), body.left(), 1);
  // The field keeps the wished width while the laid-out column is narrower. Writing the squeezed
  // width back into it would break the return to 420 after the resize below.
  EXPECT_FLOAT_EQ(shell.panel().sidebar_width, 420);

  shell.native().resize({WINDOW_WIDTH, WINDOW_HEIGHT});
  shell.cx().run_until_parked();
  EXPECT_FLOAT_EQ(shell.bounds("sidebar-column")->size.width, 420);
}

TEST(UiLayout, HidingTheSidebarSlidesItOutAndShowingItRestoresTheStoredWidth) {
  PanelShell shell([](store::Store& store) { ASSERT_TRUE(store.set_setting("sidebar_width", "300")); });
  EXPECT_FLOAT_EQ(shell.bounds("sidebar-column")->size.width, 300);

  // Two buttons share the id "sidebar", so the path names the one inside the drag row; the other
  // sits inside "show-sidebar".
  ASSERT_TRUE(shell.click("sidebar-window-drag/sidebar"));
  EXPECT_FALSE(shell.panel().sidebar);
  // The state and the setting change with the click, before the slide has moved, so quitting in
  // the middle of the motion would still keep the choice.
  EXPECT_EQ(shell.stored("sidebar"), "false");

  // 110 ms falls inside the slide, and the 200 ms added further down take it to 310 ms, past its
  // end.
  shell.advance(110ms);
  const auto sliding = shell.bounds("sidebar-slide");
  ASSERT_TRUE(sliding);
  EXPECT_GT(sliding->size.width, 0);
  EXPECT_LT(sliding->size.width, 300);
  // The sidebar keeps its full width inside the narrowing clip, and the page follows the clip.
  EXPECT_FLOAT_EQ(shell.bounds("sidebar-column")->size.width, 300);
  EXPECT_NEAR(shell.bounds("sidebar-column")->left(), sliding->left(), 0.5);
  EXPECT_NEAR(shell.bounds("panel-body")->left(), sliding->right(), 0.5);
  // While sliding, the clip stands in for the split, so there is no separator to drag until the
  // sidebar rests open again.
  EXPECT_FALSE(shell.shows("sidebar-content-split"));

  shell.advance(200ms);
  EXPECT_FALSE(shell.shows("sidebar-slide"));
  EXPECT_FALSE(shell.shows("sidebar-column"));
  EXPECT_FALSE(shell.shows("sidebar-content-split"));
  EXPECT_TRUE(shell.shows("show-sidebar"));
  // With the drag row gone along with the sidebar, the top edge grows from 4 to 10 px to leave
  // something to grab.
  EXPECT_FLOAT_EQ(shell.bounds("window-drag-edge")->size.height, 10);
  EXPECT_NEAR(shell.bounds("panel-body")->left(), 1, 0.5);
  EXPECT_TRUE(shell.shows("footer-controls"));
  const auto button = *shell.bounds("show-sidebar");
  // The 1 is the window's frame: the button belongs 38 px below and 12 px right of it, so at (13,
  // 39).
  EXPECT_NEAR(button.top(), 1 + 38, 0.5);
  EXPECT_NEAR(button.left(), 1 + 12, 0.5);
  EXPECT_FLOAT_EQ(shell.bounds("show-sidebar/sidebar")->size.width, 28);

  ASSERT_TRUE(shell.click("show-sidebar/sidebar"));
  EXPECT_TRUE(shell.panel().sidebar);
  EXPECT_EQ(shell.stored("sidebar"), "true");
  shell.advance(300ms);
  EXPECT_TRUE(shell.shows("sidebar-content-split"));
  EXPECT_FALSE(shell.shows("show-sidebar"));
  EXPECT_FLOAT_EQ(shell.bounds("sidebar-column")->size.width, 300);
  EXPECT_FLOAT_EQ(shell.bounds("window-drag-edge")->size.height, 4);
}

// The tree had the focus and went with the sidebar: the window's keys still work, so the key that hid
// the sidebar brings it back.
TEST(UiLayout, TheSidebarKeyBringsBackTheSidebarThatHidTheFocusedTree) {
  PanelShell shell;
  // Focus goes to the tree first, because hiding the sidebar then removes the focused element, the
  // situation in which key handling could get lost.
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx&) { p.tree_focus.focus(w); });
  shell.input().keystroke("cmd-b");
  shell.advance(400ms);
  EXPECT_EQ(shell.stored("sidebar"), "false");
  shell.input().keystroke("cmd-b");
  shell.advance(400ms);
  EXPECT_EQ(shell.stored("sidebar"), "true");
  EXPECT_TRUE(shell.shows("sidebar-content-split"));
}

TEST(UiLayout, AToggleDuringTheSlideTurnsItAroundFromWhereItIs) {
  PanelShell shell;
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.toggle_sidebar(c); });
  shell.advance(80ms);
  // The width at the moment of turning is kept to compare with the frames after the second toggle.
  const float out = shell.bounds("sidebar-slide")->size.width;
  EXPECT_LT(out, ui::DEFAULT_SIDEBAR_WIDTH);
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.toggle_sidebar(c); });
  // The clock has not moved since the first reading, so the width must be unchanged. A slide that
  // restarted from either end would jump here.
  EXPECT_NEAR(shell.bounds("sidebar-slide")->size.width, out, 0.5);
  shell.advance(60ms);
  // Growing past the kept width shows that the direction really changed and the motion was not
  // merely stopped.
  EXPECT_GT(shell.bounds("sidebar-slide")->size.width, out);
  shell.advance(300ms);
  EXPECT_TRUE(shell.shows("sidebar-content-split"));
  EXPECT_FLOAT_EQ(shell.bounds("sidebar-column")->size.width, ui::DEFAULT_SIDEBAR_WIDTH);
}

TEST(UiLayout, DraggingTheSplitStoresTheWidthClampedTo180Through420) {
  struct Case {
    float move;
    float width;
    const char* stored;
  };
  // The moves start from the default width of 206: 206 + 94 = 300 and 206 - 6.5 = 199.5 are kept
  // as they are, 206 + 500 = 706 is cut to 420, and 206 - 300 = -94 is raised to 180. The stored
  // text has decimals only where the number needs them.
  const Case cases[] = {{94, 300, "300"}, {-6.5f, 199.5f, "199.5"}, {500, 420, "420"}, {-300, 180, "180"}};
  for (const auto& c : cases) {
    // A new shell per case, since each move is relative to the default width and a stored one
    // would shift the sum.
    PanelShell shell;
    // The separator's full id carries a prefix, so it is looked up by its ending.
    const auto separator = shell.bounds_ending("separator#0");
    ASSERT_TRUE(separator);
    const gui::Point from = PanelShell::centre(*separator);
    shell.input().drag(from, {from.x + c.move, from.y});
    shell.cx().run_until_parked();
    EXPECT_FLOAT_EQ(shell.panel().sidebar_width, c.width) << c.move;
    EXPECT_EQ(shell.stored("sidebar_width"), c.stored) << c.move;
    EXPECT_FLOAT_EQ(shell.bounds("sidebar-column")->size.width, c.width) << c.move;
  }
}

TEST(UiLayout, KeysOnTheSplitStoreTheWidthToo) {
  PanelShell shell;
  // Tab through the window's stops until the separator takes the arrow keys.
  bool reached = false;
  for (int i = 0; i < 12 && !reached; ++i) {
    shell.input().keystroke("tab");
    shell.input().keystroke("right");
    // The right arrow doubles as the probe: the width changes once the focused stop is the
    // separator. Twelve stops bound the search, so a separator that cannot be reached fails the
    // ASSERT instead of looping on.
    reached = shell.panel().sidebar_width != ui::DEFAULT_SIDEBAR_WIDTH;
  }
  ASSERT_TRUE(reached);
  const float width = shell.panel().sidebar_width;
  EXPECT_GT(width, ui::DEFAULT_SIDEBAR_WIDTH);
  // The size of one arrow step is left open; the stored text just has to be the panel's own
  // formatting of the new width.
  EXPECT_EQ(shell.stored("sidebar_width"), ui::Panel::setting_number(width));
  // End and Home jump to the same limits that clamp a drag, 420 and 180.
  shell.input().keystroke("end");
  EXPECT_FLOAT_EQ(shell.panel().sidebar_width, 420);
  EXPECT_EQ(shell.stored("sidebar_width"), "420");
  shell.input().keystroke("home");
  EXPECT_FLOAT_EQ(shell.panel().sidebar_width, 180);
  EXPECT_EQ(shell.stored("sidebar_width"), "180");
  EXPECT_FLOAT_EQ(shell.bounds("sidebar-column")->size.width, 180);
}

// The headless backend has no system window to move (the X11 tests drag the real one): here the
// drag areas show the open hand, and the sidebar button over the drag row keeps its own pointer.
TEST(UiLayout, TheDragAreasShowTheOpenHandAndTheSidebarButtonItsPointer) {
  PanelShell shell;
  const auto edge = *shell.bounds("window-drag-edge");
  const auto row = *shell.bounds("sidebar-window-drag");
  const auto handle = *shell.bounds("sidebar-drag-handle");
  const auto toggle = *shell.bounds("sidebar-window-drag/sidebar");
  struct Case {
    gui::Point at;
    gui::CursorStyle cursor;
  };
  const Case cases[] = {{{400, edge.top() + 1}, gui::CursorStyle::OpenHand},
                        {{row.left() + 10, row.top() + 12}, gui::CursorStyle::OpenHand},
                        {PanelShell::centre(handle), gui::CursorStyle::OpenHand},
                        {PanelShell::centre(toggle), gui::CursorStyle::PointingHand},
                        {PanelShell::centre(*shell.bounds("new-note")), gui::CursorStyle::PointingHand}};
  for (const auto& c : cases) {
    // The pointer first stops one pixel to the left, so the move to the tested point is a real
    // movement even if the previous case ended there.
    shell.input().mouse_move({c.at.x - 1, c.at.y});
    shell.input().mouse_move(c.at);
    EXPECT_EQ(shell.native().cursor(), c.cursor) << c.at.x << "," << c.at.y;
  }
  // With the sidebar hidden the edge is taller, and the show button sits over the page.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.toggle_sidebar(c); });
  shell.advance(300ms);
  // A height of 9 lies inside the 10 px edge but below where the 4 px one would end, so the open
  // hand here proves the taller edge.
  shell.input().mouse_move({400, 9});
  EXPECT_EQ(shell.native().cursor(), gui::CursorStyle::OpenHand);
}

TEST(UiLayout, TheHeadingsPlusOpensANewRootPage) {
  PanelShell shell;
  // The id is copied before the click, because the click replaces the note it belongs to.
  const std::string before = shell.panel().note->id;
  ASSERT_TRUE(shell.click("new-note"));
  ASSERT_TRUE(shell.panel().note);
  EXPECT_NE(shell.panel().note->id, before);
  EXPECT_EQ(shell.panel().note->title, ui::NEW_NOTE_TITLE);
  // No parent id is what makes it a root page, whichever page was open before.
  EXPECT_FALSE(shell.panel().note->parent_id);
  EXPECT_EQ(shell.stored("selected_note"), shell.panel().note->id);
}

TEST(UiLayout, TheDeleteDialogAsksAndItsButtonsAndEscapeAnswer) {
  PanelShell shell;
  struct Case {
    std::size_t count;
    const char* description;
  };
  // The count includes the page itself, so 3 is announced as the page and 2 subpages, and 1 drops
  // the mention of subpages.
  const Case cases[] = {{1, "Esta ação não pode ser desfeita."},
                        {3, "A nota e suas 2 subpáginas serão excluídas. Esta ação não pode ser desfeita."}};
  for (const auto& c : cases) {
    shell.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
      // The confirmation is raised by setting the state directly. No page with this id has to
      // exist, since the test cancels and never confirms.
      p.pending_delete = ui::PendingDelete{"id", "Plano", 1, c.count};
      cx.notify();
    });
    ASSERT_TRUE(shell.shows("delete-note-dialog"));
    EXPECT_EQ(shell.text_of("delete-note-title"), "Excluir “Plano”?");
    std::string description = shell.text_of("delete-note-description");
    // Only the line breaks of the wrapping are removed; the comparison needs the spaces between
    // the words to be still there.
    std::erase(description, '\n');  // wrapped in the card
    EXPECT_EQ(description, c.description);
    const auto veil = *shell.bounds("delete-note-dialog");
    EXPECT_NEAR(veil.size.width, WINDOW_WIDTH - 2, 0.5);
    EXPECT_FLOAT_EQ(shell.bounds("delete-note-card")->size.width, 380);
    ASSERT_TRUE(shell.click("cancel-delete-note"));
    EXPECT_FALSE(shell.panel().pending_delete);
    EXPECT_FALSE(shell.shows("delete-note-dialog"));
  }

  // The veil takes the pointer: the drag edge under it shows no open hand.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
    p.pending_delete = ui::PendingDelete{"id", "Plano", 1, 1};
    cx.notify();
  });
  // The point lies within the 4 px drag edge, which shows the open hand when no dialog covers it.
  shell.input().mouse_move({400, 2});
  EXPECT_NE(shell.native().cursor(), gui::CursorStyle::OpenHand);

  // Escape ends the confirmation and leaves the window up; without one it hides the window.
  EXPECT_TRUE(shell.input().keystroke("escape"));
  EXPECT_FALSE(shell.panel().pending_delete);
  EXPECT_FALSE(shell.shows("delete-note-dialog"));
  EXPECT_TRUE(shell.panel().visible);
  // Focus is given to the panel's own handle before the second Escape, so the key reaches the
  // window's handling and not something left from the dialog.
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx&) { p.focus_handle.focus(w); });
  EXPECT_TRUE(shell.input().keystroke("escape"));
  EXPECT_FALSE(shell.panel().visible);
}

TEST(UiLayout, EscapeOnTheFocusedDialogEndsItToo) {
  PanelShell shell;
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& cx) {
    p.pending_delete = ui::PendingDelete{"id", "Plano", 1, 1};
    // Here the dialog itself holds the focus, whereas the test above pressed Escape without moving
    // the focus there. Both routes must end the confirmation and leave the window up.
    p.delete_focus.focus(w);
    cx.notify();
  });
  shell.input().keystroke("escape");
  EXPECT_FALSE(shell.panel().pending_delete);
  EXPECT_TRUE(shell.panel().visible);
}

TEST(UiLayout, TheAgentIndicatorTellsWhatThePresenceCheckFound) {
  PanelShell shell;
  struct Case {
    std::optional<bool> agent;
    const char* text;
    std::uint32_t dot;
  };
  // Three states: no answer from the check, no agent, and an agent. The first two share the grey
  // dot, so the text alone tells them apart.
  const Case cases[] = {{std::nullopt, "MCP indisponível", 0x666666},
                        {false, "MCP desconectado", 0x666666},
                        {true, "MCP conectado", 0xEEEEEE}};
  for (const auto& c : cases) {
    shell.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
      p.agent = c.agent;
      cx.notify();
    });
    EXPECT_EQ(shell.text_of("agent-indicator"), c.text);
    const auto quads = shell.scene().quads_of("agent-dot");
    ASSERT_FALSE(quads.empty());
    EXPECT_TRUE(same_colour(quads.front().background.solid, colour(c.dot))) << c.text;
  }
}

TEST(UiLayout, WithoutAPageThePageAreaAndTheFooterStillShow) {
  PanelShell shell;
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
    p.note.reset();
    cx.notify();
  });
  EXPECT_TRUE(shell.shows("panel-body"));
  EXPECT_TRUE(shell.shows("footer-controls"));
  EXPECT_TRUE(shell.shows("smaller"));
  EXPECT_TRUE(shell.shows("quit"));
}

TEST(UiLayout, InteractionFadesHeadToTheirTargetOver120Milliseconds) {
  PanelShell shell;
  // Each call both sets the target and returns the current value, so reading the fade means
  // repeating the target it should keep.
  auto fade = [&](bool active) {
    return shell.with(
        [&](ui::Panel& p, gui::Window&, ui::Panel::Cx&) { return p.interaction("hover:a", active); });
  };
  EXPECT_FLOAT_EQ(fade(false), 0);
  // The target is now 1, but no time has passed since the call, so the value is still 0.
  EXPECT_FLOAT_EQ(fade(true), 0);
  shell.advance(60ms);
  // Asking again for the same target must not restart the fade, or the second 60 ms would not
  // complete the 120.
  const float half_way = fade(true);
  EXPECT_GT(half_way, 0.5f);  // eased out
  EXPECT_LT(half_way, 1);
  shell.advance(60ms);
  EXPECT_FLOAT_EQ(fade(true), 1);
  // Turning back starts from where it is, and the entry stays.
  EXPECT_FLOAT_EQ(fade(false), 1);
  shell.advance(120ms);
  EXPECT_FLOAT_EQ(fade(false), 0);
  EXPECT_EQ(shell.panel().interactions.count("hover:a"), 1u);
}

TEST(UiLayout, AMovingFadeKeepsFramesComingUntilItRests) {
  PanelShell shell;
  // Time moves in steps of 10 ms, so a span of 100 ms gives ten chances to draw; one jump of 100
  // ms could not show frames following each other.
  auto frames_during = [&](gui::Duration span) {
    const int before = shell.native().draw_count();
    for (auto t = gui::Duration{}; t < span; t += 10ms) shell.advance(10ms);
    return shell.native().draw_count() - before;
  };
  // What the window draws anyway (the tick's work; the library keeps some fades per thread, so
  // an earlier window in this process may leave some behind).
  shell.advance(1s);
  // This count is the baseline for the final check, taken after a second in which opening motions
  // can end.
  const int quiet = frames_during(100ms);

  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
    (void)p.interaction("hover:b", true);
    cx.notify();
  });
  // Every frame of the motion asks for the next one; once it rests the frames stop again.
  EXPECT_GE(frames_during(100ms), 10);
  shell.advance(100ms);
  // By now 200 ms have passed since the fade began, well beyond its 120. The 2 extra frames leave
  // room for late or periodic draws.
  EXPECT_LE(frames_during(100ms), quiet + 2);
}

}  // namespace
