// The sidebar's rows on the headless backend over a real database: page, group, spacer and
// placeholder rows, indentation, the lead glyph, hover, the row actions and menus, the tree's
// keyboard, the drop indicator and the empty-area drop plan of the tree container.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "src/app_theme.h"
#include "src/macos.h"
#include "src/ui.h"
#include "tarvic-ui/src/theme.h"
#include "tests/common/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using gui::test::SceneQuery;
using testing_support::TempDir;

constexpr float SLOT = 31;
constexpr float QUARTER_TURN = std::numbers::pi_v<float> / 2;

float indent(std::size_t depth) {
  return std::min(12.0f * static_cast<float>(depth), 72.0f) + 8;
}

gui::Rgba grey(std::uint32_t rgb) {
  return app_theme::neutral(rgb).to_rgba();
}

bool near(gui::Rgba a, gui::Rgba b) {
  return std::abs(a.r - b.r) < 0.003f && std::abs(a.g - b.g) < 0.003f && std::abs(a.b - b.b) < 0.003f &&
         std::abs(a.a - b.a) < 0.003f;
}

// One page or group of a sidebar made in the store before the window opens; a parent or group
// names an earlier entry by its title.
struct Entry {
  std::string title;
  std::string parent;  // a page title, or empty
  std::string group;   // a group title, or empty
  bool group_row = false;
  bool expanded = false;
  std::string icon;
};

// A launched window whose sidebar holds `entries`; ids by title.
class Sidebar {
 public:
  explicit Sidebar(const std::vector<Entry>& entries, std::string open = {}) {
    (void)macos::take_show();
    (void)macos::take_toggle();
    auto store = store::Store::open(dir_ / "notes.sqlite3", 50ms);
    EXPECT_TRUE(store) << store.error().message;
    std::vector<std::string> expanded;
    for (const Entry& e : entries) {
      std::string id;
      if (e.group_row) {
        id = store->create_group(e.title)->id;
      } else if (!e.parent.empty()) {
        id = store->create_child(e.title, "texto", ids[e.parent])->id;
      } else if (!e.group.empty()) {
        id = store->create_in_group(e.title, "texto", ids[e.group])->id;
      } else {
        id = store->create(e.title, "texto")->id;
      }
      if (!e.icon.empty()) {
        EXPECT_TRUE(store->set_icon(id, e.icon));
      }
      if (e.expanded) expanded.push_back(id);
      ids[e.title] = id;
    }
    std::string list = "[";
    for (const std::string& id : expanded) list += (list.size() > 1 ? ",\"" : "\"") + id + "\"";
    EXPECT_TRUE(store->set_setting("expanded_notes", list + "]"));
    // A tall window, so that every row of the fixtures is in view.
    EXPECT_TRUE(store->set_setting("window_bounds", "[0.0,0.0,900.0,880.0]"));
    if (!open.empty()) {
      EXPECT_TRUE(store->select(ids[open]));
    }
    window_ = &ui::launch(cx_.app(), std::move(*store));
    cx_.run_until_parked();
  }

  std::map<std::string, std::string> ids;

  gui::test::TestAppContext& cx() { return cx_; }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput input() { return gui::test::TestInput(cx_, *window_); }
  gui::Entity<ui::Panel> entity() { return *ui::panel_of(*window_, app()); }
  const ui::Panel& panel() { return entity().read(app()); }
  SceneQuery scene() { return SceneQuery(window_->scene()); }

  template <class F>
  decltype(auto) with(F&& fn) {
    struct Settle {
      Sidebar& s;
      ~Settle() { s.cx_.run_until_parked(); }
    } settle{*this};
    return entity().update(app(), [&](ui::Panel& p, ui::Panel::Cx& c) { return fn(p, *window_, c); });
  }

  store::Store& agent() {
    if (!agent_) agent_.emplace(std::move(*store::Store::open(dir_ / "notes.sqlite3")));
    return *agent_;
  }

  gui::Bounds bounds(const std::string& id) {
    const auto found = scene().find(id);
    EXPECT_TRUE(found) << id;
    return found ? found->bounds : gui::Bounds{};
  }
  gui::Bounds page_row(const std::string& title) { return bounds("tree-note-" + ids.at(title)); }
  gui::Point centre(gui::Bounds b) { return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}; }

  // The svg masks, quads and opacity layers painted inside an element.
  template <class P>
  std::vector<P> painted(const std::string& id) {
    std::vector<P> out;
    const auto found = scene().find(id);
    if (!found) return out;
    const auto& primitives = window_->scene().primitives();
    for (std::size_t i = found->first; i < found->last && i < primitives.size(); ++i)
      if (const auto* p = std::get_if<P>(&primitives[i])) out.push_back(*p);
    return out;
  }

  // Whether the 120 ms hover and expand fades run.
  bool fades_run() {
    with([](ui::Panel& p, gui::Window&, ui::Panel::Cx&) { p.interaction("fade-probe", true); });
    cx_.advance_clock(200ms);
    return with([](ui::Panel& p, gui::Window&, ui::Panel::Cx&) {
             return p.interaction("fade-probe", true);
           }) > 0.99f;
  }
  // Whether expanding and collapsing through the panel works (and leaves the tree as it was).
  bool toggles_run() {
    const std::string id = ids.begin()->second;
    const bool before = panel().tree.expanded.contains(id);
    with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.toggle_note(id, c); });
    const bool changed = panel().tree.expanded.contains(id) != before;
    if (changed) with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.toggle_note(id, c); });
    cx_.advance_clock(400ms);
    return changed;
  }

 private:
  TempDir dir_;
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<store::Store> agent_;
};

