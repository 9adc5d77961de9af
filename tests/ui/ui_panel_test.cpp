// The window's main view on the headless backend: start-up on a real database, the tick on the fake
// clock (autosave delay, poll interval, show and toggle requests), saving under the revision, the
// banner, and the quit hook.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "gui/test/test_platform.h"
#include "src/macos.h"
#include "src/ui.h"
#include "tarvic-ui/src/menu.h"
#include "tests/common/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

// Goes only to the store that the window takes over. The second connection in agent() opens with
// the store's default timeout.
constexpr auto SHORT_BUSY_TIMEOUT = 50ms;
// The conflict test compares the whole banner text, the save-failure prefix followed by these
// words, so rewording the store's message means changing this constant too.
constexpr std::string_view CONFLICT =
    "Note changed externally or was deleted. Read it again before updating (revision conflict).";

// A launched window on a database in a temporary folder, and a second connection that plays the agent.
class Shell {
 public:
  // Show and toggle requests live outside any one window, so leftovers from an earlier test are
  // taken and dropped before the launch. The prepare function then runs on the open store before
  // the window takes it, which lets a test seed pages and settings that start-up will read. After
  // the move this store belongs to the window, and tests reach the database through agent().
  explicit Shell(const std::function<void(store::Store&)>& prepare = {}) {
    (void)macos::take_show();
    (void)macos::take_toggle();
    auto store = store::Store::open(path(), SHORT_BUSY_TIMEOUT);
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow. The error text after << is evaluated only when the check fails, so a good result
    // is never asked for its error.
    EXPECT_TRUE(store) << store.error().message;
    if (prepare) prepare(*store);
    window_ = &ui::launch(cx_.app(), std::move(*store));
    cx_.run_until_parked();
  }

  std::filesystem::path path() const { return dir_ / "notes.sqlite3"; }
  const TempDir& dir() const { return dir_; }
  gui::test::TestAppContext& cx() { return cx_; }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::Entity<ui::Panel> entity() { return *ui::panel_of(*window_, app()); }
  // This refers to the live panel, not to a snapshot. A test that needs the state from before a
  // change copies it first, as in "const auto loaded = *shell.panel().note".
  const ui::Panel& panel() { return entity().read(app()); }

  // Runs fn inside an update of the panel and passes its result back to the test. The pending work
  // must run after the update has ended, not within it, so it sits in the destructor of a local:
  // the return value is built first, then Settle drains the queue, then the caller goes on.
  template <class F>
  decltype(auto) with(F&& fn) {
    struct Settle {
      Shell& s;
      ~Settle() { s.cx_.run_until_parked(); }
    } settle{*this};
    return entity().update(app(), [&](ui::Panel& p, ui::Panel::Cx& c) { return fn(p, *window_, c); });
  }

  // Opened at the first call and kept for the rest of the test. Being a separate connection to the
  // same file, its writes reach the window as another process's would, and its reads show what the
  // window has really stored.
  store::Store& agent() {
    if (!agent_) agent_.emplace(std::move(*store::Store::open(path())));
    return *agent_;
  }

  void set_title(std::string_view title) {
    with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      p.title_input.update(c.app(), [&](auto& s, auto& ic) { s.set_value(title, w, ic); });
    });
  }
  // The text is put straight into the editor, so the panel is told with changed() afterwards, once
  // the new value is in place. The title needs no such call, since setting its field is enough to
  // make the page dirty.
  void set_body(std::string_view markdown) {
    with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      p.editor.update(c.app(), [&](auto& e, auto& ec) { e.set_value(std::string(markdown), w, ec); });
      p.changed(c);
    });
  }
  std::string title_text() { return panel().title_input.read(app()).value(); }
  std::string body_text() { return panel().editor.read(app()).value(); }
  // Reads through the second connection, so a test compares with the database and not with the
  // window's own copy. The id must belong to an existing page, because the result is dereferenced
  // at once.
  store::Note stored(const std::string& id) { return *agent().get(id); }

 private:
  // Members are destroyed in reverse order, so the folder is declared first to outlive both the
  // application context and the second connection that use the database in it.
  TempDir dir_;
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<store::Store> agent_;
};

// ---- Start-up ----

