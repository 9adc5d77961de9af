#pragma once

#include <string>

namespace uuid {

// A random version-4 UUID in the 36-character lower-case hyphenated form, from the kernel's CSPRNG.
std::string v4();

}  // namespace uuid
