// The footer's controls on the headless backend over a real database: each one changes its
// preference in the database and the view at once; the sliders follow the thumb live and store
// only at the end of a change; the banner's two buttons; quitting.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>

#include "src/sqlite.h"
#include "tarvic-ui/src/theme.h"
#include "tests/ui/support/panel_shell.h"

namespace {

using namespace std::chrono_literals;
using ui_test::PanelShell;

// Opens the banner's text when saving a page has failed. Failed settings writes and refused copies
// must not carry it, which is how the tests tell these banners apart.
constexpr std::string_view CONFLICT_PREFIX = "Não foi possível salvar: ";

// Reads the whole text as one number: trailing characters fail the second check. The checks are
// not fatal, so the test goes on with whatever value was read, 0 if there was none.
float read_float(const std::string& text) {
  float value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(failed, std::errc()) << text;
  EXPECT_EQ(end, text.data() + text.size()) << text;
  return value;
}

// Holds the database's write lock from another connection while it lives.
class WriteLock {
 public:
  explicit WriteLock(const std::filesystem::path& path)
      : connection_(std::move(*sqlite::Connection::open(path.string()))) {
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // block nobody until then.
    EXPECT_TRUE(connection_.execute_batch("BEGIN IMMEDIATE"));
  }
  // Nothing was written under the lock, so rolling back only releases it.
  ~WriteLock() { (void)connection_.execute_batch("ROLLBACK"); }

 private:
  sqlite::Connection connection_;
};

// The text must have no exponent and no needless decimals, and must read back as the very same
// float. For 0.1f that means "0.1", although the float's exact value is slightly larger; 1e-7f has
// to be written out as "0.0000001".
TEST(UiFooter, NumbersAreStoredInTheirShortestDecimalForm) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{94, "94"},           {87.5f, "87.5"},       {24, "24"}, {420, "420"},
                        {0.1f, "0.1"},        {25.1f, "25.1"},       {40, "40"}, {99.25f, "99.25"},
                        {1e-7f, "0.0000001"}, {3e10f, "30000000000"}};
  for (const auto& c : cases) {
    const std::string text = ui::Panel::setting_number(c.value);
    EXPECT_EQ(text, c.text);
    // Exact equality is intended: the shortest form is only right if no precision is lost on the
    // way back.
    EXPECT_EQ(read_float(text), c.value) << text;
  }
}

TEST(UiFooter, TheFooterRowHoldsItsControlsInOrder) {
  PanelShell shell;
  const char* ids[] = {"Opacidade", "Largura", "content-font", "toggle-theme",
                       "smaller",   "larger",  "pin",          "quit"};
  float left = 0;
  const auto footer = *shell.bounds("footer-controls");
  for (const char* id : ids) {
    const auto b = shell.bounds(id);
    ASSERT_TRUE(b) << id;
    // Each control must start strictly to the right of the one before it, so the order of `ids` is
    // the order on screen.
    EXPECT_GT(b->left(), left) << id;
    EXPECT_NEAR(b->top() + b->size.height / 2, footer.top() + footer.size.height / 2, 1) << id;
    left = b->left();
  }
  // The two font size buttons are left out of the width check: they carry text, which is checked
  // below.
  for (const char* id : {"Opacidade", "Largura", "content-font", "toggle-theme", "pin", "quit"})
    EXPECT_FLOAT_EQ(shell.bounds(id)->size.width, 28) << id;
  // The label uses U+2212, the minus sign, not the ASCII hyphen.
  EXPECT_EQ(shell.text_of("smaller"), "A\u2212");
  EXPECT_EQ(shell.text_of("larger"), "A+");
  // The spacer pushes the size buttons to the right end.
  EXPECT_NEAR(shell.bounds("quit")->right(), footer.right() - 12, 0.5);
}

TEST(UiFooter, ANarrowWindowScrollsTheFooterInsteadOfSqueezingItsControls) {
  PanelShell shell;
  shell.native().resize({480, 360});
  shell.cx().run_until_parked();
  const char* ids[] = {"Opacidade", "Largura", "content-font", "toggle-theme",
                       "smaller",   "larger",  "pin",          "quit"};
  float right = 0;
  for (const char* id : ids) {
    const auto b = shell.bounds(id);
    ASSERT_TRUE(b) << id;
    // Every control keeps a gap of 8 px to the one before it, with half a pixel allowed for
    // rounding. `right` starts at 0, so the first control must also sit 8 px in from the left
    // edge.
    EXPECT_GE(b->left(), right + 8 - 0.5f)
        << id << " at " << b->left() << ".." << b->right() << " overlaps the one before it";
    right = b->right();
  }
  // Keeping the full 28 px in the narrow window shows that the row did not shrink its controls to
  // fit.
  for (const char* id : {"Opacidade", "Largura", "content-font", "toggle-theme", "pin", "quit"})
    EXPECT_FLOAT_EQ(shell.bounds(id)->size.width, 28) << id;
}

