#pragma once

// TPDFDocument: one PDF document in memory. It owns the object factory
// (TPDFStructure), the indirect objects with their numbers, the trailer, the
// page tree, the imported images, the fonts and the metadata packet, builds
// the skeleton of a new document and is written by SaveToFile/WriteToStream
// (pdf_writer.cpp).
//
// The page tree lives in pdf/pages, above this library. The document holds
// it through TPDFPageTreeBase and creates it with the factory it is given:
//
//   auto doc = std::make_unique<pdf::TPDFDocument>(pdf::PageTreeFactory());
//   doc->NewDocument();      // objects 1-5, page 1 selected
//
// (pdf::PageTreeFactory() and pdf::PageTreeOf(doc) are in
// pdf/pages/page_tree.h.) Without a factory there is no page tree, and a new
// document has no content stream for page 1 (four objects).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/base/byte_stream.h"
#include "pdf/base/spill_file.h"
#include "pdf/document/pdf_font.h"
#include "pdf/document/pdf_image_base.h"
#include "pdf/document/xmp_packet.h"
#include "pdf/objects/pdf_object.h"
#include "pdf/objects/pdf_structure.h"
#include "platform/clock.h"

namespace pdf {

class TPDFDocument;

// What the document needs of its page tree.
class TPDFPageTreeBase {
 public:
  virtual ~TPDFPageTreeBase() = default;
  // Selects page n (1-based); a number out of range re-selects the selected
  // page.
  virtual void SelectPage(std::int32_t n) = 0;
  // The selected page's number, 0 when none was ever selected.
  virtual std::int32_t CurrentIndex() const = 0;
};

// Builds the page tree of a document over the root /Pages dictionary (nil
// for a tree without root).
using TPageTreeFactory =
    std::function<std::unique_ptr<TPDFPageTreeBase>(TPDFDocument& document, TPDFDictionary* root)>;

// One indirect object of the document.
class TPDFIndObj {
 public:
  explicit TPDFIndObj(TPDFDocument& document) : FDocument(&document) {}

  TPDFDocument& Document() const { return *FDocument; }
  std::int32_t ObjectNumber() const { return FObjectNumber; }
  std::int32_t Generation() const { return FGeneration; }
  // False while the payload is out of memory (TPDFDocument::RetireObject).
  bool Ready() const { return FReady; }
  // Owned by the structure, not by the entry. A retired payload is read
  // back first (nullptr when that fails).
  TPDFObject* Payload() const;
  std::int32_t SourceOffset() const { return FSourceOffset; }
  std::int32_t SourceLength() const { return FSourceLength; }
  bool Plain() const { return FPlain; }
  bool InObjectStream() const { return FInObjectStream; }
  std::int32_t ObjectStreamNumber() const { return FObjectStreamNumber; }
  std::int32_t ObjectStreamIndex() const { return FObjectStreamIndex; }
  std::int32_t ParseMode() const { return FParseMode; }

 private:
  friend class TPDFDocument;
  TSpilledBlock RetiredText() const { return {FRetiredTextOffset, FRetiredTextLength}; }
  TSpilledBlock RetiredData() const { return {FRetiredDataOffset, FRetiredDataLength}; }

