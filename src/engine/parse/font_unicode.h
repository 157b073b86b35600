#pragma once

// What a font's character codes stand for in Unicode. A glyph's code comes
// from the font's own code table (DefineFont2, DefineFont3) or from the
// DefineFontInfo tag that names a DefineFont; how to read it depends on the
// movie's version and the font's flags:
//  - from SWF 6 on, and always for DefineFontInfo2, codes are UCS-2;
//  - before SWF 6 they are in the authoring system's code page: Shift-JIS
//    (Windows code page 932) when the font says so, otherwise ANSI, read as
//    Windows-1252. A code above 255 that is not Shift-JIS can only be UCS-2.
// The movie parser fills Font::unicode with this mapping; text layers and
// vector fonts read the Unicode of a glyph from there.

#include <cstdint>
#include <vector>

#include "engine/parse/font.h"

namespace engine {

enum class CodeEncoding : std::uint8_t { kUcs2, kAnsi, kShiftJis };

// How the codes of `font` are to be read in a movie of `swfVersion`.
CodeEncoding FontCodeEncoding(const Font& font, int swfVersion);

// The character a code stands for, or 0 when it stands for none: code 0,
// control characters, lone UTF-16 surrogates and codes the code page does
// not define.
char32_t CodeToUnicode(std::uint16_t code, CodeEncoding encoding);

// The character of every glyph of `font`, in glyph order (0 where the glyph
// has no code or its code stands for no character).
std::vector<char32_t> GlyphUnicode(const Font& font, int swfVersion);

}  // namespace engine
