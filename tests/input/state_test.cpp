/*
 * Drives an input's state through a headless harness and checks its text, selection, events, undo
 * history and caret. A test builds an `InputHarness`, single-line by default or multi-line through
 * `block`, acts on the state inside `with`, and reads back the state and the recorded events. The
 * state's own offsets are UTF-8 bytes while the platform calls take UTF-16 units, so many tests
 * use accents, kana or emoji to make the two differ. Time moves only through `advance`, which
 * decides undo grouping and caret phase, and `run_until_parked` lets focus changes and frames
 * settle before they are read.
 */
#include "input/state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/input/support/input_harness.h"

namespace {

using input::Range;
using input::state::InputEvent;
using input::state::InputState;
using input::state::SelectionUnit;
using input_test::InputHarness;
using namespace std::chrono_literals;

// These are event tags, the positions of the alternatives inside `InputEvent`. The first test
// below pins the whole order, so moving an alternative shows up there.
constexpr size_t kChange = 0;
constexpr size_t kFocus = 11;
constexpr size_t kBlur = 12;

// Turns a fresh state into a multi-line block editor that grows from 1 to 5000 rows. It is passed
// to the harness as the configuring function.
InputState block(InputState s) {
  return std::move(s).auto_grow(1, 5000).block_mode(true).placeholder("Digite");
}

TEST(InputEvent, TagsFollowTheVariantOrder) {
  const std::vector<InputEvent> events = {
      {InputEvent::Change{}},
      {InputEvent::SelectionChange{}},
      {InputEvent::MouseDown{4, 2}},
      {InputEvent::BlockEnter{}},
      {InputEvent::BackspaceAtStart{}},
      {InputEvent::DeleteAtEnd{}},
      {InputEvent::Undo{}},
      {InputEvent::Redo{}},
      {InputEvent::UpAtStart{}},
      {InputEvent::DownAtEnd{}},
      {InputEvent::PressEnter{true}},
      {InputEvent::Focus{}},
      {InputEvent::Blur{}},
  };
  // The events are listed in the expected order, so each one's index is the tag it must report.
  for (size_t tag = 0; tag < events.size(); ++tag) EXPECT_EQ(events[tag].tag(), tag);
  EXPECT_EQ(events[2].get<InputEvent::MouseDown>()->click_count, 2u);
  EXPECT_TRUE(events[10].get<InputEvent::PressEnter>()->secondary);
}

TEST(InputState, NewInputAndBuilders) {
  InputHarness field;
  EXPECT_EQ(field.value(), "");
  EXPECT_TRUE(field.state().mode().is_single_line());
  EXPECT_EQ(field.state().selection_range(), (Range{0, 0}));
  EXPECT_EQ(field.state().selection_unit(), SelectionUnit::Char);
  EXPECT_FALSE(field.state().is_block_mode());
  EXPECT_TRUE(field.state().focus_handle().is_tab_stop());

  InputHarness editor(block);
  EXPECT_TRUE(editor.state().is_block_mode());
  EXPECT_TRUE(editor.state().mode().is_auto_grow());
  EXPECT_EQ(editor.state().mode().rows(), 1u);
  EXPECT_EQ(editor.state().mode().max_rows(), 5000u);
  EXPECT_EQ(editor.state().placeholder_text(), "Digite");
  EXPECT_TRUE(editor.events().empty());
}

TEST(InputState, CursorFollowsTheCompositionEnd) {
  InputHarness input;
  input.type("abcdefghij");
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(3, 8, c); });
  EXPECT_EQ(input.state().cursor(), 8u);
  input.with([](InputState& s, gui::Window& w, auto& c) {
    // Composes "fg" over the same two letters, so the text stays as it was and only the mark 5..7
    // is added.
    s.replace_and_mark_text_in_range(gui::Utf16Range{5, 7}, "fg", std::nullopt, w, c);
  });
  EXPECT_EQ(input.state().marked_range(), (Range{5, 7}));
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(0, 1, c); });
  EXPECT_EQ(input.state().cursor(), 7u);  // the composition's end, whatever the selection
}

TEST(InputState, SetByteSelectionClampsAndClips) {
  InputHarness input;
  input.type("abcdeé");  // é is bytes 5..6
  // The text is 7 bytes long, so both ends beyond it clamp to 7 and the selection is empty.
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(10, 20, c); });
  EXPECT_EQ(input.state().selection_range(), (Range{7, 7}));
  // Byte 6 is the second byte of é, so the offset moves back to the character's start at 5.
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(6, 6, c); });
  EXPECT_EQ(input.state().selection_range(), (Range{5, 5}));
}

