#include "engine/parse/font_unicode.h"

#include <iconv.h>

#include <array>
#include <cstddef>
#include <optional>

namespace engine {

namespace {

constexpr int kFirstUnicodeVersion = 6;
constexpr int kDefineFontInfo2 = 62;

// The C library's converter from one code page to UTF-32; converts nothing
// when the system lacks the code page.
class CodePageDecoder {
 public:
  explicit CodePageDecoder(const char* codePage) : handle_(iconv_open("UTF-32LE", codePage)) {}
  ~CodePageDecoder() {
    if (Usable()) iconv_close(handle_);
  }
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // The one character the bytes stand for, or 0.
  char32_t Decode(const char* bytes, std::size_t count) {
    if (!Usable()) return 0;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    char* in = const_cast<char*>(bytes);
    std::array<unsigned char, 8> out{};
    char* outAt = reinterpret_cast<char*>(out.data());
    std::size_t inLeft = count, outLeft = out.size();
    if (iconv(handle_, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return 0;
    if (out.size() - outLeft != 4) return 0;  // no character, or more than one
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24));
  }

 private:
  bool Usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle_;
};

// Characters that name no glyph: controls, surrogates, non-characters.
char32_t Printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  if (c >= 0xD800 && c <= 0xDFFF) return 0;
  if (c == 0xFFFE || c == 0xFFFF) return 0;
  return c;
}

char32_t Decode(std::uint16_t code, CodeEncoding encoding, CodePageDecoder* decoder) {
  if (code < 0x80 || encoding == CodeEncoding::kUcs2) return Printable(code);
  if (encoding == CodeEncoding::kAnsi && code > 0xFF) return Printable(code);  // no ANSI code: UCS-2
  if (!decoder) return 0;
  // Shift-JIS: a single byte below 256, else a lead byte and a trail byte.
  const char bytes[2] = {static_cast<char>(code > 0xFF ? code >> 8 : code), static_cast<char>(code & 0xFF)};
  return Printable(code > 0xFF ? decoder->Decode(bytes, 2) : decoder->Decode(bytes + 1, 1));
}

const char* CodePageOf(CodeEncoding encoding) {
  switch (encoding) {
    case CodeEncoding::kAnsi:
      return "CP1252";
    case CodeEncoding::kShiftJis:
      return "CP932";
    case CodeEncoding::kUcs2:
      break;
  }
  return nullptr;
}

}  // namespace

CodeEncoding FontCodeEncoding(const Font& font, int swfVersion) {
  if (swfVersion >= kFirstUnicodeVersion || font.codeTag == kDefineFontInfo2) return CodeEncoding::kUcs2;
  return font.shiftJis ? CodeEncoding::kShiftJis : CodeEncoding::kAnsi;
}

char32_t CodeToUnicode(std::uint16_t code, CodeEncoding encoding) {
  const char* codePage = CodePageOf(encoding);
  if (!codePage || code < 0x80) return Decode(code, encoding, nullptr);
  CodePageDecoder decoder(codePage);
  return Decode(code, encoding, &decoder);
}

std::vector<char32_t> GlyphUnicode(const Font& font, int swfVersion) {
  std::vector<char32_t> unicode(font.glyphs.size(), 0);
  const CodeEncoding encoding = FontCodeEncoding(font, swfVersion);
  const char* codePage = CodePageOf(encoding);
  // One converter for the whole font, opened only when a code needs it.
  std::optional<CodePageDecoder> decoder;
  for (std::size_t i = 0; i < unicode.size() && i < font.codes.size(); ++i) {
    const std::uint16_t code = font.codes[i];
    if (codePage && code >= 0x80 && !decoder) decoder.emplace(codePage);
    unicode[i] = Decode(code, encoding, decoder ? &*decoder : nullptr);
  }
  return unicode;
}

}  // namespace engine
