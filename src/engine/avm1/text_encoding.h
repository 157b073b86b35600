#pragma once

// Text as scripts see it: strings are kept in UTF-8, while string
// functions count and index UTF-16 code units, as the player does from
// SWF 6 on.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::avm1 {

// A string of a movie's action records as UTF-8. Before SWF 6 they are in
// the system code page; bytes that are not valid UTF-8 are read as Latin-1.
std::string SourceTextToUtf8(std::string bytes, int version);

bool IsValidUtf8(std::string_view text);
bool IsAscii(std::string_view text);

// Invalid UTF-8 bytes decode as the Latin-1 character of the same value.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates are written as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Number of UTF-16 code units of UTF-8 text.
std::size_t Utf16Length(std::string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace engine::avm1