TEST(UiFooter, TheThemeTogglePinAndSidebarStoreAndApplyAtOnce) {
  PanelShell shell;
  EXPECT_FALSE(shell.panel().light);

  ASSERT_TRUE(shell.click("toggle-theme"));
  EXPECT_TRUE(shell.panel().light);
  EXPECT_TRUE(tarvic_ui::theme::is_light());
  EXPECT_EQ(shell.stored("theme"), "light");
  const auto root = shell.scene().quads_of("velmora");
  ASSERT_FALSE(root.empty());
  EXPECT_FLOAT_EQ(root.front().background.solid.r, 1);  // 161616 shows as white in light mode
  ASSERT_TRUE(shell.click("toggle-theme"));
  EXPECT_FALSE(tarvic_ui::theme::is_light());
  EXPECT_EQ(shell.stored("theme"), "dark");
  // The dark fill 0x16 is 22 of 255, about 0.086, so it stays just below this bound.
  EXPECT_LT(shell.scene().quads_of("velmora").front().background.solid.r, 0.1);

  // The pin's look follows its state (the X11 tests see the window manager's side).
  EXPECT_TRUE(shell.panel().pinned);
  ASSERT_TRUE(shell.click("pin"));
  EXPECT_FALSE(shell.panel().pinned);
  EXPECT_EQ(shell.stored("always_on_top"), "false");
  ASSERT_TRUE(shell.click("pin"));
  EXPECT_TRUE(shell.panel().pinned);
  EXPECT_EQ(shell.stored("always_on_top"), "true");

  EXPECT_TRUE(shell.input().keystroke("cmd-b"));
  EXPECT_FALSE(shell.panel().sidebar);
  EXPECT_EQ(shell.stored("sidebar"), "false");
  // The preferences held in memory must agree with what was just written to the database.
  EXPECT_EQ(shell.panel().preferences->sidebar, false);
}

TEST(UiFooter, FontSizeMovesInStepsOfTwoWithin14Through40) {
  struct Case {
    const char* start;
    const char* button;
    std::vector<const char*> stored;
  };
  // Odd starting sizes show the clamping: 39 + 2 would be 41 and becomes 40, and 15 - 2 would be
  // 13 and becomes 14. Further clicks at a limit leave the value there.
  const std::vector<Case> cases{
      {"21", "larger", {"23", "25", "27", "29", "31", "33", "35", "37", "39", "40", "40"}},
      {"19", "smaller", {"17", "15", "14", "14"}},
      {"14", "smaller", {"14"}},
      {"40", "larger", {"40"}},
  };
  for (const auto& c : cases) {
    // The starting size is written through the callback, before any click, so the first expected
    // value is already one step away from it.
    PanelShell shell([&](store::Store& store) { ASSERT_TRUE(store.set_setting("font_size", c.start)); });
    for (const char* expected : c.stored) {
      ASSERT_TRUE(shell.click(c.button));
      EXPECT_EQ(shell.stored("font_size"), expected) << c.start << " " << c.button;
      EXPECT_EQ(shell.panel().font_size, read_float(expected));
    }
  }
}

