/*
 * Tests the rope by keeping a plain std::string beside it, making the same edits on both and
 * comparing the answers. The string side is slow but simple: offsets, rows and counts come from
 * scanning it or from a Summary of a prefix. Edits are random but seeded, so a failure repeats on
 * the next run. Other tests walk the text with cursors in both directions and check that copies,
 * slices and cursors keep their text while the rope they came from changes.
 */
#include "input/rope.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using input::Range;
using input::rope::CharCursor;
using input::rope::ChunkCursor;
using input::rope::Rope;
using input::rope::Summary;

// Reference answers computed by scanning a std::string.
size_t line_start(const std::string& text, size_t row) {
  if (row == 0) return 0;
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && ++seen == row) return i + 1;
  }
  // A row past the last one starts at the end of the text, which is the answer expected of the
  // rope too.
  return text.size();
}

bool boundary(const std::string& text, size_t i) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so a byte that matches is inside a character.
  // The end of the text counts as a boundary, which also stops the loops that step forward.
  return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
}

// Every offset-indexed query of the rope against the string it should hold.
void expect_matches(const Rope& rope, const std::string& text) {
  // The probes below index both sides with the same offsets, so unequal lengths or texts end this
  // check at once.
  ASSERT_EQ(rope.length(), text.size());
  ASSERT_EQ(rope.to_string(), text);
  const Summary whole = Summary::of(text);
  EXPECT_EQ(rope.summary(), whole);
  EXPECT_EQ(rope.line_count(), whole.line_feeds + 1);
  // Runs one row past the last, so the clamped answer is compared as well.
  for (size_t row = 0; row <= whole.line_feeds + 1; ++row)
    EXPECT_EQ(rope.line_start(row), line_start(text, row));
  std::mt19937 pick(static_cast<unsigned>(text.size()));
  for (int probe = 0; probe < 40; ++probe) {
    size_t offset = text.empty() ? 0 : pick() % (text.size() + 1);
    while (!boundary(text, offset)) --offset;
    // The summary of everything before the offset holds the expected row, UTF-16 and character
    // counts. The way back from a count gives the same offset only because the offset was first
    // moved to a boundary.
    const Summary before = Summary::of(text.substr(0, offset));
    EXPECT_EQ(rope.line_of_offset(offset), before.line_feeds);
    EXPECT_EQ(rope.offset_to_utf16(offset), before.utf16);
    EXPECT_EQ(rope.offset_from_utf16(before.utf16), offset);
    EXPECT_EQ(rope.offset_to_char_index(offset), before.chars);
    EXPECT_EQ(rope.offset_from_char_index(before.chars), offset);
    EXPECT_TRUE(rope.is_char_boundary(offset));
  }
}

TEST(Rope, PropertyRandomEditsMatchAString) {
  // ASCII, accented Latin, emoji and CRLF, so that leaves must split at character boundaries and line
  // counts see only the line feeds.
  const std::vector<std::string> pieces = {"a",      "xyz", " ",           "é",
                                           "ção",    "😀",   "👩‍💻", "\r\n",
                                           "\n",     "\r",  "palavra ",    std::string(700, 'q'),
                                           "ü😀\r\nß"};
  std::mt19937 random(20261215);
  Rope rope;
  std::string text;
  for (int step = 0; step < 4000; ++step) {
    const size_t choice = random() % 20;
    size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    while (!boundary(text, at)) --at;
    // Twelve of twenty choices insert, and a text under 16 bytes is not cut, so it tends to grow.
    if (choice < 12 || text.size() < 16) {
      std::string insert;
      const size_t count = 1 + random() % 4;
      for (size_t i = 0; i < count; ++i) insert += pieces[random() % pieces.size()];
      rope.insert(at, insert);
      text.insert(at, insert);
    } else {
      // One choice in twenty may cut up to 3000 bytes, the other removals up to 40. The start was
      // rounded back and the end is rounded forward, so whole characters go.
      size_t end = std::min(text.size(), at + 1 + random() % (choice == 19 ? 3000 : 40));
      while (!boundary(text, end)) ++end;
      rope.remove({at, end});
      text.erase(at, end - at);
    }
    if (step % 97 == 0) expect_matches(rope, text);
  }
  expect_matches(rope, text);
  // Guards the test itself: the depth limit below would say little about a short text.
  EXPECT_GT(text.size(), 10000u);
  EXPECT_LE(rope.depth(), 5u);
}

TEST(Rope, CopiesAreIndependentAndSlicesKeepTheirOwnOffsets) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "linha " + std::to_string(i) + " ação 😀\n";
  Rope rope(text);
  const Rope before = rope;
  size_t cut = 20000;
  while (!boundary(text, cut)) --cut;
  // Byte 9 is a boundary: "linha 0 a" takes nine bytes, and ç starts right after it.
  rope.replace({9, cut}, "X");
  EXPECT_EQ(before.to_string(), text);
  EXPECT_EQ(rope.to_string(), text.substr(0, 9) + "X" + text.substr(cut));

  // The start needs no rounding: the first lines are 20 bytes each, so byte 100 opens row 5.
  Range range{100, 50000};
  while (!boundary(text, range.end)) --range.end;
  const Rope slice = before.slice(range);
  const std::string expected = text.substr(range.start, range.length());
  expect_matches(slice, expected);
}

TEST(Rope, EditOffsetsAreClampedAndMovedToBoundaries) {
  Rope rope("aé");      // é is bytes 1..2
  rope.insert(2, "X");  // inside é: before it
  EXPECT_EQ(rope.to_string(), "aXé");
  rope.remove({3, 99});  // from inside é: back to its first byte
  EXPECT_EQ(rope.to_string(), "aX");
  rope.insert(99, "!");
  EXPECT_EQ(rope.to_string(), "aX!");
  rope.remove({0, 99});
  EXPECT_TRUE(rope.empty());
  EXPECT_EQ(rope.line_count(), 1u);
  // Row 1 does not exist in an empty rope, so its start is the end of the text, 0.
  EXPECT_EQ(rope.line_start(1), 0u);
}

