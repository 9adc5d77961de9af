// The whole application as a person and their agents use it: the real `velmora` window on a fresh X
// server, typed into with xdotool, pasted into from another program through xclip, next to agents
// that talk to `velmora mcp` over pipes; after each step the database itself is read.
//
// One test per group of steps, all on the same fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/support/agent.h"
#include "tests/e2e/support/desktop.h"
#include "tests/e2e/support/notes_db.h"

namespace {

using namespace std::chrono_literals;
using e2e::Agent;
using e2e::Json;
using e2e::NotesDb;

constexpr const char* WELCOME_TITLE = "Bem-vindo ao Velmora";
constexpr const char* NEW_PAGE_TITLE = "Nova nota";
constexpr const char* MARKDOWN_MIME = "application/x-app.velmora.markdown";
// The floating formatting toolbar: its background, its size and the centre of its first (bold) button
// from its left edge.
constexpr unsigned TOOLBAR_RGB = 0x2C2C2C;
constexpr int TOOLBAR_WIDTH = 164;
constexpr int TOOLBAR_HEIGHT = 34;
constexpr int TOOLBAR_BOLD_CENTRE = 4 + 14;
// The longest stretch of typing that a hard kill may take with it: the autosave interval.
constexpr auto AUTOSAVE_INTERVAL = 350ms;
// Past the interval: the tick that notices it (every 100 ms) and the save, on a loaded machine.
constexpr auto SAVE_MARGIN = 650ms;

// Each test re-runs itself alone on its own X server; this is the half that drives the desktop.
#define ON_DESKTOP_ONLY() \
  if (!e2e::on_desktop()) return e2e::rerun_on_desktop()

bool banner_shown(const QImage& shot) {
  const auto spot = e2e::spots::BANNER;
  if (!shot.valid(spot.x, spot.y)) return false;
  return (shot.pixel(spot.x, spot.y) & 0xFFFFFF) == e2e::spots::BANNER_RGB;
}

// The window's background far from any text, in the page area.
constexpr unsigned DARK_BACKGROUND = 0x161616;
unsigned background_at(const QImage& shot, e2e::Spot spot) {
  if (!shot.valid(spot.x, spot.y)) return 0;
  return shot.pixel(spot.x, spot.y) & 0xFFFFFF;
}
unsigned background(const QImage& shot) {
  return background_at(shot, e2e::spots::AWAY);
}

// The colour of the agent indicator's dot: the idle or the connected one, whichever fills its area.
unsigned agent_dot(const QImage& shot) {
  const auto area = e2e::spots::AGENT_DOT_AREA;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if (!shot.valid(x, y)) continue;
      const unsigned rgb = shot.pixel(x, y) & 0xFFFFFF;
      if (rgb == e2e::spots::AGENT_CONNECTED_RGB || rgb == e2e::spots::AGENT_IDLE_RGB) return rgb;
    }
  return 0;
}

// The top of the sidebar's drop line: the first row of the sidebar with many pixels of its colour
// (the dragged page's pill, below and right of the pointer, may hide part of it).
std::optional<int> drop_line_top(const QImage& shot) {
  constexpr int MANY = 60;
  for (int y = 0; y < shot.height(); ++y) {
    int count = 0;
    for (int x = 0; x < std::min(shot.width(), e2e::spots::SIDEBAR_WIDTH); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == e2e::spots::DROP_LINE_RGB) ++count;
    if (count >= MANY) return y;
  }
  return std::nullopt;
}
// Whether the drop line is drawn under the sidebar's row `index` (a pixel of rounding either way).
bool drop_line_under_row(const QImage& shot, int index) {
  const auto top = drop_line_top(shot);
  return top && std::abs(*top - (e2e::spots::row_top(index) + e2e::spots::DROP_LINE_BELOW)) <= 1;
}

