#pragma once

// A font of the document: its resource name, its font dictionary (an
// indirect object from the moment the font is set up) and a reference to
// it. The document owns its fonts (FFontList); pages list them under /Font
// and the painter selects them by resource name.
//
// The font lives with the document rather than with the pages because the
// document creates its standard fonts and lets each font finalise itself
// when it is written; it needs nothing above the object factory.

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/objects/pdf_object.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

// Base font names of the 14 standard fonts, by number 0..13.
inline constexpr std::int32_t kStandardFontCount = 14;
std::string_view StandardFontName(std::int32_t number);
// Number of the default text font (Helvetica).
inline constexpr std::int32_t kDefaultTextFont = 4;

class TPDFFont {
 public:
  TPDFFont(TPDFStructure& factory, std::string resourceName)
      : FFactory(&factory), FResourceName(std::move(resourceName)) {}
  TPDFFont(const TPDFFont&) = delete;
  TPDFFont& operator=(const TPDFFont&) = delete;

  // Makes this a standard Type 1 font: /Type /Font /Subtype /Type1
  // /BaseFont /<baseFont>, and /Encoding /WinAnsiEncoding except for Symbol
  // and ZapfDingbats; the dictionary becomes an indirect object at once
  // through the factory's OnMakeIndirect. `number` is 1..14 (the standard
  // font's number + 1). False when the factory has no OnMakeIndirect.
  bool SetupStandardFont(std::string_view baseFont, std::int32_t number);
  // Brings the font dictionary up to date before writing; a standard font
  // has nothing to add.
  void FinalizeForWriting() {}

  TPDFStructure& Factory() const { return *FFactory; }
  // "VexloF" + eight lowercase hexadecimal digits.
  const std::string& ResourceName() const { return FResourceName; }
  const std::string& BaseFont() const { return FBaseFont; }
  TPDFIndRef* Reference() const { return FReference; }
  TPDFDictionary* FontDict() const { return FFontDict; }
  // The standard font's number + 1 (1..14), 0 for other fonts.
  std::int32_t StandardNumber() const { return FStandardNumber; }

 private:
  TPDFStructure* FFactory;
  std::string FResourceName;
  std::string FBaseFont;
  TPDFIndRef* FReference = nullptr;
  TPDFDictionary* FFontDict = nullptr;
  std::int32_t FStandardNumber = 0;
};

}  // namespace pdf