TEST(InputState, SetValuePlacesTheCaretByModeAndStartsAFreshHistory) {
  InputHarness field;
  field.type("old text");
  field.events().clear();
  field.with([](InputState& s, gui::Window& w, auto& c) { s.set_value("novo", w, c); });
  EXPECT_EQ(field.value(), "novo");
  // A single-line field leaves the caret after the new text, at 4, while the block editor further
  // down puts it at 0.
  EXPECT_EQ(field.state().selection_range(), (Range{4, 4}));
  EXPECT_EQ(field.tags(), (std::vector<size_t>{kChange}));
  // An undo right after switching texts must not apply the old text's changes to the new one.
  field.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  EXPECT_EQ(field.value(), "novo");
  // Both lists must be empty: `set_value` does not record itself as a step that could be undone.
  EXPECT_TRUE(field.state().history().undos().empty());
  EXPECT_TRUE(field.state().history().redos().empty());

  InputHarness editor(block);
  editor.with([](InputState& s, gui::Window& w, auto& c) { s.set_value("linha um\nlinha dois", w, c); });
  EXPECT_EQ(editor.state().selection_range(), (Range{0, 0}));
  EXPECT_EQ(editor.count(kChange), 1u);
}

TEST(InputState, DisabledInputRefusesReplacementsButNotSetValue) {
  InputHarness input;
  // Disabling blocks edits, whether through `replace_text` or typing, and they leave no event
  // behind. `set_value` still goes through, reports its Change and leaves the input disabled.
  input.with([](InputState& s, gui::Window&, auto&) { s.set_disabled(true); });
  input.with([](InputState& s, gui::Window& w, auto& c) { s.replace_text("x", w, c); });
  input.type("y");
  EXPECT_EQ(input.value(), "");
  EXPECT_TRUE(input.events().empty());
  input.with([](InputState& s, gui::Window& w, auto& c) { s.set_value("valor", w, c); });
  EXPECT_EQ(input.value(), "valor");
  EXPECT_EQ(input.count(kChange), 1u);
  EXPECT_TRUE(input.state().is_disabled());
}

TEST(InputState, SelectionUnitForOffset) {
  InputHarness input(block);
  input.with([](InputState& s, gui::Window& w, auto& c) { s.set_value("foo   bar\nsegunda", w, c); });
  const struct {
    size_t offset;
    size_t clicks;
    Range range;
  } cases[] = {
      {4, 2, {3, 6}},     // the run of blanks around the offset
      {1, 2, {0, 3}},     // a word
      {17, 2, {17, 17}},  // at the end: nothing to select
      {12, 3, {10, 17}},  // the logical line
      {2, 3, {0, 9}},     // without its line feed
      {5, 1, {5, 5}},    {5, 0, {5, 5}},
  };
  for (const auto& c : cases) {
    // Two clicks select the word or blank run, three the logical line. Zero or one click gives an
    // empty range at the offset.
    EXPECT_EQ(input.state().selection_unit_for_offset(c.offset, c.clicks), c.range)
        << c.offset << "x" << c.clicks;
  }
}

TEST(InputState, InlineFontRangesSortStablyByStart) {
  InputHarness input;
  input.with([](InputState& s, gui::Window&, auto& c) {
    // B and C both start at 2 and must keep their given order. Sorting by the whole range would
    // put C first, because it ends earlier.
    s.set_inline_font_ranges({{{9, 12}, "A"}, {{2, 4}, "B"}, {{2, 3}, "C"}}, c);
  });
  const auto& ranges = input.state().inline_font_ranges();
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].second, "B");
  EXPECT_EQ(ranges[1].second, "C");
  EXPECT_EQ(ranges[2].second, "A");
}