class WholeApp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::on_desktop()) wm_.emplace();
  }

  // Starts (or restarts) the window and waits for it to settle on its page.
  void start() {
    const std::string window = app_.start();
    ASSERT_FALSE(window.empty()) << e2e::read_text(app_.stderr_path());
    std::this_thread::sleep_for(e2e::SETTLE);
  }
  NotesDb db() { return NotesDb(app_.database()); }
  std::optional<e2e::StoredNote> titled(const std::string& title) { return db().note_titled(title); }
  // Waits until a page titled `title` is stored.
  std::optional<e2e::StoredNote> wait_for_title(const std::string& title,
                                                std::chrono::milliseconds limit = e2e::WAIT_LIMIT) {
    std::optional<e2e::StoredNote> found;
    e2e::wait_until([&] { return (found = titled(title)).has_value(); }, limit);
    return found;
  }
  // Waits until the drop line is drawn under the sidebar's row `index`, and keeps that frame as `name`.
  bool shows_drop_line(const std::string& name, int index) {
    const bool shown = e2e::wait_until([&] { return drop_line_under_row(app_.screenshot(), index); }, 5s);
    app_.screenshot(name);
    return shown;
  }

  // A new root page by the keyboard, titled `title`, with the caret in its first block.
  std::string new_page(const std::string& title) {
    app_.focus();
    e2e::key("ctrl+n");
    const auto created = wait_for_title(NEW_PAGE_TITLE);
    EXPECT_TRUE(created) << "ctrl+n made no page";
    if (!created) return {};
    // The title field has the focus: its text is replaced as typed over a selection.
    e2e::key("ctrl+a");
    e2e::type(title);
    app_.click(e2e::spots::FIRST_BLOCK);
    return created->id;
  }

  // The stored page once autosave has run.
  e2e::StoredNote settled(const std::string& id) {
    std::this_thread::sleep_for(e2e::SETTLE);
    auto stored = db().note(id);
    EXPECT_TRUE(stored) << "page " << id << " is gone";
    return stored.value_or(e2e::StoredNote{});
  }

  std::optional<e2e::WindowManager> wm_;
  e2e::App app_;
};

// ---- 1. First start, typing, restart ----

TEST_F(WholeApp, FirstStartOnAnEmptyHomeKeepsTypedTextAcrossARestart) {
  ON_DESKTOP_ONLY();
  ASSERT_FALSE(std::filesystem::exists(app_.database()));
  start();
  app_.screenshot("01_first_start");

  // The database appears at its default place under HOME, holding the welcome page.
  {
    NotesDb first = db();
    ASSERT_TRUE(first.ok()) << app_.database();
    const auto notes = first.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, WELCOME_TITLE);
    EXPECT_EQ(notes[0].revision, 1);
  }

  const std::string id = new_page("Diário de bordo");
  ASSERT_FALSE(id.empty());
  e2e::type("Primeiro parágrafo.");
  e2e::key("Return");
  e2e::type("Segundo, com acentos: você e pão.");
  e2e::key("Return");
  e2e::type("Terceiro e último.");
  // Plain text is written with Markdown's punctuation escaped, so that it reads back as the same text.
  const std::string body =
      "Primeiro parágrafo\\.\n\nSegundo, com acentos: você e pão\\.\n\nTerceiro e último\\.";
  const auto stored = settled(id);
  EXPECT_EQ(stored.title, "Diário de bordo");
  EXPECT_EQ(stored.markdown, body);
  EXPECT_EQ(db().setting("selected_note"), id);
  app_.screenshot("01_typed");

  // Ended as a desktop session ends it, then started again: the same page opens with the same text.
  EXPECT_EQ(app_.stop(), 0) << e2e::read_text(app_.stderr_path());
  start();
  app_.screenshot("01_restarted");
  const auto again = db().note(id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->markdown, body);
  EXPECT_EQ(again->revision, stored.revision) << "a restart alone writes nothing";
  app_.click(e2e::spots::FIRST_BLOCK);
  EXPECT_EQ(app_.copied_page(MARKDOWN_MIME), body);
  EXPECT_EQ(db().note(id)->revision, stored.revision);
}

// ---- 2. Editing: shortcuts, slash menu, formatting, paste ----