// Roots Alfa > Beta > Gama (Gama expanded without children) and Delta with an icon; an expanded
// group with one page, an expanded empty group and a collapsed group.
std::vector<Entry> mixed_sidebar() {
  return {
      {"Alfa", "", "", false, true, ""},           {"Beta", "Alfa", "", false, true, ""},
      {"Gama", "Beta", "", false, true, ""},       {"Delta", "", "", false, false, "🐱"},
      {"Trabalho", "", "", true, true, ""},        {"Plano", "", "Trabalho", false, false, ""},
      {"Vazio", "", "", true, true, ""},           {"Fechado", "", "", true, false, ""},
      {"Oculta", "", "Fechado", false, false, ""},
  };
}

// ---- Row shapes ----

TEST(SidebarRows, PagesGroupsSpacersAndPlaceholdersStackInThirtyOnePixelSlots) {
  Sidebar s(mixed_sidebar(), "Delta");
  // Top to bottom: id of the drawn element, or "" for a spacer slot.
  const std::vector<std::string> expected{
      "tree-note-" + s.ids["Alfa"],         "tree-note-" + s.ids["Beta"],   "tree-note-" + s.ids["Gama"],
      "tree-empty-" + s.ids["Gama"],        "tree-note-" + s.ids["Delta"],  "",
      "sidebar-group-" + s.ids["Trabalho"], "tree-note-" + s.ids["Plano"],  "",
      "sidebar-group-" + s.ids["Vazio"],    "tree-empty-" + s.ids["Vazio"], "",
      "sidebar-group-" + s.ids["Fechado"],
  };
  const float top = s.page_row("Alfa").origin.y;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].empty()) continue;
    const gui::Bounds b = s.bounds(expected[i]);
    EXPECT_FLOAT_EQ(b.origin.y, top + SLOT * static_cast<float>(i)) << expected[i];
    // Pages and groups are 30 high, leaving a 1 px gap; placeholders fill their slot.
    EXPECT_FLOAT_EQ(b.size.height, expected[i].starts_with("tree-empty-") ? 31 : 30) << expected[i];
  }
  EXPECT_FALSE(s.scene().find("tree-note-" + s.ids["Oculta"]));
  EXPECT_EQ(s.scene().text_of("tree-empty-" + s.ids["Gama"]), "Vazio");
  EXPECT_EQ(s.scene().text_of("tree-empty-" + s.ids["Vazio"]), "Vazio");
  EXPECT_EQ(s.scene().text_of("sidebar-group-" + s.ids["Trabalho"]), "Trabalho");
  EXPECT_EQ(s.scene().text_of("tree-note-" + s.ids["Beta"]), "Beta");
  // Every list item is one full slot high.
  EXPECT_FLOAT_EQ(s.bounds("tree-row#0").size.height, SLOT);
}

TEST(SidebarRows, PlaceholderTextLinesUpWithTheTitlesOneLevelDeeper) {
  Sidebar s(mixed_sidebar());
  const gui::Bounds row = s.page_row("Gama");  // depth 2
  const gui::Bounds empty = s.bounds("tree-empty-" + s.ids["Gama"]);
  const auto lines = s.painted<gui::TextLine>("tree-empty-" + s.ids["Gama"]);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].origin.x - empty.origin.x, indent(3) + 30);
  // The empty group's placeholder sits at depth 0.
  const auto group_lines = s.painted<gui::TextLine>("tree-empty-" + s.ids["Vazio"]);
  ASSERT_EQ(group_lines.size(), 1u);
  EXPECT_FLOAT_EQ(group_lines[0].origin.x - s.bounds("tree-empty-" + s.ids["Vazio"]).origin.x,
                  indent(0) + 30);
  (void)row;
}

TEST(SidebarRows, IndentationGrowsTwelvePixelsALevelUpToSixLevels) {
  std::vector<Entry> chain;
  for (int depth = 0; depth <= 8; ++depth)
    chain.push_back({"P" + std::to_string(depth), depth == 0 ? "" : "P" + std::to_string(depth - 1), "",
                     false, depth < 8, ""});
  Sidebar s(chain);
  const std::map<int, float> expected{{0, 8}, {1, 20}, {2, 32}, {5, 68}, {6, 80}, {7, 80}, {8, 80}};
  for (const auto& [depth, left] : expected) {
    const std::string id = s.ids["P" + std::to_string(depth)];
    const gui::Bounds row = s.bounds("tree-note-" + id);
    const gui::Bounds toggle = s.bounds("tree-toggle-" + id);
    // The 20 px toggle is centred in its 22 px lead box.
    EXPECT_FLOAT_EQ(toggle.origin.x - row.origin.x, left + 1) << "depth " << depth;
    EXPECT_FLOAT_EQ(toggle.size.width, 20);
  }
}

// ---- The lead glyph, selection and hover ----

