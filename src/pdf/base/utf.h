#pragma once

// Conversions between the library's UTF-16 texts (information values, file
// paths handed over by the facade) and UTF-8, the form file paths and XML
// take on this system.

#include <string>
#include <string_view>

namespace pdf {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD; with
// `replaceNoncharacters` so does every Unicode noncharacter (U+FDD0..U+FDEF
// and each U+xxFFFE / U+xxFFFF).
std::string Utf16ToUtf8(std::u16string_view text, bool replaceNoncharacters = false);

// UTF-8 to UTF-16. Each byte that does not start a well-formed sequence
// (overlong forms, surrogates, values above U+10FFFF, cut sequences)
// becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace pdf