TEST_F(WholeApp, MarkdownShortcutsAndTheSlashMenuStoreTheirBlocks) {
  ON_DESKTOP_ONLY();
  start();
  const std::string id = new_page("Atalhos");
  ASSERT_FALSE(id.empty());

  // Each trigger converts the empty paragraph it is typed into; Enter on an empty list item ends the
  // list, turning it into a paragraph in place, so the next block keeps the list's single line break.
  e2e::type("# ");
  e2e::type("Capítulo");
  e2e::key("Return");
  e2e::type("- ");
  e2e::type("maça");
  e2e::key("Return");
  e2e::type("pera");
  e2e::key("Return Return");
  e2e::type("1. ");
  e2e::type("um");
  e2e::key("Return");
  e2e::type("dois");
  e2e::key("Return Return");
  e2e::type("[] ");
  e2e::type("tarefa");
  e2e::key("Return Return");
  // The slash menu: its filter picks the kind, Enter chooses it and the query goes.
  e2e::type("/cita");
  app_.screenshot("02_slash_menu");
  e2e::key("Return");
  e2e::type("dito");
  e2e::key("Return Return");
  e2e::type("/código");
  e2e::key("Return");
  e2e::type("let x = 1;");
  app_.screenshot("02_blocks");

  const auto stored = settled(id);
  EXPECT_EQ(stored.markdown,
            "# Capítulo\n\n- maça\n- pera\n1. um\n2. dois\n- [ ] tarefa\n> dito\n\n```\nlet x = 1;\n```");
}

TEST_F(WholeApp, ATaskIsToggledByAClickOnItsBox) {
  ON_DESKTOP_ONLY();
  start();
  const std::string id = new_page("Tarefas");
  ASSERT_FALSE(id.empty());
  e2e::type("[] ");
  e2e::type("regar as plantas");
  EXPECT_EQ(settled(id).markdown, "- [ ] regar as plantas");
  app_.click(e2e::spots::FIRST_TASK_BOX);
  app_.screenshot("02_task_done");
  EXPECT_EQ(settled(id).markdown, "- [x] regar as plantas");
  app_.click(e2e::spots::FIRST_TASK_BOX);
  EXPECT_EQ(settled(id).markdown, "- [ ] regar as plantas");
}

TEST_F(WholeApp, BoldByKeysAndAFormattedFragmentPastedFromAnotherProgram) {
  ON_DESKTOP_ONLY();
  start();
  const std::string id = new_page("Formatos");
  ASSERT_FALSE(id.empty());

  // ctrl+b inside a block makes the selection bold (in the title it would toggle the sidebar).
  e2e::type("texto em negrito");
  // (Word selection, alt+shift+Left, belongs to the window manager here.)
  e2e::key("shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left");
  e2e::key("ctrl+b");
  e2e::key("End Return");
  app_.screenshot("02_bold_by_keys");

  // The floating toolbar over a selection: its first button is bold. It is found by its colour, since
  // it floats centred over the selected text.
  e2e::type("pela barra");
  e2e::key("shift+Left shift+Left shift+Left shift+Left shift+Left");
  app_.hover(e2e::spots::AWAY);
  std::this_thread::sleep_for(300ms);
  const auto toolbar = e2e::find_bar(app_.screenshot("02_toolbar"), TOOLBAR_RGB, TOOLBAR_WIDTH);
  ASSERT_TRUE(toolbar) << "no floating toolbar over the selection";
  app_.click({toolbar->left + TOOLBAR_BOLD_CENTRE, toolbar->top + TOOLBAR_HEIGHT / 2});
  e2e::key("End Return");

  // Another program offers HTML: bold, a link, a nested list and a code block with its language. The
  // list items come as flat bullets, each after a single line break.
  const e2e::ClipboardOffer offer(
      "<meta charset=\"utf-8\"><p>Um <b>forte</b> e um <a href=\"https://exemplo.com/a\">link</a>.</p>"
      "<ul><li>fora<ul><li>dentro</li></ul></li></ul>"
      "<pre><code class=\"language-js\">const a = 1;</code></pre>",
      "text/html");
  app_.focus();
  e2e::key("ctrl+v");
  std::this_thread::sleep_for(300ms);
  app_.screenshot("02_pasted_html");

  const auto stored = settled(id);
  EXPECT_EQ(stored.markdown,
            "texto em **negrito**\n\npela **barra**\n\nUm **forte** e um [link](https://exemplo.com/a)\\.\n- "
            "fora\n- dentro\n\n"
            "```js\nconst a = 1;\n```");
}

// ---- 3. Sidebar ----

