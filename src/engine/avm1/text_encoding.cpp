/*
 * Decodes and encodes UTF-8, converts to and from UTF-16 code units, counts those units, and turns
 * a movie's action-record bytes into UTF-8. One strict decoder, SequenceLength, is shared by all
 * of these, so conversion and counting agree on which bytes are invalid and read each such byte as
 * a single unit.
 */
#include "engine/avm1/text_encoding.h"

#include <cstring>

namespace engine::avm1 {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t SequenceLength(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t n;
  // min is the smallest code point each length may carry, which rejects overlong forms: C0 80
  // decodes to 0, which is below 0x80, so it fails.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

// Picks the byte count from the code point's range and puts the top bits in the lead byte.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: any high bit set means a non-ASCII byte.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy reads the eight bytes without needing them to be aligned.
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool IsValidUtf8(std::string_view text) {
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = SequenceLength(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string SourceTextToUtf8(std::string bytes, int version) {
  // Text from SWF 6 on is returned unchanged even when it is not valid UTF-8, and older text that
  // is valid UTF-8 is kept too. Otherwise each byte becomes the code point of the same value, so
  // 0xE9 becomes C3 A9.
  if (IsValidUtf8(bytes) || version >= 6) return bytes;
  std::string out;
  // Reserves room for half again the input, since only bytes from 0x80 up grow, each to two bytes.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = SequenceLength(text, i, cp);
    if (n == 0) {
      cp = static_cast<unsigned char>(text[i]);
      n = 1;
    }
    i += n;
    if (cp >= 0x10000) {
      // Code points above U+FFFF split into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
      // which gives D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t length = 0;
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = SequenceLength(text, i, cp);
    if (n == 0) {
      // An invalid byte counts as one unit, matching what Utf8ToUtf16 writes for it.
      cp = 0;
      n = 1;
    }
    i += n;
    length += cp >= 0x10000 ? 2 : 1;
  }
  return length;
}

}  // namespace engine::avm1