TEST(SidebarRows, LeadShowsThePageGlyphOrTheIconUntilHoveredThenTheChevron) {
  Sidebar s(mixed_sidebar(), "Alfa");
  const std::string beta = "tree-toggle-" + s.ids["Beta"];
  const std::string delta = "tree-toggle-" + s.ids["Delta"];
  auto glyphs = s.painted<gui::SvgMask>(beta);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].path, "iconoir/regular/page.svg");
  EXPECT_FLOAT_EQ(glyphs[0].bounds.size.width, 18.2f);
  EXPECT_FLOAT_EQ(glyphs[0].rotation, 0);
  EXPECT_TRUE(s.painted<gui::SvgMask>(delta).empty());
  EXPECT_EQ(s.scene().text_of(delta), "🐱");

  for (const std::string& title : {std::string("Beta"), std::string("Delta")}) {
    s.input().mouse_move(s.centre(s.page_row(title)));
    EXPECT_EQ(s.panel().hovered_row, s.ids[title]);
    glyphs = s.painted<gui::SvgMask>("tree-toggle-" + s.ids[title]);
    ASSERT_EQ(glyphs.size(), 1u) << title;
    EXPECT_EQ(glyphs[0].path, "iconoir/regular/nav-arrow-right.svg") << title;
    EXPECT_FLOAT_EQ(glyphs[0].bounds.size.width, 12) << title;
    EXPECT_EQ(s.scene().text_of("tree-toggle-" + s.ids[title]), "") << title;
    // The toggle is filled only while the pointer is on it.
    const std::string toggle = "tree-toggle-" + s.ids[title];
    const auto filled = [&] {
      const auto quads = s.scene().quads_of(toggle);
      return !quads.empty() && quads.front().bounds == s.bounds(toggle) &&
             near(quads.front().background.solid, grey(0x414141));
    };
    EXPECT_FALSE(filled()) << title;
    s.input().mouse_move(s.centre(s.bounds(toggle)));
    EXPECT_EQ(s.panel().hovered_row, s.ids[title]);
    EXPECT_TRUE(filled()) << title;
  }
}

TEST(SidebarRows, HoveredIdFollowsThePointerAndEachRowFadesOnItsOwn) {
  Sidebar s(mixed_sidebar(), "Delta");
  s.input().mouse_move(s.centre(s.page_row("Alfa")));
  EXPECT_EQ(s.panel().hovered_row, s.ids["Alfa"]);
  s.input().mouse_move(s.centre(s.page_row("Beta")));
  EXPECT_EQ(s.panel().hovered_row, s.ids["Beta"]);
  s.input().mouse_move(s.centre(s.bounds("sidebar-group-" + s.ids["Trabalho"])));
  EXPECT_EQ(s.panel().hovered_row, s.ids["Trabalho"]);
  // Off the tree, into the page area.
  s.input().mouse_move({700, 400});
  EXPECT_EQ(s.panel().hovered_row, std::nullopt);

  ASSERT_TRUE(s.fades_run());
  const std::string alfa = s.ids["Alfa"], beta = s.ids["Beta"];
  s.input().mouse_move(s.centre(s.page_row("Alfa")));
  s.cx().advance_clock(200ms);
  EXPECT_TRUE(s.scene().find("tree-new-" + alfa));
  EXPECT_TRUE(s.scene().find("tree-menu-" + alfa));
  s.input().mouse_move(s.centre(s.page_row("Beta")));
  s.cx().advance_clock(60ms);
  // Halfway: the first row still fades out (actions present, without the menu button), the
  // second fades in.
  EXPECT_TRUE(s.scene().find("tree-new-" + alfa));
  EXPECT_FALSE(s.scene().find("tree-menu-" + alfa));
  EXPECT_TRUE(s.scene().find("tree-new-" + beta));
  s.cx().advance_clock(100ms);
  EXPECT_FALSE(s.scene().find("tree-new-" + alfa));
  EXPECT_TRUE(s.scene().find("tree-new-" + beta));
  EXPECT_TRUE(s.scene().find("tree-menu-" + beta));
  EXPECT_EQ(s.panel().hovered_row, beta);
}

TEST(SidebarRows, SelectedRowIsFilledOpaqueAndLightensWithHover) {
  for (bool light : {false, true}) {
    Sidebar s(mixed_sidebar(), "Beta");
    if (light) {
      app_theme::apply(true, s.app());
      s.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
        p.light = true;
        c.notify();
      });
    }
    const auto fill_of = [&](const std::string& title) -> std::optional<gui::Rgba> {
      const auto quads = s.scene().quads_of("tree-note-" + s.ids[title]);
      if (quads.empty() || quads.front().bounds != s.page_row(title)) return std::nullopt;
      return quads.front().background.solid;
    };
    const auto selected = fill_of("Beta");
    ASSERT_TRUE(selected) << light;
    EXPECT_TRUE(near(*selected, grey(0x232323))) << light;
    // A row that is neither selected nor hovered paints no fill of its own.
    const auto plain = fill_of("Alfa");
    EXPECT_TRUE(!plain || plain->a == 0) << light;

    ASSERT_TRUE(s.fades_run());
    s.input().mouse_move(s.centre(s.page_row("Beta")));
    s.cx().advance_clock(40ms);
    // Partway through the fade the fill lies between its two ends, in the mode's own greys.
    const auto partway = fill_of("Beta");
    ASSERT_TRUE(partway);
    const float low = std::min(grey(0x232323).r, grey(0x2A2A2A).r);
    const float high = std::max(grey(0x232323).r, grey(0x2A2A2A).r);
    EXPECT_GE(partway->r, low - 0.002f) << light;
    EXPECT_LE(partway->r, high + 0.002f) << light;
    EXPECT_EQ(partway->a, 1) << light;
    s.cx().advance_clock(200ms);
    EXPECT_TRUE(near(*fill_of("Beta"), grey(0x2A2A2A))) << light;
    s.input().mouse_move(s.centre(s.page_row("Alfa")));
    s.cx().advance_clock(200ms);
    EXPECT_TRUE(near(*fill_of("Alfa"), grey(0x2A2A2A))) << light;
    tarvic_ui::theme::set_theme(tarvic_ui::theme::ThemeMode::Dark);
  }
}

