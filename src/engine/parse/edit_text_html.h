#pragma once

// The formatted content of a text field: paragraphs of spans, each span
// with its own character format. Built from a field's plain initial text,
// or from the HTML subset Flash text fields accept: <p align>, <font face
// size color>, <b>, <i>, <u>, <br>, <li>, <textformat leftmargin
// rightmargin indent leading>, and the character entities.

#include <string>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/parse/records.h"

namespace engine {

// Bounds against hostile input.
inline constexpr std::size_t kMaxFieldCharacters = 1 << 20;
inline constexpr int kMaxHtmlNesting = 256;

struct CharFormat {
  std::string face;     // font family name as the movie gives it
  double size = 240;    // twips
  Rgba color{0, 0, 0, 255};
  bool bold = false, italic = false, underline = false;
  bool kerning = false;        // apply the font's kerning pairs
  double letterSpacing = 0;    // twips added after each character
  bool operator==(const CharFormat&) const = default;
};

struct TextSpan {
  std::u32string text;
  CharFormat format;
};

struct TextParagraph {
  TextAlign align = TextAlign::kLeft;
  double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;  // twips
  bool bullet = false;
  std::vector<TextSpan> spans;
  // The format of an empty paragraph's line (its height).
  CharFormat lineFormat;
};

// Decodes UTF-8 (SWF 6 and later) or Latin-1 (earlier movies) into code
// points; bad sequences become U+FFFD. At most kMaxFieldCharacters.
std::u32string DecodeFieldText(const std::string& bytes, bool utf8);

struct Font;  // font.h

// A font's name as drawing and scripts compare it: without the
// terminating zeros some tools store.
std::string TrimmedFontName(std::string name);

// The format a field's text starts from: the name of its font (`font`,
// or its font class when it names no font), its height and colour. HTML
// sets the style itself: outside <b> and <i> an HTML field's text is plain
// whatever style its font has.
CharFormat FieldBaseFormat(const EditText& field, const Font* font);

// The field's initial text as paragraphs. `base` is the field's own format
// (its font's name, height and colour); paragraph settings start from the
// field's layout. The text's bytes are decoded as field.utf8 says.
std::vector<TextParagraph> FormatFieldText(const EditText& field, const CharFormat& base);

}  // namespace engine