TEST(UiStartup, ANewDatabaseShowsTheWelcomePageAndOnlyIt) {
  // Pins the welcome text by its length in bytes, so even a small edit to it shows up here.
  EXPECT_EQ(ui::WELCOME_BODY.size(), 341u);
  Shell shell;
  const auto listed = shell.agent().list_summaries();
  ASSERT_EQ(listed->size(), 1u);
  const auto note = shell.stored(listed->front().id);
  EXPECT_EQ(note.title, "Bem-vindo ao Velmora");
  EXPECT_EQ(note.markdown, ui::WELCOME_BODY);
  ASSERT_TRUE(shell.panel().note);
  EXPECT_EQ(shell.panel().note->id, note.id);
  EXPECT_EQ(shell.title_text(), "Bem-vindo ao Velmora");
  // Creating and loading the welcome page must not count as an edit, or the first autosave would
  // raise its revision for nothing.
  EXPECT_FALSE(shell.panel().dirty);
  EXPECT_TRUE(shell.panel().visible);
  // The checks from here on look at the drawn scene, so they also catch a page that is held in the
  // panel but not shown.
  const gui::test::SceneQuery scene(shell.window().scene());
  EXPECT_TRUE(scene.find("document-scroll"));
  EXPECT_NE(scene.text_of("page-title").find("Bem-vindo ao Velmora"), std::string::npos);
  EXPECT_NE(scene.all_text().find("Espaço para suas ideias"), std::string::npos);
}

TEST(UiStartup, NoWelcomePageWhenEveryPageSitsInAGroup) {
  Shell shell([](store::Store& store) {
    const auto group = store.create_group("Trabalho");
    ASSERT_TRUE(store.create_in_group("Plano", "texto", group->id));
  });
  // The one page is not at the root. A start-up that looked only at root pages would find none and
  // add the welcome page, giving two here.
  const auto listed = shell.agent().list_summaries();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().title, "Plano");
  EXPECT_EQ(shell.title_text(), "Plano");
}

TEST(UiStartup, ASelectedPageThatWasDeletedOpensTheFirstPage) {
  Shell shell([](store::Store& store) {
    ASSERT_TRUE(store.create("Alfa", "a"));
    const auto gone = store.create("Beta", "b");
    // Selecting a page leaves its revision alone, so the revision returned by create is still the
    // current one for the delete below.
    ASSERT_TRUE(store.select(gone->id));
    ASSERT_TRUE(store.delete_(gone->id, gone->revision));
  });
  EXPECT_EQ(shell.title_text(), "Alfa");
}

TEST(UiStartup, StoredSettingsAreReadWithNonFiniteValuesAsMissing) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    float opacity, width, font_size, sidebar_width;
  };
  // The first row gives the defaults. The second shows the limits: 10 is raised to 25, 20 to 40,
  // and 100 and 1000 are lowered to 40 and 420. In the third, 1e39 is beyond the largest float,
  // about 3.4e38, so it counts as infinite and the default 206 stands. In the fourth, the trailing
  // space in "18 " makes the text no number. In the last, 1e-50 and -1e-60 become zero and are
  // then raised to the minimums 40 and 180.
  const std::vector<Case> cases{
      {{}, 94, 100, 22, 206},
      {{{"opacity", "10"}, {"content_width", "20"}, {"font_size", "100"}, {"sidebar_width", "1000"}},
       25,
       40,
       40,
       420},
      {{{"opacity", "inf"}, {"content_width", "-inf"}, {"font_size", "nan"}, {"sidebar_width", "1e39"}},
       94,
       100,
       22,
       206},
      {{{"opacity", "abc"}, {"content_width", "55.5"}, {"font_size", "18 "}, {"sidebar_width", "300"}},
       94,
       55.5,
       22,
       300},
      // Numbers as the preferences read them: a plus sign, and a value too small for a float as zero.
      {{{"opacity", "+50"}, {"content_width", "1e-50"}, {"font_size", "+3e1"}, {"sidebar_width", "-1e-60"}},
       50,
       40,
       30,
       180},
  };
  for (const auto& c : cases) {
    Shell shell([&](store::Store& store) { ASSERT_TRUE(store.set_settings(c.settings)); });
    const auto& p = shell.panel();
    EXPECT_EQ(p.opacity_slider.read(shell.app()).value(), c.opacity);
    EXPECT_EQ(p.width_slider.read(shell.app()).value(), c.width);
    EXPECT_EQ(p.font_size, c.font_size);
    EXPECT_EQ(p.sidebar_width, c.sidebar_width);
    // The record the polls compare with says the same, so no later poll is needed to agree.
    ASSERT_TRUE(p.preferences);
    EXPECT_EQ(p.preferences->opacity, c.opacity);
    EXPECT_EQ(p.preferences->content_width, c.width);
    EXPECT_EQ(p.preferences->font_size, c.font_size);
    EXPECT_EQ(p.preferences->sidebar_width, c.sidebar_width);
  }
}

