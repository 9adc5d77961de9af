/*
 * Compares the application's asset source with the library's, then checks that the registered
 * fonts resolve to the right faces. The application adds one icon and otherwise gives the
 * library's answers, so the same path is loaded from both. Sizes and counts are exact: adding,
 * removing or editing an asset means updating the numbers here.
 */
#include "src/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/qt/qt_text_system.h"
#include "tarvic-ui/src/assets.h"

namespace {

TEST(AppAssets, GripIconIsTheApplicationsOwn) {
  const assets::Assets app;
  const tarvic_ui::assets::Assets library;
  const auto grip = app.load("velmora/icons/grip-vertical.svg");
  ASSERT_TRUE(grip);
  // The exact byte count, so even a change of whitespace in the icon shows.
  EXPECT_EQ(grip->size(), 418u);
  // Six dots in two columns, at x 9 and 15, and three rows, at y 5, 12 and 19.
  for (const char* centre : {"cx=\"9\" cy=\"5\"", "cx=\"9\" cy=\"12\"", "cx=\"9\" cy=\"19\"",
                             "cx=\"15\" cy=\"5\"", "cx=\"15\" cy=\"12\"", "cx=\"15\" cy=\"19\""})
    EXPECT_NE(grip->find(centre), std::string::npos) << centre;
  EXPECT_NE(grip->find("stroke=\"currentColor\""), std::string::npos);
  EXPECT_FALSE(library.load("velmora/icons/grip-vertical.svg"));
  // Everything else is the library's answer.
  EXPECT_EQ(app.load("icons/check.svg"), library.load("icons/check.svg"));
  EXPECT_EQ(app.load("iconoir/solid/heart.svg"), library.load("iconoir/solid/heart.svg"));
  // A path that merely starts with the icon's name must not match.
  EXPECT_FALSE(app.load("velmora/icons/grip-vertical.svg.bak"));
}

TEST(AppAssets, Listings) {
  const assets::Assets app;
  struct Case {
    const char* prefix;
    std::size_t count;
  };
  // An empty prefix lists everything: the one icon under velmora/ and 1762 other paths. A prefix
  // that matches nothing gives an empty list, not an error.
  const Case cases[] = {
      {"", 1763}, {"icons/", 91}, {"velmora/", 1}, {"iconoir/solid/", 288}, {"nothing/", 0}};
  for (const Case& c : cases) EXPECT_EQ(app.list(c.prefix).size(), c.count) << c.prefix;
  EXPECT_EQ(app.list("").back(), "velmora/icons/grip-vertical.svg");
  EXPECT_EQ(app.list("velmora/").front(), "velmora/icons/grip-vertical.svg");
  // The application's icon has "icons/" inside its path but not at the start, so it must not be
  // listed here.
  const auto own = app.list("icons/");
  EXPECT_TRUE(
      std::none_of(own.begin(), own.end(), [](const std::string& p) { return p.starts_with("velmora"); }));
}

// Shapes one fixed word at size 16. The run length of 11 is the byte length of "Handgloves!" and
// has to change with it.
float width_of(gui::TextSystem& system, const std::string& family, gui::FontWeight weight = {},
               gui::FontStyle style = gui::FontStyle::Normal) {
  gui::TextRun run;
  run.len = 11;
  run.font.family = family;
  run.font.weight = weight;
  run.font.style = style;
  const std::vector<gui::TextRun> runs{run};
  return system.shape_line("Handgloves!", 16, runs).width();
}

TEST(Fonts, AllTwelveRegisterAndResolveByFamilyWeightAndStyle) {
  // Chosen before the text system first uses Qt, so the test runs without a display unless the
  // environment names a platform.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::QtTextSystem system;
  assets::register_fonts(system);
  // Twelve faces give three names: a family is listed once, in this order, and under its own name
  // rather than an alias.
  const std::vector<std::string> expected_files{"Atkinson Hyperlegible Next", "Literata", "JetBrains Mono"};
  EXPECT_EQ(system.registered_families(), expected_files);

  // Three different widths show that no two of these names ended up on the same fallback font.
  const float sans = width_of(system, "QX Legible Next");
  const float serif = width_of(system, "Libron");
  const float mono = width_of(system, "JetBrains Mono");
  EXPECT_NE(sans, serif);
  EXPECT_NE(sans, mono);
  EXPECT_NE(serif, mono);

  for (const char* family : {"QX Legible Next", "Libron", "JetBrains Mono"}) {
    struct Face {
      float weight;
      gui::FontStyle style;
    };
    // Four faces for each of three families make up the twelve.
    const Face faces[] = {{400, gui::FontStyle::Normal},
                          {700, gui::FontStyle::Normal},
                          {400, gui::FontStyle::Italic},
                          {700, gui::FontStyle::Italic}};
    for (const Face& face : faces) {
      gui::Font font;
      font.family = family;
      font.weight = gui::FontWeight{face.weight};
      font.style = face.style;
      const auto& raw = system.raw_font(system.font_id(font), 16);
      ASSERT_TRUE(raw.isValid()) << family;
      // Qt reports the family's real name, so the requested name goes through family_for first to
      // resolve an alias.
      EXPECT_EQ(raw.familyName().toStdString(), std::string(system.family_for(family))) << family;
      // Reads the weight of the face that was found, so a missing bold face answered by the
      // regular one fails here.
      EXPECT_EQ(raw.weight(), static_cast<int>(face.weight)) << family << " " << face.weight;
      EXPECT_EQ(raw.style() == QFont::StyleItalic, face.style == gui::FontStyle::Italic) << family;
    }
  }
  // Bold is wider than regular in the sans family: the bold face really is used.
  EXPECT_GT(width_of(system, "QX Legible Next", gui::FontWeight{700}), sans);
}

}  // namespace
