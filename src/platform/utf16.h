#pragma once

// UTF-8 (our side: file paths, 8-bit texts) and UTF-16 (the control's and
// the facade's texts) conversions. Malformed input becomes U+FFFD; nothing
// throws.

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

// Appends one code point as UTF-8. A surrogate or a value beyond U+10FFFF
// is no character: nothing is appended and the result is false.
bool AppendUtf8(std::string& out, char32_t cp);

}  // namespace platform