  // Pointers, offsets, numbers, then flags: 72 bytes with no padding, one
  // entry per indirect object of a document that may hold hundreds of
  // thousands.
  TPDFDocument* FDocument;
  TPDFObject* FPayload = nullptr;
  // While retired: where the payload's text lies in the spill file (for a
  // stream, its dictionary's text) and where a stream's data lies.
  std::int64_t FRetiredTextOffset = 0;
  std::int64_t FRetiredDataOffset = 0;
  std::int32_t FObjectNumber = 0;
  std::int32_t FGeneration = 0;
  std::int32_t FSourceOffset = 0;
  std::int32_t FSourceLength = 0;
  std::int32_t FObjectStreamNumber = 0;
  std::int32_t FObjectStreamIndex = 0;
  std::int32_t FParseMode = 0;
  std::uint32_t FRetiredTextLength = 0;
  std::uint32_t FRetiredDataLength = 0;
  bool FReady = false;
  bool FPlain = false;
  bool FInObjectStream = false;
  bool FRetiredStream = false;
};

// One line of the cross-reference table, rebuilt by every save.
struct TPDFXrefEntry {
  std::int32_t Number = 0;
  std::int32_t Generation = 0;
  std::int64_t Offset = 0;
  bool InUse = false;
  std::int32_t ObjectStreamNumber = 0;
  std::int32_t ObjectStreamIndex = 0;
};

// The high-byte comment line that follows the header: "%", four bytes above
// 0x7F, a line feed.
inline constexpr std::string_view kHighByteCommentLine = "%\xE2\xE3\xCF\xD3\n";
// Page size of a new document, in points.
inline constexpr std::int32_t kNewPageWidth = 612;
inline constexpr std::int32_t kNewPageHeight = 792;

class TPDFDocument {
 public:
  explicit TPDFDocument(TPageTreeFactory pageTreeFactory = {});
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // Starts over: every object, indirect entry, image and font is freed and
  // every pointer obtained before is invalid.
  void ResetDocument();
  // The skeleton of a one-page document: 1 Pages, 2 Page, 3 Catalog,
  // 4 Info, and (with a page tree) 5 the page's content stream. Always 1.
  std::int32_t NewDocument();

  // Gives the object the next object number (highest + 1), generation 0.
  TPDFIndObj* MakeIndirect(TPDFObject* object, bool reindex);
  // MakeIndirect with reindexing, then a new reference to the object.
  TPDFIndRef* MakeIndirectRef(TPDFObject* object);
  // The entry with this number, or nullptr.
  TPDFIndObj* FindIndirect(std::int32_t number) const;
  // The payload of object `number` (the generation is not compared).
  TPDFObject* ResolveReference(TPDFIndRef& reference, std::int32_t number, std::int32_t generation);
  TPDFIndirectNumber RegisterIndirect(TPDFObject& object);
  void ReserveIndirectSlots(std::int32_t n);

  // The dictionaries trailer /Root and /Info designate, created (and made
  // indirect) when missing.
  TPDFDictionary* GetCatalog();
  TPDFDictionary* GetInfoDictionary();
  // The root of the page tree, or nullptr.
  TPDFDictionary* GetPagesRoot();

  // Sets an information entry (encoded by EncodeTextString) and its
  // counterpart in the metadata packet, which the first entry creates.
  void SetInfoEntry(std::string_view key, std::u16string_view text);
  // Sets /Info's value for `key` as a literal string; an existing string
  // object keeps its place and gets the new bytes.
  void SetInfoString(std::string_view key, std::string_view bytes);

  const std::string& PdfVersion() const { return FPdfVersion; }
  void SetVersion(std::string_view version) { FPdfVersion.assign(version); }

  // PDFDocEncoding when every character has a code there, otherwise FE FF
  // and UTF-16BE.
  static std::string EncodeTextString(std::u16string_view text);
  // "D:YYYYMMDDHHmmSS" and the zone ("Z", or "+HH'mm'" / "-HH'mm'").
  static std::string FormatPdfDate(const platform::LocalTime& time);
  static std::string FormatPdfDate();

  // Writes the whole file. The path's directory must exist. The file is
  // written beside the target under a temporary name and renamed over the
  // target once complete and flushed, so a failed save leaves an existing
  // file untouched and no temporary file behind; a symbolic link is written
  // through (the file it points to is replaced). False on any failure.
  bool SaveToFile(const std::u16string& path);
  bool SaveToFile(const std::string& utf8Path);
  // Writes the whole file into a positioned stream; false on any failure
  // (the bytes written so far stay).
  bool WriteToStream(TStream& stream);