TEST(InputState, TypingReplacesTheSelectionAndClampsPlatformRanges) {
  InputHarness input;
  input.type("hello world");
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(0, 5, c); });
  input.type("olá");
  EXPECT_EQ(input.value(), "olá world");
  // "olá" is three characters but four bytes, so the caret stands at 4.
  EXPECT_EQ(input.state().selection_range(), (Range{4, 4}));
  input.with([](InputState& s, gui::Window& w, auto& c) {
    // "olá world" has 9 UTF-16 units, so 6..99 is cut to 6..9 and "rld" is replaced.
    s.replace_text_in_range(gui::Utf16Range{6, 99}, "!", w, c);
  });
  EXPECT_EQ(input.value(), "olá wo!");
  EXPECT_EQ(input.state().cursor(), input.value().size());
  // Ill-formed text from outside is repaired.
  input.type("\xff");
  // The byte 0xff cannot occur in UTF-8, so it arrives as U+FFFD, which takes three bytes.
  EXPECT_EQ(input.value(), "olá wo!\xEF\xBF\xBD");
}

TEST(InputState, PlatformQueriesSpeakUtf16AndReportForwardSelections) {
  InputHarness input;
  // In bytes the emoji covers 1..5 of 6, in UTF-16 units 1..3 of 4. The expected values below
  // follow from these two scales.
  input.type("a😀b");
  std::optional<gui::Utf16Range> adjusted;
  const auto text = input.with([&](InputState& s, gui::Window&, auto&) {
    return s.text_for_range(gui::Utf16Range{2, 4}, adjusted);  // starts inside the surrogate pair
  });
  EXPECT_EQ(text, "😀b");
  // The start moves back from 2 to 1 so the pair is not split, and `adjusted` tells the caller
  // which range the returned text really covers.
  EXPECT_EQ(adjusted, (gui::Utf16Range{1, 4}));
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(1, 5, c); });
  EXPECT_EQ(input.state().selected_text_range(false), (gui::Utf16Range{1, 3}));
  EXPECT_EQ(input.state().marked_text_range(), std::nullopt);
  // Offsets past the end clamp to the length in the target unit: 4 units here, 6 bytes below.
  EXPECT_EQ(input.state().offset_to_utf16(99), 4u);
  EXPECT_EQ(input.state().offset_from_utf16(99), 6u);
  EXPECT_EQ(input.state().range_to_utf16({1, 5}), (gui::Utf16Range{1, 3}));
}

TEST(InputState, TypedLettersUnderASecondApartUndoAsOneGroup) {
  InputHarness input;
  // Moves past the first second of the input's life, so "a" opens a group of its own.
  input.advance(2s);
  input.type("a");
  input.advance(900ms);
  input.type("b");
  // The gap counts from the latest change, not from the group's start: "c" comes 1.9 seconds after
  // "a" and still joins.
  input.advance(1000ms);  // exactly a second still joins
  input.type("c");
  input.advance(1001ms);  // more than a second starts a new group
  input.type("d");
  input.events().clear();

  input.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  EXPECT_EQ(input.value(), "abc");
  input.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  EXPECT_EQ(input.value(), "");
  // One for "d" and three for "a", "b" and "c", although the three went in a single undo.
  EXPECT_EQ(input.count(kChange), 4u);  // one per undone change
  input.with([](InputState& s, gui::Window& w, auto& c) { s.redo(w, c); });
  EXPECT_EQ(input.value(), "abc");
  EXPECT_EQ(input.state().cursor(), 3u);  // after the last replaced text
  // A fresh edit makes the undone "d" unreachable.
  input.type("X");
  input.with([](InputState& s, gui::Window& w, auto& c) { s.redo(w, c); });
  EXPECT_EQ(input.value(), "abcX");
}

TEST(InputState, BlockModeReportsUndoAndRedo) {
  InputHarness input(block);
  input.type("a");
  input.events().clear();
  input.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  input.with([](InputState& s, gui::Window& w, auto& c) { s.redo(w, c); });
  EXPECT_EQ(input.value(), "a");
  // Tags 6 and 7 are Undo and Redo. No Change accompanies them, so a block editor's owner hears of
  // the request itself.
  EXPECT_EQ(input.tags(), (std::vector<size_t>{6, 7}));
  EXPECT_EQ(input.state().history().undos().size(), 1u);  // still recorded
}