TEST(UiFooter, TheContentFontMenuChoosesAFamily) {
  PanelShell shell;
  ASSERT_TRUE(shell.click("content-font"));
  EXPECT_TRUE(shell.panel().font_menu.read(shell.app()).is_open());
  shell.advance(200ms);
  const std::string listed = shell.scene().all_text();
  for (const auto& font : ui::CONTENT_FONTS)
    EXPECT_NE(listed.find(font.label), std::string::npos) << font.label;
  // Menu items count from 0, so #1 is the second family and matches font_index 1 below.
  const auto serif = shell.bounds_ending("menu-item#1");
  ASSERT_TRUE(serif);
  shell.input().click(PanelShell::centre(*serif));
  EXPECT_EQ(shell.panel().font_index, 1u);
  EXPECT_EQ(shell.stored("content_font"), "serif");
  EXPECT_FALSE(shell.panel().font_menu.read(shell.app()).is_open());
  // An index past the table changes nothing.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.choose_content_font(3, c); });
  EXPECT_EQ(shell.panel().font_index, 1u);
  EXPECT_EQ(shell.stored("content_font"), "serif");

  // An agent's choice arrives at a poll and moves the menu's mark too.
  {
    // A second connection plays the agent, so the panel can learn of the change only by reading
    // the database again.
    auto agent = store::Store::open(shell.path());
    ASSERT_TRUE(agent);
    ASSERT_TRUE(agent->set_setting("content_font", "mono"));
  }
  // The time moved forward has to be longer than the panel's polling interval, or the agent's
  // choice would not have arrived yet.
  shell.advance(600ms);
  EXPECT_EQ(shell.panel().font_index, 2u);
  const auto& items = shell.panel().font_menu.read(shell.app()).items();
  ASSERT_EQ(items.size(), ui::CONTENT_FONTS.size());
  // Exactly one item may carry the mark, so the earlier choice must have lost its own.
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].variant.checked, i == 2) << i;
}

TEST(UiFooter, SlidersFollowTheThumbLiveAndStoreOnlyWhenReleased) {
  struct Case {
    const char* trigger;
    const char* key;
    bool opacity;
  };
  for (const Case c : {Case{"Opacidade", "opacity", true}, Case{"Largura", "content_width", false}}) {
    // Each slider gets a fresh shell and database, so its key has no stored value before the drag.
    PanelShell shell;
    ASSERT_TRUE(shell.click(c.trigger));
    shell.advance(200ms);
    const auto& slider = c.opacity ? shell.panel().opacity_slider : shell.panel().width_slider;
    const auto thumb = shell.bounds_named("slider-thumb");
    ASSERT_TRUE(thumb) << c.trigger;
    const gui::Point from = PanelShell::centre(*thumb);
    shell.input().mouse_down(from);
    for (int step = 1; step <= 4; ++step) {
      // The four moves end 12.5, 25, 37.5 and 50 px left of the start. The release below happens
      // at the same 50 px, so it ends the change without moving the thumb again.
      shell.input().mouse_move({from.x - 12.5f * step, from.y}, gui::MouseButton::Left);
      const float live = slider.read(shell.app()).value();
      EXPECT_LT(live, 100) << c.trigger;
      EXPECT_FALSE(shell.stored(c.key)) << c.trigger << " stored while the thumb moves";
      // The frame after each move took the pending alpha.
      EXPECT_FALSE(shell.panel().pending_opacity);
      EXPECT_FALSE(shell.panel().opacity_frame_scheduled);
      // The label shows the live value rounded to a whole percent, while the stored text keeps the
      // decimals.
      EXPECT_NE(shell.scene().all_text().find(std::to_string(std::lround(live)) + "%"), std::string::npos);
    }
    shell.input().mouse_up({from.x - 50, from.y});
    const float final_value = slider.read(shell.app()).value();
    const auto stored = shell.stored(c.key);
    ASSERT_TRUE(stored) << c.trigger;
    // The expected value is read from the slider instead of being worked out from pixels, so the
    // test does not depend on the track's width.
    EXPECT_EQ(*stored, ui::Panel::setting_number(final_value));
    EXPECT_EQ(read_float(*stored), final_value);
  }
}

