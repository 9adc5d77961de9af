#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace input::indent {

// The indentation unit of a multi-line input: one tab with hard tabs, else `tab_size` blanks.
struct TabSize {
  size_t tab_size = 2;
  bool hard_tabs = false;

  std::string unit() const;
  // Columns of the line's leading indentation: a blank counts 1, a tab `tab_size`.
  size_t indent_count(std::string_view line) const;
  bool operator==(const TabSize&) const = default;
};

}  // namespace input::indent
