#pragma once

// UTF-8 (our side: file paths, 8-bit texts) and UTF-16 (the control's and
// the facade's texts) conversions. Malformed input becomes U+FFFD; nothing
// throws.

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Appends the UTF-8 bytes of one code point (U+0000..U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace platform
