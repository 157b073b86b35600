/*
 * Gives a document access to its pages. FindPage turns a 1-based page number into a page
 * dictionary, either directly through the root's /Kids when that array lists every page or by a
 * walk that skips subtrees by their /Count, and caches the result in FPageCache. SelectPage makes
 * a page current and prepares its array of content streams; the painter loads the last stream and
 * writes back into it through its OnChange callback. Selecting another page retires the one left
 * behind when the document allows it. Page size, page insertion and resource entries all act on
 * the current page, and FCurrentParent, set by FindPage, tells RepairPage and PageResources which
 * /Pages node the page hangs under.
 */
#include "pdf/pages/page_tree.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pdf {
namespace {

// Follows one reference. Anything else, null included, comes back unchanged.
TPDFObject* Resolved(TPDFObject* object) {
  if (auto* reference = PdfAs<TPDFIndRef>(object)) return reference->Resolve();
  return object;
}

// True for the streams MakeContentStream(true) creates, whose dictionaries carry this name under
// LC.
bool IsMarkedContentStream(const TPDFStream* stream) {
  const auto* marker = PdfAs<TPDFName>(stream->Dictionary()->GetValue("LC"));
  return marker != nullptr && marker->Text() == "Harn";
}

// Element i of an array as a number, 0 when missing or not a number.
double NumberAt(const TPDFArray* array, std::int32_t i) {
  // Elements given as references are resolved one level first.
  const auto* number = PdfAs<TPDFNumeric>(Resolved(array->ItemAt(i)));
  return number != nullptr ? number->AsDouble() : 0.0;
}

}  // namespace

// Without a root the tree stays empty: FFactory is null, PageCount is 0 and no page is selected.
// OnChange is set before page 1 is selected so that drawing goes back into that page's stream.
TPDFPageTree::TPDFPageTree(TPDFDictionary* rootPages, std::vector<TPDFFont*>* imageFonts, TPDFDocument* document)
    : FPainter(std::make_unique<TPDFPainter>()), FImageFonts(imageFonts), FDocument(document) {
  FPainter->OnChange = [this](TPDFPainter&) { FlushContent(); };
  if (rootPages != nullptr) {
    FRootPages = rootPages;
    FFactory = &rootPages->OwnerStructure();
    SelectPage(1);
  }
  FPainter->SetPrecision(FFactory != nullptr ? FFactory->Precision() : kDefaultPrecision);
}

TPDFIndRef* TPDFPageTree::MakeIndirectRef(TPDFObject* object) {
  // Null when the document supplies no OnMakeIndirect. Otherwise the callback assigns the number,
  // and a new reference object is built for it.
  if (!FFactory->OnMakeIndirect) return nullptr;
  const TPDFIndirectNumber made = FFactory->OnMakeIndirect(*object);
  return FFactory->MakeReference(made.Number, made.Generation);
}

TPDFStream* TPDFPageTree::MakeContentStream(bool marked) {
  TPDFStream* stream = FFactory->MakeStream({}, false);
  if (marked) stream->Dictionary()->SetValue("LC", FFactory->InternName("Harn"));
  return stream;
}

std::int32_t TPDFPageTree::PageCount() {
  if (FRootPages == nullptr) return 0;
  // A negative or missing /Count counts as 0. The cache is resized to the count on every call, so
  // page n always has slot n - 1. Example: /Count 3 leaves three slots and drops any beyond them.
  const std::int32_t count = std::max(FRootPages->GetInteger("Count", 0), 0);
  FPageCache.resize(static_cast<std::size_t>(count), nullptr);
  return count;
}

