// Numbers beyond a double's range in a line of JSON, found outside strings and written anew so that
// the parser reads the line.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/decimal.h"
#include "src/mcp_internal.h"

namespace mcp {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The end of the number that starts at `at` (a minus sign or a digit), as far as the number grammar
// reaches; malformed numbers are the parser's to refuse.
size_t number_end(std::string_view line, size_t at) {
  const auto digits = [&](size_t i) {
    while (i < line.size() && is_digit(line[i])) ++i;
    return i;
  };
  size_t i = digits(line[at] == '-' ? at + 1 : at);
  if (i < line.size() && line[i] == '.') i = digits(i + 1);
  if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
    ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    i = digits(i);
  }
  return i;
}

// Whether the text is one number as the JSON grammar writes it: no leading zero, and digits after a
// point and in an exponent. Only such a number may be written anew: any other text stays for the
// parser to refuse.
bool is_json_number(std::string_view text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - from;
  };
  const size_t integer_start = i;
  const size_t integer_digits = digits();
  if (integer_digits == 0 || (integer_digits > 1 && text[integer_start] == '0')) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// Whether a number written in the number grammar lies beyond the largest double. A number outside a
// double's range lies beyond its largest value when its leading digit stands at the units place or
// above, and below its smallest one otherwise.
bool beyond_largest_double(std::string_view number) {
  double value = 0;
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec !=
      std::errc::result_out_of_range)
    return false;
  const std::optional<int64_t> leading = decimal::leading_digit_exponent(number);
  return leading && *leading >= 0;
}

}  // namespace

std::string tame_wide_numbers(std::string_view line, std::vector<WideNumber>& wide) {
  std::string tamed;
  size_t copied = 0;
  size_t ordinal = 0;
  scan_outside_strings(line, [&](size_t i) {
    const char c = line[i];
    if (c != '-' && !is_digit(c)) return i + 1;
    const size_t end = number_end(line, i);
    const std::string_view number = line.substr(i, end - i);
    if (is_json_number(number) && beyond_largest_double(number)) {
      const bool negative = c == '-';
      wide.push_back({ordinal, negative, std::string(number)});
      tamed.append(line.substr(copied, i - copied)).append(negative ? "-1e308" : "1e308");
      copied = end;
    }
    ++ordinal;
    return std::max(end, i + 1);
  });
  // Most lines that the parser refused hold no such number and are not copied.
  if (copied == 0) return tamed;
  tamed.append(line.substr(copied));
  return tamed;
}

}  // namespace mcp