TEST_F(WholeApp, SidebarChildPageRenameAndDeleteWithConfirmation) {
  ON_DESKTOP_ONLY();
  namespace spots = e2e::spots;
  start();
  const auto welcome = titled(WELCOME_TITLE);
  ASSERT_TRUE(welcome);

  // A child page from the row's menu (opened by a right click): it opens with its title field focused.
  app_.hover(spots::row(0));
  std::this_thread::sleep_for(300ms);
  app_.screenshot("03_row_hovered");
  app_.right_click(spots::row(0));
  std::this_thread::sleep_for(300ms);
  app_.screenshot("03_row_menu");
  app_.click(spots::row_menu_item(0, spots::ADD_CHILD_ITEM));
  std::this_thread::sleep_for(300ms);
  app_.screenshot("03_after_add_child");
  const auto child = wait_for_title(NEW_PAGE_TITLE);
  ASSERT_TRUE(child) << "the row's + made no page";
  EXPECT_EQ(child->parent_id, welcome->id);
  e2e::key("ctrl+a");
  e2e::type("Filha");
  ASSERT_TRUE(wait_for_title("Filha"));
  app_.screenshot("03_child");
  EXPECT_EQ(db().ordered_titles(welcome->id), std::vector<std::string>{"Filha"});

  // Renamed from the row's menu: the page opens with its title field focused.
  app_.right_click(spots::row(1));
  std::this_thread::sleep_for(300ms);
  app_.click(spots::row_menu_item(1, spots::RENAME_ITEM));
  std::this_thread::sleep_for(300ms);
  e2e::key("ctrl+a");
  e2e::type("Filha renomeada");
  const auto renamed = wait_for_title("Filha renomeada");
  ASSERT_TRUE(renamed) << "the menu's rename did not reach the title";
  EXPECT_EQ(renamed->id, child->id);
  EXPECT_EQ(renamed->parent_id, welcome->id);
  app_.screenshot("03_renamed");
  EXPECT_EQ(db().ordered_titles(welcome->id), std::vector<std::string>{"Filha renomeada"});

  // Deleted from the row's menu once its dialog is confirmed; the parent stays.
  app_.right_click(spots::row(1));
  std::this_thread::sleep_for(300ms);
  app_.click(spots::row_menu_item(1, spots::DELETE_ITEM));
  std::this_thread::sleep_for(400ms);
  app_.screenshot("03_delete_dialog");
  EXPECT_TRUE(db().note(child->id)) << "deleted before the confirmation";
  app_.click(spots::CONFIRM_DELETE);
  ASSERT_TRUE(e2e::wait_until([&] { return !db().note(child->id); }))
      << "the confirmed deletion left the page";
  app_.screenshot("03_deleted");
  EXPECT_TRUE(db().note(welcome->id));
  EXPECT_EQ(db().ordered_titles(std::nullopt), std::vector<std::string>{WELCOME_TITLE});
  EXPECT_TRUE(db().ordered_titles(welcome->id).empty());
}