TPDFDictionary* TPDFPageTree::FindPage(std::int32_t n) {
  if (n < 1 || n > PageCount()) return nullptr;
  // The walk moves FCurrentParent to the /Pages node it descends into. The flat case leaves it at
  // the root.
  FCurrentParent = FRootPages;
  auto* kids = PdfAs<TPDFArray>(FRootPages->GetValue("Kids", true));
  TPDFDictionary* result = nullptr;
  bool decided = false;
  // A flat tree (the root's /Kids lists every page) answers directly.
  if (kids != nullptr && kids->Count() == PageCount()) {
    auto* reference = PdfAs<TPDFIndRef>(kids->ItemAt(n - 1));
    auto* object = PdfAs<TPDFDictionary>(reference != nullptr ? reference->Resolve() : nullptr);
    // In the flat case, an entry that is not a reference or does not resolve to a dictionary ends
    // the search with no page. A dictionary that is neither typed Page nor has /Contents falls
    // through to the walk.
    if (object == nullptr) {
      decided = true;
    } else if (object->GetTypeName() == "Page" || object->IndexOfKey("Contents") >= 0) {
      result = object;
      decided = true;
    }
  }
  if (!decided && kids != nullptr) {
    std::int32_t visited = 0;
    TPDFDictionary* repaired = nullptr;
    result = WalkKids(kids, n, visited, 0, repaired);
    // When the walk misses, the blank page made for the last dangling reference becomes the
    // answer.
    if (result == nullptr) result = repaired;
  }
  // Null results are cached too. n is within the cache because PageCount resized it.
  FPageCache[static_cast<std::size_t>(n - 1)] = result;
  return result;
}

// The walk skips whole subtrees by their /Count. Nesting beyond
// kMaxPageTreeDepth (which a /Pages node listing itself would reach) is not
// followed.
TPDFDictionary* TPDFPageTree::WalkKids(TPDFArray* kids, std::int32_t n, std::int32_t& visited, int depth,
                                       TPDFDictionary*& repaired) {
  // Example: n = 7 with kids [Pages /Count 5, Pages /Count 4]. The first subtree is skipped with
  // visited at 5; the second holds pages 6 to 9, so the walk descends and returns its second page.
  // Entries that are not references are skipped.
  if (depth >= kMaxPageTreeDepth) return nullptr;
  for (std::int32_t i = 0; i < kids->Count(); ++i) {
    auto* reference = PdfAs<TPDFIndRef>(kids->ItemAt(i));
    if (reference == nullptr) continue;
    auto* node = PdfAs<TPDFDictionary>(reference->Resolve());
    if (node == nullptr) {
      // A dangling page reference: put a blank page in its place.
      repaired = RepairPage();
      // The blank page takes no page number. The kid is replaced only when an indirect reference
      // could be made.
      if (TPDFIndRef* made = MakeIndirectRef(repaired)) kids->ReplaceAt(i, made);
      continue;
    }
    std::string type = node->GetTypeName();
    // An untyped node with /Kids counts as /Pages. Nodes of any other type are passed over without
    // being counted.
    if (type.empty() && node->IndexOfKey("Kids") >= 0) type = "Pages";
    if (type == "Pages") {
      const auto* count = PdfAs<TPDFNumeric>(node->GetValue("Count", true));
      // A /Pages node without a numeric /Count counts as 0 pages. n is then always beyond it, so
      // it is skipped.
      const std::int32_t pages = count != nullptr ? count->AsInteger() : 0;
      if (n > visited + pages) {
        visited += pages;
        continue;
      }
      if (auto* nested = PdfAs<TPDFArray>(node->GetValue("Kids", true))) {
        FCurrentParent = node;
        // The nested result is returned as it is, null included. The remaining kids at this level
        // are not tried.
        return WalkKids(nested, n, visited, depth + 1, repaired);
      }
    } else if (type == "Page") {
      if (visited + 1 == n) return node;
      ++visited;
    }
  }
  return nullptr;
}

