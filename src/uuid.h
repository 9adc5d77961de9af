#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace uuid {

// A random version-4 UUID in the 36-character lower-case hyphenated form, from the kernel's CSPRNG.
std::string v4();

// Fills `bytes` from the kernel's CSPRNG, for callers that draw many identifiers at once.
void fill_random(std::span<uint8_t> bytes);

// The version-4 UUID made of 16 random bytes: the version and variant bits are set over them.
std::string v4_from(std::span<const uint8_t, 16> random);

}  // namespace uuid
