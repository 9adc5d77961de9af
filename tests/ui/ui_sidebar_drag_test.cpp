// Dragging a page in the sidebar of a launched window over a real database: the planned drop as the
// pointer moves over rows, the move it makes in the store, hover expansion and edge scrolling on
// the fake clock, and the races with another process between planning and dropping.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "gui/div.h"
#include "gui/list.h"
#include "src/app_theme.h"
#include "src/ui_motion.h"
#include "tests/ui/support/sidebar_panel.h"

namespace {

using namespace std::chrono_literals;
using sidebar_drag::Edge;
using sidebar_test::PanelShell;
using Lines = std::vector<std::string>;

constexpr float ROW = ui_motion::kRowHeight;
constexpr float LIST_TOP = 40;
constexpr float LIST_WIDTH = 200;
constexpr float LIST_HEIGHT = 310;

// Alfa (Alfa1, Alfa2), Beta (Beta1, collapsed), Gama (childless, expanded); group Casa (Eta,
// Zeta) and the empty group Vazio, both expanded.
void family(store::Store& store) {
  auto alfa = store.create("Alfa", "a");
  ASSERT_TRUE(store.create_child("Alfa1", "", alfa->id));
  ASSERT_TRUE(store.create_child("Alfa2", "", alfa->id));
  auto beta = store.create("Beta", "b");
  ASSERT_TRUE(store.create_child("Beta1", "", beta->id));
  auto gama = store.create("Gama", "g");
  auto casa = store.create_group("Casa");
  ASSERT_TRUE(store.create_in_group("Eta", "", casa->id));
  ASSERT_TRUE(store.create_in_group("Zeta", "", casa->id));
  auto vazio = store.create_group("Vazio");
  nlohmann::json expanded{alfa->id, gama->id, casa->id, vazio->id};
  ASSERT_TRUE(store.set_setting("expanded_notes", expanded.dump()));
  ASSERT_TRUE(store.select(alfa->id));
}

const Lines FAMILY_ROWS{"Alfa",   "..Alfa1", "..Alfa2", "Beta", "Gama",    "..-Gama", "~",
                        "[Casa]", "Eta",     "Zeta",    "~",    "[Vazio]", "(Vazio)"};

// Draws the panel's tree list in a window of its own, one plain row per item, so that the list has
// a viewport and item bounds as the sidebar would give it.
struct TreeListView {
  gui::ListState list;
  gui::AnyElement render(gui::Window&, gui::Context<TreeListView>&) {
    return gui::AnyElement(gui::div().size_full().padding_top(LIST_TOP).child(gui::AnyElement(
        gui::div()
            .w(LIST_WIDTH)
            .h(LIST_HEIGHT)
            .flex_none()
            .child(gui::AnyElement(gui::list(list, [](std::size_t, gui::Window&, gui::App&) {
                                     return gui::AnyElement(gui::div().w_full().h(ROW).flex_none());
                                   }).size_full())))));
  }
};

class DragShell : public PanelShell {
 public:
  explicit DragShell(const std::function<void(store::Store&)>& prepare = family) : PanelShell(prepare) {
    list_window_ = &cx().open_window({400, 400}, [&](gui::Window&, gui::App& a) {
      auto view = a.new_entity<TreeListView>(
          [&](gui::Context<TreeListView>&) { return TreeListView{panel().tree_list}; });
      return gui::AnyView(view);
    });
  }

  // The list as drawn now (the panel's own frames may have laid it out elsewhere).
  void draw_list() { cx().draw(*list_window_); }
  // Scrolls the list to put item `ix` at its top, drawn from the start first so that the rows
  // above it have been measured too, as when the user scrolled there.
  void scroll_to(std::size_t ix) {
    now([](ui::Panel& p, gui::Window&, ui::Panel::Cx&) { p.tree_list.scroll_to({0, 0}); });
    draw_list();
    now([&](ui::Panel& p, gui::Window&, ui::Panel::Cx&) { p.tree_list.scroll_to({ix, 0}); });
    draw_list();
  }

