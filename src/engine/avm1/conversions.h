#pragma once

// Number and string conversions that need no interpreter state.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::avm1 {

// As the player prints numbers: up to 15 significant digits, exponent
// form from 1e15 and below 1e-5 ("1e+21", "1.5e-7"), "NaN", "Infinity".
std::string NumberToString(double v);
// A number in another radix (Number.toString(radix)); integers only,
// like the player; other values fall back to decimal.
std::string NumberToString(double v, int radix);
// A string read as a number: decimal with optional exponent or "0x" hex,
// surrounding white space allowed. Otherwise NaN, or 0 in SWF 4.
double StringToNumber(std::string_view text, int version);
// ECMAScript ToInt32: wraps modulo 2^32; NaN and infinities give 0.
std::int32_t DoubleToInt32(double v);

}  // namespace engine::avm1
