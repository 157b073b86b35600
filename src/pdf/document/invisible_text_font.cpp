// The font for invisible text (TPDFFont::SetupInvisibleTextFont and what
// follows from it): CIDs by characters and width, and the objects that
// describe them.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/document/blank_truetype.h"
#include "pdf/document/pdf_font.h"

namespace pdf {

namespace {

// A ToUnicode CMap lists at most this many codes per bfchar block.
constexpr std::size_t kCodesPerBlock = 100;

const char kHexDigits[] = "0123456789ABCDEF";

// Writes exactly four uppercase hex digits from the low 16 bits, most significant nibble first, so
// 0x41 gives 0041.
void AppendHex16(std::string& out, std::uint32_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

// UTF-16BE of the characters as hexadecimal digits: surrogate pairs for
// characters beyond the Basic Multilingual Plane.
std::string Utf16Hex(std::u32string_view text) {
  std::string hex;
  for (char32_t c : text) {
    // A supplementary character becomes a surrogate pair: U+1F600 gives v = 0xF600, high unit
    // 0xD800 + 0x3D = D83D and low unit 0xDC00 + 0x200 = DE00.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      const char32_t v = c - 0x10000;
      AppendHex16(hex, 0xD800 + (v >> 10));
      AppendHex16(hex, 0xDC00 + (v & 0x3FF));
    } else if (c <= 0xFFFF) {
      AppendHex16(hex, c);
    } else {
      // Values above 0x10FFFF are not characters and are written as U+FFFD.
      AppendHex16(hex, 0xFFFD);
    }
  }
  return hex;
}

// texts[i] is the text of CID i + 1. Mappings go out in bfchar blocks of at most kCodesPerBlock,
// so 250 texts give blocks of 100, 100 and 50. An empty list gives a CMap with only the codespace
// range.
std::string CMapText(const std::vector<std::u32string>& texts) {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  for (std::size_t first = 0; first < texts.size(); first += kCodesPerBlock) {
    const std::size_t last = std::min(texts.size(), first + kCodesPerBlock);
    cmap += std::to_string(last - first) + " beginbfchar\n";
    for (std::size_t i = first; i < last; ++i) {
      cmap += '<';
      AppendHex16(cmap, static_cast<std::uint32_t>(i + 1));  // CIDs count from 1
      cmap += "> <" + Utf16Hex(texts[i]) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return cmap;
}

// Characters and the width they are shown at: what a CID stands for.
struct TCidKey {
  std::u32string Text;
  std::int32_t Width = 0;
  bool operator==(const TCidKey&) const = default;
};

// Equal keys hash equally, as operator== requires. Multiplying the width by a large odd constant
// spreads its bits, so the same text at two widths usually lands in different buckets.
struct TCidKeyHash {
  std::size_t operator()(const TCidKey& key) const {
    return std::hash<std::u32string>()(key.Text) ^ (static_cast<std::size_t>(key.Width) * 0x9e3779b97f4a7c15ull);
  }
};

}  // namespace

// A hash table finds a CID without comparing strings along a tree: pages
// ask for one per glyph they show.
struct TPDFFont::TCidGlyphs {
  // Maps each (text, width) pair to its CID, so that a repeated request returns the CID made the
  // first time.
  std::unordered_map<TCidKey, std::uint16_t, TCidKeyHash> byKey;
  // The first CID made for each text; it is used only once no new CID may be added.
  std::map<std::u32string, std::uint16_t, std::less<>> firstByText;
  std::vector<std::u32string> texts;  // CID 1 first
  // Parallel to texts: widths[n - 1] is the width of CID n.
  std::vector<std::int32_t> widths;
  // These three objects come from SetupInvisibleTextFont; FinalizeForWriting refills them from the
  // tables above.
  TPDFDictionary* cidFont = nullptr;
  TPDFStream* fontFile = nullptr;
  TPDFStream* toUnicode = nullptr;
};

TPDFFont::TPDFFont(TPDFStructure& factory, std::string resourceName)
    : FFactory(&factory), FResourceName(std::move(resourceName)) {}

TPDFFont::~TPDFFont() = default;

// Returns false when the structure cannot make indirect objects. Otherwise it builds a chain of
// indirect objects: a Type0 font dictionary, its CIDFontType2 descendant, a descriptor with a
// FontFile2 stream, and a ToUnicode stream.
bool TPDFFont::SetupInvisibleTextFont() {
  if (!FFactory->OnMakeIndirect) return false;
  TPDFStructure& f = *FFactory;
  // Registers the object as indirect and returns a reference to the number it received.
  auto reference = [&f](TPDFObject& object) {
    const TPDFIndirectNumber made = f.OnMakeIndirect(object);
    return f.MakeReference(made.Number, made.Generation);
  };
  FBaseFont.assign(kInvisibleTextFontName);
  FCids = std::make_unique<TCidGlyphs>();

  FFontDict = f.MakeDictionary();
  FFontDict->SetValue("Type", f.InternName("Font"));
  FFontDict->SetValue("Subtype", f.InternName("Type0"));
  FFontDict->SetValue("BaseFont", f.MakeName(kInvisibleTextFontName));
  FFontDict->SetValue("Encoding", f.InternName("Identity-H"));
  FReference = reference(*FFontDict);

  TPDFDictionary* cidFont = f.MakeDictionary();
  cidFont->SetValue("Type", f.InternName("Font"));
  cidFont->SetValue("Subtype", f.InternName("CIDFontType2"));
  cidFont->SetValue("BaseFont", f.MakeName(kInvisibleTextFontName));
  cidFont->SetValue("CIDSystemInfo", f.ParseObject("<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"));
  // With an identity map, CID n shows glyph n. For that reason FinalizeForWriting asks for
  // CidCount() + 1 glyphs.
  cidFont->SetValue("CIDToGIDMap", f.InternName("Identity"));
  // The default width matches the 1000-unit advance of every blank glyph; /W overrides it per CID.
  cidFont->SetValue("DW", f.MakeNumber(kBlankFontUnitsPerEm));
  FFontDict->SetValue("DescendantFonts", f.MakeArrayOf({reference(*cidFont)}));

  TPDFDictionary* descriptor = f.MakeDictionary();
  descriptor->SetValue("Type", f.InternName("FontDescriptor"));
  descriptor->SetValue("FontName", f.MakeName(kInvisibleTextFontName));
  descriptor->SetValue("Flags", f.MakeNumber(4));  // symbolic: its own glyph set
  descriptor->SetValue("FontBBox", f.MakeIntegerArray({0, kBlankFontDescent, kBlankFontUnitsPerEm, kBlankFontAscent}));
  descriptor->SetValue("ItalicAngle", f.MakeNumber(0));
  descriptor->SetValue("Ascent", f.MakeNumber(kBlankFontAscent));
  descriptor->SetValue("Descent", f.MakeNumber(kBlankFontDescent));
  descriptor->SetValue("CapHeight", f.MakeNumber(kBlankFontAscent));
  descriptor->SetValue("StemV", f.MakeNumber(80));
  cidFont->SetValue("FontDescriptor", reference(*descriptor));

  TPDFStream* fontFile = f.MakeStream({}, false);
  descriptor->SetValue("FontFile2", reference(*fontFile));
  TPDFStream* toUnicode = f.MakeStream({}, false);
  FFontDict->SetValue("ToUnicode", reference(*toUnicode));

  FCids->cidFont = cidFont;
  FCids->fontFile = fontFile;
  FCids->toUnicode = toUnicode;
  // The objects are complete before any CID exists: an empty /W, a font with one glyph and a CMap
  // without mappings.
  FinalizeForWriting();
  return true;
}

// Returns 0 when the font is not set up or the text is empty. Width is clamped to 0..65535, so -5
// becomes 0 and 70000 becomes 65535. A new pair gets the next number (texts.size() + 1), so the
// first CID is 1.
std::uint16_t TPDFFont::CidFor(std::u32string_view text, std::int32_t width) {
  if (!FCids || text.empty()) return 0;
  width = std::clamp(width, 0, 0xFFFF);
  TCidKey key{std::u32string(text), width};
  if (const auto found = FCids->byKey.find(key); found != FCids->byKey.end()) return found->second;
  // Once kMaxInvisibleTextCids CIDs exist, none is added. An unknown text then gets 0.
  if (static_cast<std::int32_t>(FCids->texts.size()) >= kMaxInvisibleTextCids) {
    // Full: the same characters at another width still read right.
    const auto same = FCids->firstByText.find(text);
    return same == FCids->firstByText.end() ? 0 : same->second;
  }
  const auto cid = static_cast<std::uint16_t>(FCids->texts.size() + 1);
  FCids->texts.push_back(key.Text);
  FCids->widths.push_back(width);
  // emplace keeps an existing entry, so firstByText always holds the earliest CID for a text.
  FCids->firstByText.emplace(key.Text, cid);
  FCids->byKey.emplace(std::move(key), cid);
  return cid;
}

std::int32_t TPDFFont::CidWidth(std::uint16_t cid) const {
  // CID 0 and any CID beyond those made have width 0.
  if (!FCids || cid == 0 || cid > FCids->widths.size()) return 0;
  return FCids->widths[cid - 1u];
}

std::int32_t TPDFFont::CidCount() const { return FCids ? static_cast<std::int32_t>(FCids->texts.size()) : 0; }

// Rebuilds /W, the font program and the ToUnicode CMap from the current CIDs, so it must run again
// after new CIDs and before the file is written. /W takes the form [1 [w1 w2 …]]: consecutive
// widths from CID 1, so widths 500 and 600 give [1 [500 600]].
void TPDFFont::FinalizeForWriting() {
  if (!FCids) return;  // a standard font has nothing to add
  TPDFStructure& f = *FFactory;
  TPDFArray* widths = f.MakeArray();
  if (!FCids->widths.empty()) {
    widths->Add(f.MakeNumber(1));
    widths->Add(f.MakeIntegerArray(FCids->widths));
  }
  FCids->cidFont->DeleteKey("W");
  FCids->cidFont->SetValue("W", widths);

  // One glyph per CID besides glyph 0, so that CID n shows glyph n.
  const std::string program = BlankTrueTypeFont(CidCount() + 1, std::string(kInvisibleTextFontName));
  FCids->fontFile->SetData(program, true);
  // Length1 is the length of the font program before any filter, as PDF requires for FontFile2.
  FCids->fontFile->Dictionary()->SetValue("Length1", f.MakeNumber(static_cast<double>(program.size())));
  FCids->toUnicode->SetData(CMapText(FCids->texts), true);
}

}  // namespace pdf