TEST(SidebarRows, ChevronTurnsDownForAnExpandedPageOrGroup) {
  Sidebar s(mixed_sidebar(), "Delta");
  ASSERT_TRUE(s.fades_run());
  struct Case {
    std::string element;
    std::string hover;
    float turn;
  };
  const std::vector<Case> cases{
      {"tree-toggle-" + s.ids["Alfa"], "tree-note-" + s.ids["Alfa"], QUARTER_TURN},
      {"tree-toggle-" + s.ids["Delta"], "tree-note-" + s.ids["Delta"], 0},
      {"sidebar-group-" + s.ids["Trabalho"], "sidebar-group-" + s.ids["Trabalho"], QUARTER_TURN},
      {"sidebar-group-" + s.ids["Fechado"], "sidebar-group-" + s.ids["Fechado"], 0},
  };
  for (const Case& c : cases) {
    s.input().mouse_move(s.centre(s.bounds(c.hover)));
    s.cx().advance_clock(200ms);
    bool found = false;
    for (const gui::SvgMask& mask : s.painted<gui::SvgMask>(c.element))
      if (mask.path == "iconoir/regular/nav-arrow-right.svg") {
        found = true;
        EXPECT_NEAR(mask.rotation, c.turn, 1e-4) << c.element;
      }
    EXPECT_TRUE(found) << c.element;
  }
}

// ---- Actions and menus ----

TEST(SidebarRows, ActionsStayFullyVisibleWhileTheRowsMenuIsOpen) {
  Sidebar s(mixed_sidebar(), "Delta");
  const std::string alfa = s.ids["Alfa"], trabalho = s.ids["Trabalho"];
  EXPECT_FALSE(s.scene().find("tree-new-" + alfa));
  EXPECT_FALSE(s.scene().find("group-new-" + trabalho));
  s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.note_menu_target = alfa;
    p.note_menu_open = true;
    p.group_menu_target = trabalho;
    p.group_menu_open = true;
    c.notify();
  });
  s.input().mouse_move({700, 400});
  s.cx().advance_clock(300ms);
  EXPECT_TRUE(s.scene().find("tree-new-" + alfa));
  EXPECT_TRUE(s.scene().find("tree-menu-" + alfa));
  EXPECT_TRUE(s.scene().find("group-new-" + trabalho));
  // Nothing of the actions is faded.
  for (const auto& layer : s.painted<gui::PushOpacity>("tree-note-" + alfa)) EXPECT_EQ(layer.opacity, 1);
  // Another page's row shows none.
  EXPECT_FALSE(s.scene().find("tree-new-" + s.ids["Beta"]));
  // The menu open for another page keeps none of this row's actions.
  s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.note_menu_target = s.ids["Beta"];
    c.notify();
  });
  EXPECT_FALSE(s.scene().find("tree-new-" + alfa));
  EXPECT_TRUE(s.scene().find("tree-new-" + s.ids["Beta"]));
}

TEST(SidebarRows, PressingTheMenuButtonMakesItsRowTheTarget) {
  Sidebar s(mixed_sidebar(), "Delta");
  ASSERT_TRUE(s.fades_run());
  s.input().mouse_move(s.centre(s.page_row("Beta")));
  s.cx().advance_clock(200ms);
  s.input().click(s.centre(s.bounds("tree-menu-" + s.ids["Beta"])));
  EXPECT_EQ(s.panel().note_menu_target, s.ids["Beta"]);
  EXPECT_TRUE(s.panel().note_menu.read(s.app()).is_open());
  EXPECT_TRUE(s.panel().note_menu_open);
  s.input().mouse_move({700, 400});
  s.cx().advance_clock(300ms);
  EXPECT_TRUE(s.scene().find("tree-menu-" + s.ids["Beta"]));
  // Opening a row's menu does not open the page.
  EXPECT_EQ(s.panel().note->id, s.ids["Delta"]);
}

