/*
 * Maps standard font numbers 0..13 to their base font names and builds the Type 1 font dictionary
 * of a standard font. The dictionary is made indirect through the structure's OnMakeIndirect
 * callback, and a reference to it is kept for pages to list.
 */
#include "pdf/document/pdf_font.h"

#include <array>

namespace pdf {
namespace {

constexpr std::array<std::string_view, kStandardFontCount> kStandardFontNames = {
    "Courier",           "Courier-Bold",    "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica",         "Helvetica-Bold",  "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Times-Roman",       "Times-Bold",      "Times-Italic",        "Times-BoldItalic",
    "Symbol",            "ZapfDingbats"};

}  // namespace

std::string_view StandardFontName(std::int32_t number) {
  // A number outside 0..13 gives an empty view instead of reading past the table.
  if (number < 0 || number >= kStandardFontCount) return {};
  return kStandardFontNames[static_cast<std::size_t>(number)];
}

bool TPDFFont::SetupStandardFont(std::string_view baseFont, std::int32_t number) {
  // This is checked before any field changes, so a false return leaves the font as it was.
  if (!FFactory->OnMakeIndirect) return false;
  FBaseFont.assign(baseFont);
  FStandardNumber = number;
  FFontDict = FFactory->MakeDictionary();
  FFontDict->SetValue("Type", FFactory->InternName("Font"));
  FFontDict->SetValue("Subtype", FFactory->InternName("Type1"));
  FFontDict->SetValue("BaseFont", FFactory->MakeName(baseFont));
  // Symbol and ZapfDingbats carry their own built-in encodings.
  if (baseFont != "Symbol" && baseFont != "ZapfDingbats") {
    FFontDict->SetValue("Encoding", FFactory->InternName("WinAnsiEncoding"));
  }
  // The dictionary must become indirect first, because the reference is built from the number and
  // generation the callback returns.
  const TPDFIndirectNumber made = FFactory->OnMakeIndirect(*FFontDict);
  FReference = FFactory->MakeReference(made.Number, made.Generation);
  return true;
}

}  // namespace pdf
