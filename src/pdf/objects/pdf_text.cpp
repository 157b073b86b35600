// PDF syntax of every object kind, the number formatter and the frame of an
// indirect object.

#include "pdf/objects/pdf_text.h"

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "pdf/objects/pdf_object.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Arrays break their line after the element that carries the line past
// this many bytes.
constexpr std::size_t kArrayLineWidth = 80;

void AppendHexByte(std::string& out, unsigned char byte) {
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

bool NameNeedsEscape(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F) return true;
  switch (byte) {
    case '/': case '(': case ')': case '#': case '%':
    case '[': case ']': case '{': case '}': case '<': case '>':
      return true;
    default:
      return false;
  }
}

// The escape letter of a byte in a literal string, or 0 when it is written
// as it is.
char LiteralEscape(unsigned char byte) {
  switch (byte) {
    case 0x08: return 'b';
    case 0x09: return 't';
    case 0x0A: return 'n';
    case 0x0C: return 'f';
    case 0x0D: return 'r';
    case '(': return '(';
    case ')': return ')';
    case '\\': return '\\';
    default: return 0;
  }
}

bool EndsWithLineFeed(const std::string& text) { return !text.empty() && text.back() == '\n'; }

// 10^p in extended precision; exact for the precisions in use (p <= 27).
long double PowerOfTen(std::int32_t p) {
  if (p > 27) return std::pow(10.0L, static_cast<long double>(p));
  long double result = 1.0L;
  for (std::int32_t i = 0; i < p; ++i) result *= 10.0L;
  return result;
}

// The nearest integer of a value known to be finite, clamped to the signed
// 64-bit range.
long long ClampedRound(long double value) {
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  if (value >= kLimit) return std::numeric_limits<long long>::max();
  if (value < -kLimit) return std::numeric_limits<long long>::min();
  return std::llrint(value);
}

}  // namespace

std::string FormatPdfNumber(double value, std::int32_t precision) {
  std::string text;
  AppendPdfNumber(text, value, precision);
  return text;
}

void AppendPdfNumber(std::string& out, double value, std::int32_t precision) {
  if (std::isnan(value)) {
    out.push_back('0');
    return;
  }
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  long long n = 0;
  std::size_t places = 0;  // decimals n carries
  if (precision < 1) {
    n = ClampedRound(std::isinf(value) ? (value > 0 ? kLimit : -kLimit) : static_cast<long double>(value));
  } else {
    const long double scaled = static_cast<long double>(value) * PowerOfTen(precision);
    if (std::isnan(scaled)) {  // 0 times an overflowing power
      out.push_back('0');
      return;
    }
    // No fixed-point form fits: the integer is all that can be said.
    if (!(scaled < kLimit && scaled >= -kLimit)) return AppendPdfNumber(out, value, 0);
    n = std::llrint(scaled);
    places = static_cast<std::size_t>(precision);
  }
  if (n == 0) {
    out.push_back('0');
    return;
  }
  // The digits of |n|, least significant first.
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  char digits[20];
  std::size_t count = 0;
  for (; magnitude != 0; magnitude /= 10) digits[count++] = static_cast<char>('0' + magnitude % 10);
  // Decimals that are trailing zeros are left out (the leading digit is
  // never 0, so they stop inside the digits).
  std::size_t dropped = 0;
  while (dropped < places && dropped < count && digits[dropped] == '0') ++dropped;
  if (n < 0) out.push_back('-');
  if (count > places) {
    for (std::size_t i = count; i-- > places;) out.push_back(digits[i]);
  } else {
    out.push_back('0');
  }
  if (dropped == places) return;
  out.push_back('.');
  for (std::size_t i = places; i-- > dropped;) out.push_back(i < count ? digits[i] : '0');
}

std::string FormatIndirectObject(std::int32_t number, std::int32_t generation,
                                 const TPDFObject& payload) {
  std::string text = std::to_string(number);
  text.push_back(' ');
  text.append(std::to_string(generation));
  text.append(" obj\n");
  payload.AppendPdfText(text);
  if (!EndsWithLineFeed(text)) text.push_back('\n');
  text.append("endobj\n");
  return text;
}