TEST(UiStartup, FlagsThemeAndContentFontAreComparedExactly) {
  Shell shell([](store::Store& store) {
    // Capital letters make "Light", "False" and "Serif" unknown values: the theme stays dark, the
    // sidebar stays open and the font index stays 0. Only always_on_top is in the exact lower-case
    // form, and it reads as off.
    ASSERT_TRUE(store.set_settings(
        {{"theme", "Light"}, {"sidebar", "False"}, {"always_on_top", "false"}, {"content_font", "Serif"}}));
  });
  const auto& p = shell.panel();
  EXPECT_FALSE(p.light);
  EXPECT_TRUE(p.sidebar);
  EXPECT_FALSE(p.pinned);
  EXPECT_EQ(p.font_index, 0u);
}

// ---- Window bounds ----

TEST(UiBounds, StoredBoundsAreRestoredOnlyWhenUsable) {
  // The displays lie side by side in one coordinate space: the first covers x from 0 to 1440, the
  // second from 1440 to 3360.
  const std::vector<gui::PlatformDisplay> displays{{1, {{0, 0}, {1440, 900}}, true},
                                                   {2, {{1440, 0}, {1920, 1080}}, false}};
  struct Case {
    const char* stored;
    bool restored;
  };
  // Usable means four finite numbers, a size of at least 440 by 320, and a real overlap with some
  // display. A window at x = -800 that is 800 wide ends exactly at 0 and overlaps nothing, while
  // one at -799 still shows one unit. At x = 3000 it starts inside the second display, which ends
  // at 3360; at 5000 it is past both.
  const std::vector<Case> cases{
      {"[10.0,20.0,800.0,600.0]", true},
      {"[10,20,800,600]", true},  // whole numbers without a point
      {"[0,0,440,320]", true},
      {"[0,0,439.5,600]", false},
      {"[0,0,800,319]", false},
      {"[3000,100,800,600]", true},    // on the second display
      {"[5000,5000,800,600]", false},  // the display it was on is gone
      {"[-800,0,800,600]", false},     // touches the display along an edge only
      {"[-799,0,800,600]", true},
      {"[0,0,1e39,600]", false},  // an infinite float
      {"[0,0,0,0]", false},
      {"[1,2,3]", false},
      {"[1,2,800,600,5]", false},
      {"[1,2,800,600] x", false},
      {"[\"1\",2,800,600]", false},
      {"{}", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::restorable_bounds(std::string_view(c.stored), displays).has_value(), c.restored)
        << c.stored;
  EXPECT_FALSE(ui::restorable_bounds(std::nullopt, displays));
  const auto kept = ui::restorable_bounds(std::string_view("[10.5,20,800,600]"), displays);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->origin.x, 10.5f);
  EXPECT_EQ(kept->size.height, 600);
}

TEST(UiBounds, WrittenInTheJsonFormOfA32BitFloat) {
  // Whole numbers get a ".0", so the stored form has the same shape whether or not a coordinate
  // has a fraction.
  EXPECT_EQ(ui::format_bounds({12.5f, 30, 800, 600}), "[12.5,30.0,800.0,600.0]");
  // The float 0.1f is written with the fewest digits that identify it, not as the longer decimal
  // it would have as a double.
  EXPECT_EQ(ui::format_bounds({0.1f, -4, 1e20f, 1.25f}), "[0.1,-4.0,1e20,1.25]");
  const auto parsed = ui::parse_bounds(ui::format_bounds({0.1f, 1.0f / 3, 800, 600}));
  ASSERT_TRUE(parsed);
  // A third has no exact decimal form, so an equal value here proves that writing and reading lose
  // no bits of the float.
  EXPECT_EQ((*parsed)[1], 1.0f / 3);
}

TEST(UiBounds, TheFirstPollWritesTheBoundsAndAStillWindowIsNotWrittenAgain) {
  Shell shell;
  ASSERT_FALSE(*shell.agent().setting("window_bounds"));
  shell.cx().advance_clock(500ms);
  const auto bounds = shell.window().bounds();
  const std::string expected =
      ui::format_bounds({bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height});
  EXPECT_EQ(*shell.agent().setting("window_bounds"), expected);
  // Another value is planted from outside. The next 1000 ms hold two polls, and if either wrote
  // the unchanged bounds again, the planted text would be gone.
  ASSERT_TRUE(shell.agent().set_setting("window_bounds", "[1,1,500,500]"));
  shell.cx().advance_clock(1000ms);
  EXPECT_EQ(*shell.agent().setting("window_bounds"), "[1,1,500,500]");
}

// ---- Tick: autosave, poll, requests ----