TEST_F(WholeApp, SidebarPagesFromTheHeadingAGroupNamedByKeysAndDragsThatStayAfterARestart) {
  ON_DESKTOP_ONLY();
  namespace spots = e2e::spots;
  start();
  const auto welcome = titled(WELCOME_TITLE);
  ASSERT_TRUE(welcome);

  // A root page from the heading's "+": it opens with its title field focused.
  const auto new_root_page = [&](const std::string& title) -> std::string {
    app_.click(spots::NEW_PAGE);
    const auto created = wait_for_title(NEW_PAGE_TITLE);
    EXPECT_TRUE(created) << "the heading's + made no page";
    if (!created) return {};
    EXPECT_EQ(created->parent_id, std::nullopt);
    e2e::key("ctrl+a");
    e2e::type(title);
    EXPECT_TRUE(wait_for_title(title)) << "the new page's title field did not take the typing";
    return created->id;
  };
  const std::string second = new_root_page("Segunda");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(db().group_of(second), std::nullopt);

  // A group from the heading's button, named by keys as it appears: its field holds "Novo grupo".
  app_.click(spots::NEW_GROUP);
  std::this_thread::sleep_for(300ms);
  app_.screenshot("03_group_naming");
  ASSERT_EQ(db().groups().size(), 1u) << "the heading's button made no group";
  EXPECT_EQ(db().groups()[0].second, "Novo grupo");
  e2e::key("ctrl+a");
  e2e::type("Projetos");
  e2e::key("Return");
  std::string group;
  ASSERT_TRUE(e2e::wait_until([&] {
    const auto groups = db().groups();
    if (groups.size() != 1 || groups[0].second != "Projetos") return false;
    group = groups[0].first;
    return true;
  })) << "no group named by typing";
  app_.screenshot("03_group");

  // Rows: the two root pages, a spacer, the group's heading and its empty placeholder. The page is
  // held over the heading (the group is planned, shaded and marked "Dentro") and let go there.
  app_.press(spots::row(1));
  app_.glide(spots::row(1), spots::row(3));
  EXPECT_TRUE(shows_drop_line("03_drag_over_group", 3)) << "no drop line on the group";
  app_.release();
  ASSERT_TRUE(e2e::wait_until([&] { return db().group_of(second) == group; })) << "not dropped in the group";
  app_.screenshot("03_dropped_in_group");
  EXPECT_EQ(db().note(second)->parent_id, std::nullopt);
  EXPECT_EQ(db().ordered_titles(std::nullopt), (std::vector<std::string>{WELCOME_TITLE, "Projetos/Segunda"}));

  // Rows: the welcome page, the new one, a spacer, the group and its page. The new page is dragged up:
  // over the bottom quarter of the welcome row it would go after it (a line under the row), over its
  // middle inside it, where it is let go.
  const std::string third = new_root_page("Terceira");
  ASSERT_FALSE(third.empty());
  const e2e::Spot below_welcome{spots::row(0).x, spots::row(0).y + 11};
  app_.press(spots::row(1));
  app_.glide(spots::row(1), below_welcome, 8);
  EXPECT_TRUE(shows_drop_line("03_drag_after_page", 0)) << "no drop line after the page";
  EXPECT_EQ(db().note(third)->parent_id, std::nullopt) << "moved before the drop";
  app_.glide(below_welcome, spots::row(0), 4);
  EXPECT_TRUE(shows_drop_line("03_drag_into_page", 0)) << "no drop line in the page";
  app_.release();
  ASSERT_TRUE(e2e::wait_until([&] { return db().note(third)->parent_id == welcome->id; }))
      << "not dropped inside the page";
  // The store is written before the next frame is drawn, so the line's going is waited for.
  EXPECT_TRUE(e2e::wait_until([&] { return !drop_line_top(app_.screenshot()); }, 5s))
      << "the line stays after the drop";
  app_.screenshot("03_dropped_in_page");
  EXPECT_EQ(db().group_of(third), std::nullopt);
  EXPECT_EQ(db().ordered_titles(welcome->id), std::vector<std::string>{"Terceira"});
  EXPECT_EQ(db().ordered_titles(std::nullopt), (std::vector<std::string>{WELCOME_TITLE, "Projetos/Segunda"}));

  // After a restart the tree is as it was left: the page inside the page, shown under it (the drop
  // revealed it, and the expansion is stored), and the other one in its group.
  EXPECT_EQ(app_.stop(), 0) << e2e::read_text(app_.stderr_path());
  start();
  app_.screenshot("03_nested_after_restart");
  EXPECT_EQ(db().note(third)->parent_id, welcome->id);
  EXPECT_EQ(db().group_of(second), group);
  EXPECT_EQ(db().groups(), (std::vector<std::pair<std::string, std::string>>{{group, "Projetos"}}));
  const std::string expanded = db().setting("expanded_notes").value_or("");
  EXPECT_NE(expanded.find(welcome->id), std::string::npos) << expanded;
  EXPECT_NE(expanded.find(group), std::string::npos) << expanded;
}

// ---- 4. Appearance ----

