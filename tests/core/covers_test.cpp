// Cover presets and the stored values that name them.
#include "src/covers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Pins the table of cover presets and the string form that refers to its entries. The first test
// checks the table itself: its size, its two ends, unique ids, and the rules for colors and
// angles. The other two go through the stored string, turning presets into it with stored_value
// and back with preset, and listing near misses that must find nothing.
TEST(Covers, FortyPresetsNineteenSolidsTwentyOneGradients) {
  ASSERT_EQ(covers::PRESETS.size(), 40u);
  EXPECT_EQ(covers::PRESETS.front().id, "coral");
  EXPECT_EQ(covers::PRESETS.back().id, "moonlight");
  std::set<std::string_view> ids;
  int solids = 0, gradients = 0;
  const std::set<float> gradient_angles{135, 145, 160, 180};
  for (const auto& p : covers::PRESETS) {
    EXPECT_TRUE(ids.insert(p.id).second) << p.id;
    EXPECT_LE(p.color_a, 0xffffffu);
    EXPECT_LE(p.color_b, 0xffffffu);
    // Two equal colors make a solid, whose angle must be 0. Different colors make a gradient,
    // whose angle must be one of the four in gradient_angles.
    if (p.color_a == p.color_b) {
      ++solids;
      EXPECT_EQ(p.angle, 0.0f) << p.id;
    } else {
      ++gradients;
      EXPECT_TRUE(gradient_angles.contains(p.angle)) << p.id;
    }
  }
  EXPECT_EQ(solids, 19);
  EXPECT_EQ(gradients, 21);
}

TEST(Covers, StoredValueNamesThePresetAndReadsBack) {
  const auto& mist = covers::PRESETS[29];
  ASSERT_EQ(mist.id, "violet-mist");
  EXPECT_EQ(covers::stored_value(mist), "velmora:cover:violet-mist");
  for (const auto& p : covers::PRESETS) EXPECT_EQ(covers::preset(covers::stored_value(p)), p) << p.id;
}

TEST(Covers, PresetLookup) {
  struct Case {
    std::string stored;
    std::optional<std::string_view> id;
  };
  const Case cases[] = {
      {"velmora:cover:coral", "coral"},
      {"velmora:cover:Coral", std::nullopt},  // ids compare case-sensitively
      {"coral", std::nullopt},                // the bare id is an image path
      {"/home/u/notes.sqlite3.assets/cover-1.png", std::nullopt},
      {"velmora:cover:", std::nullopt},
      {"velmora:cover:coral ", std::nullopt},
      {"VELMORA:COVER:coral", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = covers::preset(c.stored);
    // An ASSERT, because once both sides agree on having a value, a found preset guarantees that
    // *c.id below is not read from an empty optional.
    ASSERT_EQ(found.has_value(), c.id.has_value()) << c.stored;
    if (found) {
      EXPECT_EQ(found->id, *c.id);
    }
  }
  const auto coral = covers::preset("velmora:cover:coral");
  ASSERT_TRUE(coral);
  EXPECT_EQ(coral->name, "Coral");
  EXPECT_EQ(coral->color_a, 0xe84c50u);
}

}  // namespace