TPDFDictionary* TPDFPageTree::RepairPage() {
  TPDFDictionary* page = FFactory->MakeDictionary();
  page->SetValue("Type", FFactory->InternName("Page"));
  // /Parent is set only when the current parent has an object number to refer to.
  if (FCurrentParent != nullptr && FCurrentParent->IsIndirect()) {
    page->SetValue("Parent", FFactory->MakeReference(FCurrentParent->ObjectNumber(), FCurrentParent->Generation()));
  }
  page->SetValue("Resources", FFactory->MakeDictionary());
  page->SetValue("MediaBox", FFactory->MakeRealArray({0, 0, kDefaultPageWidth, kDefaultPageHeight}));
  page->SetValue("CropBox", FFactory->MakeRealArray({0, 0, kDefaultPageWidth, kDefaultPageHeight}));
  page->SetValue("Rotate", FFactory->MakeNumber(0));
  return page;
}

void TPDFPageTree::SelectPage(std::int32_t n) {
  const std::int32_t left = FCurrentIndex;
  SelectPageOnly(n);
  // The page left behind is retired only after the new one is selected, because RetirePage never
  // retires the current page.
  if (left != FCurrentIndex && left >= 1) RetirePage(left);
}

void TPDFPageTree::RetirePage(std::int32_t n) {
  if (FDocument == nullptr || !FDocument->CanRetire() || n == FCurrentIndex || n < 1 ||
      static_cast<std::size_t>(n) > FPageCache.size()) {
    return;
  }
  TPDFDictionary* page = FPageCache[static_cast<std::size_t>(n - 1)];
  if (page == nullptr || page == FRootPages || !page->IsIndirect()) return;
  // Content streams go first. Each must be loaded (Ready) and must not be one of the current
  // page's streams, which the painter may still write.
  if (auto* contents = PdfAs<TPDFArray>(page->GetValue("Contents"))) {
    for (std::int32_t i = 0; i < contents->Count(); ++i) {
      const auto* reference = PdfAs<TPDFIndRef>(contents->ItemAt(i));
      const TPDFIndObj* entry = reference != nullptr ? FDocument->FindIndirect(reference->RefNumber()) : nullptr;
      if (entry == nullptr || !entry->Ready()) continue;
      const auto* stream = PdfAs<TPDFStream>(entry->Payload());
      if (stream == nullptr || std::find(FContentStreams.begin(), FContentStreams.end(), stream) != FContentStreams.end())
        continue;
      FDocument->RetireObject(reference->RefNumber());
    }
  }
  if (const auto* resources = PdfAs<TPDFDictionary>(page->GetValue("Resources"))) {
    // The page dictionary itself is retired only when its resources hold nothing but ProcSet,
    // XObject and Font. Any other category, or a null key, returns early, and the streams already
    // retired stay retired.
    for (std::int32_t i = 0; i < resources->PairCount(); ++i) {
      const TPDFName* category = resources->PairAt(i).first;
      if (category == nullptr ||
          (category->Text() != "ProcSet" && category->Text() != "XObject" && category->Text() != "Font"))
        return;
    }
  }
  // Clearing the cache entry makes a later FindPage look the page up again.
  if (FDocument->RetireObject(page->ObjectNumber())) FPageCache[static_cast<std::size_t>(n - 1)] = nullptr;
}