TEST_F(WholeApp, AppearanceIsStoredAndRestoredAfterARestart) {
  ON_DESKTOP_ONLY();
  namespace spots = e2e::spots;
  start();
  app_.screenshot("04_start");
  const auto setting = [&](const std::string& key) { return db().setting(key).value_or("(none)"); };
  const auto settles_to = [&](const std::string& key, const std::string& value) {
    return e2e::wait_until([&] { return setting(key) == value; }, 5s);
  };
  const auto number = [&](const std::string& key) {
    const auto stored = db().setting(key);
    return stored ? std::stod(*stored) : -1.0;
  };

  // The theme toggle turns the window light.
  EXPECT_EQ(background(app_.screenshot()), DARK_BACKGROUND);
  app_.click(spots::THEME);
  EXPECT_TRUE(settles_to("theme", "light")) << setting("theme");
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(background(app_.screenshot("04_light")), DARK_BACKGROUND);

  // The content font from its menu, which opens above its button.
  app_.click(spots::CONTENT_FONT);
  std::this_thread::sleep_for(400ms);
  app_.screenshot("04_font_menu");
  app_.click(spots::font_item(1));
  EXPECT_TRUE(settles_to("content_font", "serif")) << setting("content_font");

  // A+ twice and A- once: two points up from the default 22.
  app_.click(spots::LARGER);
  app_.click(spots::LARGER);
  app_.click(spots::SMALLER);
  EXPECT_TRUE(settles_to("font_size", "24")) << setting("font_size");

  // The sliders, each in its popover above its button: a short drag from the middle of the track.
  app_.click(spots::OPACITY);
  std::this_thread::sleep_for(400ms);
  app_.drag(spots::slider_middle(spots::OPACITY),
            {spots::slider_middle(spots::OPACITY).x - 20, spots::slider_middle(spots::OPACITY).y}, 4);
  std::this_thread::sleep_for(300ms);
  app_.screenshot("04_opacity");
  EXPECT_TRUE(e2e::wait_until([&] { return number("opacity") > 35 && number("opacity") < 85; }, 5s))
      << setting("opacity");
  app_.click(spots::WIDTH);
  std::this_thread::sleep_for(400ms);
  app_.drag(spots::slider_middle(spots::WIDTH),
            {spots::slider_middle(spots::WIDTH).x - 20, spots::slider_middle(spots::WIDTH).y}, 4);
  std::this_thread::sleep_for(300ms);
  app_.screenshot("04_width");
  EXPECT_TRUE(
      e2e::wait_until([&] { return number("content_width") > 45 && number("content_width") < 90; }, 5s))
      << setting("content_width");

  // The pin is on at first; a click takes it off.
  app_.click(spots::AWAY);
  app_.click(spots::PIN);
  EXPECT_TRUE(settles_to("always_on_top", "false")) << setting("always_on_top");
  app_.screenshot("04_changed");

  // A restart brings all of it back and writes none of it anew.
  const std::vector<std::string> keys = {"theme",         "content_font", "font_size",
                                         "content_width", "opacity",      "always_on_top"};
  std::vector<std::string> before;
  for (const auto& key : keys) before.push_back(setting(key));
  EXPECT_EQ(app_.stop(), 0) << e2e::read_text(app_.stderr_path());
  start();
  const QImage restarted = app_.screenshot("04_restarted");
  EXPECT_NE(background(restarted), DARK_BACKGROUND) << "the light theme is back";
  std::vector<std::string> after;
  for (const auto& key : keys) after.push_back(setting(key));
  EXPECT_EQ(after, before);
}

// ---- 5. Agents change what the window shows ----