TEST(InputState, CompositionAndCommitGiveOneChangeAndOneUndoStep) {
  InputHarness input;
  input.advance(2s);
  input.type("x");
  input.advance(5s);  // long after: the composition must not join the group of "x"
  input.events().clear();
  input.compose("k");
  input.advance(200ms);
  input.compose("ka");
  // The mark starts after "x" and is measured in bytes: "ka" gives 1..3.
  EXPECT_EQ(input.state().marked_range(), (Range{1, 3}));
  input.advance(5s);  // a slow composition still stays one group
  input.compose("か");
  EXPECT_EQ(input.value(), "xか");
  // Text under composition is already in the value but is not reported. The Change comes with the
  // commit, so listeners see one event however many steps the composition took.
  EXPECT_TRUE(input.events().empty());
  input.type("か");  // the commit replaces the marked range
  EXPECT_EQ(input.value(), "xか");
  EXPECT_EQ(input.state().marked_range(), std::nullopt);
  EXPECT_EQ(input.state().cursor(), 4u);
  EXPECT_EQ(input.tags(), (std::vector<size_t>{kChange}));

  // The first undo takes away the commit and all composition steps together, and the second takes
  // away "x".
  input.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  EXPECT_EQ(input.value(), "x");
  input.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  EXPECT_EQ(input.value(), "");
}

TEST(InputState, CompositionWithinASecondJoinsTheNewestGroup) {
  InputHarness input;
  input.advance(2s);
  input.type("x");
  input.advance(300ms);
  // Starts 300 ms after "x", within the one-second limit, so the whole composition shares its
  // group and one undo clears everything. In the test above, the five-second pause kept them
  // apart.
  input.compose("k");
  input.type("か");
  input.with([](InputState& s, gui::Window& w, auto& c) { s.undo(w, c); });
  EXPECT_EQ(input.value(), "");
}

TEST(InputState, CancelledCompositionEmitsNothing) {
  InputHarness input;
  input.type("ab");
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(1, 1, c); });
  input.events().clear();
  input.compose("n");
  input.compose("ñ");
  // An empty composition cancels: the provisional text goes, the mark is dropped and the caret
  // returns to 1, where composing began.
  input.compose("");
  EXPECT_EQ(input.value(), "ab");
  EXPECT_EQ(input.state().selection_range(), (Range{1, 1}));
  EXPECT_EQ(input.state().marked_range(), std::nullopt);
  EXPECT_TRUE(input.events().empty());
}

TEST(InputState, CompositionSelectionCountsFromTheComposedText) {
  InputHarness input;
  input.type("ab");
  input.with([](InputState& s, gui::Window& w, auto& c) {
    // The selection 2..3 counts UTF-16 units from the start of the composed text, not of the whole
    // value. The emoji takes two units, so it covers é: in bytes 1 + 4 = 5 up to 7.
    s.replace_and_mark_text_in_range(gui::Utf16Range{1, 1}, "😀é", gui::Utf16Range{2, 3}, w, c);
  });
  EXPECT_EQ(input.state().marked_range(), (Range{1, 7}));
  EXPECT_EQ(input.state().selection_range(), (Range{5, 7}));
  // Unmarking keeps the composed text and only ends the composition.
  input.with([](InputState& s, gui::Window&, auto&) { s.unmark_text(); });
  EXPECT_EQ(input.value(), "a😀éb");
  EXPECT_EQ(input.state().marked_range(), std::nullopt);
}

TEST(InputState, RefusedSingleLineTextChangesNothing) {
  InputHarness input;
  input.with([](InputState& s, gui::Window&, auto&) { s.set_pattern(std::regex("^[a-z]*$")); });
  input.type("abc");
  input.events().clear();
  // "abc1" as a whole fails the pattern, so the edit is dropped before it touches the caret, the
  // events or the history. The one undo entry is from "abc".
  input.type("1");
  EXPECT_EQ(input.value(), "abc");
  EXPECT_EQ(input.state().selection_range(), (Range{3, 3}));
  EXPECT_TRUE(input.events().empty());
  EXPECT_EQ(input.state().history().undos().size(), 1u);
}

TEST(InputState, InsertAndReplaceCollapseAfterTheirText) {
  InputHarness input;
  input.type("abcd");
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(1, 3, c); });
  input.with([](InputState& s, gui::Window& w, auto& c) { s.replace("XY", w, c); });
  EXPECT_EQ(input.value(), "aXYd");
  // The two new bytes start at 1, so the caret ends at 3 with nothing selected, and the insert
  // below continues from there.
  EXPECT_EQ(input.state().selection_range(), (Range{3, 3}));
  input.with([](InputState& s, gui::Window& w, auto& c) { s.insert("-", w, c); });
  EXPECT_EQ(input.value(), "aXY-d");
  EXPECT_EQ(input.state().selection_range(), (Range{4, 4}));
}