void TPDFPageTree::SelectPageOnly(std::int32_t n) {
  // The size is forgotten first so that it is read from the newly selected page.
  FWidthKnown = false;
  FHeightKnown = false;
  FWidth = 0.0;
  FHeight = 0.0;
  // An out-of-range number keeps the current page. With no page selected yet, none is selected.
  if (n < 1 || n > PageCount()) n = FCurrentIndex;
  if (n < 1) {
    FCurrentPage = nullptr;
    return;
  }
  TPDFDictionary* page = static_cast<std::size_t>(n) <= FPageCache.size() ? FPageCache[static_cast<std::size_t>(n - 1)]
                                                                           : nullptr;
  if (page == nullptr) page = FindPage(n);
  FCurrentPage = page;
  // When no page is found, FCurrentIndex and the content streams remain those of the page selected
  // before.
  if (page == nullptr) return;
  FCurrentIndex = n;
  FContentStreams.clear();

  TPDFObject* contents = page->GetValue("Contents");
  if (contents == nullptr) {
    TPDFArray* array = FFactory->MakeArray();
    array->Add(MakeIndirectRef(MakeContentStream(true)));
    page->SetValue("Contents", array);
    contents = array;
  } else if (auto* reference = PdfAs<TPDFIndRef>(contents)) {
    // A reference to an array is used through that reference; the page's entry is left as it is.
    if (auto* target = PdfAs<TPDFArray>(reference->Resolve())) {
      contents = target;
    } else {
      // A single stream becomes the first element of an array, so that
      // drawing can go into a stream of its own after it.
      TPDFArray* array = FFactory->MakeArrayOf({reference});
      page->RemoveKey("Contents");
      page->SetValue("Contents", array);
      contents = array;
    }
  }
  auto* array = PdfAs<TPDFArray>(contents);
  if (array == nullptr) return;  // a direct stream or junk: selected, not drawn on

  // The painter continues the last stream only when it is marked and holds at most
  // kMaxReusedContentBytes raw bytes; otherwise a new marked stream is appended. Example: contents
  // [foreign stream] become [foreign stream, new marked stream].
  const auto* last = PdfAs<TPDFStream>(Resolved(array->ItemAt(array->Count() - 1)));
  const bool reusable = last != nullptr && IsMarkedContentStream(last) &&
                        last->RawDataSize() <= kMaxReusedContentBytes;
  if (!reusable) array->Add(MakeIndirectRef(MakeContentStream(true)));

  // Entries that do not resolve to a stream are replaced by empty unmarked streams, so every
  // element of FContentStreams is a stream and its index matches the array.
  for (std::int32_t i = 0; i < array->Count(); ++i) {
    if (auto* stream = PdfAs<TPDFStream>(Resolved(array->ItemAt(i)))) {
      FContentStreams.push_back(stream);
      continue;
    }
    TPDFStream* replacement = MakeContentStream(false);
    array->ReplaceAt(i, MakeIndirectRef(replacement));
    FContentStreams.push_back(replacement);
  }
  PreparePainter();
  // This count fixes the stream the painter flushes into: the last one at selection time.
  FContentCount = static_cast<std::int32_t>(FContentStreams.size());
}

void TPDFPageTree::PreparePainter() {
  FPainter->SetPrecision(FFactory->Precision());
  // OnChange is off during Reset so that the reset is not written into a content stream. It is
  // restored before the last stream's decoded content is loaded.
  FPainter->OnChange = nullptr;
  FPainter->Reset();
  FPainter->OnChange = [this](TPDFPainter&) { FlushContent(); };
  FPainter->LoadContent(FContentStreams.back()->GetDecodedData());
}

void TPDFPageTree::FlushContent() {
  // Example: two streams at selection, then one appended by AppendContentStream. Flushing still
  // writes index 1, never the appended stream.
  if (FContentCount <= 0 || FContentStreams.size() < static_cast<std::size_t>(FContentCount)) return;
  FContentStreams[static_cast<std::size_t>(FContentCount - 1)]->SetData(FPainter->GetContent(), false);
}

bool TPDFPageTree::AppendContentStream(std::string_view content) {
  if (FCurrentPage == nullptr || FContentStreams.empty()) return false;
  auto* array = PdfAs<TPDFArray>(Resolved(FCurrentPage->GetValue("Contents")));
  if (array == nullptr) return false;
  // Appended streams are compressed and are never the painter's target.
  TPDFStream* stream = FFactory->MakeStream(content, true);
  array->Add(MakeIndirectRef(stream));
  FContentStreams.push_back(stream);
  return true;
}

