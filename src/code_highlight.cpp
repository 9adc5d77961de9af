#include "src/code_highlight.h"

namespace code_highlight {

std::string canonical(std::string_view) {
  return "text";
}
std::string label(std::string_view language) {
  return language.empty() ? std::string("Texto simples") : std::string(language);
}

}  // namespace code_highlight