TEST(SidebarRows, RightClickOnAPageRowOpensTheContextMenuAndNotOnAGroup) {
  Sidebar s(mixed_sidebar(), "Delta");
  s.input().click(s.centre(s.bounds("sidebar-group-" + s.ids["Trabalho"])), gui::MouseButton::Right);
  EXPECT_EQ(s.panel().note_menu_target, std::nullopt);
  EXPECT_FALSE(s.panel().note_context_menu.read(s.app()).is_open());

  s.input().click(s.centre(s.page_row("Beta")), gui::MouseButton::Right);
  EXPECT_EQ(s.panel().note_menu_target, s.ids["Beta"]);
  EXPECT_TRUE(s.panel().note_context_menu.read(s.app()).is_open());
  EXPECT_TRUE(s.panel().note_menu_open);
  // One menu is drawn, however many rows share it.
  s.cx().advance_clock(300ms);
  const std::string text = s.scene().all_text();
  const auto first = text.find("Excluir nota");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("Excluir nota", first + 1), std::string::npos);
  // The right click opens no page.
  EXPECT_EQ(s.panel().note->id, s.ids["Delta"]);
}

// ---- Clicks ----

TEST(SidebarRows, ClickingARowOpensThePageAndFocusesTheTree) {
  Sidebar s(mixed_sidebar(), "Delta");
  s.input().click(s.centre(s.page_row("Plano")));
  ASSERT_TRUE(s.panel().note);
  EXPECT_EQ(s.panel().note->id, s.ids["Plano"]);
  EXPECT_TRUE(s.panel().tree_focus.is_focused(s.window()));
  EXPECT_TRUE(s.scene().find("tree-note-" + s.ids["Plano"]));
}

// A row dragged by the pointer and let go where it started plans no drop: the page stays where it
// is and the open page stays open, as no click happened.
TEST(SidebarRows, ARowDraggedAndLetGoOnItselfNeitherMovesNorOpensIt) {
  Sidebar s(mixed_sidebar(), "Delta");
  const gui::Point start = s.centre(s.page_row("Plano"));
  const auto stored_before = s.agent().get(s.ids["Plano"]);
  ASSERT_TRUE(stored_before);
  s.input().mouse_move(start);
  s.input().mouse_down(start);
  for (float dy : {4.0f, 10.0f, 4.0f, 0.0f})
    s.input().mouse_move({start.x, start.y + dy}, gui::MouseButton::Left);
  EXPECT_TRUE(s.app().has_active_drag());
  EXPECT_FALSE(s.panel().pending_drop);
  s.input().mouse_up(start);
  s.cx().run_until_parked();
  EXPECT_FALSE(s.app().has_active_drag());
  ASSERT_TRUE(s.panel().note);
  EXPECT_EQ(s.panel().note->id, s.ids["Delta"]);
  const auto stored_after = s.agent().get(s.ids["Plano"]);
  ASSERT_TRUE(stored_after);
  EXPECT_EQ(stored_after->revision, stored_before->revision);
  EXPECT_EQ(s.agent().setting("selected_note").value_or(std::nullopt), s.ids["Delta"]);
}

TEST(SidebarRows, TheToggleExpandsWithoutOpeningThePage) {
  Sidebar s(mixed_sidebar(), "Delta");
  const bool toggles = s.toggles_run();
  const std::string delta = s.ids["Delta"], beta = s.ids["Beta"];
  s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(beta, w, c); });
  s.input().click(s.centre(s.bounds("tree-toggle-" + delta)));
  EXPECT_EQ(s.panel().note->id, beta);
  EXPECT_TRUE(s.panel().tree_focus.is_focused(s.window()));
  ASSERT_TRUE(toggles);
  EXPECT_TRUE(s.panel().tree.expanded.contains(delta));
  s.cx().advance_clock(300ms);
  // A page without children shows its placeholder once expanded.
  EXPECT_EQ(s.scene().text_of("tree-empty-" + delta), "Vazio");
  s.input().click(s.centre(s.bounds("tree-toggle-" + delta)));
  EXPECT_FALSE(s.panel().tree.expanded.contains(delta));
  EXPECT_EQ(s.panel().note->id, beta);
}

TEST(SidebarRows, AGroupHeaderClickTogglesExceptWhileItsNameIsEdited) {
  Sidebar s(mixed_sidebar(), "Delta");
  const bool toggles = s.toggles_run();
  const std::string fechado = s.ids["Fechado"];
  const gui::Bounds header = s.bounds("sidebar-group-" + fechado);
  // In the header's left padding, clear of the name field.
  const gui::Point press{header.origin.x + 3, header.origin.y + 15};

  s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.renaming_group = fechado;
    p.title_input.update(c.app(), [&](auto& input, auto& ic) { input.focus(w, ic); });
    c.notify();
  });
  ASSERT_TRUE(s.scene().find("sidebar-group-" + fechado));
  s.input().click(press);
  EXPECT_FALSE(s.panel().tree.expanded.contains(fechado));
  EXPECT_FALSE(s.panel().tree_focus.is_focused(s.window()));
  EXPECT_TRUE(s.panel().title_input.read(s.app()).focus_handle().is_focused(s.window()));

  s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.renaming_group.reset();
    c.notify();
  });
  s.input().click(press);
  EXPECT_TRUE(s.panel().tree_focus.is_focused(s.window()));
  ASSERT_TRUE(toggles);
  EXPECT_TRUE(s.panel().tree.expanded.contains(fechado));
  s.cx().advance_clock(300ms);
  EXPECT_TRUE(s.scene().find("tree-note-" + s.ids["Oculta"]));
}

// ---- Keyboard ----

