// PNG import through TPDFImage::LoadImage: which XObjects each mode builds,
// their entries in order, their data, and the failures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/png_reader.h"
#include "pdf/objects/pdf_structure.h"
#include "tests/pdf/images/png_fixtures.h"

namespace pdf {
namespace {

using pngtests::Chunk;
using pngtests::IdatData;
using pngtests::kPngSignature;
using pngtests::PngChunk;
using pngtests::PngFixture;
using pngtests::SplitChunks;

// A factory whose indirect objects are numbered from 10.
struct Harness {
  TPDFStructure factory;
  // Objects are stored as streams through PdfAs; the masks, colour images and ICC profiles these
  // tests expect are all streams.
  std::vector<TPDFStream*> published;
  Harness() {
    factory.OnMakeIndirect = [this](TPDFObject& object) {
      published.push_back(PdfAs<TPDFStream>(&object));
      // Numbering is the same as in the JPEG tests: first object 10, next 11.
      return TPDFIndirectNumber{9 + static_cast<std::int32_t>(published.size()), 0};
    };
  }
};

std::string Text(const TPDFObject* object) {
  std::string out;
  object->AppendPdfText(out);
  return out;
}

// The object's text on one line: line breaks as single spaces.
std::string OneLine(const TPDFObject* object) {
  std::string out;
  for (char c : Text(object)) {
    if (c == '\n' || c == '\r') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// "/Key value|/Key value|..." in dictionary order, /Length left out.
std::string Entries(const TPDFStream* stream) {
  std::string out;
  const TPDFDictionary* dict = stream->Dictionary();
  for (std::int32_t i = 0; i < dict->PairCount(); ++i) {
    const auto [key, value] = dict->PairAt(i);
    const std::string name = Text(key);
    if (name == "/Length") {
      // A failed EXPECT inside this helper is reported in the test that called it.
      EXPECT_EQ(i, 0) << "/Length comes first";
      EXPECT_EQ(Text(value), std::to_string(stream->GetRawData().size()));
      continue;
    }
    if (!out.empty()) out += "|";
    out += name + " " + OneLine(value);
  }
  return out;
}

// Every PNG fixture here is 13 × 11 pixels.
const std::string kImage = "/Type /XObject|/Subtype /Image|/Width 13|/Height 11|";

// The entries expected for a soft mask: grey samples of `depth` bits, Flate data, no DecodeParms.
std::string Mask(int depth) {
  return kImage + "/ColorSpace /DeviceGray|/BitsPerComponent " + std::to_string(depth) + "|/Filter /FlateDecode";
}

std::string Colour(const std::string& space, int depth, const std::string& params = "", bool smask = false) {
  std::string entries =
      kImage + "/ColorSpace " + space + "|/BitsPerComponent " + std::to_string(depth) + "|/Filter /FlateDecode";
  // DecodeParms appears only when `params` is given. Predictor 15 and Columns 13 are fixed to
  // match the fixtures' width.
  if (!params.empty()) entries += "|/DecodeParms << /Predictor 15 " + params + " /Columns 13 >>";
  // The mask is always published before its colour image in the table, so it is object 10.
  if (smask) entries += "|/SMask 10 0 R";
  return entries;
}

struct ModeCase {
  const char* file;
  std::int32_t mode;
  // One entry string per published stream, in publication order; the last one is the colour image.
  std::vector<std::string> objects;  // entries of each published stream, in order
  bool has16;
};

// The table shows the modes differing: for rgba16, mode 2 gives an 8-bit mask with 16-bit colour,
// 3 and 5 reduce everything to 8 bits, 6 keeps both at 16, and 1 and 4 publish only a mask.
// Has16BitSamples follows whichever stream keeps 16-bit samples.
TEST(PngImport, ObjectsOfEachMode) {
  // The /Indexed array prefix; the entry count and palette string that follow it are cut out
  // before comparing.
  const std::string palette = "[ /Indexed /DeviceRGB ";  // followed by the entries and the palette
  const ModeCase cases[] = {
      {"rgb8.png", 0, {Colour("/DeviceRGB", 8, "/Colors 3 /BitsPerComponent 8")}, false},
      {"rgb8.png", -4, {Colour("/DeviceRGB", 8, "/Colors 3 /BitsPerComponent 8")}, false},
      {"rgb8.png", 2, {Colour("/DeviceRGB", 8, "/Colors 3 /BitsPerComponent 8")}, false},
      {"rgb8.png", 6, {Colour("/DeviceRGB", 8, "/Colors 3 /BitsPerComponent 8")}, false},
      {"rgb8.png", 7, {Colour("/DeviceRGB", 8, "/Colors 3 /BitsPerComponent 8")}, false},
      {"grey2.png", 0, {Colour("/DeviceGray", 2, "/Colors 1 /BitsPerComponent 2")}, false},
      {"grey16.png", 0, {Colour("/DeviceGray", 16, "/Colors 1 /BitsPerComponent 16")}, true},
      {"grey16.png", 3, {Colour("/DeviceGray", 8)}, false},
      {"grey16.png", 5, {Colour("/DeviceGray", 8)}, false},
      {"grey16.png", 6, {Colour("/DeviceGray", 16, "/Colors 1 /BitsPerComponent 16")}, true},
      {"rgb16.png", 2, {Colour("/DeviceRGB", 16, "/Colors 3 /BitsPerComponent 16")}, true},
      {"rgb16.png", 3, {Colour("/DeviceRGB", 8)}, false},
      {"rgb8_interlaced.png", 0, {Colour("/DeviceRGB", 8)}, false},
      {"rgba8.png", 0, {Colour("/DeviceRGB", 8)}, false},
      {"rgba8.png", 1, {Mask(8)}, false},
      {"rgba8.png", 2, {Mask(8), Colour("/DeviceRGB", 8, "", true)}, false},
      {"rgba8.png", 3, {Colour("/DeviceRGB", 8)}, false},
      {"rgba8.png", 4, {Mask(8)}, false},
      {"rgba8.png", 5, {Mask(8), Colour("/DeviceRGB", 8, "", true)}, false},
      {"rgba8.png", 6, {Mask(8), Colour("/DeviceRGB", 8, "", true)}, false},
      {"rgba8.png", 7, {Colour("/DeviceRGB", 8)}, false},
      {"rgba16.png", 0, {Colour("/DeviceRGB", 16)}, true},
      {"rgba16.png", 1, {Mask(16)}, true},
      {"rgba16.png", 2, {Mask(8), Colour("/DeviceRGB", 16, "", true)}, true},
      {"rgba16.png", 3, {Colour("/DeviceRGB", 8)}, false},
      {"rgba16.png", 4, {Mask(8)}, false},
      {"rgba16.png", 5, {Mask(8), Colour("/DeviceRGB", 8, "", true)}, false},
      {"rgba16.png", 6, {Mask(16), Colour("/DeviceRGB", 16, "", true)}, true},
      {"rgba16.png", 7, {Colour("/DeviceRGB", 16)}, true},
      {"greyalpha16.png", 2, {Mask(8), Colour("/DeviceGray", 16, "", true)}, true},
      {"greyalpha8.png", 6, {Mask(8), Colour("/DeviceGray", 8, "", true)}, false},
      {"palette8.png", 0, {Colour(palette, 8, "/BitsPerComponent 8")}, false},
      {"palette8.png", 6, {Colour(palette, 8, "/BitsPerComponent 8")}, false},
      {"palette_trns.png", 0, {Colour(palette, 8, "/BitsPerComponent 8")}, false},
      {"palette_trns.png", 1, {Mask(8)}, false},
      {"palette_trns.png", 2, {Mask(8), Colour(palette, 8, "/BitsPerComponent 8", true)}, false},
      {"palette_trns.png", 5, {Mask(8), Colour(palette, 8, "/BitsPerComponent 8", true)}, false},
      {"palette_trns.png", 6, {Mask(8), Colour(palette, 8, "/BitsPerComponent 8", true)}, false},
      {"palette_trns_interlaced.png", 6, {Mask(8), Colour(palette, 8, "", true)}, false},
      {"palette2.png", 0, {Colour(palette, 2, "/BitsPerComponent 2")}, false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
    const std::string file = PngFixture(c.file);
    Harness h;
    TPDFImage image(h.factory, "VexloIm0123abcd", nullptr);
    TMemoryStream stream(file);
    ASSERT_TRUE(image.LoadImage(stream, c.mode));
    ASSERT_EQ(h.published.size(), c.objects.size());
    for (std::size_t i = 0; i < c.objects.size(); ++i) {
      std::string entries = Entries(h.published[i]);
      // The palette's high index and hex string vary per file, so everything from after the prefix
      // through "> ]" is erased; "[ /Indexed /DeviceRGB 3 <…> ]" becomes "[ /Indexed /DeviceRGB ".
      const std::size_t indexed = entries.find(palette);
      if (indexed != std::string::npos) {
        // The palette's own text is checked below; here only its place.
        const std::size_t end = entries.find("> ]", indexed);
        ASSERT_NE(end, std::string::npos) << entries;
        entries.erase(indexed + palette.size(), end + 3 - indexed - palette.size());
      }
      EXPECT_EQ(entries, c.objects[i]) << "object " << i;
    }
    EXPECT_EQ(image.Kind(), ikPNG);
    EXPECT_EQ(image.PixelWidth(), 13);
    EXPECT_EQ(image.PixelHeight(), 11);
    EXPECT_EQ(image.Has16BitSamples(), c.has16);
    // XObjectDict must be the last published stream, meaning the colour image and not a mask
    // published before it.
    EXPECT_EQ(image.XObjectDict(), h.published.back()->Dictionary());
    // With two published streams the reference is "11 0 R".
    EXPECT_EQ(Text(image.Reference()), std::to_string(9 + h.published.size()) + " 0 R");
  }
}

// In mode 0 the concatenated IDAT data is embedded unchanged, and the PLTE bytes become an
// uppercase hex string after a high index of entries − 1.
TEST(PngImport, PassThroughEmbedsTheIdatDataAndAPaletteAsText) {
  const std::string file = PngFixture("palette8.png");
  Harness h;
  TPDFImage image(h.factory, "VexloIm0123abcd", nullptr);
  TMemoryStream stream(file);
  ASSERT_TRUE(image.LoadImage(stream, 0));
  ASSERT_EQ(h.published.size(), 1u);
  EXPECT_EQ(h.published[0]->GetRawData(), IdatData(file));

  std::string paletteBytes;
  for (const PngChunk& chunk : SplitChunks(file)) {
    if (chunk.type == "PLTE") paletteBytes = chunk.data;
  }
  std::string hex;
  for (unsigned char byte : paletteBytes) {
    static const char digits[] = "0123456789ABCDEF";
    hex += {digits[byte >> 4], digits[byte & 15]};
  }
  // A 12-byte PLTE (4 entries) gives high index 3.
  EXPECT_EQ(OneLine(image.XObjectDict()->GetValue("ColorSpace")),
            "[ /Indexed /DeviceRGB " + std::to_string(paletteBytes.size() / 3 - 1) + " <" + hex + "> ]");
}

std::string WithIccp(const std::string& file, const std::string& profile) {
  std::vector<PngChunk> chunks = SplitChunks(file);
  // An iCCP chunk needs a profile name, a zero terminator and a compression method byte before the
  // compressed profile. Placing it at index 1 puts it right after IHDR, and JoinChunks recomputes
  // every CRC.
  chunks.insert(chunks.begin() + 1, PngChunk{"iCCP", std::string("test profile\0\0", 14) + profile});
  return pngtests::JoinChunks(chunks);
}

TEST(PngImport, IccProfileInModeSeven) {
  // The profile is zlib data, as iCCP stores it; the test later expects these same bytes in the
  // profile stream.
  const std::string profile = FlateEncode("not really a profile, but zlib data");
  struct Case {
    const char* file;
    std::string colourSpace;
    int components;
  };
  // For the palette file the ICC space becomes the base of /Indexed with 3 components; the grey
  // files use 1.
  const Case cases[] = {
      {"rgb8.png", "[ /ICCBased 10 0 R ]", 3},
      {"grey8.png", "[ /ICCBased 10 0 R ]", 1},
      {"greyalpha8.png", "[ /ICCBased 10 0 R ]", 1},
      {"rgba16.png", "[ /ICCBased 10 0 R ]", 3},
      {"palette8.png", "[ /Indexed [ /ICCBased 10 0 R ] ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = WithIccp(PngFixture(c.file), profile);
    for (std::int32_t mode = 0; mode <= 7; ++mode) {
      Harness h;
      TPDFImage image(h.factory, "VexloIm0123abcd", nullptr);
      TMemoryStream stream(file);
      const bool alphaOnly = (mode == 1 || mode == 4);
      // Whether the file has alpha is read from its fixture name.
      const bool hasAlpha = std::string(c.file).find("alpha") != std::string::npos ||
                            std::string(c.file).find("rgba") != std::string::npos;
      // Modes 1 and 4 only load when there is alpha to mask; they publish only the mask, so the
      // colour space check is skipped for them.
      ASSERT_EQ(image.LoadImage(stream, mode), !alphaOnly || hasAlpha) << "mode " << mode;
      if (alphaOnly) continue;
      const std::string space = Text(image.XObjectDict()->GetValue("ColorSpace"));
      // Only mode 7 may use the profile; every other mode must describe the colours without
      // ICCBased.
      if (mode != 7) {
        EXPECT_EQ(space.find("ICCBased"), std::string::npos) << "mode " << mode;
        continue;
      }
      // The profile stream is published first (number 10) and then the colour image, which is why
      // the expected space names "10 0 R".
      ASSERT_EQ(h.published.size(), 2u);
      EXPECT_EQ(space.substr(0, c.colourSpace.size()), c.colourSpace);
      // The profile stream carries /N with the component count and FlateDecode, and holds the iCCP
      // data verbatim.
      EXPECT_EQ(Entries(h.published[0]), "/N " + std::to_string(c.components) + "|/Filter /FlateDecode");
      EXPECT_EQ(h.published[0]->GetRawData(), profile);
    }
  }
}

// Each case must fail to load without publishing an object or using a factory slot.
TEST(PngImport, FailuresMakeNoObjects) {
  const std::string rgb = PngFixture("rgb8.png");
  const struct {
    const char* what;
    std::string bytes;
    std::int32_t mode;
  } cases[] = {
      {"mode above 7", rgb, 8},
      {"mode 1 without alpha", rgb, 1},
      {"mode 4 without alpha", PngFixture("palette8.png"), 4},
      {"mode 4 for palette transparency below 8 bits: no mask is made",
       pngtests::JoinChunks([] {
         std::vector<PngChunk> chunks = SplitChunks(PngFixture("palette2.png"));
         // Inserts a one-entry tRNS chunk after the first two chunks of a 2-bit palette file.
         chunks.insert(chunks.begin() + 2, PngChunk{"tRNS", std::string(1, '\0')});
         return chunks;
       }()),
       4},
      {"signature only", kPngSignature, 0},
      {"header without data", kPngSignature + Chunk("IHDR", rgb.substr(16, 13)) + Chunk("IEND", ""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    // Taken before the image exists, so any slot reserved during a failed load shows as a
    // difference.
    const std::int32_t before = h.factory.UsedSlots();
    TPDFImage image(h.factory, "VexloIm00000000", nullptr);
    TMemoryStream stream(c.bytes);
    EXPECT_FALSE(image.LoadImage(stream, c.mode));
    EXPECT_TRUE(h.published.empty());
    EXPECT_EQ(h.factory.UsedSlots(), before);
    EXPECT_EQ(image.Reference(), nullptr);
  }
}

}  // namespace
}  // namespace pdf