  std::size_t row_of(std::string_view line) {
    const Lines lines = rows();
    const auto found = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(found, lines.end()) << line;
    return static_cast<std::size_t>(found - lines.begin());
  }
  // A row's bounds as if the list showed every row from its top.
  static gui::Bounds bounds_of(std::size_t row) {
    return {{0, LIST_TOP + static_cast<float>(row) * ROW}, {LIST_WIDTH, ROW}};
  }
  static gui::Point at(std::size_t row, float fraction, float x = 150) {
    return {x, LIST_TOP + (static_cast<float>(row) + fraction) * ROW};
  }

  // A drag of `title` that starts now and moves over `line` at `fraction` of its height.
  void start(std::string_view title) {
    const std::string id = id_of(title);
    app().start_drag(
        gui::ActiveDrag{.type = typeid(ui::NoteDrag),
                        .payload = std::make_shared<const ui::NoteDrag>(ui::NoteDrag{id, std::string(title)}),
                        .view = {},
                        .cursor_offset = {}});
    now([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.start_tree_drag(id, c); });
    dragged_ = id;
    // The rows were synced again: the sidebar measures them at its next frame.
    draw_list();
  }
  void move(std::string_view line, float fraction, float x = 150) {
    const std::size_t row = row_of(line);
    move_to(row, bounds_of(row), at(row, fraction, x));
  }
  void move_to(std::size_t row, gui::Bounds bounds, gui::Point pointer) {
    now([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      const note_tree::TreeRow tree_row = p.tree.rows[row];
      p.update_tree_drop(dragged_, tree_row, bounds, pointer, c);
    });
  }
  void drop() {
    with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.commit_tree_drop(dragged_, w, c); });
    app().end_drag();
  }
  // One drag frame `after` the last one, with the list drawn where the test placed it.
  void step(gui::Duration after) {
    cx().clock().advance(after);
    draw_list();
    now([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      p.drag_frame_scheduled = false;
      p.step_tree_drag(w, c);
    });
  }
  const std::optional<sidebar_drag::Destination>& plan() { return panel().pending_drop; }
  float scroll_px() {
    const gui::ListOffset top = panel().tree_list.logical_scroll_top();
    return static_cast<float>(top.item_ix) * ROW + top.offset_in_item;
  }

 private:
  gui::Window* list_window_ = nullptr;
  std::string dragged_;
};

TEST(SidebarDrag, StartingADragForgetsTheLastPlanAndStartsTheClock) {
  DragShell shell;
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx&) {
    p.pending_drop = sidebar_drag::Destination{};
    p.hover_expand.emplace("x", gui::Instant{});
  });
  shell.cx().clock().advance(3s);
  shell.start("Beta");
  EXPECT_EQ(shell.panel().dragged_note, shell.id_of("Beta"));
  EXPECT_FALSE(shell.plan());
  EXPECT_FALSE(shell.panel().hover_expand);
  EXPECT_EQ(shell.panel().drag_step_at, shell.cx().clock().now());
}

