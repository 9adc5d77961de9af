/*
 * Checks what editing keys do to an input's text, and the byte ranges and edit plans behind them.
 * Tests of the plain functions pass a Rope or string and compare the returned offsets, with no
 * window involved. The others drive an EditHarness: set the value, focus the input, place the
 * selection, press a key, then read back the value, clipboard, events or the actions that reached
 * the owner. Events pile up in the harness, so a test that compares them clears the list just
 * before the key.
 */
#include "input/editing.h"

#include <gtest/gtest.h>

#include "input/indent.h"
#include "input/selection.h"
#include "tests/input/support/edit_harness.h"

namespace {

using input::Range;
using input::rope::Rope;
using input_test::EditHarness;
using Tag = size_t;
// Compared directly with the numbers tags() returns, so these must change together with the
// numbering there.
constexpr Tag kChange = 0, kBlockEnter = 3, kBackspaceAtStart = 4, kDeleteAtEnd = 5, kUpAtStart = 8,
              kDownAtEnd = 9, kPressEnter = 10;

EditHarness::Build block() {
  return [](auto s) { return std::move(s).auto_grow(1, 5000).block_mode(true); };
}

// Offsets are bytes: in "ab\ncd" the line feed is byte 2 and the second line starts at 3. A caret
// already at a line's edge takes the neighbouring line feed, while at either end of the text the
// range is empty.
TEST(EditingTest, LineDeletionRanges) {
  const Rope text("ab\ncd");
  EXPECT_EQ(input::editing::to_beginning_of_line(text, 3, false), (Range{2, 3}));  // joins the lines
  EXPECT_EQ(input::editing::to_beginning_of_line(text, 5, false), (Range{3, 5}));
  EXPECT_EQ(input::editing::to_beginning_of_line(text, 0, false), (Range{0, 0}));
  EXPECT_EQ(input::editing::to_end_of_line(text, 2, false), (Range{2, 3}));
  EXPECT_EQ(input::editing::to_end_of_line(text, 0, false), (Range{0, 2}));
  EXPECT_EQ(input::editing::to_end_of_line(text, 5, false), (Range{5, 5}));
  // With the last argument true the range runs past the line feed at 2 to the end of the text.
  EXPECT_EQ(input::editing::to_end_of_line(text, 0, true), (Range{0, 5}));
  EXPECT_EQ(input::editing::single_line_paste("one\ntwo\r\n"), "onetwo\r");
}

// Each edit is an offset, a count of bytes removed and the text inserted. Offsets allow for the
// edits before them: the second line starts at 2, but its edit is at 4 because the first has
// already added two bytes. Plans must therefore be applied in order.
TEST(EditingTest, IndentPlans) {
  const Rope text("a\nb\nc");
  auto plan = input::indent::plan_indent(text, {0, 3}, "  ", false);
  ASSERT_EQ(plan.edits.size(), 2u);
  EXPECT_EQ(plan.edits[0], (input::indent::IndentEdit{0, 0, "  "}));
  EXPECT_EQ(plan.edits[1], (input::indent::IndentEdit{4, 0, "  "}));
  // The end moves by both insertions, 3 + 4 = 7, while a start at the line's beginning stays put
  // and so takes in the new indent.
  EXPECT_EQ(plan.selection, (Range{0, 7}));
  plan = input::indent::plan_indent(text, {1, 1}, "  ", false);
  EXPECT_EQ(plan.selection, (Range{3, 3}));
  const Rope indented("  a\n  b\nc");
  plan = input::indent::plan_outdent(indented, {6, 6}, "  ", true);
  ASSERT_EQ(plan.edits.size(), 1u);
  EXPECT_EQ(plan.edits[0], (input::indent::IndentEdit{4, 2, ""}));
  // The caret at 6 loses the two bytes removed before it.
  EXPECT_EQ(plan.selection, (Range{4, 4}));
}

TEST(EditingTest, BlockModeEventsOnlyUnderTheirConditions) {
  EditHarness h(block());
  h.set_value("abc");
  h.focus();
  struct Case {
    Range selection;
    const char* key;
    std::vector<Tag> events;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0}, "backspace", {kBackspaceAtStart}, "abc"},
      {{0, 2}, "backspace", {kChange}, "c"},  // a selection goes, even at 0
      {{3, 3}, "delete", {kDeleteAtEnd}, "abc"},
      {{1, 1}, "delete", {kChange}, "ac"},
      {{0, 0}, "up", {kUpAtStart}, "abc"},
      {{0, 3}, "up", {}, "abc"},  // not with a selection: the caret moves
      {{3, 3}, "down", {kDownAtEnd}, "abc"},
      {{1, 1}, "down", {}, "abc"},
      {{1, 1}, "enter", {kBlockEnter}, "abc"},
      {{1, 1}, "shift-enter", {kChange, kPressEnter}, "a\nbc"},
  };
  for (const auto& c : cases) {
    h.set_value("abc");
    h.select(c.selection.start, c.selection.end);
    // Cleared after the setup, so that only what the key itself causes is compared.
    h.events().clear();
    h.key(c.key);
    std::vector<Tag> tags;
    for (Tag t : h.tags())
      if (t != 1) tags.push_back(t);  // selection changes after paints are not the point here
    EXPECT_EQ(tags, c.events) << c.key << " at " << c.selection.start << ".." << c.selection.end;
    EXPECT_EQ(h.value(), c.text) << c.key;
  }
  // While composing, Delete at the end deletes instead of reporting.
  h.set_value("abc");
  h.select(3, 3);
  // Leaves "x" as marked text, which is what puts the input in the composing state.
  h.with([](auto& s, auto& w, auto& c) {
    s.replace_and_mark_text_in_range(std::nullopt, "x", std::nullopt, w, c);
  });
  h.events().clear();
  h.key("delete");
  for (Tag t : h.tags()) EXPECT_NE(t, kDeleteAtEnd);
}

