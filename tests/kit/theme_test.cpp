// The global theme of the ready-made views.
#include "kit/theme.h"

#include <gtest/gtest.h>

#include "gui/test/test_platform.h"

namespace {

// Checks the built-in light and dark sets in two ways: as plain values from default_light and
// default_dark, and as the global theme held by an app. The global is changed through
// Theme::update and Theme::change and read back through kit::theme, so tests that need it first
// set up a TestAppContext. The highlight lookups need no app at all.
TEST(ThemeTest, TheDefaultSetsDifferAndTheAppStartsDark) {
  gui::test::TestAppContext cx;
  const auto& theme = kit::theme(cx.app());
  EXPECT_TRUE(theme.is_dark());
  EXPECT_EQ(theme.font_family(), kit::DEFAULT_FONT_FAMILY);
  auto light = kit::Theme::default_light();
  auto dark = kit::Theme::default_dark();
  EXPECT_FALSE(light.is_dark());
  // Every slot of one set is in the other.
  EXPECT_EQ(light.colors().size(), dark.colors().size());
  for (const char* slot : {"background", "foreground", "muted.foreground", "selection.background", "caret",
                           "border", "popover.background", "scrollbar.thumb.background"}) {
    // Presence comes first: a slot missing from the light set would read as a default Hsla, and
    // could pass the comparison below by merely differing from the dark colour.
    ASSERT_TRUE(light.has_color(slot)) << slot;
    EXPECT_NE(light.color(slot), dark.color(slot)) << slot;
  }
  EXPECT_GT(light.color("background").l, dark.color("background").l);
  EXPECT_EQ(light.color("no.such.slot"), gui::Hsla{});
}

TEST(ThemeTest, ChangingTheModeNeedsNoWindowKeepsTheFontAndTellsObservers) {
  gui::test::TestAppContext cx;
  auto& app = cx.app();
  int heard = 0;
  kit::Theme::update(app, [](kit::Theme& t) {
    t.set_font_family("Libron");
    t.set_color("background", gui::rgb(0x123456).to_hsla());
  });
  // Subscribed after the update above, so heard counts just the change to Light and must be
  // exactly 1.
  auto sub = app.observe_global<kit::Theme>([&](gui::App&) { ++heard; });
  kit::Theme::change(kit::ThemeMode::Light, app);
  const auto& t = kit::theme(app);
  EXPECT_FALSE(t.is_dark());
  EXPECT_EQ(t.font_family(), "Libron");
  // The colours are the light set's again, the override gone.
  EXPECT_EQ(t.color("background"), kit::Theme::default_light().color("background"));
  EXPECT_EQ(t.highlight_theme(), kit::Theme::default_light().highlight_theme());
  EXPECT_EQ(heard, 1);
  kit::Theme::change(kit::ThemeMode::Dark, app);
  EXPECT_TRUE(kit::theme(app).is_dark());
  EXPECT_EQ(kit::theme(app).highlight_theme()->name, "dark");
}

TEST(ThemeTest, HighlightStylesFallBackToTheirShorterPrefix) {
  auto dark = kit::Theme::default_dark().highlight_theme();
  auto light = kit::Theme::default_light().highlight_theme();
  ASSERT_TRUE(dark && light);
  auto keyword = dark->style("keyword");
  ASSERT_TRUE(keyword);
  EXPECT_EQ(keyword->color, gui::rgb(0xC28B12).to_hsla());
  // style returns a pointer, so this asks for the very same entry, not an equal copy:
  // "keyword.conditional" has no style of its own and drops its last part to reach "keyword".
  EXPECT_EQ(dark->style("keyword.conditional"), keyword);
  EXPECT_EQ(dark->style("string.special.symbol")->color, gui::rgb(0xE1D797).to_hsla());
  EXPECT_EQ(dark->style("title")->font_weight, gui::FontWeight{gui::FontWeight::SEMIBOLD});
  EXPECT_EQ(light->style("link_uri")->font_style, gui::FontStyle::Italic);
  // The dark theme has no variable style; the light one has.
  EXPECT_EQ(dark->style("variable"), nullptr);
  EXPECT_NE(light->style("variable.member"), nullptr);
  EXPECT_EQ(dark->style("nothing"), nullptr);
}

}  // namespace
