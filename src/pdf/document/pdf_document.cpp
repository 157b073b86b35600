/*
 * Keeps the object structure of one PDF document: the table of indirect objects with a sorted
 * number index, the trailer and its catalog, page tree and info dictionary, and the images and
 * fonts it owns. The structure's callbacks send reference resolution and indirect-object creation
 * back here. MakeIndirect appends numbered entries and keeps the trailer /Size in step, and
 * FindIndirect searches the index. RetireObject writes an object's text and stream data to a spill
 * file and frees it. Payload and LoadRetired parse it back on demand, and AppendRetiredText copies
 * it straight into output. ResetDocument clears all of this; NewDocument then builds a one-page
 * document.
 */
#include "pdf/document/pdf_document.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pdf/base/unique_tag.h"

namespace pdf {

// One entry per indirect object of a document; keep it from growing unnoticed.
static_assert(sizeof(void*) != 8 || sizeof(TPDFIndObj) == 72, "TPDFIndObj grew");

// An entry whose payload was retired is parsed back from the spill file. The result is null when
// that read fails.
TPDFObject* TPDFIndObj::Payload() const {
  if (FReady) return FPayload;
  // Reading back restores the entry's own state; to its holder the entry
  // is the same.
  return FDocument->LoadRetired(const_cast<TPDFIndObj&>(*this));
}

namespace {

// PDFDocEncoding: the character each code stands for, -1 where the code is
// undefined.
constexpr std::array<std::int32_t, 256> BuildPdfDocEncoding() {
  // The table starts as identity. Codes 0x16, 0x18–0x1F, 0x80–0x9E and 0xA0 are then overridden,
  // and 0x7F, 0x9F and 0xAD are marked undefined.
  std::array<std::int32_t, 256> table{};
  for (std::int32_t code = 0; code < 256; ++code) table[static_cast<std::size_t>(code)] = code;
  table[0x16] = 0x17;
  constexpr std::int32_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  for (std::size_t i = 0; i < 8; ++i) table[0x18 + i] = accents[i];
  table[0x7F] = -1;
  constexpr std::int32_t high[31] = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
      0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
      0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
  for (std::size_t i = 0; i < 31; ++i) table[0x80 + i] = high[i];
  table[0x9F] = -1;
  table[0xA0] = 0x20AC;
  table[0xAD] = -1;
  return table;
}

constexpr std::array<std::int32_t, 256> kPdfDocEncoding = BuildPdfDocEncoding();

// The PDFDocEncoding byte of a UTF-16 code unit, or -1 when it has none.
int PdfDocByte(char16_t unit) {
  // Fast path for units that map to themselves. Otherwise a linear search over all 256 codes runs,
  // so U+2022 is found at 0x80. A unit whose own code was overridden, such as 0x0018, has no byte
  // and gives -1.
  if (unit < 256 && kPdfDocEncoding[unit] == unit) return unit;
  for (std::size_t code = 0; code < 256; ++code) {
    if (kPdfDocEncoding[code] == unit) return static_cast<int>(code);
  }
  return -1;
}

bool IsNoncharacter(std::uint32_t codePoint) {
  // The range FDD0–FDEF, plus every code point whose low 16 bits are FFFE or FFFF, such as
  // U+1FFFF.
  return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE;
}

void AppendUtf16Be(std::string& out, char16_t unit) {
  out.push_back(static_cast<char>(unit >> 8));
  out.push_back(static_cast<char>(unit & 0xFF));
}

// FE FF and the text in UTF-16BE; broken surrogates and noncharacters
// become U+FFFD.
std::string EncodeUtf16Be(std::u16string_view text) {
  std::string out = "\xFE\xFF";
  out.reserve(2 + 2 * text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // A valid pair is combined to test for noncharacters: D83F DFFF gives 0x10000 + 0xFC00 +
      // 0x3FF = U+1FFFF, which is written as FFFD.
      const std::uint32_t codePoint = 0x10000 + ((unit - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
      if (IsNoncharacter(codePoint)) {
        AppendUtf16Be(out, 0xFFFD);
      } else {
        AppendUtf16Be(out, unit);
        AppendUtf16Be(out, text[i + 1]);
      }
      ++i;
    } else if ((unit >= 0xD800 && unit <= 0xDFFF) || IsNoncharacter(unit)) {
      AppendUtf16Be(out, 0xFFFD);
    } else {
      AppendUtf16Be(out, unit);
    }
  }
  return out;
}

}  // namespace

// The callbacks route the structure's reference resolution and indirect-object creation into this
// document. ResetDocument then leaves an empty trailer and a page tree without a root.
TPDFDocument::TPDFDocument(TPageTreeFactory pageTreeFactory) : FPageTreeFactory(std::move(pageTreeFactory)) {
  FStruct.OnResolveReference = [this](TPDFIndRef& reference, std::int32_t number, std::int32_t generation) {
    return ResolveReference(reference, number, generation);
  };
  FStruct.OnMakeIndirect = [this](TPDFObject& object) { return RegisterIndirect(object); };
  ResetDocument();
}

TPDFDocument::~TPDFDocument() {
  // The page tree and the images refer to objects of the structure; they go
  // first, and none of them frees an object.
  FPageTree.reset();
  FImageList.clear();
  FFontList.clear();
  FMetadataPacket.reset();
  if (!FTempFile.empty()) ::unlink(FTempFile.c_str());  // a missing file is fine
}

// The page tree refers to objects of the structure, so it goes before the structure is reset.
// FRetiredPrecision of -1 means no object has been retired yet.
void TPDFDocument::ResetDocument() {
  FPageTree.reset();
  FStruct.ResetStructure();
  FSpill.reset();  // no stream of the old state is left to read from it
  FSpillFailed = false;
  FRetiredPrecision = -1;
  FTrailer = FStruct.MakeDictionary();
  FIndirectList.clear();
  FIndexNumbers.clear();
  FIndexPositions.clear();
  FHighestNumber = 0;
  CreatePageTree(nullptr);
  FImageList.clear();
  FImageIndex.clear();
  FFontList.clear();
  FInvisibleTextFont = nullptr;
  FWorkingFonts.clear();
  FLastImportFonts.clear();
  FHeaderComment.clear();
}

void TPDFDocument::CreatePageTree(TPDFDictionary* root) {
  FPageTree.reset();
  if (FPageTreeFactory) FPageTree = FPageTreeFactory(*this, root);
}

// Objects are numbered in the order they are made indirect: pages 1, page 2, catalog 3, info 4.
// The function always returns 1.
std::int32_t TPDFDocument::NewDocument() {
  ResetDocument();
  FPdfVersion = "1.4";

  TPDFDictionary* info = FStruct.MakeDictionary();
  TPDFDictionary* catalog = FStruct.MakeDictionary();
  TPDFDictionary* pages = FStruct.MakeDictionary();
  TPDFDictionary* page = FStruct.MakeDictionary();
  TPDFDictionary* resources = FStruct.MakeDictionary();

  // Made indirect first so that the page's /Parent and the catalog's /Pages can share this
  // reference.
  TPDFIndRef* pagesRef = MakeIndirectRef(pages);

  page->SetValue("Type", FStruct.InternName("Page"));
  page->SetValue("Parent", pagesRef);
  page->SetValue("MediaBox", FStruct.MakeIntegerArray({0, 0, kNewPageWidth, kNewPageHeight}));
  page->SetValue("CropBox", FStruct.MakeIntegerArray({0, 0, kNewPageWidth, kNewPageHeight}));
  page->SetValue("Resources", resources);

  resources->SetValue("ProcSet", FStruct.MakeArrayOf({FStruct.MakeName("PDF"), FStruct.MakeName("Text"),
                                                      FStruct.MakeName("ImageB"), FStruct.MakeName("ImageC"),
                                                      FStruct.MakeName("ImageI")}));

  pages->SetValue("Type", FStruct.InternName("Pages"));
  pages->SetValue("Count", FStruct.MakeNumber(1));
  pages->SetValue("Kids", FStruct.MakeArrayOf({MakeIndirectRef(page)}));

  catalog->SetValue("Type", FStruct.InternName("Catalog"));
  catalog->SetValue("Pages", pagesRef);

  // The identifier: MD5 over the current time as a day count, one hex
  // string object held twice.
  TPDFString* id = FStruct.MakeString(Md5Digest(DayCountText(platform::NowLocal())), kHexString);
  TPDFArray* idPair = FStruct.MakeArrayOf({id, id});

  FTrailer->SetValue("Root", MakeIndirectRef(catalog));
  FTrailer->SetValue("Info", MakeIndirectRef(info));
  FTrailer->SetValue("ID", idPair);

  // The tree selects page 1 at once, which gives the page its content
  // stream, object 5.
  CreatePageTree(GetPagesRoot());
  return 1;
}

// Creates /Size as needed. The new entry gets FHighestNumber + 1, and /Size becomes one past it,
// so with highest 4 the new object is 5 and /Size is 6. With reindex false the index falls behind
// until a later IndexNewEntry rebuilds it.
TPDFIndObj* TPDFDocument::MakeIndirect(TPDFObject* object, bool reindex) {
  auto* size = PdfAs<TPDFNumeric>(FTrailer->GetValue("Size"));
  if (size == nullptr) {
    size = FStruct.MakeNumber(1);
    FTrailer->SetValue("Size", size);
  }
  const std::int32_t highest = FHighestNumber;
  auto entry = std::make_unique<TPDFIndObj>(*this);
  entry->FObjectNumber = highest + 1;
  entry->FGeneration = 0;
  entry->FPayload = object;
  entry->FReady = true;
  entry->FPlain = true;
  entry->FParseMode = FParseMode;
  // A null payload is allowed; the entry is still numbered.
  if (object != nullptr) object->MarkIndirect(highest + 1, 0);
  FIndirectList.push_back(std::move(entry));
  FHighestNumber = highest + 1;
  if (reindex) IndexNewEntry();
  FNextObjectNumber = highest + 2;
  size->SetNumber(highest + 2);
  return FIndirectList.back().get();
}

TPDFIndRef* TPDFDocument::MakeIndirectRef(TPDFObject* object) {
  const TPDFIndObj* entry = MakeIndirect(object, true);
  return FStruct.MakeReference(entry->ObjectNumber(), entry->Generation());
}

// New numbers come in ascending order, so a new entry normally joins the
// end of the index; only an index that fell behind (entries made without
// reindexing) or an out-of-order number is rebuilt and sorted.
void TPDFDocument::IndexNewEntry() {
  const std::size_t count = FIndirectList.size();
  const std::int32_t number = FIndirectList.back()->FObjectNumber;
  // The fast path applies only when the index is exactly one entry behind and the new number is
  // larger than its last.
  if (FIndexNumbers.size() + 1 == count && (FIndexNumbers.empty() || FIndexNumbers.back() < number)) {
    FIndexNumbers.push_back(number);
    FIndexPositions.push_back(static_cast<std::int32_t>(count - 1));
    return;
  }
  RebuildNumberIndex();
}

// Refills both index arrays from the entry list and sorts them together by number, so that
// FindIndirect can binary search.
void TPDFDocument::RebuildNumberIndex() {
  const std::size_t count = FIndirectList.size();
  FIndexNumbers.resize(count);
  FIndexPositions.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    FIndexNumbers[i] = FIndirectList[i]->FObjectNumber;
    FIndexPositions[i] = static_cast<std::int32_t>(i);
  }
  // Shell sort with gaps shrinking by 2.2: cheap on the nearly sorted
  // index this always is.
  std::size_t gap = count / 2;
  // For count 9 the gaps run 4, 2, 1. Every gap of 2 or more rounds down to at least 1, so the
  // last pass is a plain insertion sort and the result is always fully sorted.
  while (gap > 0) {
    for (std::size_t i = gap; i < count; ++i) {
      const std::int32_t number = FIndexNumbers[i];
      const std::int32_t position = FIndexPositions[i];
      std::size_t j = i;
      while (j >= gap && FIndexNumbers[j - gap] > number) {
        FIndexNumbers[j] = FIndexNumbers[j - gap];
        FIndexPositions[j] = FIndexPositions[j - gap];
        j -= gap;
      }
      FIndexNumbers[j] = number;
      FIndexPositions[j] = position;
    }
    gap = static_cast<std::size_t>(std::nearbyint(static_cast<double>(gap) / 2.2));
  }
}

// This needs the index to be sorted and in step with the list. Entries made without reindexing are
// not found until a rebuild.
TPDFIndObj* TPDFDocument::FindIndirect(std::int32_t number) const {
  const auto found = std::lower_bound(FIndexNumbers.begin(), FIndexNumbers.end(), number);
  if (found == FIndexNumbers.end() || *found != number) return nullptr;
  const auto position = FIndexPositions[static_cast<std::size_t>(found - FIndexNumbers.begin())];
  return FIndirectList[static_cast<std::size_t>(position)].get();
}

// Lookup is by number alone; the generation is ignored.
TPDFObject* TPDFDocument::ResolveReference(TPDFIndRef& /*reference*/, std::int32_t number,
                                           std::int32_t /*generation*/) {
  const TPDFIndObj* entry = FindIndirect(number);
  return entry != nullptr ? entry->Payload() : nullptr;
}

TPDFIndirectNumber TPDFDocument::RegisterIndirect(TPDFObject& object) {
  const TPDFIndObj* entry = MakeIndirect(&object, true);
  return {entry->ObjectNumber(), entry->Generation()};
}

void TPDFDocument::ReserveIndirectSlots(std::int32_t n) {
  if (n <= 0) return;
  const std::size_t wanted = FIndirectList.size() + static_cast<std::size_t>(n);
  FIndirectList.reserve(wanted);
  FIndexNumbers.reserve(wanted);
  FIndexPositions.reserve(wanted);
}

// When the key holds no dictionary, a new indirect dictionary is made and referenced under the
// key.
TPDFDictionary* TPDFDocument::TrailerDictionary(std::string_view key) {
  if (auto* found = PdfAs<TPDFDictionary>(FTrailer->GetValue(key, true))) return found;
  TPDFDictionary* made = FStruct.MakeDictionary();
  FTrailer->SetValue(key, MakeIndirectRef(made));
  return made;
}

TPDFDictionary* TPDFDocument::GetCatalog() { return TrailerDictionary("Root"); }

TPDFDictionary* TPDFDocument::GetInfoDictionary() { return TrailerDictionary("Info"); }

// Returns null when /Pages is not a dictionary. A dictionary with no /Type, or with /Type /Pages,
// is taken as it is. The scan calls Payload(), which reads retired entries back into memory.
TPDFDictionary* TPDFDocument::GetPagesRoot() {
  TPDFObject* pagesValue = GetCatalog()->GetValue("Pages", true);
  auto* pages = PdfAs<TPDFDictionary>(pagesValue);
  if (pages == nullptr) return nullptr;
  const auto* type = PdfAs<TPDFName>(pages->GetValue("Type"));
  if (type == nullptr || type->Text() == "Pages") return pages;
  // A catalog whose /Pages is some other dictionary: the last /Pages
  // dictionary among the indirect objects stands in for it.
  TPDFDictionary* found = pages;
  for (const auto& entry : FIndirectList) {
    auto* dict = PdfAs<TPDFDictionary>(entry->Payload());
    if (dict == nullptr) continue;
    const auto* dictType = PdfAs<TPDFName>(dict->GetValue("Type"));
    if (dictType != nullptr && dictType->Text() == "Pages") found = dict;
  }
  // If no /Pages dictionary is found, the catalog's own /Pages dictionary is returned.
  return found;
}

// Creates the XMP packet on first use. dc:subject goes only to the packet; other keys go to both
// the Info dictionary and the packet.
void TPDFDocument::SetInfoEntry(std::string_view key, std::u16string_view text) {
  if (!FMetadataPacket) {
    FMetadataPacket = TTolvarPDFLibraryXMP::FromText(TTolvarPDFLibraryXMP().SaveToText());
  }
  if (key != "dc:subject") SetInfoString(key, EncodeTextString(text));
  ForwardInfoEntry(*FMetadataPacket, key, text);
}

// An existing string object is updated in place. A stream under the key has its data emptied
// before the key receives a new literal string.
void TPDFDocument::SetInfoString(std::string_view key, std::string_view bytes) {
  TPDFDictionary* info = GetInfoDictionary();
  TPDFObject* value = info->GetValue(key, true);
  if (auto* string = PdfAs<TPDFString>(value)) {
    string->SetBytes(bytes);
    return;
  }
  if (auto* stream = PdfAs<TPDFStream>(value)) stream->SetRawData({});
  info->SetValue(key, FStruct.MakeString(bytes, kLiteralString));
}

std::string TPDFDocument::EncodeTextString(std::u16string_view text) {
  // Two leading units with high bytes E7 and F8 carry the text's length.
  if (text.size() >= 2 && (text[0] >> 8) == 0xE7 && (text[1] >> 8) == 0xF8) {
    // Units E705 F800 give length 0x00 × 256 + 0x05 = 5, so the next five units are kept. substr
    // stops at the end if the length runs past it.
    const std::size_t length = static_cast<std::size_t>((text[1] & 0xFF) * 256 + (text[0] & 0xFF));
    text = text.substr(2, length);
  }
  std::string bytes;
  bytes.reserve(text.size());
  // The text uses PDFDocEncoding only when every unit has a byte. One unit without a byte, such as
  // U+4E2D, sends the whole text to UTF-16BE.
  for (char16_t unit : text) {
    const int code = PdfDocByte(unit);
    if (code < 0) return EncodeUtf16Be(text);
    bytes.push_back(static_cast<char>(code));
  }
  return bytes;
}

std::string TPDFDocument::FormatPdfDate(const platform::LocalTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  std::string date = text;
  // An offset of +3600 s gives +01'00' and −19800 s gives −05'30'. An offset of zero gives Z.
  const long minutes = time.utcOffsetSeconds / 60;
  if (minutes == 0) return date + "Z";
  const long magnitude = std::labs(minutes);
  std::snprintf(text, sizeof text, "%c%02ld'%02ld'", minutes > 0 ? '+' : '-', magnitude / 60, magnitude % 60);
  return date + text;
}

std::string TPDFDocument::FormatPdfDate() { return FormatPdfDate(platform::NowLocal()); }

// The list owns each image. FImageIndex keeps the raw pointer for lookup, and a null image is
// ignored.
TPDFImageBase* TPDFDocument::AppendImage(std::unique_ptr<TPDFImageBase> image) {
  if (!image) return nullptr;
  TPDFImageBase* raw = image.get();
  FImageList.push_back(std::move(image));
  FImageIndex.insert(raw);
  return raw;
}

// Returns null when retiring is not allowed. The spill file is created once, beside FSpillTarget,
// and a failed creation sets FSpillFailed.
TSpillFile* TPDFDocument::WritableSpill() {
  if (!CanRetire()) return nullptr;
  if (!FSpill) FSpill = TSpillFile::CreateBeside(FSpillTarget);
  if (!FSpill) FSpillFailed = true;
  return FSpill.get();
}

bool TPDFDocument::SpillStreamData(TPDFStream& stream) {
  if (stream.IsSpilled()) return true;
  TSpillFile* spill = WritableSpill();
  if (spill != nullptr && stream.SpillData(*spill)) return true;
  FSpillFailed = true;
  return false;
}

// An entry is retired only when it is in memory, is not held by another object and is a dictionary
// or stream. Its precision must also match every earlier retirement, so that AppendRetiredText can
// copy all retired text unchanged.
bool TPDFDocument::RetireObject(std::int32_t number) {
  TPDFIndObj* entry = FindIndirect(number);
  if (entry == nullptr || !entry->FReady || entry->FPayload == nullptr || !CanRetire()) return false;
  TPDFObject* payload = entry->FPayload;
  if (payload->HolderCount() > 0) return false;
  if (FRetiredPrecision >= 0 && FRetiredPrecision != FStruct.Precision()) return false;
  auto* stream = PdfAs<TPDFStream>(payload);
  TPDFDictionary* dictionary = stream != nullptr ? stream->Dictionary() : PdfAs<TPDFDictionary>(payload);
  if (dictionary == nullptr) return false;

  std::string text;
  try {
    dictionary->AppendPdfText(text);
  } catch (...) {
    return false;
  }
  // Only what its text gives back exactly leaves memory, so that reading
  // it back (and writing it later at any precision) changes nothing.
  const std::int32_t mark = FStruct.UsedSlots();
  // The text is parsed back and compared with the original. Anything it does not reproduce exactly
  // stays in memory.
  const bool same = SamePdfObjects(dictionary, FStruct.ParseObject(text));
  // The copy, and whatever a text that does not read back left unattached:
  // all of it came after the mark, the outermost first.
  for (std::int32_t used = FStruct.UsedSlots(); used > mark; used = FStruct.UsedSlots()) {
    FStruct.DiscardTree(FStruct.ObjectAt(mark));
    if (FStruct.UsedSlots() == used) break;
  }
  if (!same) return false;

  // Entries keep 32-bit lengths; a larger payload stays.
  constexpr std::uint64_t kMaxRetiredLength = 0xFFFFFFFFu;
  if (text.size() > kMaxRetiredLength || (stream != nullptr && stream->RawDataSize() > kMaxRetiredLength)) return false;
  TSpilledBlock data;
  if (stream != nullptr && stream->RawDataSize() > 0) {
    if (!SpillStreamData(*stream)) return false;
    data = stream->SpilledBlock();
  }
  TSpillFile* spill = WritableSpill();
  TSpilledBlock textBlock;
  if (spill == nullptr || !spill->Append(text, textBlock)) {
    FSpillFailed = true;
    return false;
  }
  // The entry keeps only where its text and data lie in the spill file. Afterwards Payload() sees
  // FReady false and calls LoadRetired.
  entry->FRetiredTextOffset = textBlock.Offset;
  entry->FRetiredTextLength = static_cast<std::uint32_t>(textBlock.Length);
  entry->FRetiredDataOffset = data.Offset;
  entry->FRetiredDataLength = static_cast<std::uint32_t>(data.Length);
  entry->FRetiredStream = stream != nullptr;
  FRetiredPrecision = FStruct.Precision();
  entry->FPayload = nullptr;
  entry->FReady = false;
  FStruct.DiscardTree(payload);
  return true;
}

// Returns null and leaves the entry retired when the text cannot be read. A stream is rebuilt as a
// new registered stream: it takes the parsed pairs and its spilled data block.
TPDFObject* TPDFDocument::LoadRetired(TPDFIndObj& entry) {
  std::string text;
  if (!FSpill || !FSpill->ReadInto(entry.RetiredText(), text)) return nullptr;
  auto* dictionary = PdfAs<TPDFDictionary>(FStruct.ParseObject(text));
  if (dictionary == nullptr) return nullptr;  // the spill file changed under us
  TPDFObject* payload = dictionary;
  if (entry.FRetiredStream) {
    auto made = std::make_unique<TPDFStream>(FStruct);
    TPDFStream* stream = made.get();
    FStruct.RegisterObject(std::move(made));
    stream->Dictionary()->CopyEntriesFrom(dictionary);
    FStruct.DiscardTree(dictionary);  // its pairs live on in the stream's dictionary
    if (entry.FRetiredDataLength > 0) stream->AdoptSpilledData(*FSpill, entry.RetiredData());
    payload = stream;
  }
  payload->MarkIndirect(entry.FObjectNumber, entry.FGeneration);
  entry.FPayload = payload;
  entry.FReady = true;
  // The retired fields are cleared, so the entry looks like one that was never retired.
  entry.FRetiredTextOffset = entry.FRetiredDataOffset = 0;
  entry.FRetiredTextLength = entry.FRetiredDataLength = 0;
  entry.FRetiredStream = false;
  return payload;
}

// When the precision still matches, the saved text and the stream data go out byte for byte,
// framed by stream and endstream. Otherwise the object is loaded back into memory and writes
// itself.
bool TPDFDocument::AppendRetiredText(const TPDFIndObj& entry, std::string& out) {
  if (FRetiredPrecision != FStruct.Precision()) {
    // Numbers would be written with other decimals now: the objects, read
    // back exactly, write themselves.
    TPDFObject* payload = entry.Payload();
    if (payload == nullptr) return false;
    payload->AppendPdfText(out);
    return true;
  }
  if (!FSpill || !FSpill->ReadInto(entry.RetiredText(), out)) return false;
  if (!entry.FRetiredStream) return true;
  out.append("stream\n");
  if (!FSpill->ReadInto(entry.RetiredData(), out)) return false;
  out.append("\nendstream");
  return true;
}

// Returns true for an image whose object is already retired. A plain picture is also retired after
// its data is spilled; a failed retirement still returns true, since the data has already left
// memory.
bool TPDFDocument::SpillImageData(const TPDFImageBase& image) {
  TPDFIndRef* reference = image.Reference();
  const TPDFIndObj* entry = reference != nullptr ? FindIndirect(reference->RefNumber()) : nullptr;
  if (entry != nullptr && !entry->Ready()) return true;  // retired: out of memory already
  auto* stream = entry != nullptr ? PdfAs<TPDFStream>(entry->Payload()) : nullptr;
  if (stream == nullptr || !SpillStreamData(*stream)) return false;
  if (image.IsPlainPicture()) RetireObject(entry->ObjectNumber());
  return true;
}

TPDFFont* TPDFDocument::AppendFont(std::unique_ptr<TPDFFont> font) {
  if (!font) return nullptr;
  FFontList.push_back(std::move(font));
  return FFontList.back().get();
}

bool TPDFDocument::HoldsFont(const TPDFFont* font) const {
  return font != nullptr &&
         std::any_of(FFontList.begin(), FFontList.end(), [font](const auto& held) { return held.get() == font; });
}

TPDFFont* TPDFDocument::AddStandardFont(std::int32_t number) {
  // Valid numbers are 0 to kStandardFontCount − 1; the font is set up with number + 1.
  if (number < 0 || number >= kStandardFontCount) return nullptr;
  auto font = std::make_unique<TPDFFont>(FStruct, "VexloF" + MakeUniqueTag());
  font->SetupStandardFont(StandardFontName(number), number + 1);
  return AppendFont(std::move(font));
}

// The invisible-text font is made once per document, on first request. When its setup fails, null
// is returned and nothing is cached, so a later call tries again.
TPDFFont* TPDFDocument::InvisibleTextFont() {
  if (FInvisibleTextFont != nullptr) return FInvisibleTextFont;
  auto font = std::make_unique<TPDFFont>(FStruct, "VexloF" + MakeUniqueTag());
  if (!font->SetupInvisibleTextFont()) return nullptr;
  FInvisibleTextFont = AppendFont(std::move(font));
  return FInvisibleTextFont;
}

}  // namespace pdf
