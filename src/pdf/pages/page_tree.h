#pragma once

// TPDFPageTree: the page manager of one document. It finds pages in flat
// and nested trees, keeps one page selected (with its content streams and
// the painter that draws on it), measures and sets page sizes, appends
// pages and lists images, fonts, graphics states and patterns in the
// selected page's /Resources.
//
// Every content stream made here for drawing carries /LC /Harn; only such a
// stream is drawn into again, so streams of other origin are never
// rewritten.
//
// Use: the document creates the tree through PageTreeFactory():
//   auto doc = std::make_unique<pdf::TPDFDocument>(pdf::PageTreeFactory());
//   doc->NewDocument();
//   pdf::TPDFPageTree& pages = *pdf::PageTreeOf(*doc);

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document/pdf_document.h"
#include "pdf/document/pdf_font.h"
#include "pdf/document/pdf_image_base.h"
#include "pdf/objects/pdf_object.h"
#include "pdf/objects/pdf_structure.h"
#include "pdf/pages/painter.h"

namespace pdf {

// Size of a page without any /MediaBox, in points.
inline constexpr double kDefaultPageWidth = 612.0;
inline constexpr double kDefaultPageHeight = 792.0;
// A marked content stream larger than this is not drawn into again.
inline constexpr std::size_t kMaxReusedContentBytes = 500000;
// Resources of a page made by InsertPages.
inline constexpr std::string_view kNewPageResources = "<< /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] >>";
// Factory slots reserved per page InsertPages makes.
inline constexpr std::int32_t kSlotsPerInsertedPage = 26;
// Deepest /Pages nesting a page search follows, and most /Parent links a
// size search or a count update climbs; deeper (or cyclic) trees are not
// followed further.
inline constexpr int kMaxPageTreeDepth = 256;

class TPDFPageTree final : public TPDFPageTreeBase {
 public:
  // With a root, page 1 is selected at once. `imageFonts` is the document's
  // list of fonts produced while importing (not owned; may be nil).
  // `document` (may be nil) is where pages that are not selected leave
  // memory when it can spill (TPDFDocument::RetireObject): a page and its
  // content streams are retired when another page is selected and as
  // InsertPages makes them, and read back when selected again.
  TPDFPageTree(TPDFDictionary* rootPages, std::vector<TPDFFont*>* imageFonts, TPDFDocument* document = nullptr);
  TPDFPageTree(const TPDFPageTree&) = delete;
  TPDFPageTree& operator=(const TPDFPageTree&) = delete;

  std::int32_t PageCount();
  // Page n (1-based) or nullptr.
  TPDFDictionary* FindPage(std::int32_t n);
  // Selects page n as SelectPageOnly does, then retires the page selected
  // before (RetirePage).
  void SelectPage(std::int32_t n) override;
  std::int32_t CurrentIndex() const override { return FCurrentIndex; }
  TPDFDictionary* CurrentPage() const { return FCurrentPage; }
  TPDFDictionary* RootPages() const { return FRootPages; }
  const std::vector<TPDFStream*>& ContentStreams() const { return FContentStreams; }
  std::int32_t ContentCount() const { return FContentCount; }

  // Size of the selected page from its (inherited) /MediaBox, in points.
  double PageWidth();
  double PageHeight();
  // Give the selected page its own /MediaBox and /CropBox [0 0 w h].
  void SetPageWidth(double w);
  void SetPageHeight(double h);
  void DefaultPageSize();
  double DefaultWidth() const { return FDefaultWidth; }
  double DefaultHeight() const { return FDefaultHeight; }

  // Appends `count` pages of width x height points at the end of the root's
  // /Kids, each followed by its marked content stream, and selects the
  // first of them.
  void InsertPages(std::int32_t count, double width, double height);

  TPDFDictionary* PageResources();
  void AddImageResource(const TPDFImageBase& image);
  void AddFontResource(const TPDFFont& font);
  void AddExtGStateResource(std::string_view name, TPDFObject* value, TPDFDictionary* resources);
  void AddPatternResource(std::string_view name, TPDFIndRef* reference);

  // Stores the painter's text into the selected page's last content stream.
  void FlushContent();
  // Adds a stream holding `content`, Flate-compressed, at the end of the
  // selected page's /Contents. It carries no marker: the painter keeps
  // drawing into the stream it draws into, and a later selection of the
  // page starts a new one after this. False (nothing added) when no page
  // is selected or its /Contents is no array.
  bool AppendContentStream(std::string_view content);
  TPDFPainter& Painter() { return *FPainter; }

 private:
  TPDFIndRef* MakeIndirectRef(TPDFObject* object);
  TPDFStream* MakeContentStream(bool marked);
  // Page n becomes the selected page with its content streams and painter
  // (a number out of range re-selects the selected page).
  void SelectPageOnly(std::int32_t n);
  TPDFDictionary* WalkKids(TPDFArray* kids, std::int32_t n, std::int32_t& visited, int depth,
                           TPDFDictionary*& repaired);
  TPDFDictionary* RepairPage();
  double PageExtent(bool horizontal);
  void SetPageBox(double w, double h);
  void AddResource(TPDFDictionary* resources, std::string_view category, std::string_view key,
                   TPDFObject* value);
  void PreparePainter();
  // Retires page n (when it is in memory and not selected) and its content
  // streams that the selected page does not draw into. A page whose
  // resources list anything beyond procedure sets, XObjects and fonts
  // stays: such entries may be objects an image keeps pointers to.
  void RetirePage(std::int32_t n);

  double FDefaultWidth = kDefaultPageWidth;
  double FDefaultHeight = kDefaultPageHeight;
  std::int32_t FContentCount = 0;
  TPDFStructure* FFactory = nullptr;
  TPDFDictionary* FRootPages = nullptr;
  std::int32_t FCurrentIndex = 0;
  TPDFDictionary* FCurrentParent = nullptr;
  TPDFDictionary* FCurrentPage = nullptr;
  std::vector<TPDFStream*> FContentStreams;
  std::unique_ptr<TPDFPainter> FPainter;
  std::vector<TPDFFont*>* FImageFonts = nullptr;
  double FWidth = 0.0;
  double FHeight = 0.0;
  bool FWidthKnown = false;
  bool FHeightKnown = false;
  std::vector<TPDFDictionary*> FPageCache;
  TPDFDocument* FDocument = nullptr;
};

// The factory a document is given so that it holds a TPDFPageTree.
TPageTreeFactory PageTreeFactory();
// The document's page tree, or nullptr when it has none of this kind.
TPDFPageTree* PageTreeOf(const TPDFDocument& document);
// A document that holds a TPDFPageTree (NewDocument is still to be called).
std::unique_ptr<TPDFDocument> MakeDocument();

}  // namespace pdf
