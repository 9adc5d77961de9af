/*
 * Checks how an input's mode decides between one line and several, how many rows it takes, and how
 * tabs are sized and counted as indentation. The row count is state kept in the mode: it starts at
 * a minimum, and update_rows feeds it the wrapped count, which is then held within the mode's
 * limits.
 */
#include "input/mode.h"

#include <gtest/gtest.h>

namespace {

using input::mode::InputMode;

TEST(InputMode, SingleAndMultiLineByVariant) {
  // A range of 1..1 counts as single-line, since it cannot grow past one row; 1..2 is already
  // multi-line.
  const struct {
    const char* name;
    InputMode mode;
    bool single_line;
  } cases[] = {
      {"new input", InputMode(), true},
      {"plain multi-line", InputMode::multi_line(3), false},
      {"auto-grow 1..5000", InputMode::auto_grow(1, 5000), false},
      {"auto-grow 1..2", InputMode::auto_grow(1, 2), false},
      {"auto-grow 1..1", InputMode::auto_grow(1, 1), true},
      {"code editor", InputMode::code_editor("rust"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.mode.is_single_line(), c.single_line) << c.name;
    EXPECT_EQ(c.mode.is_multi_line(), !c.single_line) << c.name;
  }
  EXPECT_TRUE(InputMode::code_editor("rust").is_code_editor());
  EXPECT_FALSE(InputMode().is_code_editor());
  EXPECT_EQ(InputMode().tab().tab_size, 2u);
  EXPECT_FALSE(InputMode().tab().hard_tabs);
  EXPECT_EQ(InputMode().rows(), 1u);
}

TEST(InputMode, RowsFollowTheWrappedRowCount) {
  InputMode block = InputMode::auto_grow(1, 5000);
  EXPECT_EQ(block.rows(), 1u);
  block.update_rows(3);
  EXPECT_EQ(block.rows(), 3u);
  block.update_rows(0);
  EXPECT_EQ(block.rows(), 1u);  // clamped to the minimum
  block.update_rows(9000);
  EXPECT_EQ(block.rows(), 5000u);

  InputMode field;
  field.update_rows(3);
  EXPECT_EQ(field.rows(), 1u);  // a single-line field keeps one row

  // The 2 passed here is no ceiling: seven wrapped rows give seven.
  InputMode plain = InputMode::multi_line(2);
  plain.update_rows(7);
  EXPECT_EQ(plain.rows(), 7u);

  const InputMode grown = InputMode::auto_grow(2, 6);
  EXPECT_EQ(grown.rows(), 2u);
  EXPECT_EQ(grown.min_rows(), 2u);
  EXPECT_EQ(grown.max_rows(), 6u);
}

TEST(TabSize, IndentCountAndUnit) {
  const input::indent::TabSize tab;
  // Two blanks and a tab of size 2 make 4; counting stops at x, so the blanks after it add
  // nothing.
  EXPECT_EQ(tab.indent_count("  \tx  "), 4u);
  EXPECT_EQ(tab.indent_count("x"), 0u);
  EXPECT_EQ(tab.unit(), "  ");
  EXPECT_EQ((input::indent::TabSize{4, true}).unit(), "\t");
}

}  // namespace
