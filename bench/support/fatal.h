#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {

// A fixture that cannot be set up leaves nothing to measure: say why and stop the program.
[[noreturn]] inline void fatal(std::string_view what) {
  std::fprintf(stderr, "benchmark setup failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace bench