// Rows: Alfa (expanded) > Beta (collapsed, has a child), Gama (expanded, no children); Delta;
// group Trabalho with Plano; Oculta inside the collapsed group Fechado.
std::vector<Entry> keyboard_sidebar() {
  return {
      {"Alfa", "", "", false, true, ""},           {"Beta", "Alfa", "", false, false, ""},
      {"Filha", "Beta", "", false, false, ""},     {"Gama", "Alfa", "", false, true, ""},
      {"Delta", "", "", false, false, ""},         {"Trabalho", "", "", true, true, ""},
      {"Plano", "", "Trabalho", false, false, ""}, {"Fechado", "", "", true, false, ""},
      {"Oculta", "", "Fechado", false, false, ""},
  };
}

// Collapses a group or page directly in the tree, whatever the commands do.
void collapse(Sidebar& s, const std::string& title) {
  s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.tree.expanded.erase(s.ids[title]);
    p.tree.rebuild(p.summaries);
    p.sync_tree_motion(false);
    c.notify();
  });
}

struct KeyCase {
  std::string open;
  std::string keystroke;
  std::string selected;  // the page open afterwards
  bool handled;
  std::string toggled;  // a page whose expansion flips, or empty
};

TEST(SidebarKeyboard, ArrowsWalkThePageRowsAndRightAndLeftFollowTheTree) {
  const std::vector<KeyCase> cases{
      {"Beta", "down", "Gama", true, ""},
      {"Gama", "up", "Beta", true, ""},
      {"Gama", "down", "Delta", true, ""},
      // Group headers and placeholders are skipped.
      {"Delta", "down", "Plano", true, ""},
      {"Plano", "up", "Delta", true, ""},
      // A page that is not visible starts from the first page row.
      {"Oculta", "down", "Beta", true, ""},
      {"Oculta", "up", "Alfa", true, ""},
      // Shift and fn do not matter; command, control and option leave the tree alone.
      {"Beta", "shift-down", "Gama", true, ""},
      {"Beta", "fn-down", "Gama", true, ""},
      {"Beta", "cmd-down", "Beta", false, ""},
      {"Beta", "ctrl-down", "Beta", false, ""},
      {"Beta", "alt-up", "Beta", false, ""},
      {"Alfa", "cmd-left", "Alfa", false, ""},
      // Right: into the first child of an expanded page; nothing on an expanded childless one.
      {"Alfa", "right", "Beta", true, ""},
      {"Gama", "right", "Gama", false, ""},
      // Left: up to the visible parent; a collapsed root page keeps the key without a change.
      {"Beta", "left", "Alfa", true, ""},
      {"Delta", "left", "Delta", true, ""},
      {"Plano", "left", "Plano", true, ""},
      {"Delta", "x", "Delta", false, ""},
      {"Delta", "space", "Delta", false, ""},
      // Expanding and collapsing keep the selection.
      {"Beta", "right", "Beta", true, "Beta"},
      {"Alfa", "left", "Alfa", true, "Alfa"},
      {"Gama", "left", "Gama", true, "Gama"},
  };
  Sidebar s(keyboard_sidebar());
  ASSERT_TRUE(s.toggles_run());
  for (const KeyCase& c : cases) {
    const std::string open = s.ids[c.open];
    s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& cx) {
      p.select(open, w, cx);
      p.tree_focus.focus(w);
    });
    // Opening a page reveals it; collapsing its group hides it again.
    if (c.open == "Oculta") collapse(s, "Fechado");
    const bool was_expanded = c.toggled.empty() ? false : s.panel().tree.expanded.contains(s.ids[c.toggled]);
    const auto keystroke = gui::Keystroke::parse(c.keystroke);
    ASSERT_TRUE(keystroke) << c.keystroke;
    const bool propagating = s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& cx) {
      cx.app().set_propagating(true);
      p.tree_key(gui::KeyDownEvent{*keystroke}, w, cx);
      return cx.app().propagating();
    });
    const std::string label = c.open + " " + c.keystroke;
    ASSERT_TRUE(s.panel().note) << label;
    EXPECT_EQ(s.panel().note->id, s.ids[c.selected]) << label;
    EXPECT_EQ(!propagating, c.handled) << label;
    if (!c.toggled.empty()) {
      EXPECT_NE(s.panel().tree.expanded.contains(s.ids[c.toggled]), was_expanded) << label;
      // Put the tree back for the next case.
      s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) { p.toggle_note(s.ids[c.toggled], cx); });
      s.cx().advance_clock(300ms);
    }
  }
}

TEST(SidebarKeyboard, UpOnTheFirstAndDownOnTheLastOpenTheCurrentPageAgain) {
  Sidebar s(keyboard_sidebar());
  for (const auto& [title, key] : {std::pair{"Alfa", "up"}, std::pair{"Plano", "down"}}) {
    const std::string id = s.ids[title];
    s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      p.select(id, w, c);
      p.tree_focus.focus(w);
    });
    // Another process renames the page; opening it again reads the new title.
    const auto stored = s.agent().get(id);
    ASSERT_TRUE(s.agent().update(id, std::string(title) + " novo", stored->markdown, stored->revision));
    s.input().keystroke(key);
    ASSERT_TRUE(s.panel().note);
    EXPECT_EQ(s.panel().note->id, id);
    EXPECT_EQ(s.panel().note->title, std::string(title) + " novo");
  }
}

