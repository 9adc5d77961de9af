// The built-in emoji catalogue, the Iconoir path list and the search folding.
#include "src/icon_catalog.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using icon_catalog::Emoji;

// Each row pairs an input with its exact folded form. Only the listed Portuguese accents are
// stripped, so È becomes è while É becomes e.
TEST(IconCatalogFold, LowersAndStripsOnlyThePortugueseAccents) {
  struct Case {
    std::string text, folded;
  };
  const Case cases[] = {
      {"Ação Çé", "acao ce"},
      {"ÀÉÍÓÚ", "aeiou"},
      {"ÁÂÃ ÊÔÕ Ü", "aaa eoo u"},
      {"Mädchen", "mädchen"},      // ä is not a Portuguese letter: lowered, kept
      {"ÈÌÒÙÑ", "èìòùñ"},          // the grave and tilde forms outside the list stay accented
      {"a\xCC\x81", "a\xCC\x81"},  // a combining accent is not removed
      {"İ", "i\xCC\x87"},          // full lower-case mapping: one letter becomes two characters
      {"ÓRGÃO 😀 Ω", "orgao 😀 ω"},  // non-ASCII upper case and symbols
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(icon_catalog::fold(c.text), c.folded) << c.text;
}

TEST(IconCatalogEmojis, FirstEntryAndCount) {
  const auto& entries = icon_catalog::emojis();
  ASSERT_EQ(entries.size(), 3944u);
  EXPECT_EQ(entries.front().value, "\U0001F600");
  EXPECT_EQ(entries.front().name, "rosto risonho");
  EXPECT_EQ(entries.front().category, 0u);
  EXPECT_EQ(entries.front().tone, 0u);
  // Compares addresses, not contents: a catalogue rebuilt on each call would fail here even with
  // equal entries.
  EXPECT_EQ(&icon_catalog::emojis(), &entries) << "later calls return the same list";
}

TEST(IconCatalogEmojis, CategoriesAscendWithTheirCounts) {
  std::array<size_t, icon_catalog::CATEGORY_COUNT> per_category{};
  unsigned previous = 0;
  for (const Emoji& e : icon_catalog::emojis()) {
    // Must be an ASSERT, since the category indexes per_category below and a value out of range
    // would write past the array.
    ASSERT_LT(e.category, icon_catalog::CATEGORY_COUNT) << e.value;
    // Equal neighbours are allowed but never a step back, so each category is one unbroken run.
    // Category 2, for example, starts at entry 171 + 2418 = 2589.
    EXPECT_GE(e.category, previous) << e.value;
    previous = e.category;
    ++per_category[e.category];
  }
  // The nine counts add up to the 3944 entries of the first test, so a changed catalogue needs
  // both updated.
  EXPECT_EQ(per_category,
            (std::array<size_t, icon_catalog::CATEGORY_COUNT>{171, 2418, 160, 131, 219, 85, 266, 224, 270}));
}

// The distinct skin-tone modifiers (U+1F3FB to U+1F3FF, encoded F0 9F 8F BB..BF) of a sequence.
std::set<unsigned> modifiers_of(const std::string& value) {
  // A set, so a sequence that carries the same modifier twice reports one tone.
  std::set<unsigned> tones;
  // The bound adds to i because size() - 3 would wrap round for values shorter than three bytes.
  for (size_t i = 0; i + 3 < value.size(); ++i) {
    if (value.compare(i, 3, "\xF0\x9F\x8F") == 0) {
      // Where plain char is signed, 0xBB would read as negative and fail the range test, hence the
      // cast.
      const auto last = static_cast<unsigned char>(value[i + 3]);
      // BB gives 1 and BF gives 5. Other characters share the first three bytes, such as U+1F3E0
      // ending in A0, and are skipped.
      if (last >= 0xBB && last <= 0xBF) tones.insert(last - 0xBB + 1);
    }
  }
  return tones;
}

TEST(IconCatalogEmojis, TonesAgreeWithTheModifiers) {
  std::array<size_t, icon_catalog::MIXED_TONES + 1> per_tone{};
  for (const Emoji& e : icon_catalog::emojis()) {
    ASSERT_LE(e.tone, icon_catalog::MIXED_TONES) << e.value;
    ++per_tone[e.tone];
    const auto modifiers = modifiers_of(e.value);
    if (e.tone == 0) {
      EXPECT_TRUE(modifiers.empty()) << e.value;
    } else if (e.tone == icon_catalog::MIXED_TONES) {
      // Mixed means two different modifiers. The same modifier on both people leaves one element
      // in the set and belongs to that single tone.
      EXPECT_EQ(modifiers.size(), 2u) << e.value;
    } else {
      EXPECT_EQ(modifiers, std::set<unsigned>{e.tone}) << e.value;
    }
  }
  // 1914 without a tone, 5 × 330 with a single one and 380 mixed make 3944 again.
  EXPECT_EQ(per_tone,
            (std::array<size_t, icon_catalog::MIXED_TONES + 1>{1914, 330, 330, 330, 330, 330, 380}));
}

TEST(IconCatalogEmojis, ValuesUniqueAndSearchTextFolded) {
  std::set<std::string> values;
  for (const Emoji& e : icon_catalog::emojis()) {
    EXPECT_TRUE(values.insert(e.value).second) << "duplicate " << e.value;
    EXPECT_FALSE(e.name.empty()) << e.value;
    // Folding the search text again must change nothing, so a folded query can be found in it by
    // plain substring search.
    EXPECT_EQ(e.search, icon_catalog::fold(e.search)) << e.value;
  }
}

TEST(IconCatalogEmojis, ToneNamesAndBilingualSearch) {
  const auto& entries = icon_catalog::emojis();
  const Emoji* wave = nullptr;
  for (const Emoji& e : entries) {
    // Matches the whole sequence, hand plus lightest modifier, so the untoned hand and longer
    // sequences do not count. The pointer refers into the shared list and needs no copy.
    if (e.value == "\U0001F44B\U0001F3FB") wave = &e;
  }
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->name, "mão acenando: pele clara");
  EXPECT_EQ(wave->category, 1u);
  EXPECT_EQ(wave->tone, 1u);
  // English name and the Portuguese name, folded.
  EXPECT_NE(wave->search.find("waving hand"), std::string::npos) << wave->search;
  // The display name keeps its accent while the search text holds "mao".
  EXPECT_NE(wave->search.find("mao acenando"), std::string::npos) << wave->search;
}

TEST(IconCatalogIconPaths, RegularThenSolidInByteOrder) {
  const auto& paths = icon_catalog::icon_paths();
  ASSERT_EQ(paths.size(), 1671u);
  EXPECT_EQ(paths.front(), "iconoir/regular/accessibility-sign.svg");
  // Indexes 0 to 1382 are regular, 1383 to 1670 solid. In a sorted list the first and last regular
  // path prove the prefix for all those between them.
  EXPECT_TRUE(paths[1382].starts_with("iconoir/regular/")) << paths[1382];
  EXPECT_TRUE(paths[1383].starts_with("iconoir/solid/")) << paths[1383];
  size_t bytes = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_TRUE(paths[i].ends_with(".svg")) << paths[i];
    EXPECT_EQ(paths[i].find('\n'), std::string_view::npos);
    if (i > 0) {
      // Strictly less, so this rules out duplicates as well as disorder.
      EXPECT_LT(paths[i - 1], paths[i]);
    }
    // The extra byte is the newline after each path, the last one included.
    bytes += paths[i].size() + 1;
  }
  EXPECT_EQ(bytes, 54090u) << "the list with one newline per line";
  EXPECT_EQ(&icon_catalog::icon_paths(), &paths);
}

}  // namespace
