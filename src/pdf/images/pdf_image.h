#pragma once

// TPDFImage: one imported picture, naming the image XObject that holds it.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/base/byte_stream.h"
#include "pdf/document/pdf_document.h"
#include "pdf/document/pdf_font.h"
#include "pdf/document/pdf_image_base.h"
#include "pdf/images/codecs/jpeg_header.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

// Resource names of images: this prefix and an eight-digit unique tag.
inline constexpr std::string_view kImageResourcePrefix = "VexloIm";

// The largest size an imported picture may claim, on every route: a side of
// this many pixels (points for a metafile form), and this many pixels in
// all. Beyond them a picture fails its import: no reader draws it, and a
// header that claims it over a few bytes of data is a trap for viewers.
inline constexpr std::int64_t kMaxImageSide = 65535;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

// What an import tells its caller beyond success or failure, in words the
// caller can show next to the picture's name.
struct TImageImportReport {
  // Why the picture was refused, in one line; empty when the route gave no
  // reason beyond the picture being unreadable.
  std::string Refusal;
  // What an imported picture lacks, one line each: data that ends before
  // the picture does, kept as far as it goes.
  std::vector<std::string> Warnings;
};

class TPNGReader;
class TDIBitmap;
class TPDFTIFF;
struct TTIFFPage;
struct TMetafilePicture;

// How the TIFF route embeds a page's strips or tiles: as they are, PackBits
// data wrapped once more in Flate, or converted to plain colour rows first
// (samples PDF cannot hold as they stand).
enum class TTiffPieceRoute { PassThrough, PackBits, Converted };

class TPDFImage : public TPDFImageBase {
 public:
  // `formFonts` is the document's working font list, into which a metafile
  // conversion would put the fonts it creates; not owned.
  TPDFImage(TPDFStructure& factory, std::string resourceName, std::vector<TPDFFont*>* formFonts);

  // Detects the picture's format and runs its route; true when the route
  // published the XObject. A format whose route this library does not have
  // fails. Every check comes before the first PDF object is made, so a
  // failed load leaves the factory's objects as they were.
  bool LoadImage(TStream& stream, std::int32_t option);

  // Embeds a JPEG byte for byte as a DCTDecode image XObject. Only for a
  // stream whose header walk found a non-zero width and height.
  void AddJpegXObject(TStream& stream);
  // The same with the header walk's result at hand (`header` is what
  // ScanJpegHeader finds in the stream). The bytes of a memory stream whose
  // owner gave them up are moved into the XObject, not copied.
  void AddJpegXObject(TStream& stream, const TJpegHeaderInfo& header);

  // The PNG route (png_import.cpp): `option` is the PNG mode, 0..7 (below 0
  // counts as 0, above 7 fails). False when the picture gives no samples,
  // or no alpha for the modes whose image is the alpha plane.
  bool LoadPng(TStream& stream, std::int32_t option);
  // Builds and publishes the XObjects of a read PNG for the mode: a soft
  // mask and/or the colour image, and an ICC profile stream in mode 7.
  void AddPngXObject(TPNGReader& reader, std::int32_t mode);

  // The bitmap encoder (bitmap_xobject.cpp): publishes a decoded bitmap as
  // an image XObject. `tiffPage` (or nullptr) supplies the photometric
  // interpretation; `greyHint` says an 8-bit bitmap holds grey levels;
  // `reverseRows` takes the rows from the last to the first. May change
  // the bitmap's format. False only when Flate compression produced nothing.
  bool AddBitmapXObject(TDIBitmap& bitmap, const TTIFFPage* tiffPage, bool greyHint, bool reverseRows);
  // The BMP route (bmp_import.cpp) and the GIF route (gif_import.cpp).
  bool LoadBmp(TStream& stream, std::int32_t option);
  bool LoadGifPicture(TStream& stream);
  // The TIFF route (tiff_import.cpp): `option` picks the page (0 and 1 the
  // first; below 0 the page drawn into a bitmap). AddTiffXObject routes one
  // read page; AddTiffPieces embeds its strips or tiles by `route`, as one
  // image or a form drawing them.
  bool LoadTiff(TStream& stream, std::int32_t option);
  bool AddTiffXObject(TPDFTIFF& tiff, std::size_t pageIndex);
  bool AddTiffPieces(const TTIFFPage& page, TTiffPieceRoute route);
  bool AddTiffJpeg(const TPDFTIFF& tiff, const TTIFFPage& page);
  // The metafile routes (metafile_import.cpp): option -1 draws the picture
  // into a bitmap at 96 pixels per inch; any other option makes a form
  // XObject (AddMetafileForm) of the picture's size in points, whose
  // content our metafile converter writes. Unreadable metafiles fail.
  bool LoadMetafile(TStream& stream, std::int32_t option);
  bool AddMetafileForm(const TMetafilePicture& metafile, std::int32_t option, bool recompress);

  // 1: the bitmap encoder compresses the samples it makes; 0: stored as is.
  std::int32_t FCompressSamples = 0;
  // The bitmap encoder may re-encode true-colour pictures as JPEG.
  bool FJpegRecompress = false;
  // The document's working fonts (not owned).
  std::vector<TPDFFont*>* FFormFonts;
  // Filled by the routes while the picture loads.
  TImageImportReport FReport;

 private:
  // Records why the picture is refused; false, for the route to return.
  bool Refuse(std::string reason);
  // False (with the refusal) when `width` × `height` passes the import
  // limits; `unit` names what the numbers count ("pixels", "points").
  bool SizeWithinLimits(std::int64_t width, std::int64_t height, const char* unit = "pixels");
  // The same for the limits of pictures a route decodes into a bitmap.
  bool DecodedSizeWithinLimits(std::int64_t width, std::int64_t height);
  // The check of both: `limit` names the limit in the refusal.
  bool WithinSize(std::int64_t width, std::int64_t height, std::int64_t maxSide, std::int64_t maxPixels,
                  const char* limit, const char* unit);
  // Records that the picture's data ends before the picture does.
  void WarnIncomplete(const std::string& what);
  // Makes the stream an indirect object through the factory's callback and
  // keeps its dictionary and reference.
  void Publish(TPDFStream& xobject);
};

// Imports one picture (from position 0 of `stream`) into the document: a
// new image named "VexloIm" + unique tag whose XObject becomes the
// document's next indirect object, appended to the document's images. The
// import mode (0 or 1) becomes the image's FCompressSamples; option 2
// allows JPEG re-encoding by the bitmap encoder. Nullptr when the picture
// cannot be imported; the document's objects and images are unchanged then.
// `report`, when given, receives what the import says beyond that.
TPDFImage* AddImageFromStream(TPDFDocument& document, TStream& stream, std::int32_t option,
                              std::int32_t importMode, TImageImportReport* report = nullptr);

}  // namespace pdf