double TPDFPageTree::PageExtent(bool horizontal) {
  TPDFArray* box = nullptr;
  TPDFDictionary* node = FCurrentPage;
  // Climbs /Parent for an inherited MediaBox, visiting at most kMaxPageTreeDepth + 1 nodes so that
  // a looping chain ends.
  for (int depth = 0; node != nullptr && depth <= kMaxPageTreeDepth; ++depth) {
    box = PdfAs<TPDFArray>(node->GetValue("MediaBox", true));
    if (box != nullptr) break;
    node = PdfAs<TPDFDictionary>(node->GetValue("Parent", true));
  }
  if (box == nullptr) {
    // With no box anywhere, the root's box or the default size is written onto the page, so the
    // next read finds it.
    DefaultPageSize();
    FCurrentPage->DeleteKey("MediaBox");
    FCurrentPage->SetValue("MediaBox", FFactory->MakeRealArray({0, 0, FDefaultWidth, FDefaultHeight}));
    return horizontal ? FDefaultWidth : FDefaultHeight;
  }
  const std::int32_t first = horizontal ? 0 : 1;
  // Example: [10 20 110 220] gives width |110 - 10| = 100 and height |220 - 20| = 200. Reversed
  // corners give the same result.
  return std::fabs(NumberAt(box, first + 2) - NumberAt(box, first));
}

double TPDFPageTree::PageWidth() {
  // Cached until the next selection or a set call.
  if (FWidthKnown || FCurrentPage == nullptr) return FWidth;
  FWidth = PageExtent(true);
  FWidthKnown = true;
  return FWidth;
}

double TPDFPageTree::PageHeight() {
  if (FHeightKnown || FCurrentPage == nullptr) return FHeight;
  FHeight = PageExtent(false);
  FHeightKnown = true;
  return FHeight;
}

void TPDFPageTree::DefaultPageSize() {
  FDefaultWidth = kDefaultPageWidth;
  FDefaultHeight = kDefaultPageHeight;
  if (FRootPages == nullptr) return;
  if (const auto* box = PdfAs<TPDFArray>(FRootPages->GetValue("MediaBox"))) {
    // Missing or non-numeric elements count as 0.
    FDefaultWidth = std::fabs(NumberAt(box, 2) - NumberAt(box, 0));
    FDefaultHeight = std::fabs(NumberAt(box, 3) - NumberAt(box, 1));
  }
}

void TPDFPageTree::SetPageBox(double w, double h) {
  // Both boxes are replaced so that MediaBox and CropBox agree. The callers make sure a page is
  // current.
  FCurrentPage->DeleteKey("MediaBox");
  FCurrentPage->DeleteKey("CropBox");
  FCurrentPage->SetValue("MediaBox", FFactory->MakeRealArray({0, 0, w, h}));
  FCurrentPage->SetValue("CropBox", FFactory->MakeRealArray({0, 0, w, h}));
}

void TPDFPageTree::SetPageWidth(double w) {
  if (FCurrentPage == nullptr) return;
  // The other dimension is read first, from the box or the default, so the new box keeps it.
  const double h = PageHeight();
  FWidth = w;
  FWidthKnown = true;
  SetPageBox(w, h);
}

void TPDFPageTree::SetPageHeight(double h) {
  if (FCurrentPage == nullptr) return;
  const double w = PageWidth();
  FHeight = h;
  FHeightKnown = true;
  SetPageBox(w, h);
}