TEST(InputState, FocusAndBlurEvents) {
  InputHarness input;
  input.with([](InputState& s, gui::Window& w, auto& c) { s.focus(w, c); });
  input.cx().run_until_parked();
  EXPECT_EQ(input.count(kFocus), 1u);
  input.with([](InputState& s, gui::Window& w, auto& c) { s.focus(w, c); });
  input.cx().run_until_parked();
  EXPECT_EQ(input.count(kFocus), 1u);  // already focused: nothing new
  // The epoch is read before the blur to show that losing the focus also acts on the blink, not
  // only on the events.
  const auto blink_epoch = input.state().blink_state(input.app()).epoch();
  input.window().blur();
  input.cx().run_until_parked();
  EXPECT_EQ(input.count(kBlur), 1u);
  EXPECT_GT(input.state().blink_state(input.app()).epoch(), blink_epoch);
}

TEST(InputState, CaretShowsOnlyWhenFocusedInAnActiveWindow) {
  InputHarness input;
  const auto shown = [&] {
    // Three things must hold together: the input has the focus, its window is active and the blink
    // is in its shown phase. The steps below add the focus and then take away the activation.
    return input.with([](InputState& s, gui::Window& w, auto& c) { return s.show_cursor(w, c); });
  };
  input.type("a");  // pauses the blink: caret solid, but not focused
  EXPECT_FALSE(shown());
  input.with([](InputState& s, gui::Window& w, auto& c) { s.focus(w, c); });
  input.cx().run_until_parked();
  EXPECT_TRUE(shown());
  static_cast<gui::test::TestWindow&>(input.window().platform_window()).set_active(false);
  EXPECT_FALSE(shown());
}

}  // namespace