TEST(Rope, LargeTextIsShallowAndChunksSplitAtCharacterBoundaries) {
  std::string text;
  while (text.size() < 2'000'000) text += "ação 😀 ";
  Rope rope(text);
  EXPECT_LE(rope.depth(), 4u);
  std::string joined;
  ChunkCursor chunks(rope, 0);
  size_t count = 0;
  do {
    const auto chunk = chunks.chunk();
    // A chunk must start where the text joined so far ends, which rules out gaps and overlaps.
    EXPECT_EQ(chunk.start, joined.size());
    EXPECT_TRUE(boundary(text, chunk.start));
    joined += chunk.text;
    ++count;
  } while (chunks.next());
  EXPECT_EQ(joined, text);
  // Over 1000 chunks in about 2,000,000 bytes means that they average less than about 2000 bytes.
  EXPECT_GT(count, 1000u);
  // Backwards over the same leaves.
  std::string reversed_join;
  ChunkCursor back(rope, rope.length());
  do {
    reversed_join.insert(0, back.chunk().text);
  } while (back.prev());
  EXPECT_EQ(reversed_join, text);
}

TEST(Rope, CharCursorWalksBothWays) {
  Rope rope(std::string("a\r\né😀") + std::string(3000, 'z') + "ç");
  std::vector<char32_t> forward;
  CharCursor cursor(rope, 0);
  while (auto c = cursor.next()) forward.push_back(c->value);
  // Five characters come before the z run, as the carriage return and line feed count separately,
  // then 3000 and the final ç: 3006.
  ASSERT_EQ(forward.size(), 3006u);
  EXPECT_EQ(forward[0], U'a');
  EXPECT_EQ(forward[1], U'\r');
  EXPECT_EQ(forward[3], U'é');
  EXPECT_EQ(forward[4], U'😀');
  EXPECT_EQ(forward.back(), U'ç');

  // Bytes before it: a at 0, the line break at 1 and 2, é at 3 and 4, the emoji at 5 to 8. Each
  // prev returns the character it steps over, so the second call yields é.
  CharCursor back(rope, 9);  // after the emoji
  auto emoji = back.prev();
  ASSERT_TRUE(emoji);
  EXPECT_EQ(emoji->value, U'😀');
  EXPECT_EQ(emoji->offset, 5u);
  EXPECT_EQ(emoji->length, 4u);
  EXPECT_EQ(back.prev()->value, U'é');
  std::vector<char32_t> backward;
  CharCursor from_end(rope, rope.length());
  while (auto c = from_end.prev()) backward.push_back(c->value);
  EXPECT_EQ(std::vector<char32_t>(backward.rbegin(), backward.rend()), forward);

  // A cursor keeps its tree alive when the rope changes under it.
  CharCursor stale(rope, 0);
  rope.remove({0, rope.length()});
  EXPECT_EQ(stale.next()->value, U'a');
}

// The emoji takes units 1 and 2 and bytes 1 to 4. A count of 2 splits the pair and gives byte 1; a
// count of 3 is past it and gives 5.
TEST(Rope, Utf16CountInsideASurrogatePairStopsBeforeTheCharacter) {
  const Rope rope("a😀b");
  EXPECT_EQ(rope.offset_from_utf16(1), 1u);
  EXPECT_EQ(rope.offset_from_utf16(2), 1u);
  EXPECT_EQ(rope.offset_from_utf16(3), 5u);
  EXPECT_EQ(rope.offset_from_utf16(99), 6u);
}

}  // namespace

namespace {

TEST(Rope, SnapshotsAndCursorsKeepTheirTextWhileTheRopeIsEditedInPlace) {
  // Small edits on a large text are made inside their leaves; copies and cursors taken between them
  // share those leaves and must never see a later edit.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "linha " + std::to_string(i) + " ação 😀\n";
  Rope rope(text);
  std::mt19937 random(7);
  std::vector<std::pair<Rope, std::string>> snapshots;
  std::vector<std::pair<input::rope::ChunkCursor, std::string>> cursors;
  for (int step = 0; step < 3000; ++step) {
    size_t at = random() % (text.size() + 1);
    while (!boundary(text, at)) --at;
    if (random() % 2 == 0) {
      // Both kinds of insert matter: é adds a two-byte character, and the other changes the line
      // count.
      const std::string typed = step % 3 == 0 ? "é" : "a\n";
      rope.insert(at, typed);
      text.insert(at, typed);
    } else {
      size_t end = std::min(text.size(), at + 1 + random() % 6);
      while (!boundary(text, end)) ++end;
      rope.remove({at, end});
      text.erase(at, end - at);
    }
    // Pairs the rope with the string as it stands after this step's edit; the first pair then
    // outlives 2999 more steps.
    if (step % 300 == 0) snapshots.emplace_back(rope, text);
    if (step % 700 == 0) {
      const size_t offset = text.size() / 2;
      input::rope::ChunkCursor cursor(rope, offset);
      const auto chunk = cursor.chunk();
      // The expected text is copied out of the string now, because later edits shift its offsets.
      cursors.emplace_back(cursor, text.substr(chunk.start, chunk.text.size()));
    }
  }
  expect_matches(rope, text);
  // Compared only after the last edit, so a change leaking into a shared leaf at any step would
  // show here.
  for (const auto& [snapshot, expected] : snapshots) expect_matches(snapshot, expected);
  for (const auto& [cursor, expected] : cursors) EXPECT_EQ(cursor.chunk().text, expected);
}

}  // namespace
