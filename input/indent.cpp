#include "input/indent.h"

namespace input::indent {

std::string TabSize::unit() const {
  return hard_tabs ? std::string("\t") : std::string(tab_size, ' ');
}

size_t TabSize::indent_count(std::string_view line) const {
  size_t count = 0;
  for (const char c : line) {
    if (c == ' ') {
      count += 1;
    } else if (c == '\t') {
      count += tab_size;
    } else {
      break;
    }
  }
  return count;
}

}  // namespace input::indent