TEST(SidebarKeyboard, KeysReachTheTreeOnlyWhileItHasFocusAndEnterFocusesTheEditor) {
  Sidebar s(keyboard_sidebar());
  const std::string alfa = s.ids["Alfa"], beta = s.ids["Beta"];
  s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(alfa, w, c); });
  // Focus in the title: the arrows belong to it.
  s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.title_input.update(c.app(), [&](auto& input, auto& ic) { input.focus(w, ic); });
  });
  s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.tree_key(gui::KeyDownEvent{*gui::Keystroke::parse("down")}, w, c);
  });
  EXPECT_EQ(s.panel().note->id, alfa);

  // A click on a row focuses the tree; the keys then come through the container.
  s.input().click(s.centre(s.page_row("Alfa")));
  s.input().keystroke("down");
  EXPECT_EQ(s.panel().note->id, beta);
  s.input().keystroke("enter");
  EXPECT_TRUE(s.panel().editor_focused);
  EXPECT_FALSE(s.panel().tree_focus.is_focused(s.window()));
  EXPECT_TRUE(s.panel().editor.read(s.app()).focus_handle.contains_focused(s.window()));
}

TEST(SidebarKeyboard, ATreeWithoutPageRowsIgnoresTheKeys) {
  // Every page sits in a collapsed group (so no welcome page is made either).
  Sidebar s({{"Fechado", "", "", true, false, ""}, {"Oculta", "", "Fechado", false, false, ""}});
  collapse(s, "Fechado");
  ASSERT_FALSE(s.panel().tree.rows.empty());
  s.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.tree_focus.focus(w);
    c.app().set_propagating(true);
    p.tree_key(gui::KeyDownEvent{*gui::Keystroke::parse("down")}, w, c);
    EXPECT_TRUE(c.app().propagating());
  });
}

// ---- The drop indicator ----

TEST(SidebarDropIndicator, EachEdgeDrawsItsLineAndInsideAddsTheShadeAndBadge) {
  Sidebar s(mixed_sidebar(), "Delta");
  struct Case {
    std::string key;  // the marked row's drop key
    std::string row;  // the marked row's element
    sidebar_drag::Edge edge;
    std::size_t depth;
    float top;
  };
  const std::string beta = s.ids["Beta"], gama = s.ids["Gama"], vazio = s.ids["Vazio"];
  const std::vector<Case> cases{
      {beta, "tree-note-" + beta, sidebar_drag::Edge::Before, 1, 0},
      {beta, "tree-note-" + beta, sidebar_drag::Edge::After, 1, 29},
      {beta, "tree-note-" + beta, sidebar_drag::Edge::After, 0, 29},
      {beta, "tree-note-" + beta, sidebar_drag::Edge::Inside, 2, 29},
      {"empty:" + gama, "tree-empty-" + gama, sidebar_drag::Edge::Inside, 3, 29},
      {vazio, "sidebar-group-" + vazio, sidebar_drag::Edge::Inside, 0, 29},
      {"empty:" + vazio, "tree-empty-" + vazio, sidebar_drag::Edge::Inside, 0, 29},
      // Indentation of the line stops at six levels too.
      {beta, "tree-note-" + beta, sidebar_drag::Edge::Before, 9, 0},
  };
  for (const Case& c : cases) {
    s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
      sidebar_drag::Destination drop;
      drop.key = c.key;
      drop.edge = c.edge;
      drop.depth = c.depth;
      p.pending_drop = drop;
      cx.notify();
    });
    const std::string label = c.row + " edge " + std::to_string(static_cast<int>(c.edge));
    const auto lines = s.scene().find_all("tree-drop-line");
    ASSERT_EQ(lines.size(), 1u) << label;
    const gui::Bounds row = s.bounds(c.row);
    // The item is the row's slot: it starts at the row's top, across the full width.
    const gui::Bounds line = lines[0].bounds;
    EXPECT_FLOAT_EQ(line.origin.y - row.origin.y, c.top) << label;
    EXPECT_FLOAT_EQ(line.size.height, 2) << label;
    EXPECT_FLOAT_EQ(line.origin.x - row.origin.x, indent(c.depth)) << label;
    EXPECT_FLOAT_EQ(row.origin.x + row.size.width - (line.origin.x + line.size.width), 8) << label;
    const auto quads = s.scene().quads_of("tree-drop-line");
    ASSERT_FALSE(quads.empty());
    EXPECT_TRUE(near(quads.front().background.solid, gui::rgb(0xC4C4C4))) << label;
    const bool inside = c.edge == sidebar_drag::Edge::Inside;
    EXPECT_EQ(s.scene().find("tree-drop-badge").has_value(), inside) << label;
    if (inside) {
      EXPECT_EQ(s.scene().text_of("tree-drop-badge"), "Dentro");
      const gui::Bounds badge = s.bounds("tree-drop-badge");
      EXPECT_FLOAT_EQ(badge.origin.y - row.origin.y, 4) << label;
      EXPECT_FLOAT_EQ(row.origin.x + row.size.width - (badge.origin.x + badge.size.width), 8) << label;
    }
  }
  // A key that names no visible row draws nothing.
  s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
    p.pending_drop->key = s.ids["Oculta"];
    cx.notify();
  });
  EXPECT_TRUE(s.scene().find_all("tree-drop-line").empty());
  EXPECT_FALSE(s.scene().find("tree-drop-badge"));
}

