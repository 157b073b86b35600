// Recursive-descent parser for PDF object text.
//
// Positions are 1-based as in the rules this parser keeps: P is the next
// byte to read, L the text's length, and "remaining" is L - P. Much of the
// acceptance logic hangs on these exact comparisons (for example the last
// byte of the text is never skipped as white space), so they are written out
// rather than folded into iterator idioms.

#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>

#include "pdf/objects/pdf_structure.h"

namespace pdf {

namespace {

bool IsWhiteSpace(unsigned char c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// The closing brace is deliberately not a delimiter.
bool IsDelimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '/': case '%': case '{':
      return true;
    default:
      return false;
  }
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fraction digits beyond this many cannot change a double.
constexpr int kMaxFractionDigits = 40;

long double ClampToDouble(long double value) {
  constexpr long double kMax = std::numeric_limits<double>::max();
  if (value > kMax) return std::numeric_limits<double>::infinity();
  if (value < -kMax) return -std::numeric_limits<double>::infinity();
  return value;
}

// Decimal reader: leading spaces, any number of "-", integer digits, and
// after a "." fraction digits. No "+", no exponent.
long double ReadDecimal(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && token[i] == ' ') ++i;
  bool negative = false;
  while (i < token.size() && token[i] == '-') {
    negative = true;
    ++i;
  }
  long double integer = 0.0L;
  while (i < token.size() && IsDigit(static_cast<unsigned char>(token[i]))) {
    integer = integer * 10.0L + (token[i] - '0');
    ++i;
  }
  long double fraction = 0.0L;
  if (i < token.size() && token[i] == '.') {
    ++i;
    long double digits = 0.0L;
    long double scale = 1.0L;
    int count = 0;
    while (i < token.size() && IsDigit(static_cast<unsigned char>(token[i]))) {
      if (count < kMaxFractionDigits) {
        digits = digits * 10.0L + (token[i] - '0');
        scale *= 10.0L;
        ++count;
      }
      ++i;
    }
    fraction = digits / scale;
  }
  const long double value = integer + fraction;
  return negative ? -value : value;
}

// An optionally signed decimal integer that fits in T, or nullopt.
template <class T>
std::optional<T> ReadInteger(std::string_view token) {
  if (token.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (token[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i == token.size()) return std::nullopt;
  // Accumulate towards the negative side, which has the larger range.
  T value = 0;
  for (; i < token.size(); ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (!IsDigit(c)) return std::nullopt;
    const T digit = static_cast<T>(c - '0');
    if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::nullopt;
    value = static_cast<T>(value * 10 - digit);
  }
  if (!negative) {
    if (value == std::numeric_limits<T>::min()) return std::nullopt;
    value = static_cast<T>(-value);
  }
  return value;
}

// A generation read with a decimal point: truncated towards zero, 0 when
// that is not a 32-bit integer (as for one read without a point).
long double GenerationFromDecimal(long double value) {
  const long double whole = std::trunc(value);
  return whole >= 0 && whole <= std::numeric_limits<std::int32_t>::max() ? whole : 0;
}

// A reference's number: the value truncated towards zero, taken as the low
// 32 bits of its 64-bit form (saturated when even that does not fit).
std::int32_t TruncateToInt32(long double value) {
  if (std::isnan(value)) return 0;
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  long long whole;
  if (value >= kLimit) {
    whole = std::numeric_limits<long long>::max();
  } else if (value < -kLimit) {
    whole = std::numeric_limits<long long>::min();
  } else {
    whole = static_cast<long long>(std::trunc(value));
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(whole)));
}

class TObjectParser {
 public:
  TObjectParser(TPDFStructure& structure, std::string_view text)
      : FStructure(structure), FText(text), L(text.size()) {}

  // Runs one top-level parse from 1-based position `start`; the object or
  // nullptr, with the cursor left in P.
  TPDFObject* ParseTop(std::size_t start) {
    P = start;
    SkipWhiteSpaceAndComments();
    return ParseOne(0);
  }

  std::size_t Position() const { return P; }

 private:
  unsigned char At(std::size_t position) const { return static_cast<unsigned char>(FText[position - 1]); }
  std::size_t Remaining() const { return L - P; }  // only used while P <= L

  void SkipWhiteSpaceAndComments() {
    for (;;) {
      while (P < L && IsWhiteSpace(At(P))) ++P;
      while (P < L && At(P) == '%') {
        while (P < L && At(P) != '\n' && At(P) != '\r') ++P;
      }
      if (P < L && (IsWhiteSpace(At(P)) || At(P) == '%')) continue;
      return;
    }
  }

  // The next object at P, or nullptr ("nothing") with P unchanged.
  TPDFObject* ParseOne(int depth) {
    if (P > L) return nullptr;
    const unsigned char c = At(P);
    if (Remaining() >= 3 && c == '<' && At(P + 1) == '<') {
      return depth < kMaxParseDepth ? ParseDictionary(depth + 1) : nullptr;
    }
    if (Remaining() >= 1 && c == '[') {
      return depth < kMaxParseDepth ? ParseArray(depth + 1) : nullptr;
    }
    if (TPDFObject* keyword = ParseKeyword()) return keyword;
    if (c == '-' || c == '.' || IsDigit(c)) return ParseNumberOrReference();
    if (Remaining() >= 1 && c == '(') return ParseLiteralString();
    if (Remaining() >= 1 && c == '<') return ParseHexString();
    if (Remaining() >= 1 && c == '/') return ParseName();
    return nullptr;
  }

  TPDFObject* ParseDictionary(int depth) {
    P += 2;
    TPDFDictionary* dictionary = FStructure.MakeDictionary();
    for (;;) {
      SkipWhiteSpaceAndComments();
      TPDFObject* key = ParseOne(depth);
      SkipWhiteSpaceAndComments();
      TPDFObject* value = ParseOne(depth);
      auto* name = PdfAs<TPDFName>(key);
      if (name == nullptr || value == nullptr) break;
      dictionary->PutPair(name, value);
    }
    if (P < L && At(P) == '>' && At(P + 1) == '>') P += 2;
    dictionary->SetChanged(false);
    return dictionary;
  }

  TPDFObject* ParseArray(int depth) {
    P += 1;
    TPDFArray* array = FStructure.MakeArray();
    bool first = true;
    for (;;) {
      SkipWhiteSpaceAndComments();
      TPDFObject* element = ParseOne(depth);
      if (element == nullptr) break;
      array->Add(element);
      if (first) {
        first = false;
        // Arrays of references (page lists) are sized once from the "R"
        // bytes up to the closing bracket.
        if (element->Kind() == TPDFObjectKind::IndRef && P < L && At(P) != ']') {
          array->ReserveCapacity(CountReferenceMarks(P + 1));
        }
      }
    }
    if (P <= L && At(P) == ']') P += 1;
    array->SetChanged(false);
    return array;
  }

  // Number of "R" bytes from `from` up to the first "]" or the end.
  // Arrays start at ever later positions within one parse, so a window
  // that only slides forward answers every call in linear total time, even
  // for text with many unclosed arrays.
  std::int32_t CountReferenceMarks(std::size_t from) {
    if (FWindowEnd < from) {
      FWindowStart = FWindowEnd = from;
      FWindowCount = 0;
    }
    while (FWindowStart < from) {
      if (At(FWindowStart) == 'R') --FWindowCount;
      ++FWindowStart;
    }
    while (FWindowEnd <= L && At(FWindowEnd) != ']') {
      if (At(FWindowEnd) == 'R') ++FWindowCount;
      ++FWindowEnd;
    }
    return static_cast<std::int32_t>(FWindowCount);
  }

  TPDFObject* ParseKeyword() {
    static constexpr std::string_view kTrue = "true";
    static constexpr std::string_view kFalse = "false";
    static constexpr std::string_view kNull = "null";
    for (std::string_view keyword : {kTrue, kFalse, kNull}) {
      if (FText.substr(P - 1, keyword.size()) != keyword) continue;
      const std::size_t after = P + keyword.size();
      if (after - 1 != L && !(after <= L && (IsWhiteSpace(At(after)) || IsDelimiter(At(after))))) {
        continue;
      }
      P = after;
      TPDFObject* object = nullptr;
      if (keyword == kNull) {
        object = FStructure.MakeNull();
      } else {
        object = FStructure.MakeBoolean(keyword == kTrue);
      }
      object->SetChanged(false);
      return object;
    }
    return nullptr;
  }

  // The end (exclusive, 1-based) of a number token starting at P.
  std::size_t ScanNumberToken(bool& sawExponent) const {
    std::size_t i = P + 1;
    bool sawPoint = At(P) == '.';
    sawExponent = false;
    while (i <= L) {
      const unsigned char c = At(i);
      if (IsDigit(c)) {
        // accepted
      } else if (c == 'E') {
        sawExponent = true;
      } else if (c == '.' && !sawPoint) {
        sawPoint = true;
      } else {
        break;
      }
      ++i;
    }
    if (sawExponent) {
      // Again, loosely, so that the exponent's sign is part of the token.
      i = P + 1;
      while (i <= L) {
        const unsigned char c = At(i);
        if (!(IsDigit(c) || c == '.' || c == '-' || c == 'E')) break;
        ++i;
      }
    }
    return i;
  }

  static std::string Normalise(std::string_view token) {
    std::string text(token);
    if (!text.empty() && text.front() == '.') text.insert(text.begin(), '0');
    if (!text.empty() && text.back() == '.') text.push_back('0');
    return text;
  }

  static long double NumberValue(const std::string& token, bool hasExponent) {
    if (hasExponent) {
      const std::size_t e = token.find('E');
      const long double mantissa = ReadDecimal(std::string_view(token).substr(0, e));
      const long long power = ReadInteger<long long>(std::string_view(token).substr(e + 1)).value_or(0);
      if (power == 0 || mantissa == 0.0L) return mantissa;
      // Beyond this the result is 0 or infinite either way.
      const long long bounded = power > 10000 ? 10000 : (power < -10000 ? -10000 : power);
      return ClampToDouble(mantissa * std::pow(10.0L, static_cast<long double>(bounded)));
    }
    if (token.find('.') != std::string::npos || token.size() > 8) {
      return ClampToDouble(ReadDecimal(token));
    }
    return ReadInteger<std::int32_t>(token).value_or(0);
  }

  TPDFObject* ParseNumberOrReference() {
    bool hasExponent = false;
    const std::size_t end = ScanNumberToken(hasExponent);
    const std::string_view raw = FText.substr(P - 1, end - P);
    const bool hasPoint = raw.find('.') != std::string_view::npos;
    const long double first = NumberValue(Normalise(raw), hasExponent);
    P = end;
    const std::size_t afterFirst = P;

    if (!hasPoint) {
      SkipWhiteSpaceAndComments();
      if (P <= L && IsDigit(At(P))) {
        std::size_t i = P;
        bool sawPoint = false;
        while (i <= L && (IsDigit(At(i)) || (At(i) == '.' && !sawPoint))) {
          if (At(i) == '.') sawPoint = true;
          ++i;
        }
        const std::string second = Normalise(FText.substr(P - 1, i - P));
        // A generation that is no 32-bit integer reads as 0, written or
        // not with a point: wrapped into 32 bits it could turn negative,
        // and "n -g R" would not read back as a reference.
        const long double generation =
            sawPoint ? GenerationFromDecimal(ReadDecimal(second))
                     : static_cast<long double>(ReadInteger<std::int32_t>(second).value_or(0));
        P = i;
        SkipWhiteSpaceAndComments();
        if (P <= L && At(P) == 'R') {
          P += 1;
          TPDFObject* reference =
              FStructure.MakeReference(TruncateToInt32(first), TruncateToInt32(generation));
          reference->SetChanged(false);
          return reference;
        }
      }
    }
    P = afterFirst;
    TPDFObject* number = FStructure.MakeNumber(static_cast<double>(first));
    number->SetChanged(false);
    return number;
  }

  TPDFObject* ParseLiteralString() {
    // Find the matching parenthesis first; an unbalanced string is nothing.
    std::size_t i = P + 1;
    int depth = 1;
    for (; i <= L; ++i) {
      const unsigned char c = At(i);
      if (c == '\\' && i < L - 1) {
        const unsigned char next = At(i + 1);
        if (next == '(' || next == ')' || next == '\\') {
          ++i;
          continue;
        }
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) break;
      }
    }
    if (depth > 0) return nullptr;
    const std::string_view content = FText.substr(P, i - P - 1);
    P = i + 1;
    TPDFString* string = FStructure.MakeString(Unescape(content), kLiteralString);
    string->SetChanged(false);
    return string;
  }

  static std::string Unescape(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    const std::size_t n = content.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(content[i]);
      if (c == '\r') {
        out.push_back('\n');
        if (i + 1 < n && content[i + 1] == '\n') ++i;
        continue;
      }
      if (c != '\\' || i + 1 >= n) {
        out.push_back(static_cast<char>(c));
        continue;
      }
      const auto next = static_cast<unsigned char>(content[i + 1]);
      if (IsDigit(next)) {
        unsigned value = 0;
        std::size_t j = i + 1;
        for (int k = 0; k < 3 && j < n && IsDigit(static_cast<unsigned char>(content[j])); ++k, ++j) {
          value = value * 8 + static_cast<unsigned>(content[j] - '0');
        }
        out.push_back(static_cast<char>(value & 0xFF));
        i = j - 1;
        continue;
      }
      switch (next) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case '(': case ')': case '\\': out.push_back(static_cast<char>(next)); break;
        case '\n': break;
        case '\r':
          if (i + 2 < n && content[i + 2] == '\n') ++i;
          break;
        default:
          out.push_back('\\');
          out.push_back(static_cast<char>(next));
          break;
      }
      ++i;
    }
    return out;
  }

  TPDFObject* ParseHexString() {
    const std::size_t close = FText.find('>', P);  // 0-based index of the ">"
    std::string_view content;
    if (close == std::string_view::npos) {
      content = FText.substr(P, L - 1 - P);
      P = L + 1;
    } else {
      content = FText.substr(P, close - P);
      P = close + 2;
    }
    std::string digits;
    digits.reserve(content.size() + 1);
    for (char c : content) {
      if (HexValue(static_cast<unsigned char>(c)) >= 0) digits.push_back(c);
    }
    if (digits.size() % 2 != 0) digits.push_back('0');
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      bytes.push_back(static_cast<char>(HexValue(static_cast<unsigned char>(digits[i])) * 16 +
                                        HexValue(static_cast<unsigned char>(digits[i + 1]))));
    }
    TPDFString* string = FStructure.MakeString(bytes, kHexString);
    string->SetChanged(false);
    return string;
  }

  TPDFObject* ParseName() {
    std::size_t end = P + 1;
    while (end <= L && !IsWhiteSpace(At(end)) && !IsDelimiter(At(end))) ++end;
    const std::string_view raw = FText.substr(P, end - P - 1);
    P = end;
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '#' && i + 2 < raw.size()) {
        const int high = HexValue(static_cast<unsigned char>(raw[i + 1]));
        const int low = HexValue(static_cast<unsigned char>(raw[i + 2]));
        if (high >= 0 && low >= 0) {
          text.push_back(static_cast<char>(high * 16 + low));
          i += 2;
          continue;
        }
      }
      text.push_back(raw[i]);
    }
    TPDFName* name = FStructure.MakeName(text);
    name->SetChanged(false);
    return name;
  }

  TPDFStructure& FStructure;
  std::string_view FText;
  const std::size_t L;
  std::size_t P = 1;
  std::size_t FWindowStart = 0;
  std::size_t FWindowEnd = 0;
  std::size_t FWindowCount = 0;
};

}  // namespace

TPDFObject* TPDFStructure::ParseObjectAt(std::string_view text, std::size_t start, std::size_t& consumed) {
  consumed = 0;
  TPDFObject* result = nullptr;
  if (!text.empty() && start <= text.size()) {
    try {
      TObjectParser parser(*this, text);
      result = parser.ParseTop(start + 1);
      consumed = parser.Position() - (start + 1);
    } catch (const std::exception&) {
      result = nullptr;
    }
  }
  if (result == nullptr) result = MakeNull();
  return result;
}

TPDFObject* TPDFStructure::ParseObject(std::string_view text) {
  std::size_t consumed = 0;
  return ParseObjectAt(text, 0, consumed);
}

}  // namespace pdf
