#pragma once

// Byte offsets are the framework's currency; Qt counts UTF-16 code units. This table converts between
// the two for one string.

#include <QString>
#include <cstddef>
#include <string_view>
#include <vector>

namespace gui::qt {

class Utf16Map {
 public:
  explicit Utf16Map(std::string_view utf8);

  const QString& text() const { return text_; }
  // The UTF-16 offset of a byte offset; a byte inside a character maps to that character's start.
  int to_utf16(std::size_t byte_offset) const;
  // The byte offset of a UTF-16 offset; a unit inside a surrogate pair maps to the character's start.
  std::size_t to_byte(int utf16_offset) const;
  std::size_t byte_length() const { return utf16_at_byte_.size() - 1; }

 private:
  QString text_;
  std::vector<int> utf16_at_byte_;          // one entry per byte offset 0..=length
  std::vector<std::size_t> byte_at_utf16_;  // one entry per UTF-16 offset 0..=length
};

}  // namespace gui::qt
