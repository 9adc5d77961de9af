#include "src/ui.h"

#include <cstdio>

namespace ui {

void run(store::Store store) {
  (void)store;
  std::fputs("velmora: the notes window is not built yet; use `velmora mcp` or `velmora db-path`\n", stderr);
}

}  // namespace ui