TEST_F(WholeApp, AgentsEditsAndRequestsShowInTheWindowWithinASecond) {
  ON_DESKTOP_ONLY();
  start();
  Agent agent(app_.database());
  ASSERT_TRUE(agent.alive());
  const auto welcome = titled(WELCOME_TITLE);
  ASSERT_TRUE(welcome);

  // An edit of the open page: the window redraws it within a second and holds the agent's text.
  QImage before = app_.screenshot();
  const Json updated = agent.answer("update_note", {{"id", welcome->id},
                                                    {"title", "Página do agente"},
                                                    {"markdown", "Escrito pelo **agente**."},
                                                    {"expected_revision", welcome->revision}});
  ASSERT_FALSE(updated.is_null());
  auto shown = app_.wait_for_change(before, e2e::VISIBLE_WITHIN);
  EXPECT_TRUE(shown) << "the agent's edit did not show within a second";
  if (shown) std::printf("agent edit visible after %lld ms\n", static_cast<long long>(shown->count()));
  app_.screenshot("05_agent_edit");
  // A copy writes the blocks' Markdown afresh, with plain text escaped.
  // (A caret's blink may be the first change seen: the copy is taken once the agent's text is in.)
  std::this_thread::sleep_for(300ms);
  app_.click(e2e::spots::FIRST_BLOCK);
  std::string copied;
  EXPECT_TRUE(e2e::wait_until(
      [&] { return (copied = app_.copied_page(MARKDOWN_MIME)) == "Escrito pelo **agente**\\."; }, 3s))
      << copied;

  // A new page and its selection: the window switches to it.
  const Json created = agent.answer("create_note", {{"title", "Do agente"}, {"markdown", "Página nova."}});
  ASSERT_FALSE(created.is_null());
  const std::string page = created["id"];
  before = app_.screenshot();
  ASSERT_FALSE(agent.answer("select_note", {{"id", page}}).is_null());
  shown = app_.wait_for_change(before, e2e::VISIBLE_WITHIN);
  EXPECT_TRUE(shown) << "the selection did not show within a second";
  std::this_thread::sleep_for(200ms);
  app_.screenshot("05_agent_selected");
  app_.click(e2e::spots::FIRST_BLOCK);
  EXPECT_EQ(app_.copied_page(MARKDOWN_MIME), "Página nova\\.");

  // An icon and a cover of the open page: stored at once and drawn within a second, the cover as a
  // band across the top of the page area.
  before = app_.screenshot();
  ASSERT_FALSE(agent.answer("set_note_icon", {{"id", page}, {"kind", "emoji"}, {"value", "🌊"}}).is_null());
  EXPECT_TRUE(app_.wait_for_change(before, e2e::VISIBLE_WITHIN)) << "the icon did not show within a second";
  EXPECT_EQ(background_at(app_.screenshot("05_icon"), e2e::spots::COVER), DARK_BACKGROUND);
  const Json presets = agent.answer("list_cover_presets", Json::object());
  ASSERT_FALSE(presets.is_null());
  ASSERT_FALSE(presets["presets"].empty()) << presets.dump();
  const std::string preset = presets["presets"][0]["id"];
  ASSERT_FALSE(
      agent.answer("set_note_cover", {{"id", page}, {"kind", "preset"}, {"value", preset}}).is_null());
  EXPECT_TRUE(
      e2e::wait_until([&] { return background_at(app_.screenshot(), e2e::spots::COVER) != DARK_BACKGROUND; },
                      e2e::VISIBLE_WITHIN))
      << "no cover band within a second";
  EXPECT_EQ(background_at(app_.screenshot(), {e2e::spots::COVER.x, e2e::spots::COVER_HEIGHT + 30}),
            DARK_BACKGROUND)
      << "the band is 160 px tall";
  std::this_thread::sleep_for(e2e::SETTLE);
  const auto decorated = db().note(page);
  ASSERT_TRUE(decorated);
  EXPECT_EQ(decorated->icon, "🌊");
  EXPECT_EQ(decorated->cover, "velmora:cover:" + preset);
  EXPECT_EQ(decorated->revision, 1) << "presentation leaves the content revision";
  app_.screenshot("05_icon_and_cover");

  // Hidden by Escape, shown again by the agent's request within a second.
  app_.focus();
  e2e::key("Escape");
  ASSERT_TRUE(e2e::wait_until([&] { return app_.visible_window(100ms).empty(); }, 5s)) << "hidden by escape";
  ASSERT_FALSE(agent.answer("show_panel", Json::object()).is_null());
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(app_.find_window(5s).empty()) << "shown by the agent's request";
  EXPECT_LE(std::chrono::steady_clock::now() - asked, e2e::VISIBLE_WITHIN + 200ms);
  app_.screenshot("05_shown_by_agent");
  EXPECT_EQ(agent.finish(), 0);
}

TEST_F(WholeApp, TheAgentIndicatorShowsAConnectedAgent) {
  ON_DESKTOP_ONLY();
  start();
  EXPECT_EQ(agent_dot(app_.screenshot("05_no_agent")), e2e::spots::AGENT_IDLE_RGB);
  {
    Agent agent(app_.database());
    ASSERT_TRUE(agent.alive());
    EXPECT_TRUE(
        e2e::wait_until([&] { return agent_dot(app_.screenshot()) == e2e::spots::AGENT_CONNECTED_RGB; }, 5s))
        << "no connected agent shown";
    app_.screenshot("05_agent_connected");
    EXPECT_EQ(agent.finish(), 0);
  }
  EXPECT_TRUE(e2e::wait_until([&] { return agent_dot(app_.screenshot()) == e2e::spots::AGENT_IDLE_RGB; }, 5s))
      << "the ended session still shows";
  app_.screenshot("05_agent_gone");
}