TEST(SidebarDrag, DropsLandWhereThePointerSaysInTheStore) {
  struct Case {
    std::string dragged;
    std::string over;
    float fraction;
    float x;
    Lines stored;
  };
  const std::vector<Case> cases{
      {"Gama",
       "Alfa",
       0.1f,
       150,
       {"Gama", "Alfa", "..Alfa1", "..Alfa2", "Beta", "..Beta1", "~", "[Casa]", "Eta", "Zeta", "~", "[Vazio]",
        "(Vazio)"}},
      {"Gama",
       "..Alfa1",
       0.9f,
       150,
       {"Alfa", "..Alfa1", "..Gama", "..Alfa2", "Beta", "..Beta1", "~", "[Casa]", "Eta", "Zeta", "~",
        "[Vazio]", "(Vazio)"}},
      // Inside a collapsed page: its last child.
      {"Gama",
       "Beta",
       0.5f,
       150,
       {"Alfa", "..Alfa1", "..Alfa2", "Beta", "..Beta1", "..Gama", "~", "[Casa]", "Eta", "Zeta", "~",
        "[Vazio]", "(Vazio)"}},
      // The placeholder of an expanded empty page.
      {"Beta",
       "..-Gama",
       0.1f,
       150,
       {"Alfa", "..Alfa1", "..Alfa2", "Gama", "..Beta", "....Beta1", "~", "[Casa]", "Eta", "Zeta", "~",
        "[Vazio]", "(Vazio)"}},
      // A group header, whatever the fraction: the end of the group.
      {"Gama",
       "[Casa]",
       0.05f,
       150,
       {"Alfa", "..Alfa1", "..Alfa2", "Beta", "..Beta1", "~", "[Casa]", "Eta", "Zeta", "Gama", "~", "[Vazio]",
        "(Vazio)"}},
      {"Alfa1",
       "(Vazio)",
       0.9f,
       150,
       {"Alfa", "..Alfa2", "Beta", "..Beta1", "Gama", "~", "[Casa]", "Eta", "Zeta", "~", "[Vazio]", "Alfa1"}},
      // Next to a grouped root page: into its group; next to an ungrouped one: out of any group.
      {"Alfa2",
       "Zeta",
       0.9f,
       150,
       {"Alfa", "..Alfa1", "Beta", "..Beta1", "Gama", "~", "[Casa]", "Eta", "Zeta", "Alfa2", "~", "[Vazio]",
        "(Vazio)"}},
      {"Eta",
       "Beta",
       0.2f,
       150,
       {"Alfa", "..Alfa1", "..Alfa2", "Eta", "Beta", "..Beta1", "Gama", "~", "[Casa]", "Zeta", "~", "[Vazio]",
        "(Vazio)"}},
      // Far left in the bottom quarter of a child: after its root ancestor.
      {"Gama",
       "..Alfa2",
       0.9f,
       10,
       {"Alfa", "..Alfa1", "..Alfa2", "Gama", "Beta", "..Beta1", "~", "[Casa]", "Eta", "Zeta", "~", "[Vazio]",
        "(Vazio)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dragged + " over " + c.over);
    DragShell shell;
    ASSERT_EQ(shell.rows(), FAMILY_ROWS);
    shell.start(c.dragged);
    shell.move(c.over, c.fraction, c.x);
    ASSERT_TRUE(shell.plan());
    shell.drop();
    EXPECT_EQ(shell.stored_rows(), c.stored);
    EXPECT_FALSE(shell.panel().error);
    EXPECT_FALSE(shell.plan());
    // The tree shows the page where it went.
    const Lines rows = shell.rows();
    const std::string dragged = c.dragged;
    EXPECT_NE(std::find_if(
                  rows.begin(), rows.end(),
                  [&](const std::string& r) { return r.ends_with(dragged) && !r.ends_with("-" + dragged); }),
              rows.end());
  }
}

TEST(SidebarDrag, ThePlanFollowsThePointerAndNeverEntersTheDraggedSubtree) {
  DragShell shell;
  shell.start("Alfa");
  const std::string alfa = shell.id_of("Alfa");
  // Onto itself or a row of its own subtree: nothing planned, and dropping changes nothing.
  for (const auto& [line, fraction] : std::vector<std::pair<std::string, float>>{
           {"Alfa", 0.5f}, {"..Alfa1", 0.5f}, {"..Alfa2", 0.9f}, {"..Alfa1", 0.1f}}) {
    shell.move(line, fraction);
    EXPECT_FALSE(shell.plan()) << line << " at " << fraction;
  }
  // Exactly a quarter and three quarters are inside.
  shell.move("Beta", 0.25f);
  ASSERT_TRUE(shell.plan());
  EXPECT_EQ(shell.plan()->edge, Edge::Inside);
  EXPECT_EQ(shell.plan()->depth, 1u);
  shell.move("Beta", 0.75f);
  EXPECT_EQ(shell.plan()->edge, Edge::Inside);
  // After an expanded page the line goes under the last row of what it shows.
  shell.move("Gama", 0.8f);
  EXPECT_EQ(shell.plan()->edge, Edge::After);
  EXPECT_EQ(shell.plan()->key, "empty:" + shell.id_of("Gama"));
  // A move reported by another row, away from it, keeps the plan.
  const auto kept = shell.plan();
  shell.move_to(0, DragShell::bounds_of(0), DragShell::at(4, 0.8f));
  EXPECT_EQ(shell.plan(), kept);
  EXPECT_EQ(shell.panel().tree_drag_pointer, DragShell::at(4, 0.8f));

  shell.move("Alfa", 0.5f);
  EXPECT_FALSE(shell.plan());
  shell.drop();
  EXPECT_EQ(shell.stored_rows(), (Lines{"Alfa", "..Alfa1", "..Alfa2", "Beta", "..Beta1", "Gama", "~",
                                        "[Casa]", "Eta", "Zeta", "~", "[Vazio]", "(Vazio)"}));
  EXPECT_EQ(shell.other().get(alfa)->revision, 1);
}

TEST(SidebarDrag, RestingInsideAPageForHalfASecondExpandsIt) {
  DragShell shell;
  const std::string beta = shell.id_of("Beta");
  shell.start("Gama");
  shell.move("Beta", 0.5f);
  ASSERT_TRUE(shell.panel().hover_expand);
  EXPECT_EQ(shell.panel().hover_expand->first, beta);
  shell.step(300ms);
  // Another move with the same plan leaves the timer running.
  shell.move("Beta", 0.6f);
  shell.step(199ms);
  EXPECT_FALSE(shell.panel().tree.expanded.contains(beta));
  EXPECT_TRUE(shell.panel().drag_frame_scheduled);  // still waiting
  shell.step(1ms);
  EXPECT_TRUE(shell.panel().tree.expanded.contains(beta));
  EXPECT_FALSE(shell.panel().hover_expand);
  EXPECT_NE(shell.setting("expanded_notes")->find(beta), std::string::npos);
  EXPECT_EQ(shell.row_of("..Beta1"), shell.row_of("Beta") + 1);
  // It fires once: resting on does not collapse it again.
  shell.step(600ms);
  EXPECT_TRUE(shell.panel().tree.expanded.contains(beta));
}

TEST(SidebarDrag, LeavingTheMiddleOfARowAndComingBackRearmsTheTimer) {
  DragShell shell;
  const std::string beta = shell.id_of("Beta");
  shell.start("Gama");
  shell.move("Beta", 0.5f);
  shell.step(400ms);
  shell.move("Beta", 0.1f);  // before Beta: disarmed
  EXPECT_FALSE(shell.panel().hover_expand);
  shell.step(50ms);
  shell.move("Beta", 0.5f);
  shell.step(400ms);
  EXPECT_FALSE(shell.panel().tree.expanded.contains(beta));
  shell.step(100ms);
  EXPECT_TRUE(shell.panel().tree.expanded.contains(beta));
}

TEST(SidebarDrag, RestingInsideAnExpandedPageOrGroupChangesNothing) {
  DragShell shell;
  shell.start("Beta");
  for (const char* line : {"Alfa", "[Casa]"}) {
    shell.move(line, 0.5f);
    ASSERT_TRUE(shell.panel().hover_expand) << line;
    shell.step(500ms);
    EXPECT_FALSE(shell.panel().hover_expand);
    EXPECT_EQ(shell.rows(), FAMILY_ROWS);
  }
}

// Forty root pages.
void many(store::Store& store) {
  for (int i = 0; i < 40; ++i) {
    char title[8];
    std::snprintf(title, sizeof title, "P%02d", i);
    ASSERT_TRUE(store.create(title, ""));
  }
}

TEST(SidebarDrag, NearAnEdgeTheListScrollsFasterTheCloserThePointer) {
  struct Case {
    std::string name;
    float from_top;  // pointer's distance from the viewport's top; negative: from the bottom
    gui::Duration gap;
    float scrolled;  // px, positive towards the end
  };
  const std::vector<Case> cases{
      {"18 px from the top, a long gap clamped", 18, 200ms, -140 * 0.064f},
      {"at the top edge, a long gap clamped", 0, 200ms, -17.92f},
      {"at the top edge, 50 ms", 0, 50ms, -280 * 0.05f},
      {"a frame within the millisecond", 0, 0ms, -280 * 0.001f},
      {"18 px from the bottom", -18, 20ms, 140 * 0.02f},
      {"the middle", 150, 200ms, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DragShell shell(many);
    shell.start("P39");
    shell.scroll_to(10);
    ASSERT_EQ(shell.scroll_px(), 10 * ROW);
    const gui::Bounds viewport = shell.panel().tree_list.viewport_bounds();
    ASSERT_EQ(viewport, (gui::Bounds{{0, LIST_TOP}, {LIST_WIDTH, LIST_HEIGHT}}));
    const gui::Point pointer{100,
                             c.from_top >= 0 ? viewport.top() + c.from_top : viewport.bottom() + c.from_top};
    const auto ix = static_cast<std::size_t>(10 + (pointer.y - LIST_TOP) / ROW);
    shell.move_to(ix, *shell.panel().tree_list.bounds_for_item(ix), pointer);
    shell.step(c.gap);
    EXPECT_NEAR(shell.scroll_px() - 10 * ROW, c.scrolled, 1e-3);
    // Frames are asked for only while the list scrolls.
    EXPECT_EQ(shell.panel().drag_frame_scheduled, c.scrolled != 0);
  }
}

TEST(SidebarDrag, ScrollingReplansFromTheRowThatMovedUnderThePointer) {
  DragShell shell(many);
  shell.start("P39");
  shell.scroll_to(10);
  const gui::Point pointer{100, LIST_TOP};
  shell.move_to(10, *shell.panel().tree_list.bounds_for_item(10), pointer);
  ASSERT_TRUE(shell.plan());
  EXPECT_EQ(shell.plan()->edge, Edge::Before);
  EXPECT_EQ(shell.plan()->anchor_id, shell.id_of("P10"));
  EXPECT_FALSE(shell.panel().hover_expand);
  // 17.92 px up: P09's row is under the pointer at 0.42 of its height.
  shell.step(200ms);
  ASSERT_TRUE(shell.plan());
  EXPECT_EQ(shell.plan()->edge, Edge::Inside);
  EXPECT_EQ(shell.plan()->parent_id, shell.id_of("P09"));
  // The plan changed without arming the expansion.
  EXPECT_FALSE(shell.panel().hover_expand);
}

TEST(SidebarDrag, LeavingTheListClearsThePlanAndComingBackPlansAgain) {
  DragShell shell;
  shell.start("Gama");
  shell.move("Beta", 0.5f);
  shell.step(10ms);
  ASSERT_TRUE(shell.plan());
  ASSERT_TRUE(shell.panel().hover_expand);
  // Above the list: the rows hear the move but none holds the pointer.
  shell.move_to(3, DragShell::bounds_of(3), {100, LIST_TOP - 10});
  shell.step(10ms);
  EXPECT_FALSE(shell.plan());
  EXPECT_FALSE(shell.panel().hover_expand);
  shell.move("Beta", 0.5f);
  EXPECT_TRUE(shell.plan());
  EXPECT_TRUE(shell.panel().hover_expand);
}

TEST(SidebarDrag, WhenTheDragEndsTheNextFrameForgetsIt) {
  DragShell shell;
  shell.start("Gama");
  shell.move("Beta", 0.5f);
  ASSERT_TRUE(shell.panel().drag_frame_scheduled);
  shell.app().end_drag();
  // The one frame requested so far runs with the panel's next frame.
  shell.cx().draw(shell.window());
  EXPECT_FALSE(shell.panel().drag_frame_scheduled);
  EXPECT_FALSE(shell.plan());
  EXPECT_FALSE(shell.panel().hover_expand);
  EXPECT_FALSE(shell.panel().tree_drag_pointer);
  EXPECT_FALSE(shell.panel().dragged_note);
}

TEST(SidebarDrag, DroppingTheOpenPageKeepsItOpenOnItsNewRevision) {
  DragShell shell;
  const std::string gama = shell.id_of("Gama");
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(gama, w, c); });
  shell.start("Gama");
  shell.move("Beta", 0.5f);
  shell.drop();
  const store::Note stored = *shell.other().get(gama);
  EXPECT_EQ(stored.parent_id, shell.id_of("Beta"));
  ASSERT_TRUE(shell.panel().note);
  EXPECT_EQ(shell.panel().note->revision, stored.revision);
  EXPECT_EQ(shell.panel().note->parent_id, stored.parent_id);
  // Revealed under its new parent.
  EXPECT_EQ(shell.row_of("..Gama"), shell.row_of("..Beta1") + 1);
}

TEST(SidebarDrag, ADropReadsTheNewestRevisionButRefusesAMovedDestination) {
  {
    // Another process edits the dragged page between planning and dropping: the drop still applies.
    DragShell shell;
    const std::string gama = shell.id_of("Gama");
    shell.start("Gama");
    shell.move("Beta", 0.5f);
    const store::Note current = *shell.other().get(gama);
    ASSERT_TRUE(shell.other().update(gama, "Gama", "edited elsewhere", current.revision));
    shell.drop();
    EXPECT_FALSE(shell.panel().error);
    const store::Note stored = *shell.other().get(gama);
    EXPECT_EQ(stored.parent_id, shell.id_of("Beta"));
    EXPECT_EQ(stored.markdown, "edited elsewhere");
  }
  {
    // The anchor went elsewhere meanwhile: the store refuses and the tree stays.
    DragShell shell;
    const std::string alfa1 = shell.id_of("Alfa1");
    shell.start("Gama");
    shell.move("..Alfa1", 0.9f);
    ASSERT_EQ(shell.plan()->anchor_id, alfa1);
    ASSERT_TRUE(shell.other().move_note(alfa1, std::nullopt, shell.other().get(alfa1)->revision));
    const Lines before = shell.rows();
    shell.drop();
    EXPECT_EQ(shell.panel().error, std::string("Drop destination changed; try again"));
    EXPECT_EQ(shell.rows(), before);
    EXPECT_FALSE(shell.other().get(shell.id_of("Gama"))->parent_id);
  }
  {
    // The dragged page is gone: nothing happens and nothing is shown.
    DragShell shell;
    const std::string gama = shell.id_of("Gama");
    shell.start("Gama");
    shell.move("Beta", 0.5f);
    ASSERT_TRUE(shell.other().delete_(gama, 1));
    shell.drop();
    EXPECT_FALSE(shell.panel().error);
    EXPECT_FALSE(shell.other().get(gama));
  }
}

TEST(SidebarDrag, AFailedSaveCancelsTheDrop) {
  DragShell shell;
  const Lines before = shell.stored_rows();
  shell.make_save_fail();
  shell.start("Gama");
  shell.move("Beta", 0.5f);
  ASSERT_TRUE(shell.plan());
  shell.drop();
  EXPECT_EQ(shell.stored_rows(), before);
  EXPECT_FALSE(shell.plan());
  EXPECT_TRUE(shell.panel().save_failed);
  // Saving again later does not bring the drop back (the saved title reorders the roots).
  const std::string gama = shell.id_of("Gama");
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.note = *p.store.get(p.note->id);
    p.commit_tree_drop(gama, w, c);
    EXPECT_FALSE(p.save_failed);
  });
  EXPECT_FALSE(shell.other().get(gama)->parent_id);
}

