#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Unicode facts the text input needs, from ICU: word boundaries (UAX #29) over UTF-8 with byte offsets,
// and character properties.
namespace input::unicode {

// The word-boundary offsets of `text` in ascending order, 0 and text.size() included (just 0 for an
// empty text).
std::vector<size_t> word_boundaries(std::string_view text);

bool is_white_space(char32_t c);

// Alphabetic or numeric in the Unicode sense.
bool is_alphanumeric(char32_t c);

// The end of the first word segment after `offset` that is not made only of white space; the text's
// length when there is none. `offset` must lie on a character boundary.
size_t next_end_of_word(std::string_view text, size_t offset);

// The start of the last word segment before `offset` that is not made only of white space; 0 when
// there is none. `offset` must lie on a character boundary.
size_t previous_start_of_word(std::string_view text, size_t offset);

}  // namespace input::unicode