TEST(EditingTest, SingleLineEnterPropagatesThenReportsPressEnter) {
  EditHarness h;
  h.set_value("title");
  h.focus();
  ASSERT_TRUE(h.key("enter"));
  EXPECT_EQ(h.value(), "title");
  EXPECT_EQ(h.owner_actions(), std::vector<std::string>{"input::Enter"});
  ASSERT_FALSE(h.events().empty());
  // The result is null for an event of another kind, hence the check before it is read.
  const auto* press = h.events().back().get<input::state::InputEvent::PressEnter>();
  ASSERT_NE(press, nullptr);
  EXPECT_FALSE(press->secondary);
}

TEST(EditingTest, PasteIntoASingleLineFieldDropsLineFeeds) {
  EditHarness single;
  single.focus();
  single.set_clipboard("one\ntwo");
  single.key("cmd-v");
  EXPECT_EQ(single.value(), "onetwo");
  EditHarness multi(block());
  multi.focus();
  multi.set_clipboard("one\ntwo");
  multi.key("cmd-v");
  EXPECT_EQ(multi.value(), "one\ntwo");
}

TEST(EditingTest, DeletionsAcrossCarriageReturnsAndLines) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); });
  h.focus();
  h.set_value("ab\rc");
  h.select(3, 3);
  h.key("backspace");  // the carriage return goes with the letter before it
  EXPECT_EQ(h.value(), "ac");
  h.set_value("ab\ncd");
  h.select(3, 3);
  // The caret is at the start of the second line, so the range is the line feed alone, as in
  // LineDeletionRanges.
  h.key("cmd-backspace");
  EXPECT_EQ(h.value(), "abcd");
  h.set_value("foo bar");
  h.select(7, 7);
  h.key("alt-backspace");
  EXPECT_EQ(h.value(), "foo ");
  h.select(0, 0);
  h.key("alt-delete");
  EXPECT_EQ(h.value(), " ");
}

TEST(EditingTest, CutCopyAndEscape) {
  EditHarness h;
  h.set_value("hello world");
  h.focus();
  h.set_clipboard("kept");
  h.select(0, 0);
  h.key("cmd-c");  // nothing selected: the clipboard stays
  EXPECT_EQ(h.clipboard(), "kept");
  h.select(0, 6);
  h.key("cmd-x");
  EXPECT_EQ(h.clipboard(), "hello ");
  EXPECT_EQ(h.value(), "world");
  h.key("escape");  // passed on, the text stays
  EXPECT_EQ(h.value(), "world");
  // One entry only: the earlier copy and cut were handled by the input and did not reach the
  // owner.
  EXPECT_EQ(h.owner_actions(), std::vector<std::string>{"input::Escape"});
  h.with([](auto& s, auto&, auto&) { s.set_clean_on_escape(true); });
  h.key("escape");
  EXPECT_EQ(h.value(), "");
}

TEST(EditingTest, TabInAnEditorBlockReachesTheOwner) {
  EditHarness h(block());
  h.set_value("item");
  h.focus();
  h.key("tab");
  h.key("shift-tab");
  EXPECT_EQ(h.value(), "item");
  // The owner sees the actions in the order of the keys.
  EXPECT_EQ(h.owner_actions(), (std::vector<std::string>{"input::IndentInline", "input::OutdentInline"}));
}

// Byte layout: a at 0, ç at 1 and 2, ã at 3 and 4, o at 5, blanks at 6 and 7, then x_1 from 8 to
// the end at 11. Underscore and digit count as word characters.
TEST(EditingTest, WordRangesForDoubleClicks) {
  const Rope text("a\xC3\xA7\xC3\xA3o  x_1");
  const input::selection::TextSelector selector(text);
  EXPECT_EQ(selector.word_range(0), (Range{0, 1}));  // "a" alone: ç is not an ASCII letter
  EXPECT_EQ(selector.word_range(1), (Range{1, 3}));  // the ç alone
  EXPECT_EQ(selector.word_range(2), (Range{1, 3}));  // inside the ç
  EXPECT_EQ(selector.word_range(7), (Range{6, 8}));  // the run of blanks
  EXPECT_EQ(selector.word_range(9), (Range{8, 11}));
  EXPECT_FALSE(selector.word_range(11));  // past the end
  const auto menu = input::selection::context_menu_entries(true, true, true);
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[0].label, "Cut");
  EXPECT_FALSE(menu[0].enabled);  // disabled inputs offer no cut
  EXPECT_TRUE(menu[1].enabled);
  EXPECT_FALSE(menu[2].enabled);
  EXPECT_TRUE(menu[3].is_separator());
  EXPECT_EQ(menu[4].label, "Select All");
}

}  // namespace
