#include "src/mcp.h"

#include <cstdio>

namespace mcp {

Result<void> serve(store::Store store) {
  // The protocol is not served yet: consume the input so that callers see a clean end.
  (void)store;
  char buffer[4096];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
  if (std::ferror(stdin)) return fail("failed to read standard input");
  return {};
}

}  // namespace mcp