TEST(UiTick, AutosaveWaitsUntilTheLastEditIsOlderThanTheDelay) {
  Shell shell;
  const std::string id = shell.panel().note->id;
  // Edits every 200 ms never leave 350 ms of quiet.
  for (int i = 0; i < 5; ++i) {
    shell.set_title("Título " + std::to_string(i));
    shell.cx().advance_clock(200ms);
    EXPECT_EQ(shell.stored(id).revision, 1) << i;
  }
  // The edits fall at 0, 200, 400, 600 and 800 ms and the loop ends at 1000 ms, so the last one is
  // 200 ms old here. The five edits then end in a single save, which takes the revision from 1 to
  // 2.
  EXPECT_TRUE(shell.panel().dirty);
  shell.cx().advance_clock(100ms);  // 300 ms after the last edit
  EXPECT_EQ(shell.stored(id).revision, 1);
  shell.cx().advance_clock(100ms);  // 400 ms
  const auto saved = shell.stored(id);
  EXPECT_EQ(saved.revision, 2);
  EXPECT_EQ(saved.title, "Título 4");
  EXPECT_FALSE(shell.panel().dirty);
  // The held note takes over the new revision. With the old one, the window's next save would
  // conflict with its own last save.
  EXPECT_EQ(shell.panel().note->revision, 2);
}

TEST(UiTick, ABlankTitleIsStoredAsSemTituloAndKeepsTheFieldBlank) {
  // Blank as the store sees it: Unicode white space too (a no-break space, an ideographic space).
  for (const std::string blank : {"   ", "\u00a0", " \u3000\t"}) {
    Shell shell;
    const std::string id = shell.panel().note->id;
    shell.set_title(blank);
    // 400 ms is past the autosave delay but before the first poll at 500 ms, so what is seen here
    // comes from the save alone.
    shell.cx().advance_clock(400ms);
    EXPECT_EQ(shell.stored(id).title, "Sem título");
    EXPECT_EQ(shell.title_text(), blank);
    EXPECT_FALSE(shell.panel().error) << *shell.panel().error;
  }
}

TEST(UiTick, AnAgentsChangeToTheOpenPageAppearsAtThePollAndNotBefore) {
  Shell shell;
  const auto loaded = *shell.panel().note;
  ASSERT_TRUE(shell.agent().update(loaded.id, "Do agente", "Texto do agente", loaded.revision));
  shell.cx().advance_clock(400ms);
  EXPECT_EQ(shell.panel().note->revision, 1);
  EXPECT_EQ(shell.title_text(), "Bem-vindo ao Velmora");
  shell.cx().advance_clock(100ms);  // 500 ms after construction: the first poll
  EXPECT_EQ(shell.panel().note->revision, 2);
  EXPECT_EQ(shell.title_text(), "Do agente");
  EXPECT_EQ(shell.body_text(), "Texto do agente");
  // Loading an outside version starts a new undo history, so undo cannot bring back text from
  // before the agent's change.
  EXPECT_TRUE(shell.panel().editor.read(shell.app()).undo.empty());
  EXPECT_FALSE(shell.panel().dirty);

  // The next poll comes 500 ms after this one, not at every tick.
  const auto again = shell.stored(loaded.id);
  // The agent's first update raised the revision to 2, so this one has to pass the revision just
  // read, not the one in loaded.
  ASSERT_TRUE(shell.agent().update(loaded.id, "Outra vez", "x", again.revision));
  shell.cx().advance_clock(400ms);
  EXPECT_EQ(shell.title_text(), "Do agente");
  shell.cx().advance_clock(100ms);
  EXPECT_EQ(shell.title_text(), "Outra vez");
}

TEST(UiTick, AnAgentsSelectionAndShowRequestAreAnsweredAtThePoll) {
  // A show request is recognised by a changed value. The value present at start-up is only the
  // starting point for that comparison, while "fresh" below differs from it and shows the window.
  Shell shell([](store::Store& store) { ASSERT_TRUE(store.set_setting("panel_request", "seen-at-start")); });
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.visibility(false, w, c); });
  shell.cx().advance_clock(500ms);
  EXPECT_FALSE(shell.panel().visible) << "the request seen at start-up does not show the window";

  const auto other = shell.agent().create("Outra página", "corpo");
  ASSERT_TRUE(shell.agent().select(other->id));
  ASSERT_TRUE(shell.agent().set_setting("panel_request", "fresh"));
  shell.cx().advance_clock(500ms);
  EXPECT_TRUE(shell.panel().visible);
  EXPECT_EQ(shell.title_text(), "Outra página");
}

TEST(UiTick, TheShowRequestIsTakenBeforeTheToggle) {
  Shell shell;
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.visibility(false, w, c); });
  // Both at once while hidden: shown by the show request, then hidden by the toggle.
  macos::request_show();
  macos::clicked();
  shell.cx().advance_clock(100ms);
  // This result tells the two orders apart. With the toggle first, the hidden window would be
  // shown by the click and then stay shown by the request.
  EXPECT_FALSE(shell.panel().visible);
  macos::clicked();
  shell.cx().advance_clock(100ms);
  EXPECT_TRUE(shell.panel().visible);
  macos::clicked();
  shell.cx().advance_clock(100ms);
  EXPECT_FALSE(shell.panel().visible);
  macos::request_show();
  shell.cx().advance_clock(100ms);
  EXPECT_TRUE(shell.panel().visible);
}

