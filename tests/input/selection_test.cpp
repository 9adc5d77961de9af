#include "input/selection.h"

#include <gtest/gtest.h>

namespace {

using input::Range;
using input::rope::Rope;
using input::selection::TextSelector;

TEST(TextSelector, WordRangeByCharacterClass) {
  const Rope text("ação  foo_1\r\nx");  // ç and ã are two bytes each
  const TextSelector selector(text);
  const struct {
    size_t offset;
    std::optional<Range> range;
  } cases[] = {
      {0, Range{0, 1}},                        // an ASCII letter before a non-ASCII one: itself
      {1, Range{1, 3}},                        // ç: a one-character unit
      {2, Range{1, 3}},                        // inside ç: clipped back
      {6, Range{6, 8}},                        // the run of blanks
      {7, Range{6, 8}},    {9, Range{8, 13}},  // foo_1
      {13, Range{13, 14}},                     // carriage return alone
      {14, Range{14, 15}},                     // line feed alone
      {16, std::nullopt},                      // after the last character
  };
  for (const auto& c : cases) EXPECT_EQ(selector.word_range(c.offset), c.range) << c.offset;
}

}  // namespace