void TPDFNull::AppendPdfText(std::string& out) const { out.append("null"); }

void TPDFBoolean::AppendPdfText(std::string& out) const {
  out.append(FBoolValue ? "true" : "false");
}

void TPDFNumeric::AppendPdfText(std::string& out) const {
  out.append(FormatPdfNumber(FNumber, OwnerStructure().Precision()));
}

void TPDFIndRef::AppendPdfText(std::string& out) const {
  out.append(std::to_string(FRefNumber));
  out.push_back(' ');
  out.append(std::to_string(FRefGeneration));
  out.append(" R");
}

void TPDFName::AppendPdfText(std::string& out) const {
  out.push_back('/');
  for (char c : FNameText) {
    const auto byte = static_cast<unsigned char>(c);
    if (NameNeedsEscape(byte)) {
      out.push_back('#');
      AppendHexByte(out, byte);
    } else {
      out.push_back(c);
    }
  }
}

void TPDFString::AppendPdfText(std::string& out) const {
  if (FStringForm == kLiteralString) {
    // Sized first so the text is filled without regrowing.
    std::size_t size = 2;
    for (char c : FBytes) size += LiteralEscape(static_cast<unsigned char>(c)) != 0 ? 2 : 1;
    out.reserve(out.size() + size);
    out.push_back('(');
    for (char c : FBytes) {
      const char escape = LiteralEscape(static_cast<unsigned char>(c));
      if (escape != 0) {
        out.push_back('\\');
        out.push_back(escape);
      } else {
        out.push_back(c);
      }
    }
    out.push_back(')');
  } else if (FStringForm == kHexString) {
    out.reserve(out.size() + FBytes.size() * 2 + 2);
    out.push_back('<');
    for (char c : FBytes) AppendHexByte(out, static_cast<unsigned char>(c));
    out.push_back('>');
  }
}

void TPDFArray::AppendPdfText(std::string& out) const {
  TWalkGuard guard(*this);
  if (!guard.Entered()) throw std::runtime_error("PDF array contains itself");
  std::size_t mark = out.size();
  out.append("[ ");
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TPDFObject* e = FElements[static_cast<std::size_t>(i)];
    if (e != nullptr) e->AppendPdfText(out);
    if (!EndsWithLineFeed(out)) out.push_back(' ');
    if (out.size() - mark > kArrayLineWidth) {
      out.push_back('\n');
      mark = out.size();
    }
  }
  out.push_back(']');
}

void TPDFDictionary::AppendPdfText(std::string& out) const {
  TWalkGuard guard(*this);
  if (!guard.Entered()) throw std::runtime_error("PDF dictionary contains itself");
  out.append("<<\n");
  for (const auto& [key, value] : FPairs) {
    const std::size_t pairStart = out.size();
    try {
      if (key != nullptr) key->AppendPdfText(out);
      out.push_back(' ');
      if (value != nullptr) value->AppendPdfText(out);
      if (!EndsWithLineFeed(out)) out.push_back('\n');
    } catch (const std::exception&) {
      // One bad pair must not lose the rest: it becomes a comment line.
      out.resize(pairStart);
      out.append("% bug \n");
    }
  }
  out.append(">>\n");
}

void TPDFStream::AppendPdfText(std::string& out) const {
  TWalkGuard guard(*this);
  if (!guard.Entered()) throw std::runtime_error("PDF stream contains itself");
  FStreamDict->AppendPdfText(out);
  out.reserve(out.size() + RawDataSize() + 17);
  out.append("stream\n");
  if (FSpill == nullptr) {
    out.append(FStreamData);
  } else if (!FSpill->ReadInto(FSpilledBlock, out)) {
    throw std::runtime_error("PDF stream data cannot be read back from " + FSpill->Path());
  }
  out.append("\nendstream");
}

}  // namespace pdf
