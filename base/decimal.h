#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The size of a decimal number read from its text, for numbers too large or too small for a float or
// a double: which of the two it is, where the parser only says "out of range".
namespace decimal {

// The power of ten of the leading non-zero digit of `number` (an optional sign, digits with an optional
// point, an optional exponent; already known to be one): 2 for "123", -3 for "0.001e0", 400 for "1e400".
// None when every digit is zero. Exponents far beyond any float's saturate, so the sign stays right.
std::optional<int64_t> leading_digit_exponent(std::string_view number);

}  // namespace decimal
