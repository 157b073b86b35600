#include "pdf/document/blank_truetype.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace pdf {

namespace {

// Big-endian writer of a table's bytes.
class TableWriter {
 public:
  void U16(std::uint32_t value) {
    bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
    bytes_.push_back(static_cast<char>(value & 0xFF));
  }
  void S16(std::int32_t value) { U16(static_cast<std::uint32_t>(value) & 0xFFFF); }
  void U32(std::uint32_t value) {
    U16(value >> 16);
    U16(value & 0xFFFF);
  }
  void Zeros(std::size_t count) { bytes_.append(count, '\0'); }
  void Text(const std::string& text) { bytes_ += text; }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

constexpr std::uint32_t kVersion1 = 0x00010000;
constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
// head.checkSumAdjustment makes the whole file's checksum this.
constexpr std::uint32_t kFileChecksum = 0xB1B0AFBA;
constexpr std::size_t kHeadAdjustmentOffset = 8;
constexpr std::int32_t kGlyphWidth = 1000;
constexpr std::uint32_t kWindowsPlatform = 3, kUnicodeBmp = 1, kUsEnglish = 0x409;

std::uint32_t Checksum(const std::string& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word <<= 8;
      if (i + k < bytes.size()) word |= static_cast<unsigned char>(bytes[i + k]);
    }
    sum += word;
  }
  return sum;
}

std::string Head() {
  TableWriter t;
  t.U32(kVersion1);  // version
  t.U32(kVersion1);  // font revision
  t.U32(0);          // checksum adjustment, set once the file is complete
  t.U32(kHeadMagic);
  t.U16(0x000B);  // baseline and left side bearing at 0, integer scaling
  t.U16(kBlankFontUnitsPerEm);
  t.Zeros(16);  // created, modified
  t.S16(0);
  t.S16(kBlankFontDescent);
  t.S16(kBlankFontUnitsPerEm);
  t.S16(kBlankFontAscent);
  t.U16(0);   // mac style
  t.U16(8);   // smallest readable size in pixels
  t.S16(2);   // font direction hint
  t.S16(0);   // short loca offsets
  t.S16(0);   // glyph data format
  return t.Take();
}

std::string HorizontalHeader() {
  TableWriter t;
  t.U32(kVersion1);
  t.S16(kBlankFontAscent);
  t.S16(kBlankFontDescent);
  t.S16(0);  // line gap
  t.U16(kGlyphWidth);
  t.S16(0);  // min left side bearing
  t.S16(0);  // min right side bearing
  t.S16(0);  // max extent
  t.S16(1);  // caret slope rise: upright
  t.S16(0);  // caret slope run
  t.S16(0);  // caret offset
  t.Zeros(8);
  t.S16(0);  // metric data format
  t.U16(1);  // one advance for every glyph
  return t.Take();
}

std::string MaximumProfile(std::int32_t glyphs) {
  TableWriter t;
  t.U32(kVersion1);
  t.U16(static_cast<std::uint32_t>(glyphs));
  t.Zeros(8);  // points, contours, composite points and contours
  t.U16(2);    // zones
  t.Zeros(16);
  return t.Take();
}

std::string HorizontalMetrics(std::int32_t glyphs) {
  TableWriter t;
  t.U16(kGlyphWidth);
  t.S16(0);
  t.Zeros(static_cast<std::size_t>(glyphs - 1) * 2);  // left side bearings of the others
  return t.Take();
}

// Every glyph starts and ends at offset 0 of an empty glyf table.
std::string Locations(std::int32_t glyphs) { return std::string(static_cast<std::size_t>(glyphs + 1) * 2, '\0'); }

// Format 4 with only the closing segment: no character maps to a glyph;
// the PDF font reaches its glyphs by id.
std::string CharacterMap() {
  TableWriter t;
  t.U16(0);  // version
  t.U16(1);  // one subtable
  t.U16(kWindowsPlatform);
  t.U16(kUnicodeBmp);
  t.U32(12);
  t.U16(4);   // format
  t.U16(24);  // length
  t.U16(0);   // language
  t.U16(2);   // segment count × 2
  t.U16(2);   // search range
  t.U16(0);   // entry selector
  t.U16(0);   // range shift
  t.U16(0xFFFF);  // end code
  t.U16(0);       // reserved pad
  t.U16(0xFFFF);  // start code
  t.S16(1);       // delta
  t.U16(0);       // range offset
  return t.Take();
}

std::string Names(const std::string& family) {
  const std::pair<std::uint32_t, std::string> records[] = {
      {1, family}, {2, "Regular"}, {4, family}, {6, family}};
  std::string strings;
  TableWriter t;
  t.U16(0);
  t.U16(static_cast<std::uint32_t>(std::size(records)));
  t.U16(static_cast<std::uint32_t>(6 + 12 * std::size(records)));
  for (const auto& [id, text] : records) {
    t.U16(kWindowsPlatform);
    t.U16(kUnicodeBmp);
    t.U16(kUsEnglish);
    t.U16(id);
    t.U16(static_cast<std::uint32_t>(text.size() * 2));
    t.U16(static_cast<std::uint32_t>(strings.size()));
    for (char c : text) {
      strings.push_back('\0');  // UTF-16BE of ASCII
      strings.push_back(c);
    }
  }
  t.Text(strings);
  return t.Take();
}

std::string PostScriptInfo() {
  TableWriter t;
  t.U32(0x00030000);  // no glyph names
  t.U32(0);           // italic angle
  t.S16(-100);        // underline position
  t.S16(50);          // underline thickness
  t.Zeros(20);        // fixed pitch, memory hints
  return t.Take();
}

}  // namespace

std::string BlankTrueTypeFont(std::int32_t glyphCount, const std::string& familyName) {
  const std::int32_t glyphs = std::clamp(glyphCount, 1, kMaxBlankFontGlyphs);
  // In tag order, as the table directory lists them.
  std::vector<std::pair<const char*, std::string>> tables = {
      {"cmap", CharacterMap()},           {"glyf", std::string()},      {"head", Head()},
      {"hhea", HorizontalHeader()},       {"hmtx", HorizontalMetrics(glyphs)}, {"loca", Locations(glyphs)},
      {"maxp", MaximumProfile(glyphs)},   {"name", Names(familyName)},  {"post", PostScriptInfo()}};
  const auto count = static_cast<std::uint32_t>(tables.size());
  std::uint32_t power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;

  TableWriter directory;
  directory.U32(kVersion1);
  directory.U16(count);
  directory.U16(power * 16);
  directory.U16(log2);
  directory.U16(count * 16 - power * 16);
  std::string body;
  std::size_t offset = 12 + 16 * tables.size();
  std::size_t headOffset = 0;
  for (auto& [tag, data] : tables) {
    directory.Text(tag);
    directory.U32(Checksum(data));
    directory.U32(static_cast<std::uint32_t>(offset));
    directory.U32(static_cast<std::uint32_t>(data.size()));
    if (std::string(tag) == "head") headOffset = offset;
    data.resize((data.size() + 3) / 4 * 4, '\0');
    offset += data.size();
    body += data;
  }
  std::string font = directory.Take() + body;
  const std::uint32_t adjustment = kFileChecksum - Checksum(font);
  for (std::size_t k = 0; k < 4; ++k)
    font[headOffset + kHeadAdjustmentOffset + k] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
  return font;
}

}  // namespace pdf
