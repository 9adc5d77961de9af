#include "src/uuid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace uuid {

void fill_random(std::span<uint8_t> bytes) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The kernel's generator has no failure mode on a supported system: identifiers that might
      // collide would be worse than stopping.
      std::abort();
    }
    filled += static_cast<size_t>(n);
  }
}

std::string v4_from(std::span<const uint8_t, 16> random) {
  std::array<uint8_t, 16> bytes;
  std::copy(random.begin(), random.end(), bytes.begin());
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

std::string v4() {
  std::array<uint8_t, 16> bytes;
  fill_random(bytes);
  return v4_from(bytes);
}

}  // namespace uuid