void TPDFPageTree::InsertPages(std::int32_t count, double width, double height) {
  // New pages take the numbers after the last page. Without a root /Kids array, or for count < 1,
  // only a selection of that number happens, and since it is out of range the current page is
  // kept.
  const std::int32_t first = PageCount() + 1;
  auto* kids = FRootPages != nullptr ? PdfAs<TPDFArray>(FRootPages->GetValue("Kids", true)) : nullptr;
  if (kids == nullptr || count < 1) {
    SelectPage(first);
    return;
  }
  // Pages are appended to the root's own /Kids, so tree order matches page numbers. Example: with
  // 3 pages and count 2, pages 4 and 5 go to the end of /Kids and each node with a /Count gains 2.
  std::int32_t position = kids->Count();
  kids->ReserveCapacity(count);
  FPageCache.resize(FPageCache.size() + static_cast<std::size_t>(count), nullptr);

  // The root and every ancestor count the new pages.
  std::unordered_set<const TPDFDictionary*> counted;
  TPDFDictionary* node = FRootPages;
  // The set stops a /Parent chain that loops back on itself.
  while (node != nullptr && counted.insert(node).second) {
    if (auto* number = PdfAs<TPDFNumeric>(node->GetValue("Count", true))) {
      number->SetNumber(number->AsDouble() + count);
      node->SetChanged(true);
    }
    node = PdfAs<TPDFDictionary>(node->GetValue("Parent", true));
  }

  // Pages that leave memory as they are made need room for one at a time.
  const bool retiring = FDocument != nullptr && FDocument->CanRetire();
  FFactory->ReserveSlots(kSlotsPerInsertedPage * (retiring ? 1 : count));
  for (std::int32_t i = 0; i < count; ++i) {
    TPDFDictionary* page = FFactory->MakeDictionary();
    FPageCache[static_cast<std::size_t>(first - 1 + i)] = page;
    TPDFObject* resources = FFactory->ParseObject(kNewPageResources);
    page->SetValue("Type", FFactory->InternName("Page"));
    if (FRootPages->IsIndirect()) {
      page->SetValue("Parent", FFactory->MakeReference(FRootPages->ObjectNumber(), FRootPages->Generation()));
    }
    page->SetValue("MediaBox", FFactory->MakeRealArray({0, 0, width, height}));
    page->SetValue("CropBox", FFactory->MakeRealArray({0, 0, width, height}));
    page->SetValue("Rotate", FFactory->MakeNumber(0));
    page->SetValue("Resources", resources);
    kids->InsertAt(position++, MakeIndirectRef(page));
    TPDFIndRef* content = MakeIndirectRef(MakeContentStream(true));
    page->SetValue("Contents", FFactory->MakeArrayOf({content}));
    // Does nothing unless the document can retire. The new page is never the current one at this
    // point.
    RetirePage(first + i);
  }
  // Selecting the first new page also retires the page that was current, if the document allows
  // it.
  SelectPage(first);
}

TPDFDictionary* TPDFPageTree::PageResources() {
  if (FCurrentPage == nullptr) return nullptr;
  TPDFObject* resources = FCurrentPage->GetValue("Resources");
  if (resources == nullptr) {
    // The page inherits its parent's resources and shares that object.
    FindPage(FCurrentIndex);
    if (FCurrentParent != nullptr) resources = FCurrentParent->GetValue("Resources");
  }
  if (resources == nullptr) {
    resources = FFactory->MakeDictionary();
    FCurrentPage->SetValue("Resources", resources);
  }
  resources = Resolved(resources);
  // A resources entry that does not resolve to a dictionary is replaced by a new empty one.
  if (PdfAs<TPDFDictionary>(resources) == nullptr) {
    FCurrentPage->RemoveKey("Resources");
    resources = FFactory->MakeDictionary();
    FCurrentPage->SetValue("Resources", resources);
  }
  return PdfAs<TPDFDictionary>(resources);
}

