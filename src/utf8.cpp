/*
 * Checks and repairs UTF-8 text and moves byte offsets onto code point boundaries. Validation and
 * repair step through the text by the length of each well-formed sequence; repair also asks how
 * many bad bytes one replacement covers. The boundary functions test single bytes without
 * decoding, so their answers mark code points only in text that is already valid.
 */
#include "src/utf8.h"

namespace utf8 {
namespace {

// Length of the well-formed sequence at `i`, or 0 when the bytes there start no valid code point.
// The ranges follow the Unicode table of well-formed byte sequences.
size_t sequence_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    // The second byte's range narrows here: E0 needs at least A0, which bars overlong forms, and
    // ED stops at 9F, which bars surrogates, so ED A0 80 yields 0.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + 1 >= s.size() || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < need; ++k) {
    if (i + k >= s.size() || byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return need;
}

// How many bytes of the invalid sequence at `i` form one maximal subpart (replaced by one U+FFFD).
size_t invalid_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  // The lead byte is counted unconditionally, so the result is at least 1 and the loop in repair
  // advances. For E2 82 41 the count stops at 2, leaving 41 to be read as its own character.
  size_t k = 1;
  if (i + k < s.size() && byte(i + k) >= lo && byte(i + k) <= hi) {
    ++k;
    while (k < need && i + k < s.size() && byte(i + k) >= 0x80 && byte(i + k) <= 0xBF) ++k;
  }
  return k;
}

}  // namespace

bool is_valid(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repair(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = sequence_length(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += invalid_length(text, i);
    }
  }
  return out;
}

bool is_char_boundary(std::string_view text, size_t index) {
  if (index == 0 || index == text.size()) return true;
  if (index > text.size()) return false;
  // Continuation bytes have the form 10xxxxxx; a byte of another form starts a code point.
  return (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

size_t floor_char_boundary(std::string_view text, size_t index) {
  // Offsets past the end are clamped to the size, not rejected.
  if (index >= text.size()) return text.size();
  while (index > 0 && !is_char_boundary(text, index)) --index;
  return index;
}

size_t ceil_char_boundary(std::string_view text, size_t index) {
  if (index >= text.size()) return text.size();
  while (index < text.size() && !is_char_boundary(text, index)) ++index;
  return index;
}

}  // namespace utf8
