#pragma once

#include <string>
#include <string_view>

// Case mapping of UTF-8 text with ICU's full Unicode rules, for the searches that ignore case.
namespace text_case {

// Every letter in lower case, accented capitals included; accents stay. Text ICU cannot map is
// returned unchanged.
std::string to_lower(std::string_view text);
// Only A to Z in lower case, every other byte as it is: for names that are ASCII by definition (schemes,
// file extensions, tag and property names), whatever the locale.
std::string ascii_lower(std::string_view text);

}  // namespace text_case
