#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace utf8 {
namespace {

// What a lead byte promises: the sequence length and the allowed range of the second byte (the
// Unicode table of well-formed byte sequences). `length` is 0 for a byte that starts nothing.
struct Lead {
  size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
};

Lead lead_of(unsigned char b0) {
  if (b0 < 0x80) return {1};
  if (b0 >= 0xC2 && b0 <= 0xDF) return {2};
  if (b0 >= 0xE0 && b0 <= 0xEF)
    return {3, static_cast<unsigned char>(b0 == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(b0 == 0xED ? 0x9F : 0xBF)};
  if (b0 >= 0xF0 && b0 <= 0xF4)
    return {4, static_cast<unsigned char>(b0 == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(b0 == 0xF4 ? 0x8F : 0xBF)};
  return {};
}

// How many bytes at `i` match what their lead byte promises: the whole sequence when it is well
// formed, else the maximal subpart that is replaced by one U+FFFD (at least 1).
size_t matched_length(std::string_view s, size_t i, const Lead& lead) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  if (lead.length <= 1) return 1;
  if (i + 1 >= s.size() || byte(i + 1) < lead.lo || byte(i + 1) > lead.hi) return 1;
  size_t k = 2;
  while (k < lead.length && i + k < s.size() && byte(i + k) >= 0x80 && byte(i + k) <= 0xBF) ++k;
  return k;
}

// Length of the well-formed sequence at `i`, or 0 when the bytes there start no valid code point.
size_t sequence_length(std::string_view s, size_t i) {
  const Lead lead = lead_of(static_cast<unsigned char>(s[i]));
  if (lead.length == 0) return 0;
  return matched_length(s, i, lead) == lead.length ? lead.length : 0;
}

size_t invalid_length(std::string_view s, size_t i) {
  return matched_length(s, i, lead_of(static_cast<unsigned char>(s[i])));
}

}  // namespace

bool is_valid(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Runs of ASCII, the bulk of most text, are passed eight bytes at a time.
    if (uint64_t word; i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        i += sizeof word;
        continue;
      }
    }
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

CodePoint decode_multibyte(std::string_view text, size_t index) {
  const size_t length = sequence_length(text, index);
  if (length == 0) return {0xFFFD, invalid_length(text, index)};
  // The lead byte keeps 7 - length bits of the value.
  char32_t value = static_cast<unsigned char>(text[index]) & (0x7F >> length);
  for (size_t k = 1; k < length; ++k)
    value = (value << 6) | (static_cast<unsigned char>(text[index + k]) & 0x3F);
  return {value, length};
}

bool is_char_boundary(std::string_view text, size_t index) {
  if (index == 0 || index == text.size()) return true;
  if (index > text.size()) return false;
  return (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

size_t floor_char_boundary(std::string_view text, size_t index) {
  if (index >= text.size()) return text.size();
  while (index > 0 && !is_char_boundary(text, index)) --index;
  return index;
}

size_t ceil_char_boundary(std::string_view text, size_t index) {
  if (index >= text.size()) return text.size();
  while (index < text.size() && !is_char_boundary(text, index)) ++index;
  return index;
}

bool is_white_space(char32_t c) {
  // Unicode White_Space.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto [c, length] = utf8::decode(text, 0);
    if (!is_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const auto [c, length] = utf8::decode(text, start);
    if (length != text.size() - start || !is_white_space(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

bool is_all_white_space(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto [c, length] = decode(text, at);
    if (!is_white_space(c)) return false;
    at += length;
  }
  return true;
}

}  // namespace utf8
