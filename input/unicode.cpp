/*
 * Splits UTF-8 text into word segments with ICU and finds the segment edges next to an offset.
 * Both searches first cut the text at the offset, run word_boundaries on that piece alone and skip
 * segments made only of white space. Nothing is kept between calls, so a search over a non-empty
 * piece opens and closes its own ICU iterator.
 */
#include "input/unicode.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "input/rope.h"

namespace input::unicode {
namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

bool only_white_space(std::string_view segment) {
  for (size_t i = 0; i < segment.size();) {
    size_t length = 0;
    const char32_t c = rope::decode_at(segment, i, &length);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::vector<size_t> word_boundaries(std::string_view text) {
  std::vector<size_t> boundaries{0};
  if (text.empty()) return boundaries;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, TextCloser> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  // Declared after utext so that it is destroyed first: the iterator closes before the text it was
  // given.
  std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(
      ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
  // ICU calls do nothing once status holds a failure, so the single test below covers both opens
  // and this call.
  if (U_SUCCESS(status)) ubrk_setUText(iterator.get(), utext.get(), &status);
  if (U_FAILURE(status)) {
    // Without ICU's data the whole text is one segment.
    boundaries.push_back(text.size());
    return boundaries;
  }
  // Over UTF-8 text, ICU's native indices are byte offsets.
  for (int32_t at = ubrk_next(iterator.get()); at != UBRK_DONE; at = ubrk_next(iterator.get())) {
    boundaries.push_back(static_cast<size_t>(at));
  }
  // Adds the length only when the iterator did not end on it, so it never appears twice.
  if (boundaries.back() != text.size()) boundaries.push_back(text.size());
  return boundaries;
}

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphanumeric(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(code);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// With "a  bc" and offset 1, rest is "  bc": the blanks are skipped, "bc" ends at 4 in rest, and 1
// + 4 gives 5.
size_t next_end_of_word(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view rest = text.substr(offset);
  const auto boundaries = word_boundaries(rest);
  for (size_t i = 1; i < boundaries.size(); ++i) {
    const auto segment = rest.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]);
    if (!only_white_space(segment)) return offset + boundaries[i];
  }
  return text.size();
}

// An offset inside a word gives that word's start: "ab cd" at 4 leaves "ab c", whose last segment
// starts at 3.
size_t previous_start_of_word(std::string_view text, size_t offset) {
  const std::string_view head = text.substr(0, std::min(offset, text.size()));
  const auto boundaries = word_boundaries(head);
  for (size_t i = boundaries.size() - 1; i > 0; --i) {
    const auto segment = head.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]);
    if (!only_white_space(segment)) return boundaries[i - 1];
  }
  return 0;
}

}  // namespace input::unicode