// ---- The container's empty area ----

// Starts dragging `title`'s row and moves the pointer to `to` with the button held.
void drag_row_to(Sidebar& s, const std::string& title, gui::Point to) {
  const gui::Point from = s.centre(s.page_row(title));
  auto input = s.input();
  input.mouse_down(from);
  input.mouse_move({from.x + 6, from.y + 2}, gui::MouseButton::Left);
  input.mouse_move({from.x + 12, from.y + 4}, gui::MouseButton::Left);
  input.mouse_move(to, gui::MouseButton::Left);
}

TEST(SidebarTreeContainer, BelowTheRowsADragPlansTheEndOfTheUngroupedRoots) {
  struct Case {
    std::vector<Entry> entries;
    std::string dragged;
    std::string key;  // a title, "empty:" + a title, or the root-start key
  };
  const std::vector<Case> cases{
      // The last ungrouped root's subtree ends at its own row, at its child, or at its placeholder.
      {{{"A", "", "", false, false, ""}, {"B", "", "", false, false, ""}}, "A", "B"},
      {{{"A", "", "", false, false, ""}, {"B", "", "", false, true, ""}, {"C", "B", "", false, false, ""}},
       "A",
       "C"},
      {{{"A", "", "", false, false, ""}, {"B", "", "", false, true, ""}}, "A", "empty:B"},
      // Grouped pages after the roots do not count.
      {{{"A", "", "", false, false, ""}, {"G", "", "", true, true, ""}, {"P", "", "G", false, false, ""}},
       "P",
       "A"},
      {{{"G", "", "", true, true, ""}, {"P", "", "G", false, false, ""}}, "P", "__root-start"},
  };
  for (const Case& c : cases) {
    Sidebar s(c.entries);
    const gui::Bounds tree = s.bounds("notes-tree");
    drag_row_to(s, c.dragged, {tree.origin.x + 40, tree.origin.y + tree.size.height - 20});
    ASSERT_TRUE(s.app().has_active_drag()) << c.key;
    ASSERT_TRUE(s.panel().pending_drop) << c.key;
    const sidebar_drag::Destination& drop = *s.panel().pending_drop;
    std::string expected = c.key;
    if (expected.starts_with("empty:"))
      expected = "empty:" + s.ids[expected.substr(6)];
    else if (expected != "__root-start")
      expected = s.ids[expected];
    EXPECT_EQ(drop.key, expected);
    EXPECT_EQ(drop.edge, sidebar_drag::Edge::After);
    EXPECT_EQ(drop.depth, 0u);
    EXPECT_EQ(drop.parent_id, std::nullopt);
    EXPECT_EQ(drop.group_id, std::nullopt);
    EXPECT_EQ(drop.anchor_id, std::nullopt);
    EXPECT_EQ(s.panel().hover_expand, std::nullopt);
    EXPECT_TRUE(s.panel().tree_drag_pointer);

    const auto root_line = s.scene().find("tree-root-drop-line");
    EXPECT_EQ(root_line.has_value(), c.key == "__root-start");
    if (root_line) {
      EXPECT_FLOAT_EQ(root_line->bounds.origin.y, tree.origin.y);
      EXPECT_FLOAT_EQ(root_line->bounds.origin.x, tree.origin.x + 8);
      EXPECT_FLOAT_EQ(root_line->bounds.size.width, tree.size.width - 16);
      EXPECT_FLOAT_EQ(root_line->bounds.size.height, 2);
    } else {
      EXPECT_EQ(s.scene().find_all("tree-drop-line").size(), 1u);
    }

    // Leaving the tree clears the plan and the hover-expand target.
    s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
      p.hover_expand = std::pair{s.ids[c.dragged], cx.app().clock().now()};
    });
    s.input().mouse_move({700, 300}, gui::MouseButton::Left);
    EXPECT_EQ(s.panel().pending_drop, std::nullopt);
    EXPECT_EQ(s.panel().hover_expand, std::nullopt);
    s.input().mouse_up({700, 300});
  }
}

TEST(SidebarTreeContainer, OverARowTheContainerLeavesThePlanToTheRow) {
  Sidebar s({{"A", "", "", false, false, ""}, {"B", "", "", false, false, ""}});
  sidebar_drag::Destination planted;
  planted.key = "planted";
  s.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx&) { p.pending_drop = planted; });
  drag_row_to(s, "A", s.centre(s.page_row("B")));
  ASSERT_TRUE(s.app().has_active_drag());
  // Whatever the row planned (inside B, under the pointer's middle), the container did not plan
  // the end of the root pages.
  ASSERT_TRUE(s.panel().pending_drop);
  const sidebar_drag::Destination& drop = *s.panel().pending_drop;
  EXPECT_FALSE(drop.edge == sidebar_drag::Edge::After && !drop.anchor_id);
  EXPECT_FALSE(s.scene().find("tree-root-drop-line"));
  s.input().mouse_up(s.centre(s.page_row("B")));
}

}  // namespace
