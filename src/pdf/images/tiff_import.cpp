// The TIFF route of image import: one page whose strips or tiles go into
// the PDF as they are where PDF has a matching filter (CCITT fax, LZW,
// Deflate, uncompressed), PackBits strips wrapped once more in Flate, JPEG
// strips completed into whole JPEG streams, and
// other pages decoded into a bitmap for the bitmap encoder. A page in
// several strips or tiles becomes a form XObject over the unit square that
// draws each piece in its place.

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/base/unique_tag.h"
#include "pdf/images/codecs/jpeg_header.h"
#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/tiff_draw.h"
#include "pdf/images/codecs/tiff_reader.h"
#include "pdf/objects/pdf_text.h"

namespace pdf {
namespace {

// Inline images are used for pages of at least this many strips whose
// strips are this small at most.
constexpr std::size_t kInlineMinStrips = 5;
constexpr std::size_t kInlineMaxStripBytes = 4096;

bool IsCcitt(std::int32_t kind) { return kind == kTiffCcittG4 || kind == kTiffCcittG3 || kind == kTiffCcittG3TwoD; }

char HexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }

// The indexed colour space of a palette page: the high bytes of each
// entry's red, green and blue, cut or padded to 2^bits entries.
std::string IndexedSpace(const TTIFFPage& page, const char* base) {
  const std::size_t entries = std::size_t{1} << std::min<std::uint32_t>(page.BitsPerSample, 16);
  const std::size_t mapEntries = page.ColorMap.size() / 3;
  std::string text = std::string("[ /Indexed ") + base + " " + std::to_string(entries - 1) + " <";
  for (std::size_t i = 0; i < entries; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int high = i < mapEntries ? page.ColorMap[c * mapEntries + i] >> 8 : 0;
      text += HexDigit(high >> 4);
      text += HexDigit(high);
    }
  }
  return text + "> ]";
}

// Colour space and decode array of a passed-through page; false for
// photometric interpretations without one.
bool PassThroughColours(const TTIFFPage& page, bool abbreviated, std::string& space, std::string& decode) {
  decode.clear();
  switch (page.Photometric) {
    case 0: space = abbreviated ? "/G" : "/DeviceGray"; decode = "[ 1 0 ]"; return true;
    case 1: space = abbreviated ? "/G" : "/DeviceGray"; return true;
    case 2: space = abbreviated ? "/RGB" : "/DeviceRGB"; return true;
    case 3: space = IndexedSpace(page, abbreviated ? "/RGB" : "/DeviceRGB"); return true;
    case 5: space = abbreviated ? "/CMYK" : "/DeviceCMYK"; return true;
    default: return false;
  }
}

void PackBitsColours(const TTIFFPage& page, bool abbreviated, std::string& space, std::string& decode) {
  decode = page.Photometric == 0 ? "[ 1 0 ]" : "";
  if (page.Photometric == 2) space = abbreviated ? "/RGB" : "/DeviceRGB";
  else if (page.Photometric == 5) space = abbreviated ? "/CMYK" : "/DeviceCMYK";
  else if (page.Photometric == 3) space = IndexedSpace(page, abbreviated ? "/RGB" : "/DeviceRGB");
  else space = abbreviated ? "/G" : "/DeviceGray";
}

std::string ReverseBits(std::string data) {
  for (char& c : data) {
    auto b = static_cast<std::uint8_t>(c);
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    c = static_cast<char>(b);
  }
  return data;
}

// One strip or tile and where it goes on the page.
struct TPiece {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  double X = 0;  // left edge, in pixels
  double Y = 0;  // top edge, in pixels
};

std::vector<TPiece> Pieces(const TTIFFPage& page) {
  std::vector<TPiece> pieces;
  if (page.Tiled) {
    if (page.TileWidth == 0 || page.TileLength == 0) return pieces;
    const std::uint32_t across = (page.ImageWidth + page.TileWidth - 1) / page.TileWidth;
    for (std::size_t i = 0; i < page.StripData.size(); ++i) {
      pieces.push_back({page.TileWidth, page.TileLength, static_cast<double>(i % across) * page.TileWidth,
                        static_cast<double>(i / across) * page.TileLength});
    }
    return pieces;
  }
  const std::uint32_t rows = std::max<std::uint32_t>(page.RowsPerStrip, 1);
  for (std::size_t i = 0; i < page.StripData.size(); ++i) {
    const std::uint64_t top = std::uint64_t{rows} * i;
    if (top >= page.ImageLength) break;
    pieces.push_back({page.ImageWidth, static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, page.ImageLength - top)),
                      0.0, static_cast<double>(top)});
  }
  return pieces;
}

