#include "src/json_text.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace json_text {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The escape of one byte that may not stand in a JSON string as it is; none for any other byte.
std::string_view escape_of(unsigned char byte, char (&scratch)[6]) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  if (byte >= 0x20) return {};
  scratch[0] = '\\';
  scratch[1] = 'u';
  scratch[2] = '0';
  scratch[3] = '0';
  scratch[4] = kHexDigits[byte >> 4];
  scratch[5] = kHexDigits[byte & 0xF];
  return {scratch, 6};
}

// The high bit of each of the eight bytes of `word` that must be escaped (below 0x20, a quote or a
// backslash), read in memory order. A borrow can mark a byte above a match too, never one below the
// first: the lowest bit set always belongs to the first byte to escape.
static_assert(std::endian::native == std::endian::little, "the scan reads bytes in memory order");
uint64_t special_bytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  const auto zero_bytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return below_space | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
}

bool is_special_byte(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// The length of the well-formed UTF-8 sequence that starts with the byte at `i` (0x80 or above), or
// none when it is ill-formed: the ranges of the second byte rule out overlong forms, surrogates and
// code points past U+10FFFF.
size_t sequence_length(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return length;
}

// `text` as a quoted JSON string in one pass. With `kCheck`, each byte at 0x80 or above must begin a
// well-formed sequence; false, with part of the text written, when one does not.
template <bool kCheck>
bool append_escaped(std::string& out, std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  size_t plain = 0;
  char scratch[6];
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    // Eight bytes are tested at a time, up to the first one to escape (or, checking, to decode).
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      const uint64_t found = special_bytes(word) | (kCheck ? word & kHighBits : 0);
      if (found) {
        i += static_cast<size_t>(std::countr_zero(found)) / 8;
        break;
      }
    }
    if (i >= size) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kCheck && byte >= 0x80) {
      const size_t length = sequence_length(text, i);
      if (length == 0) return false;
      i += length - 1;
      continue;
    }
    if (!is_special_byte(byte)) continue;
    const std::string_view escape = escape_of(byte, scratch);
    out.append(text.substr(plain, i - plain)).append(escape);
    plain = i + 1;
  }
  out.append(text.substr(plain));
  out.push_back('"');
  return true;
}

}  // namespace

void append(std::string& out, const Json& value) {
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
}

void append_string(std::string& out, std::string_view text) {
  // Ill-formed text is rare (only what the database held before it was checked): the library
  // replaces its sequences exactly as a whole reply written by it would.
  const size_t start = out.size();
  if (!append_escaped<true>(out, text)) {
    out.resize(start);
    append(out, Json(std::string(text)));
  }
}

void append_valid_string(std::string& out, std::string_view text) {
  append_escaped<false>(out, text);
}

void append_integer(std::string& out, int64_t value) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

void append_unsigned(std::string& out, uint64_t value) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

}  // namespace json_text