// The preview pill sits below and right of the pointer, with the page's title.
struct PreviewView {
  ui::NoteDrag drag;
  gui::AnyElement render(gui::Window& window, gui::Context<PreviewView>& cx) {
    return drag.render(window, cx.app());
  }
};

TEST(SidebarDrag, ThePreviewIsAPillWithTheTitleInEitherTheme) {
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    gui::test::TestAppContext cx;
    app_theme::apply(light, cx.app());
    gui::Window& window = cx.open_window({300, 100}, [](gui::Window&, gui::App& app) {
      return gui::AnyView(app.new_entity<PreviewView>([](gui::Context<PreviewView>&) {
        return PreviewView{ui::NoteDrag{"id", "Plano de viagem"}};
      }));
    });
    std::optional<gui::Quad> pill;
    for (const auto& primitive : window.scene().primitives())
      if (const auto* quad = std::get_if<gui::Quad>(&primitive); quad && !quad->background.is_transparent())
        pill = *quad;
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->bounds.origin, (gui::Point{20, 24}));
    EXPECT_EQ(pill->corner_radii.top_left, 6);
    EXPECT_EQ(pill->background.solid, app_theme::neutral(0x303030).to_rgba());
    EXPECT_EQ(pill->background.solid == gui::rgb(0x303030), !light);
    EXPECT_EQ(gui::test::SceneQuery(window.scene()).all_text(), "Plano de viagem");
    // 12 px either side of the text at 7 px a character (the test font's half em at 14 px), and
    // 4 px above and below its line.
    EXPECT_EQ(pill->bounds.size.width, 12 + 15 * 7 + 12);
    EXPECT_GT(pill->bounds.size.height, 8 + 14 - 1);
  }
}

}  // namespace
