/*
 * Checks how an undo history groups, caps, replays and discards text changes. Creation and push
 * times are passed in as arguments, so pauses are exact and no test has to wait. A pushed change
 * carries its group number in its version; undo moves the newest group to the redo stack, and redo
 * moves it back.
 */
#include "input/history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using input::change::Change;
using input::history::History;
using input::history::Instant;
using namespace std::chrono_literals;

// The empty range {at, at} replaces nothing, so the change is a pure insertion.
Change typed(size_t at, std::string text) {
  return Change::make({at, at}, "", std::move(text));
}

TEST(History, ChangeRangesFollowTheInsertedText) {
  const Change change = Change::make({2, 5}, "abc", "xy");
  // The new range starts where the old one did and spans the new text: 2 + 2 bytes gives {2, 4}.
  EXPECT_EQ(change.new_range, (input::Range{2, 4}));
  EXPECT_EQ(change.version, 0u);
}

TEST(History, GroupsChangesUpToOneSecondApart) {
  const Instant t0{};
  const struct {
    std::chrono::milliseconds pause;
    // Only tells one group from several: at 1001 ms the three pushes form three groups, so undo
    // returns one change.
    size_t groups;
  } cases[] = {{999ms, 1}, {1000ms, 1}, {1001ms, 2}};
  for (const auto& c : cases) {
    History history(t0);
    history.push(typed(0, "a"), t0 + 5s);
    history.push(typed(1, "b"), t0 + 5s + c.pause);
    // The pause counts from the previous change, not the group's first: at 1000 ms, "c" comes two
    // seconds after "a" yet still joins.
    history.push(typed(2, "c"), t0 + 5s + 2 * c.pause);
    EXPECT_EQ(history.undos().back().version - history.undos().front().version + 1, c.groups == 1 ? 1u : 3u)
        << c.pause.count();
    const auto group = history.undo();
    EXPECT_EQ(group.size(), c.groups == 1 ? 3u : 1u) << c.pause.count();
    EXPECT_EQ(group.front().new_text, "c");  // newest first
  }
}

TEST(History, TheFirstChangeAfterCreationGroupsByTheCreationTime) {
  const Instant t0{};
  History history(t0);
  history.push(typed(0, "a"), t0 + 500ms);
  EXPECT_EQ(history.version(), 0u);  // within a second of creation: no new group number yet
  // 1500 ms after "a", so a new group starts.
  history.push(typed(1, "b"), t0 + 2s);
  EXPECT_EQ(history.version(), 1u);
  EXPECT_EQ(history.undo().size(), 1u);
  EXPECT_EQ(history.undo().size(), 1u);
}

TEST(History, TheThousandAndFirstChangeDropsTheOldest) {
  const Instant t0{};
  History history(t0);
  // Two-second steps keep the changes in separate groups, so the limit drops "0" alone.
  for (size_t i = 0; i < 1001; ++i)
    history.push(typed(i, std::to_string(i)), t0 + std::chrono::seconds(2 * (i + 1)));
  ASSERT_EQ(history.undos().size(), 1000u);
  EXPECT_EQ(history.undos().front().new_text, "1");
  EXPECT_EQ(history.undos().back().new_text, "1000");
}

TEST(History, UndoAndRedoMoveWholeGroups) {
  const Instant t0{};
  History history(t0);
  history.push(typed(0, "a"), t0 + 2s);
  history.push(typed(1, "b"), t0 + 2s + 100ms);
  history.push(typed(2, "c"), t0 + 5s);
  auto first = history.undo();
  ASSERT_EQ(first.size(), 1u);
  auto second = history.undo();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].new_text, "b");
  EXPECT_TRUE(history.undo().empty());
  auto redone = history.redo();  // oldest first
  ASSERT_EQ(redone.size(), 2u);
  EXPECT_EQ(redone[0].new_text, "a");
  EXPECT_EQ(redone[1].new_text, "b");
  // "a" and "b" are back, while "c" still waits to be redone.
  EXPECT_EQ(history.undos().size(), 2u);
  EXPECT_EQ(history.redos().size(), 1u);
}

TEST(History, ANewChangeEmptiesTheRedoStack) {
  const Instant t0{};
  History history(t0);
  history.push(typed(0, "a"), t0 + 2s);
  history.push(typed(1, "b"), t0 + 4s);
  history.undo();
  ASSERT_EQ(history.redos().size(), 1u);
  // Once "z" takes the place of "b", redoing "b" would no longer fit the text.
  history.push(typed(1, "z"), t0 + 6s);
  EXPECT_TRUE(history.redos().empty());
  EXPECT_TRUE(history.redo().empty());
}

TEST(History, RecordingSwitchAndGroupingFlag) {
  const Instant t0{};
  History history(t0);
  history.set_recording(false);
  history.push(typed(0, "a"), t0 + 2s);
  EXPECT_TRUE(history.undos().empty());
  history.set_recording(true);
  history.push(typed(0, "a"), t0 + 2s);
  history.set_grouping(true);
  history.push(typed(1, "b"), t0 + 60s);  // long after, but the flag joins it
  EXPECT_EQ(history.undo().size(), 2u);
  history.push(typed(0, "c"), t0 + 61s);
  history.clear();
  EXPECT_TRUE(history.undos().empty());
  EXPECT_TRUE(history.redos().empty());
}

}  // namespace