void TPDFPageTree::AddResource(TPDFDictionary* resources, std::string_view category, std::string_view key,
                               TPDFObject* value) {
  if (resources == nullptr) return;
  // The category sub-dictionary is created when missing and replaced when it does not resolve to a
  // dictionary.
  TPDFObject* sub = resources->GetValue(category);
  if (sub == nullptr) {
    sub = FFactory->MakeDictionary();
    resources->SetValue(category, sub);
  }
  sub = Resolved(sub);
  auto* dictionary = PdfAs<TPDFDictionary>(sub);
  if (dictionary == nullptr) {
    resources->RemoveKey(category);
    dictionary = FFactory->MakeDictionary();
    resources->SetValue(category, dictionary);
  }
  // A reference goes in as the page's own copy: the one given belongs to an
  // image or font, which keeps a pointer to it, and the page's objects may
  // leave memory (RetirePage) while the image or font lives on.
  const auto* newReference = PdfAs<TPDFIndRef>(value);
  // Called only when a value is actually stored, so no unused reference copy is made.
  auto stored = [&]() -> TPDFObject* {
    return newReference != nullptr ? FFactory->MakeReference(newReference->RefNumber(), newReference->RefGeneration())
                                   : value;
  };
  TPDFObject* old = dictionary->GetValue(key);
  if (old == nullptr) {
    dictionary->SetValue(key, stored());
    return;
  }
  // An existing entry is replaced only when old and new are both references naming different
  // objects. Example: /F1 5 0 R stays when 5 0 R is given and becomes 7 0 R when 7 0 R is given. A
  // direct value already present is never overwritten.
  const auto* oldReference = PdfAs<TPDFIndRef>(old);
  if (oldReference != nullptr && newReference != nullptr &&
      (oldReference->RefNumber() != newReference->RefNumber() ||
       oldReference->RefGeneration() != newReference->RefGeneration())) {
    dictionary->RemoveKey(key);
    dictionary->SetValue(key, stored());
  }
}

void TPDFPageTree::AddImageResource(const TPDFImageBase& image) {
  // On every call, all fonts in FImageFonts are added first. Nested form images are then added
  // recursively, and each colour i of a pattern goes in as name_i, for example P_0 and P_1 for a
  // two-colour pattern named P.
  if (FImageFonts != nullptr) {
    for (const TPDFFont* font : *FImageFonts) {
      if (font != nullptr) AddFontResource(*font);
    }
  }
  for (const auto& formImage : image.FormImages()) AddImageResource(*formImage);
  for (const TPDFFormExtGState& state : image.FormExtGStates()) AddExtGStateResource(state.Name, state.Value, nullptr);
  for (const auto& pattern : image.FormPatterns()) {
    for (std::int32_t i = 0; i < pattern->ColourCount(); ++i) {
      AddPatternResource(pattern->Name() + "_" + std::to_string(i), pattern->BuildPattern(i));
    }
  }
  // The image's own XObject entry goes in last, and only when the image has a reference.
  if (image.Reference() != nullptr) AddResource(PageResources(), "XObject", image.ResourceName(), image.Reference());
}

void TPDFPageTree::AddFontResource(const TPDFFont& font) {
  if (font.Reference() == nullptr) return;
  AddResource(PageResources(), "Font", font.ResourceName(), font.Reference());
}

void TPDFPageTree::AddExtGStateResource(std::string_view name, TPDFObject* value, TPDFDictionary* resources) {
  // Null resources means the current page's resources.
  AddResource(resources != nullptr ? resources : PageResources(), "ExtGState", name, value);
}

void TPDFPageTree::AddPatternResource(std::string_view name, TPDFIndRef* reference) {
  AddResource(PageResources(), "Pattern", name, reference);
}

TPageTreeFactory PageTreeFactory() {
  // Each tree gets the document's working fonts as the fonts added along with every image.
  return [](TPDFDocument& document, TPDFDictionary* root) -> std::unique_ptr<TPDFPageTreeBase> {
    return std::make_unique<TPDFPageTree>(root, &document.WorkingFonts(), &document);
  };
}

TPDFPageTree* PageTreeOf(const TPDFDocument& document) {
  // Null when the document's tree is not a TPDFPageTree.
  return dynamic_cast<TPDFPageTree*>(document.PageTree());
}

std::unique_ptr<TPDFDocument> MakeDocument() { return std::make_unique<TPDFDocument>(PageTreeFactory()); }

}  // namespace pdf
