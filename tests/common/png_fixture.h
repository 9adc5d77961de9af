// PNG bytes made by hand for image-loading tests: a header that claims any size with no pixels behind it.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

inline std::uint32_t png_crc32(const std::string& data) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

inline std::string png_chunk(const std::string& type_and_data) {
  return big_endian(static_cast<std::uint32_t>(type_and_data.size() - 4)) + type_and_data +
         big_endian(png_crc32(type_and_data));
}

// A PNG whose header claims width x height pixels, followed by an empty pixel-data chunk: the header
// reads fine, decoding it would allocate the full picture.
inline std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         png_chunk("IHDR" + big_endian(width) + big_endian(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         png_chunk("IDAT");
}

}  // namespace testing_support
