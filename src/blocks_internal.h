// What the block model's reading, writing and editing share; only src/blocks*.cpp include it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "src/blocks.h"
#include "src/uuid.h"

namespace blocks {

inline constexpr std::string_view kNewBlockGap = "\n\n";

// Decodes one code point at `i` and advances past it.
inline char32_t decode(std::string_view text, size_t& i) {
  const utf8::CodePoint point = utf8::decode(text, i);
  i += point.length;
  return point.value;
}

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(decode(text, i));
  return out;
}

// The number of characters before byte `offset`.
inline size_t char_count(std::string_view text, size_t offset) {
  size_t count = 0;
  for (size_t i = 0; i < text.size() && i < offset;) {
    decode(text, i);
    ++count;
  }
  return count;
}

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool is_all_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_blank);
}

inline uint32_t saturating_add(uint32_t a, size_t b) {
  const uint64_t sum = static_cast<uint64_t>(a) + b;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// Version-4 UUIDs for the blocks of one reading, drawn from the kernel's generator many at a time: one
// system call per block would cost a large page more than the parse itself.
class IdSource {
 public:
  std::string next() {
    if (used_ == kBatch) refill();
    return uuid::v4_from(std::span<const uint8_t, 16>(pool_ + 16 * used_++, 16));
  }

 private:
  static constexpr size_t kBatch = 256;
  void refill() {
    uuid::fill_random(pool_);
    used_ = 0;
  }
  uint8_t pool_[16 * kBatch];
  size_t used_ = kBatch;
};

}  // namespace blocks