TEST(UiFooter, OpacityAt87AndAHalfShows88AndStores87AndAHalf) {
  PanelShell shell;
  ASSERT_TRUE(shell.click("Opacidade"));
  shell.advance(200ms);
  // A fresh database starts at an opacity of 94.
  EXPECT_NE(shell.scene().all_text().find("94%"), std::string::npos);
  // Two changes within one frame leave one callback for the next frame, with the last value.
  shell.entity().update(shell.app(), [](ui::Panel& p, ui::Panel::Cx& c) {
    // Both changes are made inside one update, so no frame can be drawn between them and the
    // second has to replace the first.
    p.opacity_slider.update(c.app(), [](auto& s, auto& sc) {
      s.set_thumb(0, 60, sc);
      s.set_thumb(0, 87.5f, sc);
    });
  });
  EXPECT_TRUE(shell.panel().opacity_frame_scheduled);
  // The pending alpha is a fraction: 87.5 / 100 = 0.875. A value of 0.6 here would mean that the
  // first change had been kept.
  EXPECT_EQ(shell.panel().pending_opacity, std::optional<float>(0.875f));
  shell.cx().run_until_parked();
  EXPECT_FALSE(shell.panel().opacity_frame_scheduled);
  EXPECT_FALSE(shell.panel().pending_opacity);
  EXPECT_FLOAT_EQ(shell.panel().opacity_slider.read(shell.app()).value(), 87.5f);
  // lround rounds halves away from zero, so 87.5 is shown as 88.
  EXPECT_NE(shell.scene().all_text().find("88%"), std::string::npos);
  // Moving the thumb from code is not the end of a change, so nothing is stored yet.
  EXPECT_FALSE(shell.stored("opacity"));
  // Pressing the thumb and letting go ends the change where it is.
  const auto thumb = shell.bounds_named("slider-thumb");
  ASSERT_TRUE(thumb);
  shell.input().click(PanelShell::centre(*thumb));
  // The stored value is the slider's own 87.5, not the rounded 88 from the label.
  EXPECT_EQ(shell.stored("opacity"), "87.5");
  EXPECT_FLOAT_EQ(shell.panel().preferences->opacity, 87.5f);
}

TEST(UiFooter, OpeningOnePopupClosesTheOthers) {
  PanelShell shell;
  auto open = [&](const gui::Entity<tarvic_ui::popover::Popover>& p) {
    return p.read(shell.app()).is_open();
  };
  ASSERT_TRUE(shell.click("Opacidade"));
  EXPECT_TRUE(open(shell.panel().opacity_popover));
  ASSERT_TRUE(shell.click("Largura"));
  EXPECT_TRUE(open(shell.panel().width_popover));
  EXPECT_FALSE(open(shell.panel().opacity_popover));
  EXPECT_FALSE(shell.panel().opacity_popover.read(shell.app()).tween().moving());  // at once
  shell.advance(200ms);

  // The content-font menu opening closes the slider popovers with their motion.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.font_menu_opened(c); });
  EXPECT_FALSE(open(shell.panel().width_popover));
  EXPECT_TRUE(shell.panel().width_popover.read(shell.app()).tween().moving());
  // Lets the closing motion finish before the next popup is opened.
  shell.advance(200ms);

  // A slider popover opening closes the menu at once.
  ASSERT_TRUE(shell.click("content-font"));
  EXPECT_TRUE(shell.panel().font_menu.read(shell.app()).is_open());
  // The handler is called directly and not through a click, so what follows shows its own effect
  // on the menu.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.slider_popover_opened(true, c); });
  EXPECT_FALSE(shell.panel().font_menu.read(shell.app()).is_open());
}

TEST(UiFooter, AFailedSettingsWriteShowsTheBannerButTheControlStillActs) {
  PanelShell shell;
  {
    // The lock lives only for this block. It has to be gone before the retry below, which is
    // expected to succeed.
    WriteLock lock(shell.path());
    // The size buttons are the one control whose failure stays silent.
    ASSERT_TRUE(shell.click("larger"));
    // One step of two up from 22: the size changes in memory even though it could not be stored.
    EXPECT_EQ(shell.panel().font_size, 24);
    EXPECT_FALSE(shell.panel().error);
    ASSERT_TRUE(shell.click("pin"));
  }
  EXPECT_FALSE(shell.panel().pinned);
  EXPECT_FALSE(shell.native().always_on_top());
  ASSERT_TRUE(shell.panel().error);
  // The flag belongs to failed page saves; a failed settings write sets only the error text.
  EXPECT_FALSE(shell.panel().save_failed);
  EXPECT_TRUE(shell.shows("save-banner"));
  EXPECT_NE(shell.text_of("save-banner").find(*shell.panel().error), std::string::npos);
  EXPECT_EQ(shell.text_of("save-banner").find(CONFLICT_PREFIX), std::string::npos);
  // The pin changed on screen and in the window, but the database never received it.
  EXPECT_FALSE(shell.stored("always_on_top"));

  // Saving again clears a banner that no save failure raised.
  ASSERT_TRUE(shell.click("retry-save"));
  EXPECT_FALSE(shell.panel().error);
  EXPECT_FALSE(shell.shows("save-banner"));
}