std::string Number(double value) { return FormatPdfNumber(value, 6); }

// The "cm" that maps the unit square onto the piece's share of the page.
std::string PieceMatrix(const TTIFFPage& page, const TPiece& piece) {
  const double w = page.ImageWidth, h = page.ImageLength;
  return Number(piece.Width / w) + " 0 0 " + Number(piece.Height / h) + " " + Number(piece.X / w) + " " +
         Number(1.0 - (piece.Y + piece.Height) / h) + " cm";
}

// A strip of a JPEG page as a complete JPEG stream: the shared tables, an
// Adobe segment declaring no colour transform for RGB pages (their strips
// hold RGB, not YCbCr), then the strip's own segments.
std::string StripJpeg(const std::string& tables, const std::string& strip, std::int32_t photometric) {
  std::string out = "\xFF\xD8";
  std::string_view shared = tables;
  if (shared.substr(0, 2) == "\xFF\xD8") shared.remove_prefix(2);
  if (shared.size() >= 2 && shared.substr(shared.size() - 2) == "\xFF\xD9") shared.remove_suffix(2);
  out += shared;
  if (photometric == 2) out += std::string("\xFF\xEE\x00\x0E" "Adobe" "\x00\x64\x80\x00\x00\x00\x00", 16);
  std::string_view own = strip;
  if (own.substr(0, 2) == "\xFF\xD8") own.remove_prefix(2);
  out += own;
  return out;
}

}  // namespace

bool TPDFImage::AddTiffJpeg(const TPDFTIFF& tiff, const TTIFFPage& page) {
  const std::vector<TPiece> pieces = Pieces(page);
  if (pieces.empty()) return false;
  std::vector<std::string> streams;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    streams.push_back(StripJpeg(tiff.JpegTables(), page.StripData[i], page.Photometric));
    // Every strip must be a JPEG whose frame the header walk finds.
    TMemoryStream probe(streams.back());
    TJpegHeaderInfo info;
    ScanJpegHeader(probe, info);
    if (info.Width == 0 || info.Height == 0) return false;
  }
  if (pieces.size() == 1) {
    TMemoryStream stream(streams[0]);
    AddJpegXObject(stream);
    FKind = ikTIFF;
    return true;
  }
  const bool smallStrips = std::all_of(pieces.begin(), pieces.end(), [](const TPiece& p) {
    return std::uint64_t{p.Width} * p.Height <= kInlineMaxStripBytes;
  });
  const bool inlineImages = pieces.size() >= kInlineMinStrips && smallStrips;
  std::string space = "/G";
  if (page.SamplesPerPixel == 3) space = "/RGB";
  if (page.SamplesPerPixel == 4) space = "/CMYK /D [ 1 0 1 0 1 0 1 0 ]";
  TPDFStructure& factory = *FFactory;
  std::string content;
  std::vector<std::pair<std::string, TPDFIndRef*>> resources;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    content += "q " + PieceMatrix(page, pieces[i]) + " ";
    if (inlineImages) {
      content += "BI /W " + std::to_string(pieces[i].Width) + " /H " + std::to_string(pieces[i].Height) + " /CS " +
                 space + " /BPC 8 /F /DCT ID " + streams[i] + " EI Q\n";
    } else {
      TMemoryStream stream(streams[i]);
      AddJpegXObject(stream);
      const std::string name = std::string(kImageResourcePrefix) + MakeUniqueTag();
      resources.emplace_back(name, FReference);
      content += "/" + name + " Do Q\n";
    }
  }
  TPDFStream* form = factory.MakeStream(content, false);
  TPDFDictionary* dict = form->Dictionary();
  dict->SetValue("Subtype", factory.MakeName("Form"));
  dict->SetValue("BBox", factory.ParseObject("[0 0 1 1]"));
  if (!inlineImages) {
    TPDFDictionary* xobjects = factory.MakeDictionary();
    for (const auto& [name, reference] : resources) {
      xobjects->SetValue(name, factory.MakeReference(reference->RefNumber(), reference->RefGeneration()));
    }
    TPDFDictionary* res = factory.MakeDictionary();
    res->SetValue("XObject", xobjects);
    dict->SetValue("Resources", res);
  }
  Publish(*form);
  FKind = ikTIFF;
  FPixelWidth = static_cast<std::int32_t>(page.ImageWidth);
  FPixelHeight = static_cast<std::int32_t>(page.ImageLength);
  return true;
}