// ---- 6. The window and an agent edit the same page ----

TEST_F(WholeApp, ConcurrentEditsOfOnePageLoseNothing) {
  ON_DESKTOP_ONLY();
  start();
  Agent agent(app_.database());
  const std::string id = new_page("Disputada");
  ASSERT_FALSE(id.empty());
  e2e::type("Da janela");
  const auto first = settled(id);
  ASSERT_EQ(first.markdown, "Da janela");

  // The window types while the agent commits on the revision both started from: the window's save
  // is refused and the banner says so.
  e2e::type(" e mais da janela");
  const Json agents = agent.answer(
      "update_note",
      {{"id", id}, {"title", "Disputada"}, {"markdown", "Do agente"}, {"expected_revision", first.revision}});
  ASSERT_FALSE(agents.is_null());
  const auto after_conflict = settled(id);
  EXPECT_EQ(after_conflict.markdown, "Do agente");
  EXPECT_EQ(after_conflict.revision, first.revision + 1);
  EXPECT_TRUE(banner_shown(app_.screenshot("06_conflict_banner")));

  // "Preservar como nova nota" keeps the window's text as a new page; the agent's stays.
  app_.click(e2e::spots::BANNER_KEEP_COPY);
  const auto copy = wait_for_title("Disputada (cópia)");
  ASSERT_TRUE(copy) << "the window's edits were not kept";
  EXPECT_EQ(copy->markdown, "Da janela e mais da janela");
  EXPECT_EQ(copy->parent_id, std::nullopt);
  EXPECT_EQ(db().note(id)->markdown, "Do agente");
  EXPECT_EQ(db().setting("selected_note"), copy->id);
  EXPECT_FALSE(banner_shown(app_.screenshot("06_kept_as_copy")));

  // The banner is gone: typing saves again.
  app_.click(e2e::spots::FIRST_BLOCK);
  e2e::key("End");
  e2e::type(" depois");
  EXPECT_EQ(settled(copy->id).markdown, "Da janela e mais da janela depois");
  EXPECT_EQ(agent.finish(), 0);
}

// ---- 7. A hard kill while typing ----

TEST_F(WholeApp, AHardKillWhileTypingLosesAtMostTheLastAutosaveInterval) {
  ON_DESKTOP_ONLY();
  start();
  const std::string id = new_page("Interrompida");
  ASSERT_FALSE(id.empty());

  // Bursts shorter than the autosave interval, each followed by a pause longer than it and a tick:
  // every finished burst is saved; the burst being typed at the kill is the most that may be lost.
  // (A burst ends in a letter: a paragraph's trailing blank is stored escaped.)
  const std::vector<std::string> bursts = {"um", " dois", " tres", " quatro", " cinco", " seis"};
  std::string finished;
  for (const auto& burst : bursts) {
    e2e::type(burst, 20);
    finished += burst;
    std::this_thread::sleep_for(AUTOSAVE_INTERVAL + SAVE_MARGIN);
    // Saved by then on a quiet machine; a loaded one may deliver the keys late, so the kill below
    // waits until this burst is in the store.
    ASSERT_TRUE(e2e::wait_until(
        [&] {
          const auto stored = db().note(id);
          return stored && stored->markdown == finished;
        },
        5s))
        << "the burst \"" << burst << "\" was never saved";
  }
  const std::string interrupted = " sete oito nove";
  // A few characters, well within the interval, then the kill (which then finds them unsaved).
  e2e::type(interrupted.substr(0, 6), 20);
  const int killed = app_.kill_hard();
  EXPECT_EQ(killed, 128 + 9);

  {
    NotesDb after = db();
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.integrity(), "ok");
    const auto stored = after.note(id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->markdown.starts_with(finished))
        << "lost more than the last burst: " << stored->markdown;
    EXPECT_TRUE((finished + interrupted).starts_with(stored->markdown)) << stored->markdown;
  }

  // Started again after the kill: the page opens and typing goes on from what was saved.
  start();
  app_.screenshot("07_after_kill");
  EXPECT_EQ(db().integrity(), "ok");
  EXPECT_EQ(db().setting("selected_note"), id);
}

}  // namespace
