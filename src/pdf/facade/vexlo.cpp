/*
 * Gives callers one object that owns its documents and names documents, images and fonts by 32-bit
 * handles, kept in a vector of variant pointers with an index by address. Page, image and text
 * operations act on the document in FCurrentDocument and convert facade lengths and positions to
 * page points through its unit scale and origin corner. Selecting a page or adding pages reapplies
 * the selected font, so each affected page lists it and its painter uses it. The constructor
 * leaves a document selected, and every operation dereferences that selection.
 */
#include "pdf/facade/vexlo.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "platform/utf16.h"

#include "pdf/pages/page_tree.h"

namespace pdf {
namespace {

// The pointed-to address keys the registry. Monostate and a null pointer of any kind both give
// nullptr, which RegisterHandle answers with 0.
const void* Identity(const THandleObject& object) {
  return std::visit(
      [](auto pointer) -> const void* {
        if constexpr (std::is_same_v<decltype(pointer), std::monostate>) {
          return nullptr;
        } else {
          return pointer;
        }
      },
      object);
}

}  // namespace

TVexlo::TVexlo() {
  auto document = MakeDocument();
  document->SetParseMode(FParseMode);
  document->NewDocument();
  document->SetInfoEntry("Producer", kLibraryBanner);
  document->SetInfoEntry("Creator", kLibraryBanner);
  document->SetInfoEntry("CreationDate", platform::Utf8ToUtf16(TPDFDocument::FormatPdfDate()));
  document->SetInfoEntry("ModDate", platform::Utf8ToUtf16(TPDFDocument::FormatPdfDate()));
  TPDFDocument* raw = document.get();
  // The document goes into FDocuments before it is registered, because SelectDocument accepts only
  // documents held there.
  FDocuments.push_back(std::move(document));
  SelectDocument(RegisterHandle(raw));
  // Selecting page 1 through SetCurrentPage also reapplies whatever font SelectDocument picked.
  SetCurrentPage(1);
}

TVexlo::~TVexlo() {
  // Freeing documents frees their objects, images and fonts; nothing that
  // goes wrong there may stop the rest of the teardown.
  for (auto& document : FDocuments) {
    try {
      document.reset();
    } catch (...) {
    }
  }
}

std::int32_t TVexlo::RegisterHandle(const THandleObject& object) {
  const void* identity = Identity(object);
  if (identity == nullptr) return 0;
  const auto found = FHandleIndex.find(identity);
  if (found != FHandleIndex.end()) return kHandleBase + found->second;
  // Positions are only appended, never removed, so handles stay valid: the third object
  // registered, position 2, gets 0x58000002.
  const auto position = static_cast<std::int32_t>(FHandles.size());
  FHandles.push_back(object);
  FHandleIndex.emplace(identity, position);
  return kHandleBase + position;
}

THandleObject TVexlo::LookupHandle(std::int32_t handle) const {
  const auto bits = static_cast<std::uint32_t>(handle);
  // Every bit of kHandleBase must be set, so 0 and small integers fail. Only the masked low bits
  // choose the position, which makes 0x58000002 and 0xD8000002 both name position 2.
  if ((bits & static_cast<std::uint32_t>(kHandleBase)) != static_cast<std::uint32_t>(kHandleBase)) return {};
  const std::uint32_t index = bits & kHandleIndexMask;
  if (index >= FHandles.size()) return {};
  return FHandles[index];
}

TPDFDocument* TVexlo::LookupDocument(std::int32_t handle) const {
  const THandleObject object = LookupHandle(handle);
  // get_if yields null for any other alternative, so an image or font handle gives no document.
  const auto* document = std::get_if<TPDFDocument*>(&object);
  return document != nullptr ? *document : nullptr;
}

TPDFImage* TVexlo::LookupImage(std::int32_t handle) const {
  const THandleObject object = LookupHandle(handle);
  const auto* image = std::get_if<TPDFImage*>(&object);
  return image != nullptr ? *image : nullptr;
}

TPDFFont* TVexlo::LookupFont(std::int32_t handle) const {
  const THandleObject object = LookupHandle(handle);
  const auto* font = std::get_if<TPDFFont*>(&object);
  return font != nullptr ? *font : nullptr;
}

std::int32_t TVexlo::SelectDocument(std::int32_t handle) {
  TPDFDocument* document = LookupDocument(handle);
  bool owned = false;
  // RegisterHandle is public, so the document must also be one this facade owns.
  for (const auto& held : FDocuments) owned = owned || held.get() == document;
  if (document == nullptr || !owned) return 0;
  FCurrentDocument = document;
  // The document's first image and first font become selected, or none; dynamic_cast gives null
  // when the first entry is not a TPDFImage.
  FCurrentImage = document->ImageList().empty() ? nullptr
                                                : dynamic_cast<TPDFImage*>(document->ImageList().front().get());
  FCurrentFont = document->FontList().empty() ? nullptr : document->FontList().front().get();
  return 1;
}

TPDFPageTree& TVexlo::Pages() const { return *PageTreeOf(*FCurrentDocument); }

// With a unit scale of 2, 100 facade units are 50 points.
double TVexlo::ToPoints(double v) const { return v / FCurrentDocument->UnitScale(); }

double TVexlo::ToPageX(double x) {
  const double points = ToPoints(x);
  const std::int32_t corner = FCurrentDocument->OriginCorner();
  // Corners 2 and 3 count x from the right edge: on a 612-point page, 100 points becomes 512.
  return corner == 2 || corner == 3 ? Pages().PageWidth() - points : points;
}

double TVexlo::ToPageY(double y) {
  const double points = ToPoints(y);
  const std::int32_t corner = FCurrentDocument->OriginCorner();
  // Corners 1 and 2 count y from the top: on a 792-point page, 100 points becomes 692.
  return corner == 1 || corner == 2 ? Pages().PageHeight() - points : points;
}

std::int32_t TVexlo::SetPageSize(double width, double height) {
  const double w = ToPoints(width);
  const double h = ToPoints(height);
  TPDFPageTree& pages = Pages();
  const double oldWidth = pages.PageWidth();
  const double oldHeight = pages.PageHeight();
  pages.SetPageWidth(w);
  pages.SetPageHeight(h);
  // The values are read back. If the tree did not take both exactly, the old sizes are restored,
  // so a failed call changes nothing.
  if (pages.PageWidth() == w && pages.PageHeight() == h) return 1;
  pages.SetPageWidth(oldWidth);
  pages.SetPageHeight(oldHeight);
  return 0;
}

std::int32_t TVexlo::SetOriginCorner(std::int32_t corner) {
  // Out-of-range corners fall back to 0, bottom left, and still report 1.
  FCurrentDocument->SetOriginCorner(corner < 0 || corner > 3 ? 0 : corner);
  return 1;
}

std::int32_t TVexlo::SetImageImportMode(std::int32_t mode) {
  if (mode < 0 || mode > 1) return 0;
  FCurrentDocument->SetImageImportMode(mode);
  return 1;
}

std::int32_t TVexlo::AddPages(std::int32_t count) {
  if (count <= 0 || count > kMaxAddedPages) return 0;
  TPDFPageTree& pages = Pages();
  const std::int32_t before = pages.PageCount();
  const double w = pages.PageWidth();
  const double h = pages.PageHeight();
  // Two indirect-object slots are reserved per new page before insertion.
  FCurrentDocument->ReserveIndirectSlots(2 * count);
  pages.InsertPages(count, w, h);
  const std::int32_t after = pages.PageCount();
  // Success only when exactly count pages were added; from 1 page, adding 4 returns 5.
  const std::int32_t result = after == before + count ? after : 0;
  ReapplyFont();
  return result;
}

std::int32_t TVexlo::SetCurrentPage(std::int32_t pageNumber) {
  TPDFPageTree& pages = Pages();
  pages.SelectPage(pageNumber);
  const bool ok = pages.CurrentIndex() == pageNumber;
  // The size is read before ReapplyFont, because SelectFont sets 12 points; it is put back
  // afterwards when positive.
  const double size = pages.Painter().TextSize();
  ReapplyFont();
  if (size > 0) SetTextSize(size);
  return ok ? 1 : 0;
}

std::int32_t TVexlo::ImportImage(TStream& stream, std::int32_t options) {
  // Cleared first, so a refused picture never shows the previous import's report.
  FLastImportReport = {};
  TPDFImage* image = AddImageFromStream(*FCurrentDocument, stream, options, FCurrentDocument->ImageImportMode(),
                                        &FLastImportReport);
  if (image == nullptr) return 0;
  // Byte-wise comparison, a proper prefix counting as smaller.
  if (image->Has16BitSamples() && FCurrentDocument->PdfVersion() < std::string("1.5"))
    FCurrentDocument->SetVersion("1.5");
  const std::int32_t handle = RegisterHandle(image);
  FCurrentImage = image;
  return handle;
}

std::int32_t TVexlo::SetCurrentImage(std::int32_t handle) {
  TPDFImage* image = LookupImage(handle);
  if (image == nullptr || !FCurrentDocument->HoldsImage(image)) return 0;
  FCurrentImage = image;
  return 1;
}

std::int32_t TVexlo::PlaceImage(double left, double top, double width, double height) {
  if (FCurrentImage == nullptr) return 0;
  TPDFPageTree& pages = Pages();
  // No page: the selected one could not be read back from the spill file.
  if (pages.CurrentPage() == nullptr) return 0;
  pages.AddImageResource(*FCurrentImage);
  const double x = ToPageX(left);
  const double y = ToPageY(top);
  // Only the position goes through the origin corner; width and height are only scaled to points.
  pages.Painter().DrawImage(*FCurrentImage, x, y, ToPoints(width), ToPoints(height));
  FCurrentDocument->SpillImageData(*FCurrentImage);
  return 1;
}

std::int32_t TVexlo::SetSpillTarget(const std::u16string& fileName) {
  FCurrentDocument->SetSpillTarget(platform::Utf16ToUtf8(fileName));
  return 1;
}

std::int32_t TVexlo::PlaceInvisibleText(const std::vector<TTextRun>& runs) {
  TPDFPageTree& pages = Pages();
  if (pages.CurrentPage() == nullptr) return 0;
  const bool anything = std::any_of(runs.begin(), runs.end(), [](const TTextRun& run) {
    return std::any_of(run.Glyphs.begin(), run.Glyphs.end(),
                       [](const TTextGlyph& glyph) { return !glyph.Text.empty() && glyph.Size > 0; });
  });
  // Returns before the font is made, so runs with no visible glyph add no font to the document.
  if (!anything) return 1;
  TPDFFont* font = FCurrentDocument->InvisibleTextFont();
  if (font == nullptr) return 0;
  // Facade positions to page points: x' = sx·x + ox, y' = sy·y + oy.
  const double unit = FCurrentDocument->UnitScale();
  const std::int32_t corner = FCurrentDocument->OriginCorner();
  const bool fromRight = corner == 2 || corner == 3, fromTop = corner == 1 || corner == 2;
  // With corner 1 and unit scale 1: sx = 1, sy = -1, ox = 0, oy = 792 on a 792-point page, so y =
  // 100 maps to 692.
  const double sx = (fromRight ? -1 : 1) / unit, sy = (fromTop ? -1 : 1) / unit;
  const double ox = fromRight ? pages.PageWidth() : 0, oy = fromTop ? pages.PageHeight() : 0;
  const std::string content = InvisibleTextContent(*font, runs, pages.Painter().Precision(), {sx, sy, ox, oy});
  // Empty content also reports 1, and the font is then not listed on the page.
  if (content.empty()) return 1;
  pages.AddFontResource(*font);
  if (!pages.AppendContentStream(content)) return 0;
  // Nothing is drawn into the text's stream later, so with a spill target
  // its bytes leave memory as an image's do.
  FCurrentDocument->SpillStreamData(*pages.ContentStreams().back());
  return 1;
}

std::int32_t TVexlo::WriteToFile(const std::u16string& fileName) {
  // With no font selected, page changes reapply nothing, and the next SetTextSize selects the
  // default standard font again.
  FCurrentFont = nullptr;
  FCurrentDocument->SetInfoEntry("ModDate", platform::Utf8ToUtf16(TPDFDocument::FormatPdfDate()));
  return FCurrentDocument->SaveToFile(fileName) ? 1 : 0;
}

std::int32_t TVexlo::SelectFont(std::int32_t handle) {
  TPDFFont* font = LookupFont(handle);
  if (font == nullptr || !FCurrentDocument->HoldsFont(font)) return 0;
  FCurrentFont = font;
  TPDFPageTree& pages = Pages();
  pages.AddFontResource(*font);
  // Always 12 points; SetCurrentPage restores an earlier size after calling this.
  pages.Painter().SetFont(font, 12);
  return 1;
}

// Registers the font if it has no handle yet; 0 when no font is selected.
std::int32_t TVexlo::CurrentFontHandle() { return RegisterHandle(FCurrentFont); }

// With no font selected, SelectFont(0) fails and nothing changes.
void TVexlo::ReapplyFont() { SelectFont(CurrentFontHandle()); }

std::int32_t TVexlo::SetTextSize(double size) {
  EnsureTextFont();
  if (FCurrentFont == nullptr) return 0;
  Pages().Painter().SetFont(FCurrentFont, size);
  return 1;
}

void TVexlo::EnsureTextFont() {
  // Also reselects when the document holds no fonts, even if FCurrentFont is set.
  if (FCurrentFont == nullptr || FCurrentDocument->FontList().empty()) SelectStandardFont(kDefaultTextFont);
}

std::int32_t TVexlo::SelectStandardFont(std::int32_t number) {
  if (number < 0 || number >= kStandardFontCount) return 0;
  TPDFFont* font = FCurrentDocument->AddStandardFont(number);
  const std::int32_t handle = RegisterHandle(font);
  SelectFont(handle);
  // The handle is returned whatever SelectFont reported.
  return handle;
}

}  // namespace pdf