bool TPDFImage::LoadTiff(TStream& stream, std::int32_t option) {
  TPDFTIFF tiff;
  if (option < 0) {
    // The page drawn by the platform's picture decoder: libtiff draws it,
    // whatever its compression, into a 24-bit bitmap.
    tiff.LoadTiff(stream, -1);
    const std::size_t index = static_cast<std::size_t>(-static_cast<std::int64_t>(option)) - 1;
    if (!tiff.Valid() || index >= tiff.PageCount()) return false;
    const TTIFFPage& drawn = tiff.GetPage(index);
    if (!DecodedSizeWithinLimits(drawn.ImageWidth, drawn.ImageLength)) return false;
    stream.SetPosition(0);
    TDIBitmap bitmap;
    if (!DrawTiffPage(stream.ReadToEnd(), index, bitmap)) return false;
    const std::int32_t saved = FCompressSamples;
    FCompressSamples = 1;
    bool added = false;
    try {
      added = AddBitmapXObject(bitmap, nullptr, false, false);
    } catch (const std::exception&) {
      added = false;
    }
    FCompressSamples = saved;
    return added;
  }
  const std::int32_t pageNumber = option == 0 ? 1 : option;
  tiff.LoadTiff(stream, pageNumber - 1);
  if (!tiff.Valid() || tiff.PageCount() == 0 || tiff.UnsupportedJpeg()) return false;
  std::size_t index = static_cast<std::size_t>(pageNumber - 1);
  if (index >= tiff.PageCount()) index = 0;
  const TTIFFPage& page = tiff.GetPage(index);
  if (page.PlanarSeparate && page.SamplesPerPixel != 1) return false;
  if (!SizeWithinLimits(page.ImageWidth, page.ImageLength)) return false;
  try {
    return AddTiffXObject(tiff, index);
  } catch (const std::exception&) {
    return false;
  }
}

bool TPDFImage::AddTiffXObject(TPDFTIFF& tiff, std::size_t pageIndex) {
  const TTIFFPage& page = tiff.GetPage(pageIndex);
  if (page.ImageWidth == 0 || page.ImageLength == 0 || page.StripData.empty()) return false;
  const std::int32_t kind = page.CompressionKind;
  if (kind == kTiffJpeg) return AddTiffJpeg(tiff, page);
  // Samples PDF cannot hold as they stand (16-bit ones low byte first or
  // behind a predictor, extra samples between the colours) are converted
  // to plain rows on the way wherever the data would otherwise go in as it
  // is.
  const bool convert = TiffSamplesNeedConversion(page);
  const bool decodeToBitmap =
      (kind == kTiffUncompressed && page.SamplesPerPixel > 4) || (kind == kTiffLzw && page.ExtraSamples != 0);
  if (decodeToBitmap) {
    const bool drawn = kind == kTiffLzw ? tiff.DecodeLzwPage(pageIndex) : tiff.DecodeUncompressedPage(pageIndex);
    if (drawn) {
      return AddBitmapXObject(tiff.Bitmap(), &page, page.SamplesPerPixel == 1 && page.BitsPerSample == 8, false);
    }
  }
  const bool plain = kind == kTiffUncompressed || kind == kTiffLzw || kind == kTiffDeflate || kind == kTiffPackBits;
  if (convert && plain) return AddTiffPieces(page, TTiffPieceRoute::Converted);
  if (decodeToBitmap) return false;
  if (IsCcitt(kind) || kind == kTiffDeflate || kind == kTiffUncompressed || kind == kTiffLzw) {
    return AddTiffPieces(page, TTiffPieceRoute::PassThrough);
  }
  if (kind == kTiffPackBits) return AddTiffPieces(page, TTiffPieceRoute::PackBits);
  // Unsupported compressions have no route.
  return false;
}