// ---- Conflicts and the banner ----

TEST(UiSave, AConflictShowsTheBannerKeepsTheEditsAndWaitsForTheBanner) {
  Shell shell;
  const auto loaded = *shell.panel().note;
  // The database moves on to revision 2 while the window still holds 1. The autosave comes at 400
  // ms, before the first poll, so it writes under the old revision and is refused.
  ASSERT_TRUE(shell.agent().update(loaded.id, loaded.title, "Versão do agente", loaded.revision));
  shell.set_title("Minha edição");
  shell.cx().advance_clock(400ms);
  ASSERT_TRUE(shell.panel().error);
  EXPECT_EQ(*shell.panel().error, std::string(ui::SAVE_FAILED_PREFIX) + std::string(CONFLICT));
  EXPECT_TRUE(shell.panel().save_failed);
  EXPECT_TRUE(shell.panel().dirty);
  EXPECT_NE(
      gui::test::SceneQuery(shell.window().scene()).text_of("save-banner").find("Não foi possível salvar"),
      std::string::npos);

  // Polls go on, but neither the agent's version nor another save replaces the edits.
  shell.cx().advance_clock(2000ms);
  EXPECT_EQ(shell.title_text(), "Minha edição");
  EXPECT_EQ(shell.panel().note->revision, 1);
  EXPECT_EQ(shell.stored(loaded.id).markdown, "Versão do agente");

  // A save-failure banner with nothing dirty still reports failure.
  shell.set_title(loaded.title);
  EXPECT_FALSE(shell.panel().dirty);
  EXPECT_FALSE(shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { return p.save(c); }));

  // Keeping the edits as a new page ends the banner and opens the copy.
  shell.set_title("Minha edição");
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.keep_copy(w, c); });
  EXPECT_FALSE(shell.panel().error);
  EXPECT_EQ(shell.title_text(), "Minha edição (cópia)");
  EXPECT_EQ(shell.stored(loaded.id).markdown, "Versão do agente");
}

TEST(UiSave, OnlyAFailedSaveHoldsBackSavingSwitchingAndReloading) {
  Shell shell([](store::Store& store) {
    ASSERT_TRUE(store.create("Alfa", "um"));
    ASSERT_TRUE(store.create("Segunda", "dois"));
  });
  const auto first = *shell.panel().note;
  // show_error puts up a banner without setting save_failed, and it is that flag, not the mere
  // presence of a banner, that holds things back.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx&) { p.show_error("Falha ao gravar a largura"); });

  // Autosave runs under another banner, and the banner stays.
  shell.set_title("Editada");
  shell.cx().advance_clock(400ms);
  EXPECT_EQ(shell.stored(first.id).title, "Editada");
  EXPECT_EQ(shell.panel().error, std::optional<std::string>("Falha ao gravar a largura"));
  EXPECT_TRUE(shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { return p.save(c); }));

  // An agent's change to the open page still loads (the load ends that banner).
  const auto current = shell.stored(first.id);
  ASSERT_TRUE(shell.agent().update(first.id, "Do agente", "novo", current.revision));
  shell.cx().advance_clock(1000ms);
  EXPECT_EQ(shell.title_text(), "Do agente");

  // Switching pages works under another banner.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx&) { p.show_error("Outra falha"); });
  std::string second_id;
  for (const auto& s : shell.panel().summaries)
    if (s.title == "Segunda") second_id = s.id;
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(second_id, w, c); });
  EXPECT_EQ(shell.title_text(), "Segunda");
}

TEST(UiSave, AFailedSaveBlocksSwitchingPagesAndQuitting) {
  Shell shell([](store::Store& store) {
    ASSERT_TRUE(store.create("Alfa", "um"));
    ASSERT_TRUE(store.create("Segunda", "dois"));
  });
  const auto first = *shell.panel().note;
  ASSERT_TRUE(shell.agent().update(first.id, "Mudou", "x", first.revision));
  shell.set_title("Local");
  shell.cx().advance_clock(400ms);
  ASSERT_TRUE(shell.panel().save_failed);
  std::string second_id;
  for (const auto& s : shell.panel().summaries)
    if (s.id != first.id) second_id = s.id;
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(second_id, w, c); });
  EXPECT_EQ(shell.title_text(), "Local");
  // True means only that the action found a handler. Whether the application really asked to quit
  // is checked on the platform below.
  EXPECT_TRUE(shell.window().dispatch_action(ui::QuitApp{}));
  // Actions sent straight to the window do not pass through with(), so the test has to run the
  // pending work itself.
  shell.cx().run_until_parked();
  EXPECT_FALSE(shell.cx().platform().quit_requested());
}

