/*
 * Builds the page by cycling through five kinds of block, with no randomness, so equal arguments
 * give equal text.
 */
#include "bench/support/varied_page.h"

namespace bench {

std::string varied_page(std::size_t bytes, int variant) {
  std::string text;
  // Size is checked only between blocks: the last one stays whole and may pass `bytes`, and 0
  // gives an empty page.
  for (int i = 0; text.size() < bytes; ++i) {
    switch (i % 5) {
      case 0:
        text += "## Seção " + std::to_string(i) + "\n\n";
        break;
      case 1:
        text += "Parágrafo " + std::to_string(variant) +
                " com **negrito**, *itálico* e `código`, longo o bastante para quebrar em várias linhas "
                "quando a coluna é estreita.\n\n";
        break;
      case 2:
        text += "- item um\n- item dois\n- [ ] tarefa\n\n";
        break;
      case 3:
        text += "> Uma citação curta.\n\n";
        break;
      default:
        text += "```cpp\nint main() { return " + std::to_string(i) + "; }\n```\n\n";
        break;
    }
  }
  return text;
}

}  // namespace bench
