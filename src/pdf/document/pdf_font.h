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
#include <memory>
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

// Base font name of the font for invisible text.
inline constexpr std::string_view kInvisibleTextFontName = "Swf2pdfInvisibleText";
// CIDs the font for invisible text hands out: 1 to this.
inline constexpr std::int32_t kMaxInvisibleTextCids = 65534;

class TPDFFont {
 public:
  TPDFFont(TPDFStructure& factory, std::string resourceName);
  ~TPDFFont();
  TPDFFont(const TPDFFont&) = delete;
  TPDFFont& operator=(const TPDFFont&) = delete;

  // Makes this a standard Type 1 font: /Type /Font /Subtype /Type1
  // /BaseFont /<baseFont>, and /Encoding /WinAnsiEncoding except for Symbol
  // and ZapfDingbats; the dictionary becomes an indirect object at once
  // through the factory's OnMakeIndirect. `number` is 1..14 (the standard
  // font's number + 1). False when the factory has no OnMakeIndirect.
  bool SetupStandardFont(std::string_view baseFont, std::int32_t number);
  // Makes this the font for invisible text: a Type 0 font with
  // /Identity-H encoding over a CIDFontType2 font whose TrueType program
  // has only blank glyphs (blank_truetype.h), with a ToUnicode CMap. Each
  // distinct pair of characters and width gets a CID of its own (CidFor),
  // so that /W gives every glyph the width it is shown with. The Type 0
  // dictionary becomes an indirect object at once, then the CIDFont, its
  // descriptor, the font program and the CMap. False when the factory has
  // no OnMakeIndirect.
  bool SetupInvisibleTextFont();
  bool IsInvisibleText() const { return FCids != nullptr; }
  // The CID showing `text` (not empty) at `width` thousandths of an em
  // (0..65535), given on first use; 0 when the font is not one for
  // invisible text, or it has kMaxInvisibleTextCids already and none of
  // them shows the same text.
  std::uint16_t CidFor(std::u32string_view text, std::int32_t width);
  // The width /W gives `cid`, in thousandths of an em; 0 for a CID never given.
  std::int32_t CidWidth(std::uint16_t cid) const;
  std::int32_t CidCount() const;
  // Brings the font's objects up to date before writing: for invisible
  // text the widths, the ToUnicode CMap and a font program with a glyph
  // for every CID given; a standard font has nothing to add.
  void FinalizeForWriting();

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
  // The CIDs of a font for invisible text, and the objects they fill.
  struct TCidGlyphs;
  std::unique_ptr<TCidGlyphs> FCids;
};

}  // namespace pdf
