#pragma once

// Dynamic and input text fields: DefineEditText (37). The field keeps its
// bounds, its default text format and its initial text (plain, or the HTML
// subset Flash accepts when the HTML flag is set).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/parse/bit_reader.h"
#include "engine/parse/records.h"

namespace engine {

enum class TextAlign : std::uint8_t { kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3 };

struct EditText {
  RectTwips bounds;  // the field's box in the character's twips
  bool wordWrap = false, multiline = false, password = false, readOnly = false;
  bool autoSize = false, noSelect = false, border = false, wasStatic = false;
  bool html = false, useOutlines = false;

  std::optional<std::uint16_t> fontId;
  std::string fontClass;
  std::uint16_t fontHeight = 240;  // twips; 12 pixels when the tag gives none
  Rgba color{0, 0, 0, 255};
  std::optional<std::uint16_t> maxLength;

  // Paragraph layout; all twips.
  TextAlign align = TextAlign::kLeft;
  std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
  std::int16_t leading = 0;

  // The line shown at the top of the box, from 1 (scripts scroll fields).
  std::uint32_t scroll = 1;

  std::string variableName;
  std::string initialText;  // bytes as stored
  bool utf8 = true;         // movies before SWF 6 store Latin-1 text

  // Ids of the fonts the movie defined before the field: the faces its
  // HTML may name when it draws embedded outlines. Shared between fields.
  std::shared_ptr<const std::vector<std::uint16_t>> embeddedFonts;
};

// From just after the character id to the end of the tag. Throws
// ParseError when the tag ends before its fixed fields do.
EditText ParseDefineEditText(BitReader& in, int movieVersion);

}  // namespace engine