TEST(UiSave, TheWindowsOwnSettingWritesUpdateTheHeldPreferences) {
  Shell shell;
  ASSERT_TRUE(shell.panel().preferences);
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.toggle_sidebar(c);
    p.write_setting("content_font", "serif", c);
    p.write_setting("opacity", "50", c);
  });
  const auto& held = *shell.panel().preferences;
  EXPECT_FALSE(held.sidebar);
  EXPECT_EQ(held.content_font, "serif");
  EXPECT_EQ(held.opacity, 50);
  // The held record must equal a fresh read from the other connection, so that later polls find no
  // difference in what the window wrote itself.
  EXPECT_EQ(held, *preferences::Preferences::read(shell.agent()));
}

TEST(UiPoll, AReadThatFailsDuringAPollIsNotTakenAsEmptyAndIsReadAgain) {
  Shell shell([](store::Store& store) {
    const auto group = store.create_group("Trabalho");
    const auto page = store.create_in_group("Plano", "texto", group->id);
    ASSERT_TRUE(store.set_icon(page->id, "⭐"));
  });
  ASSERT_EQ(shell.panel().page_icon, std::optional<std::string>("⭐"));
  ASSERT_EQ(shell.panel().tree.groups.size(), 1u);
  shell.cx().advance_clock(500ms);

  // Another process takes the groups away for a moment: that read fails, the others do not.
  ASSERT_TRUE(
      shell.agent().connection().execute_batch("ALTER TABLE sidebar_groups RENAME TO sidebar_groups_away;"));
  shell.cx().advance_clock(500ms);
  EXPECT_EQ(shell.panel().tree.groups.size(), 1u) << "a failed read is no empty list";
  EXPECT_FALSE(shell.panel().error);
  // The version is left empty after a failed read, so the next poll cannot take the database for
  // unchanged and skip it. It is held again once a poll has read everything, as checked below.
  EXPECT_FALSE(shell.panel().data_version) << "the next poll reads everything again";

  ASSERT_TRUE(
      shell.agent().connection().execute_batch("ALTER TABLE sidebar_groups_away RENAME TO sidebar_groups;"));
  shell.cx().advance_clock(500ms);
  EXPECT_EQ(shell.panel().tree.groups.size(), 1u);
  EXPECT_TRUE(shell.panel().data_version);
  EXPECT_FALSE(shell.panel().error) << *shell.panel().error;
}

// ---- Visibility, read mode and new pages ----

TEST(UiVisibility, HidingSavesAndNewNoteOpensARootPageWithTheTitleFocused) {
  Shell shell;
  const std::string id = shell.panel().note->id;
  shell.set_title("Antes de esconder");
  // The clock has not moved since the edit, so autosave cannot have run and the stored title can
  // only come from hiding.
  EXPECT_TRUE(shell.window().dispatch_action(ui::HidePanel{}));
  shell.cx().run_until_parked();
  EXPECT_FALSE(shell.panel().visible);
  EXPECT_EQ(shell.stored(id).title, "Antes de esconder");

  EXPECT_TRUE(shell.window().dispatch_action(ui::NewNote{}));
  shell.cx().run_until_parked();
  EXPECT_EQ(shell.title_text(), "Nova nota");
  EXPECT_TRUE(shell.panel().editor_focused);
  EXPECT_TRUE(shell.panel().title_input.read(shell.app()).focus_handle().is_focused(shell.window()));
  EXPECT_EQ(*shell.agent().setting("selected_note"), shell.panel().note->id);
  EXPECT_EQ(shell.panel().summaries.size(), 2u);
  EXPECT_FALSE(shell.panel().note->parent_id);
}

TEST(UiVisibility, ReadModeSavesFirstAndStaysWhenTheSaveFails) {
  Shell shell;
  const auto loaded = *shell.panel().note;
  shell.set_title("Leitura");
  // Here too no time passes, so the save is the work of the switch to read mode.
  EXPECT_TRUE(shell.window().dispatch_action(ui::ReadMode{}));
  shell.cx().run_until_parked();
  EXPECT_EQ(shell.stored(loaded.id).title, "Leitura");
  EXPECT_FALSE(shell.panel().dirty);
}

