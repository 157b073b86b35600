// The bitmap encoder: a decoded bitmap becomes an image XObject, as grey
// levels, 1-bit samples with their decode array, CMYK, RGB or a re-encoded
// JPEG.

#include <string>

#include "pdf/base/filters.h"
#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/tiff_page.h"
#include "platform/picture.h"

namespace pdf {
namespace {

// Pictures re-encoded as JPEG must be larger than this on both sides, and
// get this quality.
constexpr std::int32_t kRecompressMinSide = 64;
constexpr int kRecompressQuality = 50;

// True only for a palette of exactly 256 entries where entry i is the grey (i, i, i). A 255-entry
// ramp, or one with a single tinted entry, fails, and the picture is then treated as colour.
bool IsGreyRamp(const std::vector<TPaletteEntry>& palette) {
  if (palette.size() != 256) return false;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    if (palette[i] != TPaletteEntry{level, level, level}) return false;
  }
  return true;
}

// Each row's bytes through `convert`, top row first or bottom row first.
template <typename RowFn>
std::string CollectRows(const TDIBitmap& bitmap, bool reverseRows, std::size_t rowBytes, RowFn convert) {
  std::string samples;
  samples.reserve(rowBytes * static_cast<std::size_t>(bitmap.Height()));
  for (std::int32_t i = 0; i < bitmap.Height(); ++i) {
    // With reverseRows, i = 0 reads the last row, so for height 3 the rows go into the samples as
    // 2, 1, 0.
    const std::int32_t row = reverseRows ? bitmap.Height() - 1 - i : i;
    convert(bitmap.Row(row), samples);
  }
  return samples;
}

}  // namespace

bool TPDFImage::AddBitmapXObject(TDIBitmap& bitmap, const TTIFFPage* tiffPage, bool greyHint, bool reverseRows) {
  FKind = tiffPage != nullptr ? ikTIFF : ikBitmap;
  FPixelWidth = bitmap.Width();
  FPixelHeight = bitmap.Height();
  const std::int32_t width = bitmap.Width();

  // Only 8-bit bitmaps can be grey. The caller's hint skips the palette check, so a hinted bitmap
  // keeps its raw index bytes as grey levels.
  const bool grey = bitmap.BitsPerPixel() == 8 && (greyHint || IsGreyRamp(bitmap.Palette()));
  // Colour 8-bit bitmaps and 32-bit TIFF pages with Photometric 2 become 24-bit here. They then
  // reach the RGB branch below rather than the grey or four-component branch.
  if ((bitmap.BitsPerPixel() == 8 && !grey) ||
      (bitmap.BitsPerPixel() == 32 && tiffPage != nullptr && tiffPage->Photometric == 2)) {
    bitmap.ConvertTo24();
  }

  std::string colourSpace = "/DeviceRGB";
  int bitsPerComponent = 8;
  std::string decode;
  bool jpeg = false;
  std::string samples;
  // Only 32-bit TIFF pages with Photometric 5 are written as four components. Each pixel's four
  // bytes go out in reverse order, byte 3 first.
  if (bitmap.BitsPerPixel() == 32 && tiffPage != nullptr && tiffPage->Photometric == 5) {
    samples = CollectRows(bitmap, reverseRows, width * 4u, [width](const std::uint8_t* row, std::string& out) {
      for (std::int32_t x = 0; x < width; ++x) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(row[x * 4 + i]));
      }
    });
    colourSpace = "/DeviceCMYK";
  } else if (bitmap.BitsPerPixel() == 1) {
    const std::size_t rowBytes = bitmap.RowBytes();
    samples = CollectRows(bitmap, reverseRows, rowBytes, [rowBytes](const std::uint8_t* row, std::string& out) {
      out.append(reinterpret_cast<const char*>(row), rowBytes);
    });
    colourSpace = "/DeviceGray";
    bitsPerComponent = 1;
    // The decode array decides which sample value is black: [ 0 1 ] maps 0 to black, and [ 1 0 ]
    // maps 0 to white. Without a TIFF page, an empty palette or a first entry with non-zero red
    // gives [ 1 0 ].
    const bool zeroIsBlack = tiffPage != nullptr
                                 ? tiffPage->BlackIsZero
                                 : !bitmap.Palette().empty() && bitmap.Palette()[0].Red == 0;
    decode = zeroIsBlack ? "[ 0 1 ]" : "[ 1 0 ]";
  } else if (grey) {
    samples = CollectRows(bitmap, reverseRows, width, [width](const std::uint8_t* row, std::string& out) {
      out.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(width));
    });
    colourSpace = "/DeviceGray";
  } else {
    bitmap.ConvertTo24();
    samples = CollectRows(bitmap, reverseRows, width * 3u, [width](const std::uint8_t* row, std::string& out) {
      for (std::int32_t x = 0; x < width; ++x) {
        out.push_back(static_cast<char>(row[x * 3 + 2]));
        out.push_back(static_cast<char>(row[x * 3 + 1]));
        out.push_back(static_cast<char>(row[x * 3]));
      }
    });
    // Recompression needs the flag and both sides above the minimum: 65 × 65 qualifies, but 64 ×
    // 500 stays as raw samples.
    if (FJpegRecompress && bitmap.Width() > kRecompressMinSide && bitmap.Height() > kRecompressMinSide) {
      samples = platform::EncodeJpegRgb(reinterpret_cast<const std::uint8_t*>(samples.data()), bitmap.Width(),
                                        bitmap.Height(), kRecompressQuality);
      jpeg = true;
    }
  }

  bool flate = false;
  // JPEG data is never also deflated, so at most one Filter entry is set below. A compressor that
  // returns nothing for non-empty samples fails the call before any stream is made.
  if (!jpeg && FCompressSamples == 1) {
    std::string compressed = FlateEncode(samples);
    if (compressed.empty() && !samples.empty()) return false;
    samples = std::move(compressed);
    flate = true;
  }

  // The stream holds the final samples, filtered or raw to match the Filter entry. Decode is
  // written only for 1-bit pictures.
  TPDFStructure& factory = *FFactory;
  TPDFStream* xobject = factory.MakeStream(samples, false);
  TPDFDictionary* dict = xobject->Dictionary();
  dict->SetValue("Type", factory.MakeName("XObject"));
  dict->SetValue("Subtype", factory.MakeName("Image"));
  dict->SetValue("Width", factory.MakeNumber(bitmap.Width()));
  dict->SetValue("Height", factory.MakeNumber(bitmap.Height()));
  dict->SetValue("Name", factory.MakeName(FResourceName));
  dict->SetValue("ColorSpace", factory.ParseObject(colourSpace));
  dict->SetValue("BitsPerComponent", factory.MakeNumber(bitsPerComponent));
  if (jpeg) dict->SetValue("Filter", factory.MakeName("DCTDecode"));
  if (flate) dict->SetValue("Filter", factory.MakeName("FlateDecode"));
  if (!decode.empty()) dict->SetValue("Decode", factory.ParseObject(decode));
  Publish(*xobject);
  return true;
}

}  // namespace pdf
