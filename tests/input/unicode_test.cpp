#include "input/unicode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace input::unicode;

TEST(Unicode, WordBoundariesAreByteOffsetsOverUtf8) {
  EXPECT_EQ(word_boundaries(""), (std::vector<size_t>{0}));
  EXPECT_EQ(word_boundaries("foo bar"), (std::vector<size_t>{0, 3, 4, 7}));
  // "ação" is 6 bytes and one word; the emoji is its own segment.
  EXPECT_EQ(word_boundaries("ação 😀x"), (std::vector<size_t>{0, 6, 7, 11, 12}));
  EXPECT_EQ(word_boundaries("can't stop"), (std::vector<size_t>{0, 5, 6, 10}));
}

TEST(Unicode, WordPositionsSkipWhiteSpaceSegments) {
  EXPECT_EQ(next_end_of_word("foo bar", 1), 3u);
  EXPECT_EQ(next_end_of_word("foo bar", 3), 7u);
  EXPECT_EQ(next_end_of_word("foo   ", 3), 6u);    // nothing but blanks: the end
  EXPECT_EQ(next_end_of_word("foo, bar", 3), 4u);  // punctuation is a segment of its own
  EXPECT_EQ(previous_start_of_word("foo bar", 7), 4u);
  EXPECT_EQ(previous_start_of_word("foo bar", 4), 0u);
  EXPECT_EQ(previous_start_of_word("  foo", 2), 0u);
  EXPECT_EQ(previous_start_of_word("você\u00a0está", 13), 7u);  // a no-break space is white space
}

TEST(Unicode, CharacterProperties) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\u00a0', U'\u2003', U'\u3000'})
    EXPECT_TRUE(is_white_space(c));
  for (char32_t c : {U'a', U'_', U'\u200b', U'😀'}) EXPECT_FALSE(is_white_space(c));
  for (char32_t c : {U'a', U'ç', U'7', U'Ⅻ', U'½', U'日'}) EXPECT_TRUE(is_alphanumeric(c));
  for (char32_t c : {U'_', U'-', U' ', U'😀'}) EXPECT_FALSE(is_alphanumeric(c));
}

}  // namespace