  // Parts.
  TPDFStructure& Structure() { return FStruct; }
  TPDFDictionary* Trailer() const { return FTrailer; }
  const std::vector<std::unique_ptr<TPDFIndObj>>& IndirectList() const { return FIndirectList; }
  TPDFPageTreeBase* PageTree() const { return FPageTree.get(); }
  TTolvarPDFLibraryXMP* MetadataPacket() const { return FMetadataPacket.get(); }
  const std::vector<TPDFXrefEntry>& XrefEntries() const { return FXrefEntries; }
  std::int32_t NextObjectNumber() const { return FNextObjectNumber; }
  std::int64_t WrittenSize() const { return FWrittenSize; }

  // Images, owned, in import order.
  const std::vector<std::unique_ptr<TPDFImageBase>>& ImageList() const { return FImageList; }
  TPDFImageBase* AppendImage(std::unique_ptr<TPDFImageBase> image);
  // Membership in ImageList, in constant time.
  bool HoldsImage(const TPDFImageBase* image) const { return FImageIndex.count(image) != 0; }

  // Fonts, owned, in the order they were added.
  const std::vector<std::unique_ptr<TPDFFont>>& FontList() const { return FFontList; }
  TPDFFont* AppendFont(std::unique_ptr<TPDFFont> font);
  bool HoldsFont(const TPDFFont* font) const;
  // Adds a new standard font (0..13, see pdf_font.h) named "VexloF" + tag;
  // nullptr for a number out of range.
  TPDFFont* AddStandardFont(std::int32_t number);
  // The document's one font for invisible text (TPDFFont::
  // SetupInvisibleTextFont), added to FontList on first use; nullptr when
  // it cannot be set up.
  TPDFFont* InvisibleTextFont();
  // Fonts produced while importing (not owned), shared with the page tree
  // and image import, and those the last import added.
  std::vector<TPDFFont*>& WorkingFonts() { return FWorkingFonts; }
  std::vector<TPDFFont*>& LastImportFonts() { return FLastImportFonts; }

  // Settings the facade changes.
  std::int32_t ParseMode() const { return FParseMode; }
  void SetParseMode(std::int32_t mode) { FParseMode = mode; }
  double UnitScale() const { return FUnitScale; }
  void SetUnitScale(double scale) { FUnitScale = scale; }
  std::int32_t OriginCorner() const { return FOriginCorner; }
  void SetOriginCorner(std::int32_t corner) { FOriginCorner = corner; }
  std::int32_t ImageImportMode() const { return FImageImportMode; }
  void SetImageImportMode(std::int32_t mode) { FImageImportMode = mode; }
  std::int32_t FontCompression() const { return FFontCompression; }
  void SetFontCompression(std::int32_t value) { FFontCompression = value; }
  const std::string& HeaderComment() const { return FHeaderComment; }
  void SetHeaderComment(std::string_view comment) { FHeaderComment.assign(comment); }
  // A file the document owns and deletes when it is destroyed.
  const std::string& TempFile() const { return FTempFile; }
  void SetTempFile(std::string utf8Path) { FTempFile = std::move(utf8Path); }

  // Where the document will be written (UTF-8): stream data that leaves
  // memory goes to a spill file beside it. Without a target nothing spills.
  void SetSpillTarget(std::string utf8Path) { FSpillTarget = std::move(utf8Path); }
  // Moves the stream's stored bytes into the spill file, which the first
  // call creates; the file is removed when the document is destroyed or
  // reset. False when the bytes stay in memory: no target, or the file
  // could not be created or written (then no later call tries again, so a
  // full disk costs one failed write). The written file is the same
  // either way.
  bool SpillStreamData(TPDFStream& stream);
  // SpillStreamData for the stream that holds the image's XObject; for a
  // plain picture (TPDFImageBase::IsPlainPicture) the XObject then leaves
  // memory whole (RetireObject), to be read back when asked for.
  bool SpillImageData(const TPDFImageBase& image);
  // The spill file, nullptr before the first spill.
  const TSpillFile* SpillFile() const { return FSpill.get(); }

