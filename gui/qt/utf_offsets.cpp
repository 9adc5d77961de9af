/*
 * Translates between byte offsets in UTF-8 text and UTF-16 offsets in the QString made from it.
 * One pass over the bytes fills a table for each direction, each with an extra entry for the end,
 * so lookups are plain indexing with clamping.
 */
#include "gui/qt/utf_offsets.h"

namespace gui::qt {
namespace {

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xe) return 3;
  if ((lead >> 3) == 0x1e) return 4;
  // Stray continuation bytes and invalid leads count as one byte, so the scan still advances.
  return 1;
}

}  // namespace

Utf16Map::Utf16Map(std::string_view utf8)
    : text_(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) {
  utf16_at_byte_.assign(utf8.size() + 1, 0);
  byte_at_utf16_.reserve(static_cast<std::size_t>(text_.size()) + 1);
  int unit = 0;
  std::size_t byte = 0;
  while (byte < utf8.size()) {
    std::size_t length = sequence_length(static_cast<unsigned char>(utf8[byte]));
    // A sequence cut off by the end of the text is shortened to the bytes left.
    if (byte + length > utf8.size()) length = utf8.size() - byte;
    // Four-byte sequences become a surrogate pair. For characters of 1, 2 and 4 bytes the tables
    // are 0,1,1,2,2,2,2,4 by byte and 0,1,3,3,7 by unit; both halves of the pair map to its first
    // byte.
    const int units = length == 4 ? 2 : 1;
    for (std::size_t i = 0; i < length; ++i) utf16_at_byte_[byte + i] = unit;
    for (int i = 0; i < units; ++i) byte_at_utf16_.push_back(byte);
    byte += length;
    unit += units;
  }
  utf16_at_byte_[utf8.size()] = unit;
  // fromUtf8 may have produced a different count for malformed input; keep the table total either way.
  while (static_cast<qsizetype>(byte_at_utf16_.size()) < text_.size()) byte_at_utf16_.push_back(utf8.size());
  byte_at_utf16_.push_back(utf8.size());
}

int Utf16Map::to_utf16(std::size_t byte_offset) const {
  if (byte_offset >= utf16_at_byte_.size()) return utf16_at_byte_.back();
  return utf16_at_byte_[byte_offset];
}

std::size_t Utf16Map::to_byte(int utf16_offset) const {
  if (utf16_offset <= 0) return 0;
  if (static_cast<std::size_t>(utf16_offset) >= byte_at_utf16_.size()) return byte_at_utf16_.back();
  return byte_at_utf16_[static_cast<std::size_t>(utf16_offset)];
}

}  // namespace gui::qt
