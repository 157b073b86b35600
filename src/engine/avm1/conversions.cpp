/*
 * Converts between doubles, strings and 32-bit integers the way the player's scripts see them.
 * NumberToString prints integers plainly and everything else with %.15g, then strips exponent
 * zeros. The radix form relies on DoubleToInt32 for negative numbers and falls back to decimal.
 * StringToNumber accepts only trimmed hex or decimal text, and the SWF version picks the failure
 * value.
 */
#include "engine/avm1/conversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine::avm1 {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The player's exponents carry no leading zeros: "1e-05" becomes "1e-5".
std::string TrimExponent(std::string s) {
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  // Skips the 'e' and the sign that %g always writes after it. For "1e-05", e is 1 and the zeros
  // start at 3, so one '0' is erased, giving "1e-5". The loop stops one short of the end, so at
  // least one digit stays.
  std::size_t digits = e + 2;
  std::size_t first = digits;
  while (first + 1 < s.size() && s[first] == '0') ++first;
  s.erase(digits, first - digits);
  return s;
}

}  // namespace

std::string NumberToString(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  char buffer[64];
  // Whole numbers below 1e15 print with no fraction or exponent. 1e15 itself goes on to %.15g,
  // which writes "1e+15".
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return TrimExponent(buffer);
}

std::string NumberToString(double v, int radix) {
  if (radix == 10 || radix < 2 || radix > 36 || !std::isfinite(v)) return NumberToString(v);
  const double t = std::trunc(v);
  // Beyond 2^53 not every integer is a double, so such values print in decimal.
  if (std::fabs(t) > 9007199254740992.0) return NumberToString(v);
  // Negative numbers print as their 32-bit two's complement, as the player does.
  std::uint64_t n;
  // Fractions were truncated above, so 2.7 in radix 2 prints "10". For -255 in radix 16,
  // DoubleToInt32 gives -255, which as uint32 is 0xffffff01 and prints "ffffff01".
  if (t < 0) n = static_cast<std::uint32_t>(DoubleToInt32(t));
  else n = static_cast<std::uint64_t>(t);
  if (n == 0) return "0";
  std::string out;
  while (n) {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % static_cast<unsigned>(radix)]);
    n /= static_cast<unsigned>(radix);
  }
  return out;
}

double StringToNumber(std::string_view text, int version) {
  const double fail = version <= 4 ? 0.0 : std::nan("");
  std::size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  std::string s(text.substr(b, e - b));
  if (s.empty()) return fail;
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  // Needs at least one character after "0x". The sign applies to the result, so "-0x10" gives -16.
  // A bare "0x" falls through to the decimal branch, where it fails.
  if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    double v = 0;
    for (std::size_t k = i + 2; k < s.size(); ++k) {
      const char c = s[k];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return fail;
      v = v * 16 + digit;
    }
    return negative ? -v : v;
  }
  // Decimal: digits, an optional fraction and exponent; nothing else.
  std::size_t k = i;
  bool digits = false;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, digits = true;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, digits = true;
  }
  // ".5" and "5." pass, while "." and "e5" fail. An exponent needs digits, so "1e" and "1e+" fail
  // too.
  if (!digits) return fail;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    std::size_t x = k + 1;
    if (x < s.size() && (s[x] == '+' || s[x] == '-')) ++x;
    if (x >= s.size() || s[x] < '0' || s[x] > '9') return fail;
    while (x < s.size() && s[x] >= '0' && s[x] <= '9') ++x;
    k = x;
  }
  if (k != s.size()) return fail;
  return std::strtod(s.c_str(), nullptr);
}

std::int32_t DoubleToInt32(double v) {
  if (!std::isfinite(v)) return 0;
  const double t = std::trunc(v);
  if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<std::int32_t>(t);
  // fmod keeps the sign of t, so negatives are shifted into [0, 2^32) before the unsigned cast.
  // 2^32+5 gives 5, -2147483649 gives 2147483647, and 2147483648 gives -2147483648.
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

}  // namespace engine::avm1
