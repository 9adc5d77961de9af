/*
 * Checks the icon store through its two calls: load gives the SVG text for one path or nothing,
 * and list gives the paths under a prefix. The same store answers for the library's own icons and
 * for Iconoir in its regular and solid styles. Counts and end names are pinned exactly, so adding
 * or removing an icon means updating the numbers here.
 */
#include "tarvic-ui/src/assets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tarvic-ui/src/iconoir.h"

namespace {

using tarvic_ui::assets::Assets;

TEST(LibraryAssets, Lookups) {
  const Assets assets;
  const auto check = assets.load("icons/check.svg");
  ASSERT_TRUE(check);
  EXPECT_NE(check->find("currentColor"), std::string::npos);
  struct Case {
    const char* path;
    bool found;
  };
  // A path must name a whole file: a bare folder, an Iconoir name without its style and the empty
  // path load nothing.
  const Case cases[] = {
      {"icons/check.svg", true},
      {"icons/zoom_in.svg", true},
      {"icons/align_bottom.svg", true},
      {"icons/nothing.svg", false},
      {"iconoir/solid/", false},
      {"iconoir/regular/", false},
      {"iconoir/regular/heart.svg", true},
      {"iconoir/solid/heart.svg", true},
      {"iconoir/heart.svg", false},
      {"", false},
      {"velmora/icons/grip-vertical.svg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(assets.load(c.path).has_value(), c.found) << c.path;
  EXPECT_NE(*assets.load("iconoir/regular/heart.svg"), *assets.load("iconoir/solid/heart.svg"));
  EXPECT_EQ(tarvic_ui::iconoir::lookup("icons/check.svg"), std::nullopt);
}

TEST(LibraryAssets, EveryOwnIconIsSmallAndDrawsInTheCurrentColour) {
  const Assets assets;
  const auto own = assets.list("icons/");
  ASSERT_EQ(own.size(), 91u);
  EXPECT_EQ(own.front(), "icons/align_bottom.svg");
  EXPECT_EQ(own.back(), "icons/zoom_in.svg");
  EXPECT_TRUE(std::is_sorted(own.begin(), own.end()));
  for (const auto& path : own) {
    const auto svg = assets.load(path);
    ASSERT_TRUE(svg) << path;
    EXPECT_GE(svg->size(), 130u) << path;
    EXPECT_LE(svg->size(), 1124u) << path;
    EXPECT_TRUE(svg->starts_with("<svg")) << path;
    EXPECT_NE(svg->find("currentColor"), std::string::npos) << path;
  }
}

TEST(LibraryAssets, Listings) {
  const Assets assets;
  // The sum of the three groups: 91 own + 1383 regular + 288 solid = 1762.
  EXPECT_EQ(assets.list("").size(), 1762u);
  EXPECT_EQ(assets.list("iconoir/regular/").size(), 1383u);
  const auto solid = assets.list("iconoir/solid/");
  EXPECT_EQ(solid.size(), 288u);
  EXPECT_TRUE(std::is_sorted(solid.begin(), solid.end()));
  EXPECT_TRUE(assets.list("velmora/").empty());
  // Own icons first, then regular, then solid.
  const auto all = assets.list("");
  // With 91 own icons, index 90 is the last of them and 91 the first regular one.
  EXPECT_EQ(all[90], "icons/zoom_in.svg");
  EXPECT_TRUE(all[91].starts_with("iconoir/regular/"));
  EXPECT_TRUE(all.back().starts_with("iconoir/solid/"));
}

}  // namespace