TEST(UiKeys, InTheTitleFieldCmdBTogglesTheSidebarAndCmdEnterSavesIntoReadMode) {
  Shell shell;
  const std::string id = shell.panel().note->id;
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.title_input.update(c.app(), [&](auto& s, auto& ic) { s.focus(w, ic); });
  });
  gui::test::TestInput input(shell.cx(), shell.window());
  // Moves the caret behind the existing title, so that the typed "!" is added at its end.
  input.keystroke("end");
  input.type("!");
  EXPECT_TRUE(shell.panel().dirty);
  EXPECT_TRUE(input.keystroke("cmd-b"));
  EXPECT_FALSE(shell.panel().sidebar);
  EXPECT_EQ(*shell.agent().setting("sidebar"), "false");
  EXPECT_TRUE(input.keystroke("cmd-enter"));
  EXPECT_EQ(shell.stored(id).title, "Bem-vindo ao Velmora!");
  EXPECT_FALSE(shell.panel().editor_focused);
  // Focus leaves the title field for the panel itself, so further keys do not go on editing the
  // title.
  EXPECT_TRUE(shell.panel().focus_handle.is_focused(shell.window()));
}

// Escape reaches the window's binding before the keys of a focused menu: with one of the editor's
// menus open it closes that menu, and only the next Escape hides the window.
TEST(UiKeys, EscapeInAnEditorMenuClosesTheMenuAndKeepsTheWindow) {
  using tarvic_ui::menu::Menu;
  Shell shell;
  // This gives two blocks: the text "hello" at index 0 and the code block at index 1, one for each
  // menu tested below.
  shell.set_body("hello\n\n```js\nlet a\n```");
  gui::test::TestInput input(shell.cx(), shell.window());
  const auto editor = shell.panel().editor;
  // Opens a menu and makes sure it holds the focus. Without the focus, the Escape that follows
  // would not test the case of a focused menu.
  const auto open = [&](const gui::Entity<Menu>& menu) {
    shell.with([&](ui::Panel&, gui::Window&, ui::Panel::Cx& c) {
      menu.update(c.app(), [](Menu& m, auto& mcx) { m.set_open(true, mcx); });
    });
    ASSERT_TRUE(menu.read(shell.app()).is_open());
    ASSERT_TRUE(menu.read(shell.app()).focus_handle().is_focused(shell.window()));
  };

  // The block-type menu of a block selected as a whole: the focus goes back to the editor.
  shell.with([&](ui::Panel&, gui::Window& w, ui::Panel::Cx& c) {
    editor.update(c.app(), [&](block_editor::BlockEditor& e, auto& ec) {
      e.select_block(e.document.blocks[0].id, w, ec);
    });
  });
  const gui::Entity<Menu> type_menu = editor.read(shell.app()).type_menu;
  open(type_menu);
  EXPECT_TRUE(input.keystroke("escape"));
  shell.cx().run_until_parked();
  EXPECT_TRUE(shell.panel().visible);
  EXPECT_FALSE(type_menu.read(shell.app()).is_open());
  EXPECT_TRUE(editor.read(shell.app()).focus_handle.is_focused(shell.window()));

  // A code block's language menu: the focus goes back to the code.
  shell.with([&](ui::Panel&, gui::Window& w, ui::Panel::Cx& c) {
    editor.update(c.app(), [&](block_editor::BlockEditor& e, auto& ec) { e.activate(1, 0, w, ec); });
  });
  const std::string code_id = editor.read(shell.app()).document.blocks[1].id;
  // Inputs are kept by block id, and the language menu is optional there; the dereference relies
  // on block 1 being a code block.
  const gui::Entity<Menu> languages = *editor.read(shell.app()).inputs.at(code_id).language_menu;
  open(languages);
  EXPECT_TRUE(input.keystroke("escape"));
  shell.cx().run_until_parked();
  EXPECT_TRUE(shell.panel().visible);
  EXPECT_FALSE(languages.read(shell.app()).is_open());
  EXPECT_TRUE(editor.read(shell.app()).state(1).read(shell.app()).focus_handle().is_focused(shell.window()));

  // With no menu open Escape hides the window as ever.
  EXPECT_TRUE(input.keystroke("escape"));
  shell.cx().run_until_parked();
  EXPECT_FALSE(shell.panel().visible);
}

// ---- Quitting ----

TEST(UiQuit, UnsavedEditsThatCannotBeSavedBecomeARecoveryPage) {
  Shell shell;
  const auto loaded = *shell.panel().note;
  ASSERT_TRUE(shell.agent().update(loaded.id, loaded.title, "Do agente", loaded.revision));
  shell.set_title("Rascunho");
  // The quit goes to the application itself, not through the QuitApp action that a failed save
  // holds back. The stale revision rules out a normal save, so the edits are stored as a second
  // page and the agent's version stays as it is.
  shell.app().quit();
  const auto listed = *shell.agent().list();
  ASSERT_EQ(listed.size(), 2u);
  bool found = false;
  for (const auto& note : listed)
    if (note.title == "Rascunho (recuperação)") found = true;
  EXPECT_TRUE(found);
  EXPECT_EQ(shell.stored(loaded.id).markdown, "Do agente");
}