// Brings the panel into a revision conflict. Each test calls conflict() first with the local title
// it needs, then acts on the banner or quits. A fatal check inside conflict() ends only that
// helper, not the test that called it.
class ConflictTest : public testing::Test {
 protected:
  // The open page changed by an agent, then edited here: the save meets a revision conflict.
  void conflict(std::string_view title) {
    // Remembered now because keeping a copy puts another note in the panel.
    note_id = shell.panel().note->id;
    auto agent = store::Store::open(shell.path());
    const auto current = agent->get(note_id);
    // The agent updates with the current revision, so its write succeeds and leaves the panel
    // holding an older one. The clock is not moved before the local edit, which keeps a poll from
    // loading the agent's text first.
    ASSERT_TRUE(agent->update(note_id, "Do agente", "agente", current->revision));
    shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      p.title_input.update(c.app(), [&](auto& s, auto& ic) { s.set_value(title, w, ic); });
      p.editor.update(c.app(), [&](auto& e, auto& ec) { e.set_value("# Rascunho\n\nTexto local", w, ec); });
      p.changed(c);
    });
    // Long enough for the delayed save to run and meet the conflict.
    shell.advance(400ms);
    ASSERT_TRUE(shell.panel().save_failed);
    ASSERT_TRUE(shell.shows("save-banner"));
  }

  PanelShell shell;
  std::string note_id;
};

TEST_F(ConflictTest, RetryingAConflictKeepsTheBannerWithTheNewFailure) {
  conflict("Local");
  // Position 0 means that the banner's text begins with the prefix, not merely that it contains
  // it.
  EXPECT_EQ(shell.text_of("save-banner").find(CONFLICT_PREFIX), 0u);
  // Nothing has settled the conflict, so the second attempt fails as well, and the draft must
  // remain marked as unsaved.
  ASSERT_TRUE(shell.click("retry-save"));
  EXPECT_TRUE(shell.panel().save_failed);
  EXPECT_TRUE(shell.shows("save-banner"));
  EXPECT_TRUE(shell.panel().dirty);
}

TEST_F(ConflictTest, KeepingACopyWithABlankTitleCreatesARootPageNamedCopia) {
  conflict("");
  ASSERT_TRUE(shell.click("keep-copy"));
  ASSERT_TRUE(shell.panel().note);
  const auto copy = *shell.panel().note;
  EXPECT_NE(copy.id, note_id);
  // The suffix is added to the title as it stands, so an empty title leaves the suffix alone, with
  // its leading space.
  EXPECT_EQ(copy.title, " (cópia)");
  EXPECT_EQ(copy.markdown, "# Rascunho\n\nTexto local");
  EXPECT_FALSE(copy.parent_id);
  EXPECT_FALSE(shell.panel().error);
  EXPECT_FALSE(shell.shows("save-banner"));
  EXPECT_FALSE(shell.panel().dirty);
  // The stored selection moves to the copy along with the panel.
  EXPECT_EQ(shell.stored("selected_note"), copy.id);
  // The page whose save failed keeps what the agent stored.
  auto reader = store::Store::open(shell.path());
  EXPECT_EQ(reader->get(note_id)->title, "Do agente");
}

TEST_F(ConflictTest, KeepingACopyThatTheStoreRefusesChangesNothingElse) {
  // The suffix adds 8 characters, which brings the copy's title to 518, a length the store is
  // expected to refuse.
  conflict(std::string(510, 'a'));
  ASSERT_TRUE(shell.click("keep-copy"));
  EXPECT_EQ(shell.panel().note->id, note_id);
  EXPECT_TRUE(shell.panel().dirty);
  ASSERT_TRUE(shell.panel().error);
  // The refusal has replaced the conflict's text, so the banner now gives the reason the copy
  // failed.
  EXPECT_EQ(shell.panel().error->find(CONFLICT_PREFIX), std::string::npos);
  EXPECT_TRUE(shell.shows("save-banner"));
}

TEST_F(ConflictTest, QuitWaitsForASuccessfulSave) {
  conflict("Local");
  ASSERT_TRUE(shell.click("quit"));
  // Quitting tries to save first. The conflict makes that save fail, so the request is dropped and
  // the draft stays open under its banner.
  EXPECT_FALSE(shell.cx().platform().quit_requested());
  EXPECT_TRUE(shell.shows("save-banner"));
}

// The counterpart of the conflict case: without edits there is no save to wait for, and one click
// is enough.
TEST(UiFooter, QuitWithNothingUnsavedQuits) {
  PanelShell shell;
  ASSERT_TRUE(shell.click("quit"));
  EXPECT_TRUE(shell.cx().platform().quit_requested());
}

}  // namespace