namespace {

TEST(InputHandler, TypedKeysAndCompositionsArriveThroughThePlatform) {
  InputHarness input;
  input.with([](InputState& s, gui::Window& w, auto& c) { s.focus(w, c); });
  input.cx().run_until_parked();
  input.events().clear();
  gui::test::TestInput keys(input.cx(), input.window());
  keys.type("héllo");
  EXPECT_EQ(input.value(), "héllo");
  // One Change per typed character, é included.
  EXPECT_EQ(input.count(kChange), 5u);

  auto& platform = static_cast<gui::test::TestWindow&>(input.window().platform_window());
  ASSERT_NE(platform.input_handler(), nullptr);
  auto* handler = platform.input_handler();
  input.events().clear();
  // Without a range the composition goes in at the caret, so the mark is 5..6 in UTF-16 units.
  handler->replace_and_mark_text_in_range(std::nullopt, "´", std::nullopt);
  EXPECT_EQ(handler->marked_text_range(), (gui::Utf16Range{5, 6}));
  // Without a range a commit replaces the marked text. Otherwise the accent would remain and the
  // value would read "héllo´é".
  handler->replace_text_in_range(std::nullopt, "é");
  EXPECT_EQ(input.value(), "hélloé");
  EXPECT_EQ(handler->selected_text_range(false), (gui::Utf16Range{6, 6}));
  std::optional<gui::Utf16Range> adjusted;
  EXPECT_EQ(handler->text_for_range({1, 2}, adjusted), "é");
  EXPECT_EQ(handler->bounds_for_range({0, 1}), std::nullopt);  // not painted by a text element
  input.cx().run_until_parked();
  EXPECT_EQ(input.count(kChange), 1u);
}

TEST(InputState, AnInputNeverFocusedRunsNoCaretTimerAndHasNoRightClickMenu) {
  InputHarness input;
  input.with([](InputState& s, gui::Window& w, auto& c) { s.set_value("abc", w, c); });
  input.type("d");
  // Edits of an unfocused input leave the caret idle: nothing blinks, nothing is scheduled.
  EXPECT_FALSE(input.state().blink_state(input.app()).running());
  EXPECT_EQ(input.state().blink_state(input.app()).epoch(), 0u);
  EXPECT_FALSE(input.state().has_context_menu());
  // Draws whatever the edits asked for first, so the frame count taken next can grow only through
  // something scheduled later.
  input.cx().run_until_parked();
  const auto frames = input.window().frame_count();
  input.advance(std::chrono::seconds(2));
  EXPECT_EQ(input.window().frame_count(), frames);
}

TEST(InputState, FocusingAFreshInputShowsTheCaretAtOnceAndBlinksFromThere) {
  InputHarness input;
  input.with([](InputState& s, gui::Window& w, auto& c) { s.focus(w, c); });
  input.cx().run_until_parked();
  // One start, not two: the focus hook and `focus` together flip the phase once.
  const auto& blink = [&]() -> const input::blink_cursor::BlinkCursor& {
    return input.state().blink_state(input.app());
  };
  EXPECT_TRUE(blink().visible());
  EXPECT_TRUE(blink().running());
  // Half a second is one full blink interval, so the caret has just gone hidden.
  input.advance(std::chrono::milliseconds(500));
  EXPECT_FALSE(blink().visible());
  // Focusing it again while it holds the focus restarts the blink at once.
  input.with([](InputState& s, gui::Window& w, auto& c) { s.focus(w, c); });
  EXPECT_TRUE(blink().visible());
  // Typing while focused keeps it solid, then it blinks 300 ms after the last key.
  input.type("a");
  // Typing starts a 300 ms pause: at 200 ms the caret is still shown, and 100 ms later the first
  // flip hides it.
  input.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(blink().visible());
  input.advance(std::chrono::milliseconds(100));
  EXPECT_FALSE(blink().visible());
}

// ---- what an input never drawn nor edited holds ----

TEST(InputState, AnUntouchedInputCountsItsLinesAsRowsAndWrapsFromItsTextOnTheFirstEdit) {
  InputHarness input([](InputState s) { return block(std::move(s)); });
  input.with([](InputState& s, gui::Window&, auto& c) {
    s = std::move(s).initial_value("one\ntwo\nthree", c.app());
  });
  // The row count comes from the text's three lines although the wrapper holds none yet.
  EXPECT_EQ(input.state().mode().rows(), 3u);
  EXPECT_TRUE(input.state().text_wrapper().lines().empty()) << "nothing laid out or edited yet";
  input.with([](InputState& s, gui::Window&, auto& c) { s.set_byte_selection(3, 3, c); });
  // The first edit must wrap the whole text, not just the inserted part. "four" lands after "one",
  // giving four lines with "four" at index 1.
  input.type("\nfour");
  const auto& wrapper = input.state().text_wrapper();
  ASSERT_EQ(wrapper.lines().size(), 4u);
  EXPECT_EQ(wrapper.lines()[1].line, "four");
  EXPECT_EQ(wrapper.row_count(), 4u);
  EXPECT_EQ(wrapper.text().to_string(), input.value());
  EXPECT_EQ(input.state().mode().rows(), 4u);
}

TEST(InputState, AHistoryMadeOnTheFirstEditGroupsFromTheInputsCreation) {
  // Within a second of its creation the first change opens group 0, later it opens group 1: as when
  // every input kept a history from the start.
  for (const auto& [wait, version] : {std::pair{500ms, size_t{0}}, std::pair{1500ms, size_t{1}}}) {
    InputHarness input;
    // The history can be read before any edit and answers with defaults: version 0 and recording
    // on.
    EXPECT_EQ(input.state().history().version(), 0u);
    EXPECT_TRUE(input.state().history().recording());
    // 500 ms is under the one-second limit, so the change keeps version 0, and 1500 ms is over it,
    // so the change gets version 1.
    input.advance(wait);
    input.type("a");
    ASSERT_EQ(input.state().history().undos().size(), 1u);
    EXPECT_EQ(input.state().history().undos()[0].version, version) << wait.count();
  }
}

TEST(InputState, AnUntouchedInputReadsAsUnscrolledWithoutHistoryOrMenu) {
  InputHarness input;
  // The accessors must answer for an untouched input as well: no scroll, empty lists, no menu and
  // no menu position.
  EXPECT_EQ(input.state().scroll_handle().offset(), (gui::Point{0, 0}));
  EXPECT_TRUE(input.state().history().undos().empty());
  EXPECT_FALSE(input.state().has_context_menu());
  EXPECT_FALSE(input.state().context_menu_position());
  // Undo and redo of an input that never changed change nothing.
  input.with([](InputState& s, gui::Window& w, auto& c) {
    s.undo(w, c);
    s.redo(w, c);
  });
  EXPECT_EQ(input.value(), "");
  EXPECT_TRUE(input.events().empty());
}

}  // namespace