  // Takes the payload of object `number`, a dictionary or a stream, out
  // of memory: its text goes to the spill file (a stream's data too, when
  // it is not there yet), its objects are freed (TPDFStructure::
  // DiscardTree) and the entry is no longer Ready. The writer copies the
  // text as it is; anything that asks for the payload later gets it read
  // back, equal to what it was. False, with nothing changed, when the
  // payload stays: no spill file can be written, the entry is not ready,
  // a container holds the payload, its text would not read back as the
  // same objects (a nil value, a number that its written decimals do not
  // give exactly, an object that contains itself), or the structure's
  // precision changed since earlier payloads were retired (a save at
  // another precision reads those back and writes them anew). The caller
  // makes sure no pointer into the payload is kept outside the structure.
  bool RetireObject(std::int32_t number);
  // True while RetireObject can write to a spill file (a target is set and
  // no spill has failed).
  bool CanRetire() const { return !FSpillTarget.empty() && !FSpillFailed; }

 private:
  void RebuildNumberIndex();
  void IndexNewEntry();
  TPDFDictionary* TrailerDictionary(std::string_view key);
  void CreatePageTree(TPDFDictionary* root);
  void StoreMetadata();
  bool WriteBody(TStream& stream);
  // The spill file, created on first use; nullptr (and no later try) when
  // it cannot be created.
  TSpillFile* WritableSpill();
  // The payload read back from the spill file and made Ready again, or
  // nullptr when it cannot be read.
  TPDFObject* LoadRetired(TPDFIndObj& entry);
  // Appends the retired payload's text as AppendPdfText gives it; false
  // when the spill file does not give it back.
  bool AppendRetiredText(const TPDFIndObj& entry, std::string& out);
  friend class TPDFIndObj;

  std::vector<TPDFXrefEntry> FXrefEntries;
  std::unique_ptr<TTolvarPDFLibraryXMP> FMetadataPacket;
  std::vector<TPDFFont*> FWorkingFonts;
  std::string FPdfVersion;
  TPDFStructure FStruct;
  std::int32_t FParseMode = 2;
  std::vector<std::unique_ptr<TPDFIndObj>> FIndirectList;
  // Object numbers ascending, and each one's position in FIndirectList.
  std::vector<std::int32_t> FIndexNumbers;
  std::vector<std::int32_t> FIndexPositions;
  // Highest object number in FIndirectList (0 when empty).
  std::int32_t FHighestNumber = 0;
  TPDFDictionary* FTrailer = nullptr;
  TPageTreeFactory FPageTreeFactory;
  std::unique_ptr<TPDFPageTreeBase> FPageTree;
  std::vector<std::unique_ptr<TPDFImageBase>> FImageList;
  std::unordered_set<const TPDFImageBase*> FImageIndex;
  std::vector<std::unique_ptr<TPDFFont>> FFontList;
  TPDFFont* FInvisibleTextFont = nullptr;  // one of FFontList
  std::vector<TPDFFont*> FLastImportFonts;
  double FUnitScale = 1.0;
  std::int32_t FOriginCorner = 0;
  std::int32_t FImageImportMode = 0;
  std::int32_t FFontCompression = 0;
  std::string FTempFile;
  std::string FSpillTarget;
  std::unique_ptr<TSpillFile> FSpill;
  bool FSpillFailed = false;
  // The number precision every retired text was written with (-1 before
  // the first): texts of another precision would not be the file's bytes.
  std::int32_t FRetiredPrecision = -1;
  std::int32_t FNextObjectNumber = 0;
  std::string FHeaderComment;
  std::int64_t FWrittenSize = 0;
};

}  // namespace pdf
