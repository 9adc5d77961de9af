// Errors, UUIDs and UTF-8 repair: the helpers every module stands on.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string_view>

#include "base/decimal.h"
#include "base/error.h"
#include "base/utf8.h"
#include "src/uuid.h"

namespace {

// Checks small helpers independently of each other: error reports, the decimal exponent of a
// number's text, random UUIDs, and UTF-8 repair and boundaries. Most expectations are exact
// values, often held in case tables. The UUIDs are random, so they are tested by pattern and by
// distinctness instead.
TEST(Error, ReportShowsCausesBelowTheMessage) {
  EXPECT_EQ(Error("plain").report(), "plain");
  EXPECT_EQ(Error("disk I/O error").context("Cannot save").report(),
            "Cannot save\n\nCaused by:\n    disk I/O error");
  // Each context call wraps what came before, so the last one added heads the report and the
  // original error comes last. Causes are numbered from 0 here, while the single cause above has
  // no number.
  EXPECT_EQ(Error("c").context("b").context("a").report(), "a\n\nCaused by:\n    0: b\n    1: c");
}

// Out-of-range numbers are told apart by where their leading digit stands.
TEST(Decimal, LeadingDigitExponent) {
  struct Case {
    std::string_view number;
    // Power of ten of the first nonzero digit, after the written exponent is applied. In 00.5e1
    // the 5 stands at -1, and adding 1 gives 0. A number with no nonzero digit has none, whatever
    // its exponent.
    std::optional<int64_t> exponent;
  };
  const Case cases[] = {
      {"123", 2},
      {"-4.5", 0},
      {"+0.001", -3},
      {"00.5e1", 0},
      {"1e400", 400},
      {"1E-400", -400},
      {"0.0001e+4", 0},
      {"0", std::nullopt},
      {"-0.000e5", std::nullopt},
      {"1e99999999999999999999", int64_t{1} << 40},  // saturated, the sign kept
      {"1e-99999999999999999999", -(int64_t{1} << 40)},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal::leading_digit_exponent(c.number), c.exponent) << c.number;
}

TEST(Uuid, VersionFourLowerCaseAndDistinct) {
  // The fixed 4 is the version digit, and [89ab] holds the two variant bits.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = uuid::v4();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

struct RepairCase {
  std::string in, out;
};

TEST(Utf8, RepairReplacesEachMaximalInvalidSubpart) {
  const RepairCase cases[] = {
      {"plain", "plain"},
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},                                  // truncated two-byte sequence
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated three-byte sequence: one subpart
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three subparts
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // emoji stays
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::repair(c.in), c.out);
    // Text is valid exactly when repair leaves it unchanged.
    EXPECT_EQ(utf8::is_valid(c.in), c.in == c.out);
    EXPECT_TRUE(utf8::is_valid(utf8::repair(c.in)));
  }
}

TEST(Utf8, CharacterBoundaries) {
  // Byte offsets: a is at 0, ç at 1 to 2, € at 3 to 5, and the size is 6. Offset 2 thus falls
  // inside ç, so floor gives 1 and ceil gives 3.
  const std::string text = "a\xC3\xA7\xE2\x82\xAC";  // a ç €
  EXPECT_TRUE(utf8::is_char_boundary(text, 1));
  EXPECT_FALSE(utf8::is_char_boundary(text, 2));
  EXPECT_EQ(utf8::floor_char_boundary(text, 2), 1u);
  EXPECT_EQ(utf8::ceil_char_boundary(text, 2), 3u);
  EXPECT_EQ(utf8::floor_char_boundary(text, 5), 3u);
  EXPECT_EQ(utf8::floor_char_boundary(text, 99), text.size());
}

}  // namespace
