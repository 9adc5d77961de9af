/*
 * Finds the range a double click selects and builds the entries of the right-click menu. The class
 * of the clicked character decides the range: Word and Blank grow both ways while neighbours share
 * the class, and Other stays one character.
 */
#include "input/selection.h"

#include <algorithm>

#include "input/rope_ext.h"
#include "input/unicode.h"

namespace input::selection {
namespace {

enum class CharClass { Word, Blank, Other };

// Letters outside ASCII are Other, so they end a word: in "naïve", offset 0 gives 0..2.
CharClass classify(char32_t c) {
  if (c < 0x80 &&
      ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_')) {
    return CharClass::Word;
  }
  if (c != U'\n' && c != U'\r' && unicode::is_white_space(c)) return CharClass::Blank;
  return CharClass::Other;
}

}  // namespace

std::optional<Range> TextSelector::word_range(size_t offset) const {
  offset = rope_ext::RopeExt(text_).clip_offset(offset, rope_ext::Bias::Left);
  const auto at = text_.char_at(offset);
  if (!at) return std::nullopt;
  Range range{at->offset, at->offset + at->length};
  const CharClass kind = classify(at->value);
  if (kind == CharClass::Other) return range;
  // The cursors start at the two edges of the clicked character, so neither reads it again.
  rope::CharCursor back(text_, range.start);
  while (auto c = back.prev()) {
    if (classify(c->value) != kind) break;
    range.start = c->offset;
  }
  rope::CharCursor forward(text_, range.end);
  while (auto c = forward.next()) {
    if (classify(c->value) != kind) break;
    range.end = c->offset + c->length;
  }
  return range;
}

}  // namespace input::selection

namespace input::selection {

std::vector<ContextMenuEntry> context_menu_entries(bool disabled, bool has_selection,
                                                   bool clipboard_has_item) {
  // Copy and Select All do not depend on `disabled`. The views point at string literals, so they
  // stay valid.
  return {
      {"Cut", "input::Cut", !disabled && has_selection},
      {"Copy", "input::Copy", has_selection},
      {"Paste", "input::Paste", !disabled && clipboard_has_item},
      {"", "", false},
      {"Select All", "input::SelectAll", true},
  };
}

}  // namespace input::selection
