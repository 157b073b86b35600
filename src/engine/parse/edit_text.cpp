/*
 * Reads DefineEditText's fields in tag order: bounds, two flag bytes, then only the optional
 * fields whose flags are set, then the variable name and the text. Strings are kept as raw bytes;
 * utf8 follows the movie version.
 */
#include "engine/parse/edit_text.h"

namespace engine {

EditText ParseDefineEditText(BitReader& in, int movieVersion) {
  EditText t;
  t.utf8 = movieVersion >= 6;
  t.bounds = ReadRect(in);
  const std::uint8_t flags1 = in.U8();
  const std::uint8_t flags2 = in.U8();
  const bool hasText = flags1 & 0x80;
  t.wordWrap = flags1 & 0x40;
  t.multiline = flags1 & 0x20;
  t.password = flags1 & 0x10;
  t.readOnly = flags1 & 0x08;
  const bool hasColor = flags1 & 0x04;
  const bool hasMaxLength = flags1 & 0x02;
  const bool hasFont = flags1 & 0x01;
  const bool hasFontClass = flags2 & 0x80;
  t.autoSize = flags2 & 0x40;
  const bool hasLayout = flags2 & 0x20;
  t.noSelect = flags2 & 0x10;
  t.border = flags2 & 0x08;
  t.wasStatic = flags2 & 0x04;
  t.html = flags2 & 0x02;
  t.useOutlines = flags2 & 0x01;

  if (hasFont) t.fontId = in.U16();
  if (hasFontClass) t.fontClass = in.String();
  // A height follows either a font id or a font class; when neither is present the default of 240
  // stays.
  if (hasFont || hasFontClass) t.fontHeight = in.U16();
  if (hasColor) t.color = ReadRgba(in);
  if (hasMaxLength) t.maxLength = in.U16();
  if (hasLayout) {
    const std::uint8_t align = in.U8();
    // Alignment values above 3 fall back to left instead of being cast to an out-of-range enum.
    t.align = align <= 3 ? static_cast<TextAlign>(align) : TextAlign::kLeft;
    t.leftMargin = in.U16();
    t.rightMargin = in.U16();
    t.indent = in.U16();
    t.leading = in.S16();
  }
  // The variable name is always read. String does not throw, so a tag that ends early gives short
  // or empty strings here.
  t.variableName = in.String();
  if (hasText) t.initialText = in.String();
  return t;
}

}  // namespace engine
