/*
 * Finds a decimal number's order of magnitude in one left-to-right scan of its text, noting the
 * leading non-zero digit and the point as digit counts and then adding the written exponent.
 */
#include "base/decimal.h"

#include <algorithm>

namespace decimal {

std::optional<int64_t> leading_digit_exponent(std::string_view number) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  // The place of the leading non-zero digit among the mantissa's digits, and where the point stands.
  std::optional<int64_t> leading;
  std::optional<int64_t> point;
  int64_t digits = 0;
  for (; i < number.size() && (is_digit(number[i]) || number[i] == '.'); ++i) {
    if (number[i] == '.') {
      point = digits;
    } else {
      if (!leading && number[i] != '0') leading = digits;
      ++digits;
    }
  }
  if (!leading) return std::nullopt;
  int64_t exponent = 0;
  if (i < number.size()) {
    ++i;  // the exponent mark
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    constexpr int64_t kSaturated = int64_t{1} << 40;
    // The cap applies at every step, so exponent * 10 cannot overflow however many digits follow.
    for (; i < number.size() && is_digit(number[i]); ++i)
      exponent = std::min(exponent * 10 + (number[i] - '0'), kSaturated);
    if (negative) exponent = -exponent;
  }
  // Without a point, the count of digits stands in for it. "0.001e0" has point 1 and leading 3: 1
  // - 1 - 3 + 0 = -3.
  return point.value_or(digits) - 1 - *leading + exponent;
}

}  // namespace decimal
