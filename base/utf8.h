#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 checks and repair at the boundaries where outside text enters (clipboard, input method,
// database, agent, file names). Inside the program every string is valid UTF-8.
namespace utf8 {

bool is_valid(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD, one per maximal invalid subpart.
std::string repair(std::string_view text);

// True when `index` is 0, text.size(), or the start of a code point.
bool is_char_boundary(std::string_view text, size_t index);

// The greatest character boundary at or before `index` (clamped to the text's length).
size_t floor_char_boundary(std::string_view text, size_t index);

// The smallest character boundary at or after `index` (clamped to the text's length).
size_t ceil_char_boundary(std::string_view text, size_t index);

// One code point: its value and how many bytes it takes.
struct CodePoint {
  char32_t value = 0;
  size_t length = 0;
};

// The code point at `index` (below text.size()) beyond the ASCII range; see `decode`.
CodePoint decode_multibyte(std::string_view text, size_t index);

// The code point at `index` (below text.size()). An ill-formed sequence reads as U+FFFD spanning
// its maximal subpart, the bytes one U+FFFD replaces in `repair`, so a walk never stalls.
inline CodePoint decode(std::string_view text, size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  if (lead < 0x80) return {lead, 1};
  return decode_multibyte(text, index);
}

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// Whether `text` holds nothing but Unicode White_Space (an empty text does; an ill-formed sequence
// does not).
bool is_all_white_space(std::string_view text);

}  // namespace utf8
