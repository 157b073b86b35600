#pragma once

// TVexlo: the PDF library as its callers see it. One object is one instance
// of the library: it owns the documents it made, keeps the selected
// document, image and font, and names them to its caller by 32-bit handles.
//
// Typical use (one page per picture):
//   pdf::TTolvarPDFLibrary pdf;                 // document with page 1 ready
//   pdf.SetPageSize(640, 480);
//   pdf.SetOriginCorner(1);                     // top left
//   pdf.AddPages(n - 1);
//   for each picture i: pdf.SetCurrentPage(i + 1);
//                       h = pdf.ImportImage(stream, 0);
//                       pdf.SetCurrentImage(h); pdf.PlaceImage(0, 0, 640, 480);
//   pdf.WriteToFile(u"out.pdf");
//
// Every operation reports failure by its result (0); none throws, except
// that errors raised while decoding a picture pass through ImportImage.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pdf/base/byte_stream.h"
#include "pdf/document/pdf_document.h"
#include "pdf/document/pdf_font.h"
#include "pdf/images/pdf_image.h"
#include "pdf/pages/text_layer.h"

namespace pdf {

class TPDFPageTree;

// The handle of registry position i is kHandleBase + i; 0 is never a handle.
inline constexpr std::int32_t kHandleBase = 0x58000000;
inline constexpr std::uint32_t kHandleIndexMask = 0x07FFFFFF;
// Written as the documents' Producer and Creator.
inline constexpr std::u16string_view kLibraryBanner = u"swf2pdf PDF library 0.1";
// AddPages accepts 1 to kMaxAddedPages pages at once.
inline constexpr std::int32_t kMaxAddedPages = 99999;

// What a handle names: a document, an image or a font (monostate: nothing).
using THandleObject = std::variant<std::monostate, TPDFDocument*, TPDFImage*, TPDFFont*>;

class TVexlo {
 public:
  // Creates the first document (page 1 of 612 x 792 points, selected) with
  // its Producer, Creator, CreationDate and ModDate, and selects it.
  TVexlo();
  ~TVexlo();
  TVexlo(const TVexlo&) = delete;
  TVexlo& operator=(const TVexlo&) = delete;

  // Handle registry. Registering an object again gives its first handle;
  // handles are never reused or invalidated while the facade lives.
  std::int32_t RegisterHandle(const THandleObject& object);
  THandleObject LookupHandle(std::int32_t handle) const;
  TPDFDocument* LookupDocument(std::int32_t handle) const;
  TPDFImage* LookupImage(std::int32_t handle) const;
  TPDFFont* LookupFont(std::int32_t handle) const;
  std::int32_t HandleCount() const { return static_cast<std::int32_t>(FHandles.size()); }
  // 1 when the handle names a document of this facade (now selected).
  std::int32_t SelectDocument(std::int32_t handle);

  // Page and image operations on the selected document. Lengths are in
  // facade units (points divided by the unit scale), positions count from
  // the origin corner (0 bottom left, 1 top left, 2 top right, 3 bottom
  // right).
  std::int32_t SetPageSize(double width, double height);
  std::int32_t SetOriginCorner(std::int32_t corner);
  std::int32_t SetImageImportMode(std::int32_t mode);
  // The new page count, or 0.
  std::int32_t AddPages(std::int32_t count);
  std::int32_t SetCurrentPage(std::int32_t pageNumber);
  // The new image's handle, or 0 when the picture cannot be imported.
  std::int32_t ImportImage(TStream& stream, std::int32_t options);
  // What the last ImportImage said beyond its handle: why the picture was
  // refused, or what an imported picture lacks.
  const TImageImportReport& LastImportReport() const { return FLastImportReport; }
  std::int32_t SetCurrentImage(std::int32_t handle);
  // Draws the selected image on the selected page; 0 when there is no
  // image or no page (one that left memory and cannot be read back, see
  // TPDFPageTree). With a spill target set,
  // the image's data then leaves memory (TPDFDocument::SpillImageData; it
  // stays when that fails, and the file written is the same).
  std::int32_t PlaceImage(double left, double top, double width, double height);
  // The file the selected document will be written to, so that image data
  // can leave memory for a spill file beside it as pages are placed. 1.
  std::int32_t SetSpillTarget(const std::u16string& fileName);
  // Shows the runs as invisible text on the selected page (text_layer.h):
  // the document's font for invisible text is added once and listed on
  // the page, and the text goes into a compressed content stream of its
  // own after what the page draws. Each run's matrix maps its text space
  // to facade positions, which are converted as every facade position is
  // (unit scale, origin corner). 1, also when no glyph has anything to
  // show (then nothing is added); 0 when no page is selected or the font
  // cannot be made. With a spill target set, the text's stream then leaves
  // memory as a placed image's data does.
  std::int32_t PlaceInvisibleText(const std::vector<TTextRun>& runs);
  // 1 when the whole file was written. An existing file is replaced only
  // by a complete one.
  std::int32_t WriteToFile(const std::u16string& fileName);

  // Fonts: the selected font is listed on and set (12 points) for every
  // page selected afterwards.
  std::int32_t SelectFont(std::int32_t handle);
  std::int32_t CurrentFontHandle();
  std::int32_t SetTextSize(double size);
  void EnsureTextFont();
  // Adds standard font 0..13 and selects it; its handle, or 0.
  std::int32_t SelectStandardFont(std::int32_t number);

  // Selection, for inspection.
  TPDFDocument* CurrentDocument() const { return FCurrentDocument; }
  TPDFImage* CurrentImage() const { return FCurrentImage; }
  TPDFFont* CurrentFont() const { return FCurrentFont; }
  std::int32_t ParseMode() const { return FParseMode; }
  // Always false here: there is no COM to initialise on this platform.
  bool ComInitialized() const { return FComInitialized; }

 private:
  TPDFPageTree& Pages() const;
  double ToPoints(double v) const;
  double ToPageX(double x);
  double ToPageY(double y);
  void ReapplyFont();

  std::vector<std::unique_ptr<TPDFDocument>> FDocuments;
  TPDFDocument* FCurrentDocument = nullptr;
  TPDFImage* FCurrentImage = nullptr;
  TPDFFont* FCurrentFont = nullptr;
  std::vector<THandleObject> FHandles;
  // Registry position of each registered object, so that registering stays
  // constant-time however many images a document holds.
  std::unordered_map<const void*, std::int32_t> FHandleIndex;
  std::int32_t FParseMode = 2;
  bool FComInitialized = false;
  TImageImportReport FLastImportReport;
};

// The classes the library's callers create; they add nothing.
class TTolvarPDFLibrary1115 : public TVexlo {};
class TTolvarPDFLibrary : public TTolvarPDFLibrary1115 {};

}  // namespace pdf