bool TPDFImage::AddTiffPieces(const TTIFFPage& page, TTiffPieceRoute route) {
  const bool packBits = route == TTiffPieceRoute::PackBits;
  const bool converted = route == TTiffPieceRoute::Converted;
  std::string space, decode, inlineSpace, inlineDecode;
  if (packBits) {
    // Run-length pages are grey unless they are RGB, CMYK or palette pages.
    PackBitsColours(page, false, space, decode);
    PackBitsColours(page, true, inlineSpace, inlineDecode);
  } else {
    if (!PassThroughColours(page, false, space, decode)) return false;
    PassThroughColours(page, true, inlineSpace, inlineDecode);
  }
  const std::vector<TPiece> pieces = Pieces(page);
  if (pieces.empty()) return false;
  const std::int32_t kind = page.CompressionKind;
  // Converted rows are stored as they are when the page was, Flate
  // compressed otherwise.
  const bool convertedFlate = converted && kind != kTiffUncompressed;

  auto filterName = [kind, packBits, converted, convertedFlate](bool abbreviated) -> std::string {
    if (converted) return convertedFlate ? (abbreviated ? "/Fl" : "/FlateDecode") : "";
    if (packBits) return abbreviated ? "[ /Fl /RL ]" : "[ /FlateDecode /RunLengthDecode ]";
    if (kind == kTiffLzw) return abbreviated ? "/LZW" : "/LZWDecode";
    if (kind == kTiffDeflate) return abbreviated ? "/Fl" : "/FlateDecode";
    if (IsCcitt(kind)) return abbreviated ? "/CCF" : "/CCITTFaxDecode";
    return {};
  };
  // Columns are the piece's: a tile is narrower than its page, and its
  // predictor and fax rows run across the tile only.
  auto parameters = [&page, kind, route](std::uint32_t columns, std::uint32_t rows) -> std::string {
    if (route != TTiffPieceRoute::PassThrough) return {};
    if ((kind == kTiffLzw || kind == kTiffDeflate) && page.Predictor > 1) {
      return "<< /Predictor " + std::to_string(page.Predictor) + " /Colors " + std::to_string(page.SamplesPerPixel) +
             " /Columns " + std::to_string(columns) + " >>";
    }
    if (IsCcitt(kind)) {
      const int k = kind == kTiffCcittG4 ? -1 : kind == kTiffCcittG3 ? 0 : 1;
      std::string text = "<< /K " + std::to_string(k) + " /Columns " + std::to_string(columns) + " /Rows " +
                         std::to_string(rows) + " /BlackIs1 true";
      if (page.FillBits) text += " /EncodedByteAlign true /EndOfLine true";
      return text + " >>";
    }
    return {};
  };
  // Uncompressed pieces must hold their rows: a file cut short fails.
  if (kind == kTiffUncompressed && route == TTiffPieceRoute::PassThrough) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::uint64_t needed =
          std::uint64_t{TDIBitmap::RowBytesFor(pieces[i].Width, page.BitsPerSample * page.SamplesPerPixel)} *
          pieces[i].Height;
      if (page.StripData[i].size() < needed) return Refuse("the TIFF data ends before the page's last row");
    }
  }
  // Converted pieces are decoded once, up front: a piece that does not
  // decode fails the page before any object is made.
  std::vector<std::string> convertedData;
  if (converted) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      std::string rows = TiffPieceColourRows(page, page.StripData[i], pieces[i].Width, pieces[i].Height);
      if (rows.empty()) return Refuse("the TIFF data ends before the page's last row, or cannot be decoded");
      convertedData.push_back(convertedFlate ? FlateEncode(rows) : std::move(rows));
    }
  }
  auto pieceData = [&page, packBits, converted, &convertedData](std::size_t i) {
    if (converted) return convertedData[i];
    std::string data = page.FillOrder == 2 ? ReverseBits(page.StripData[i]) : page.StripData[i];
    return packBits ? FlateEncode(data) : data;
  };

  TPDFStructure& factory = *FFactory;
  auto makeImage = [&](std::size_t i, const TPiece& piece) {
    TPDFStream* image = factory.MakeStream(pieceData(i), false);
    TPDFDictionary* dict = image->Dictionary();
    if (packBits) dict->SetValue("Type", factory.MakeName("XObject"));
    dict->SetValue("Subtype", factory.MakeName("Image"));
    dict->SetValue("Width", factory.MakeNumber(piece.Width));
    dict->SetValue("Height", factory.MakeNumber(piece.Height));
    dict->SetValue("ColorSpace", factory.ParseObject(space));
    dict->SetValue("BitsPerComponent", factory.MakeNumber(page.BitsPerSample));
    if (!decode.empty()) dict->SetValue("Decode", factory.ParseObject(decode));
    const std::string parms = parameters(piece.Width, piece.Height);
    if (!parms.empty()) dict->SetValue("DecodeParms", factory.ParseObject(parms));
    const std::string filter = filterName(false);
    if (!filter.empty()) dict->SetValue("Filter", factory.ParseObject(filter));
    return image;
  };

  FKind = ikTIFF;
  FPixelWidth = static_cast<std::int32_t>(page.ImageWidth);
  FPixelHeight = static_cast<std::int32_t>(page.ImageLength);
  FHas16BitSamples = page.BitsPerSample == 16;
  if (pieces.size() == 1) {
    Publish(*makeImage(0, pieces[0]));
    return true;
  }

  const bool compressed = kind != kTiffUncompressed;
  const bool smallStrips = std::all_of(page.StripData.begin(), page.StripData.end(),
                                       [](const std::string& s) { return s.size() <= kInlineMaxStripBytes; });
  const bool inlineImages =
      packBits ? pieces.size() >= kInlineMinStrips : pieces.size() >= kInlineMinStrips && compressed && smallStrips;
  std::string content;
  std::vector<std::pair<std::string, TPDFIndRef*>> resources;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    content += "q " + PieceMatrix(page, pieces[i]) + " ";
    if (inlineImages) {
      std::string data = pieceData(i);
      std::string filter = filterName(true);
      std::string parms = parameters(pieces[i].Width, pieces[i].Height);
      // Inline LZW and Group 3 fax data go inside stored Flate blocks: the
      // LZW code may hold the bytes "EI" that would end the image early,
      // and a fax decoder looking for one more end-of-line code reads on
      // past the data into the next image.
      const bool wrap = route == TTiffPieceRoute::PassThrough &&
                        (kind == kTiffLzw || kind == kTiffCcittG3 || kind == kTiffCcittG3TwoD);
      if (wrap) {
        data = FlateStore(data);
        filter = "[ /Fl " + filter + " ]";
        if (!parms.empty()) parms = "[ null " + parms + " ]";
      }
      content += "BI /W " + std::to_string(pieces[i].Width) + " /H " + std::to_string(pieces[i].Height) + " /CS " +
                 inlineSpace + " /BPC " + std::to_string(page.BitsPerSample);
      if (!inlineDecode.empty()) content += " /D " + inlineDecode;
      if (!filter.empty()) content += " /F " + filter;
      if (!parms.empty()) content += " /DP " + parms;
      content += " ID " + data + " EI Q\n";
    } else {
      TPDFStream* image = makeImage(i, pieces[i]);
      const std::string name = std::string(kImageResourcePrefix) + MakeUniqueTag();
      Publish(*image);
      resources.emplace_back(name, FReference);
      content += "/" + name + " Do Q\n";
    }
  }
  // Run-length pages keep their form's content uncompressed.
  TPDFStream* form = factory.MakeStream(packBits ? content : FlateEncode(content), false);
  TPDFDictionary* dict = form->Dictionary();
  dict->SetValue("Subtype", factory.MakeName("Form"));
  dict->SetValue("BBox", factory.ParseObject("[0 0 1 1]"));
  if (!inlineImages) {
    TPDFDictionary* xobjects = factory.MakeDictionary();
    for (const auto& [name, reference] : resources) {
      xobjects->SetValue(name, factory.MakeReference(reference->RefNumber(), reference->RefGeneration()));
    }
    TPDFDictionary* res = factory.MakeDictionary();
    res->SetValue("XObject", xobjects);
    dict->SetValue("Resources", res);
  }
  if (!packBits) dict->SetValue("Filter", factory.MakeName("FlateDecode"));
  Publish(*form);
  return true;
}

}  // namespace pdf