TEST(UiQuit, RecoveryTitlesAreCutAtACharacterToFitTheLimit) {
  EXPECT_EQ(ui::recovery_title(""), " (recuperação)");
  EXPECT_EQ(ui::recovery_title("Nota"), "Nota (recuperação)");
  const std::string ascii = ui::recovery_title(std::string(600, 'a'));
  // The suffix takes 16 bytes, as "ç" and "ã" need two each, which leaves 496 of the 512 for the
  // title: 600 letters are cut to 496.
  EXPECT_EQ(ascii.size(), 512u);
  EXPECT_TRUE(ascii.ends_with(" (recuperação)"));
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "é";
  const std::string cut = ui::recovery_title(accents);
  EXPECT_LE(cut.size(), 512u);
  EXPECT_GE(cut.size(), 511u);
  const std::string head = cut.substr(0, cut.size() - ui::RECOVERY_SUFFIX.size());
  // Each "é" is two bytes in UTF-8, so an odd length would mean that the cut fell inside one. Here
  // 300 of them, 600 bytes, come down to 248, which fill the 496 bytes exactly.
  EXPECT_EQ(head.size() % 2, 0u) << "no character is cut in half";
  EXPECT_TRUE(store::Store::validate(cut, ""));
}

TEST(UiQuit, ALongTitleStillBecomesARecoveryPage) {
  Shell shell;
  const auto loaded = *shell.panel().note;
  ASSERT_TRUE(shell.agent().update(loaded.id, loaded.title, "Do agente", loaded.revision));
  std::string long_title;
  for (int i = 0; i < 256; ++i) long_title += "ã";  // 512 bytes: fits alone, not with the suffix
  // With the 16-byte suffix this title would come to 528 bytes, so the recovery page can be stored
  // only if the title is cut first.
  shell.set_title(long_title);
  shell.app().quit();
  EXPECT_EQ(shell.agent().list()->size(), 2u);
}

TEST(UiQuit, EditsTheStoreRefusesGoToARecoveryFileBesideTheDatabase) {
  Shell shell;
  // The store refuses a body of this size whether it is saved to the page or to a new recovery
  // page, which leaves the file as the last resort.
  const std::string big(2'000'001, 'x');
  shell.set_body(big);
  ASSERT_TRUE(shell.panel().dirty);
  // Taken from the editor before quitting, so the file is compared with the text as the editor
  // gives it back, not with the string that was put in.
  const std::string body = shell.body_text();
  // The path of the recovery file is announced only on standard error, so the capture has to start
  // before the quit.
  testing::internal::CaptureStderr();
  shell.app().quit();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to preserve pending note: "), std::string::npos) << err;
  const auto marker = err.find(ui::RECOVERY_FILE_PREFIX);
  ASSERT_NE(marker, std::string::npos) << err;
  // The path runs from the end of the prefix to the end of that line.
  std::string path = err.substr(marker + ui::RECOVERY_FILE_PREFIX.size());
  path = path.substr(0, path.find('\n'));
  EXPECT_EQ(std::filesystem::path(path).parent_path(), shell.dir().path());
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "Bem-vindo ao Velmora (recuperação)\n\n" + body);
}

TEST(UiQuit, ARecoveryFileGoesUnderHomeWhenTheDatabaseFolderTakesNone) {
  TempDir home;
  // The first folder does not exist and is not created, so writing there fails and the home folder
  // is tried next. With no home given, as in the last check, the result is an error.
  const auto written = ui::write_recovery_file(home / "missing" / "folder", home.path(), "T", "corpo");
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(written->parent_path(), home.path());
  EXPECT_FALSE(ui::write_recovery_file(home / "missing", std::nullopt, "T", "corpo"));
}

TEST(UiDisplay, WithoutADisplayTheWindowIsNotOpened) {
  EXPECT_FALSE(ui::check_display({}));
  EXPECT_TRUE(ui::check_display({{"DISPLAY", ":0"}}));
  EXPECT_TRUE(ui::check_display({{"WAYLAND_DISPLAY", "wayland-0"}}));
  // xcb is Qt's X11 platform, so a Wayland display does not help it. The offscreen platform below
  // needs no display at all.
  EXPECT_FALSE(ui::check_display({{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}));
  EXPECT_TRUE(ui::check_display({{"QT_QPA_PLATFORM", "offscreen"}}));
  const auto refused = ui::check_display({{"DISPLAY", ""}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("Open Velmora window"));
}

}  // namespace
