/*
 * Holds the mutators and recursive walks of the in-memory PDF objects. Containers count each slot
 * on the object it points to through Hold and Unhold, and they offer parts to the structure's
 * ReleaseObject while still holding them. The recursive walks IsChanged, ReleaseTree and
 * ShiftReferences use TWalkGuard, so a container that is reached again during its own walk is
 * skipped. Dictionaries of 32 or more pairs find keys through a hash index that is built on demand
 * and stamped with the structure's rename count. Streams keep their bytes in memory or in a spill
 * file, and setting new data rewrites /Length.
 */
#include "pdf/objects/pdf_object.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/base/filters.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

// Every object of a document carries this; keep it from growing unnoticed.
static_assert(sizeof(void*) != 8 || sizeof(TPDFObject) == 32, "TPDFObject grew");

// ---- TPDFObject

void TPDFObject::ToPdfText(std::string& text) const {
  // Builds into a local and assigns only at the end, so `text` keeps its old content when
  // AppendPdfText throws on a cycle.
  std::string result;
  AppendPdfText(result);
  text = std::move(result);
}

void TPDFObject::ReleaseTree() { OwnerStructure().ReleaseObject(this); }

bool TPDFObject::HoldsDirectly(const TPDFObject* object) const {
  (void)object;
  return false;
}

void TPDFObject::MarkIndirect(std::int32_t number, std::int32_t generation) {
  FObjectNumber = number;
  FGeneration = generation;
  FIndirect = true;
}

// ---- scalars

void TPDFName::SetText(std::string_view text) {
  // Only renaming a non-empty name counts. The count is what makes every dictionary key index
  // stale at its next lookup.
  if (!FNameText.empty() && FNameText != text) ++OwnerStructure().FNameRenames;
  FNameText.assign(text);
  SetChanged(true);
  OwnerStructure().FInternCache.clear();
}

void TPDFNumeric::SetNumber(double value) {
  FNumber = value;
  SetChanged(true);
}

std::int32_t TPDFNumeric::AsInteger() const {
  // 2^63 as a double; anything at or beyond it has no 64-bit form.
  constexpr double kLimit = 9223372036854775808.0;
  // NaN, infinities and values of magnitude 2^63 or more return 0. For example, 1e19 gives 0.
  if (!std::isfinite(FNumber) || FNumber >= kLimit || FNumber < -kLimit) return 0;
  // 2.5 gives 2 and 3.5 gives 4.
  const long long rounded = std::llrint(FNumber);  // default mode: ties to even
  // Going through unsigned types keeps the low 32 bits with no signed overflow. For example, 3e9
  // rounds to 3000000000 and comes back as -1294967296.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(rounded)));
}

void TPDFString::SetBytes(std::string_view bytes) {
  FBytes.assign(bytes);
  SetChanged(true);
}

TPDFObject* TPDFIndRef::Resolve() {
  TPDFStructure& owner = OwnerStructure();
  if (!owner.OnResolveReference) return nullptr;
  return owner.OnResolveReference(*this, FRefNumber, FRefGeneration);
}

// For example, 2147483647 shifted by 1 gives -2147483648.
void TPDFIndRef::ShiftReferences(std::int32_t delta) {
  // Wrap like the 32-bit field it is instead of overflowing.
  FRefNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(FRefNumber) +
                                         static_cast<std::uint32_t>(delta));
}

// ---- TPDFArray

TPDFObject* TPDFArray::ItemAt(std::int32_t i) const {
  // Spare slots at the end lie beyond Count, so they are never returned.
  if (i < 0 || i >= Count()) return nullptr;
  return FElements[static_cast<std::size_t>(i)];
}

void TPDFArray::Add(TPDFObject* object) {
  Hold(object);
  // Fills the first spare slot. With a size of 5 and 2 spares, Count is 3, the object lands at
  // index 3 and 1 spare remains.
  if (FSpare > 0) {
    FElements[FElements.size() - FSpare] = object;
    --FSpare;
  } else {
    FElements.push_back(object);
  }
  SetChanged(true);
}

void TPDFArray::InsertAt(std::int32_t i, TPDFObject* object) {
  const std::int32_t count = Count();
  if (i < 0 || i > count) return;
  Hold(object);
  const auto at = FElements.begin() + i;
  // With a spare slot, the elements from i to Count move one place into it and the vector keeps
  // its size. For example, with Count 3 and 1 spare, inserting at 1 moves indexes 1..2 to 2..3.
  if (FSpare > 0) {
    --FSpare;
    std::move_backward(at, FElements.begin() + count, FElements.begin() + count + 1);
    *at = object;
  } else {
    FElements.insert(at, object);
  }
  SetChanged(true);
}

void TPDFArray::ReplaceAt(std::int32_t i, TPDFObject* object) {
  if (i < 0 || i >= Count()) return;
  TPDFObject* old = FElements[static_cast<std::size_t>(i)];
  // Offered while still held, so this never frees it.
  if (old != nullptr) OwnerStructure().ReleaseObject(old);
  // The new object is held before the old one is unheld, so putting an element back in its own
  // slot never lets its count reach zero.
  Hold(object);
  FElements[static_cast<std::size_t>(i)] = object;
  Unhold(old);
  SetChanged(true);
}

void TPDFArray::DropHolds() {
  for (std::int32_t i = 0; i < Count(); ++i) Unhold(FElements[static_cast<std::size_t>(i)]);
}

void TPDFArray::ReserveCapacity(std::int32_t n) {
  if (n < 0) return;
  const auto wanted = static_cast<std::size_t>(n);
  if (FSpare < wanted) {
    // Tops the spares up to n in total rather than adding n. With FSpare 2 and n 5, three nil
    // slots are added. With n 1, nothing changes.
    FElements.resize(FElements.size() + wanted - FSpare, nullptr);
    FSpare = wanted;
  }
}

bool TPDFArray::AllNumeric() const {
  // Leaves out the spare nil slots, which PdfAs would reject.
  const auto end = FElements.end() - static_cast<std::ptrdiff_t>(FSpare);
  return std::all_of(FElements.begin(), end,
                     [](const TPDFObject* e) { return PdfAs<TPDFNumeric>(e) != nullptr; });
}

bool TPDFArray::IsChanged() const {
  if (TPDFObject::IsChanged()) return true;
  TWalkGuard guard(*this);
  // A cycle back into this array counts as unchanged here and leaves the answer to the outer walk.
  if (!guard.Entered()) return false;
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TPDFObject* e = FElements[static_cast<std::size_t>(i)];
    if (e != nullptr && e->IsChanged()) return true;
  }
  return false;
}

void TPDFArray::ReleaseTree() {
  {
    TWalkGuard guard(*this);
    if (!guard.Entered()) return;
    // We still hold every element, so none of these calls frees anything
    // we point to.
    for (std::int32_t i = 0; i < Count(); ++i) {
      TPDFObject* e = FElements[static_cast<std::size_t>(i)];
      // Elements go straight to ReleaseObject. A dictionary instead calls ReleaseTree on its
      // parts.
      if (e != nullptr) OwnerStructure().ReleaseObject(e);
    }
    SetChanged(true);
  }
  // Runs after the guard's scope closes, because ReleaseObject may free this array and the guard's
  // destructor writes to it.
  OwnerStructure().ReleaseObject(this);
}

void TPDFArray::ShiftReferences(std::int32_t delta) {
  TWalkGuard guard(*this);
  if (!guard.Entered()) return;
  const std::int32_t count = Count();
  for (std::int32_t i = 0; i < count; ++i) {
    TPDFObject* e = FElements[static_cast<std::size_t>(i)];
    if (e != nullptr) e->ShiftReferences(delta);
  }
  // An empty array is not marked changed. Dictionaries and streams always are.
  if (count > 0) SetChanged(true);
}

bool TPDFArray::HoldsDirectly(const TPDFObject* object) const {
  // Stops at Count, so a nullptr query matches only real nil elements and not spare slots.
  const auto end = FElements.begin() + Count();
  return std::find(FElements.begin(), end, object) != end;
}

void TPDFArray::VisitParts(const std::function<void(TPDFObject*)>& visit) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (TPDFObject* e = FElements[static_cast<std::size_t>(i)]; e != nullptr) visit(e);
  }
}

// ---- TPDFDictionary

std::int32_t TPDFDictionary::IndexOfKey(std::string_view key) const {
  // Small dictionaries are scanned in order, and the first matching pair wins.
  if (FPairs.size() < kIndexedPairs) {
    for (std::size_t i = 0; i < FPairs.size(); ++i) {
      const TPDFName* k = FPairs[i].first;
      if (k != nullptr && k->Text() == key) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  const std::uint64_t renames = OwnerStructure().FNameRenames;
  // Rebuilds the index when it is missing or when any name of the structure has been renamed since
  // it was built. emplace keeps the first position for a duplicate key text.
  if (!FKeyIndex || FKeyIndex->Renames != renames) {
    if (!FKeyIndex) FKeyIndex = std::make_unique<TKeyIndex>();
    FKeyIndex->Renames = renames;
    FKeyIndex->Positions.clear();
    FKeyIndex->Positions.reserve(FPairs.size());
    // The first pair of a key text wins, as in the walk above.
    for (std::size_t i = 0; i < FPairs.size(); ++i) {
      if (FPairs[i].first != nullptr)
        FKeyIndex->Positions.emplace(FPairs[i].first->Text(), static_cast<std::int32_t>(i));
    }
  }
  const auto found = FKeyIndex->Positions.find(key);
  return found == FKeyIndex->Positions.end() ? -1 : found->second;
}

TPDFObject* TPDFDictionary::GetValue(std::string_view key, bool resolve) const {
  const std::int32_t i = IndexOfKey(key);
  if (i < 0) return nullptr;
  TPDFObject* value = FPairs[static_cast<std::size_t>(i)].second;
  if (resolve) {
    if (auto* ref = PdfAs<TPDFIndRef>(value)) return ref->Resolve();
  }
  return value;
}

void TPDFDictionary::SetValue(std::string_view key, TPDFObject* value) {
  // A dictionary is never put into itself, yet the changed flag is still set.
  if (value != this) PutPair(OwnerStructure().InternName(key), value);
  SetChanged(true);
}

void TPDFDictionary::PutPair(TPDFName* keyName, TPDFObject* value) {
  if (keyName == nullptr) return;
  const std::int32_t i = IndexOfKey(keyName->Text());
  // The new key and value are held before the old pair is unheld, so re-putting the same objects
  // keeps their counts above zero.
  Hold(keyName);
  Hold(value);
  if (i >= 0) {
    auto& pair = FPairs[static_cast<std::size_t>(i)];
    Unhold(pair.first);
    Unhold(pair.second);
    pair = {keyName, value};
  } else {
    FPairs.emplace_back(keyName, value);
    // Appending leaves every earlier position valid, so an existing index is extended rather than
    // dropped.
    if (FKeyIndex) FKeyIndex->Positions.emplace(keyName->Text(), static_cast<std::int32_t>(FPairs.size() - 1));
  }
  SetChanged(true);
}

void TPDFDictionary::RemoveKey(std::string_view key) {
  const std::int32_t i = IndexOfKey(key);
  if (i < 0) return;
  Unhold(FPairs[static_cast<std::size_t>(i)].first);
  Unhold(FPairs[static_cast<std::size_t>(i)].second);
  FPairs.erase(FPairs.begin() + i);
  // Erasing shifts all later positions, so the index is dropped and rebuilt at the next large
  // lookup.
  FKeyIndex.reset();
  SetChanged(true);
}

void TPDFDictionary::DeleteKey(std::string_view key) {
  const std::int32_t i = IndexOfKey(key);
  if (i < 0) return;
  auto [name, value] = FPairs[static_cast<std::size_t>(i)];
  // Only array and dictionary values are offered for release, and they are still held while that
  // happens. Other values, streams included, are only unheld by RemoveKey.
  if (value != nullptr &&
      (value->Kind() == TPDFObjectKind::Dictionary || value->Kind() == TPDFObjectKind::Array)) {
    value->ReleaseTree();
  }
  // The key name is offered for release unless IsSharedTableName(key) is true.
  if (!IsSharedTableName(key)) OwnerStructure().ReleaseObject(name);
  // Looks the key up again, then unholds the pair and erases it.
  RemoveKey(key);
  SetChanged(true);
}

std::pair<TPDFName*, TPDFObject*> TPDFDictionary::PairAt(std::int32_t i) const {
  if (i < 0 || i >= PairCount()) return {nullptr, nullptr};
  return FPairs[static_cast<std::size_t>(i)];
}

std::string TPDFDictionary::GetTypeName() const {
  if (const auto* name = PdfAs<TPDFName>(GetValue("Type"))) return name->Text();
  return {};
}

std::int32_t TPDFDictionary::GetInteger(std::string_view key, std::int32_t defaultValue) const {
  // Follows a reference value, then rounds with AsInteger, so 7.5 gives 8.
  if (const auto* number = PdfAs<TPDFNumeric>(GetValue(key, true))) return number->AsInteger();
  return defaultValue;
}

void TPDFDictionary::ReplacePairs(const std::vector<std::pair<TPDFName*, TPDFObject*>>& pairs) {
  for (const auto& [key, value] : pairs) {
    // Holds every incoming pair before dropping the old holds, so pairs that are in both sets
    // never fall to zero. The changed flag is left to the caller.
    Hold(key);
    Hold(value);
  }
  DropHolds();
  FPairs = pairs;
  FKeyIndex.reset();
}

void TPDFDictionary::DropHolds() {
  for (const auto& [key, value] : FPairs) {
    Unhold(key);
    Unhold(value);
  }
}

void TPDFDictionary::CopyEntriesFrom(const TPDFDictionary* other) {
  if (other == nullptr) return;
  if (&other->OwnerStructure() == &OwnerStructure()) {
    // Within one structure the key and value objects are shared, and each one is then held by both
    // dictionaries.
    ReplacePairs(other->FPairs);
  } else {
    std::string text;
    // Across structures the pairs go through PDF text and are parsed in this structure. This
    // throws on a cycle, and the pairs stay as they were when the parse does not yield a
    // dictionary.
    other->ToPdfText(text);
    if (const auto* copy = PdfAs<TPDFDictionary>(OwnerStructure().ParseObject(text))) {
      ReplacePairs(copy->FPairs);
    }
  }
  SetChanged(true);
}

bool TPDFDictionary::IsChanged() const {
  if (TPDFObject::IsChanged()) return true;
  TWalkGuard guard(*this);
  if (!guard.Entered()) return false;
  for (const auto& [key, value] : FPairs) {
    if (value != nullptr && value->IsChanged()) return true;
  }
  return false;
}

void TPDFDictionary::ReleaseTree() {
  {
    TWalkGuard guard(*this);
    if (!guard.Entered()) return;
    for (const auto& [key, value] : FPairs) {
      // Keys and values get their own ReleaseTree, so nested containers offer their parts as well,
      // and the guards stop at cycles.
      if (key != nullptr) key->ReleaseTree();
      if (value != nullptr) value->ReleaseTree();
    }
    SetChanged(true);
  }
  OwnerStructure().ReleaseObject(this);
}

void TPDFDictionary::ShiftReferences(std::int32_t delta) {
  TWalkGuard guard(*this);
  if (!guard.Entered()) return;
  for (const auto& [key, value] : FPairs) {
    if (value != nullptr) value->ShiftReferences(delta);
  }
  // Marks the dictionary changed even when it has no pairs.
  SetChanged(true);
}

bool TPDFDictionary::HoldsDirectly(const TPDFObject* object) const {
  return std::any_of(FPairs.begin(), FPairs.end(), [object](const auto& pair) {
    return pair.first == object || pair.second == object;
  });
}

void TPDFDictionary::VisitParts(const std::function<void(TPDFObject*)>& visit) const {
  for (const auto& [key, value] : FPairs) {
    if (key != nullptr) visit(key);
    if (value != nullptr) visit(value);
  }
}

// ---- TPDFStream

TPDFStream::TPDFStream(TPDFStructure& owner)
    : TPDFObject(owner, kKind), FStreamDict(owner.MakeDictionary()) {
  // The stream's slot for its dictionary counts as one hold, like any container slot.
  Hold(FStreamDict);
}

void TPDFStream::DropHolds() { Unhold(FStreamDict); }

void TPDFStream::SetRawData(std::string_view bytes) { StoreRawData(std::string(bytes)); }

void TPDFStream::AdoptRawData(std::string&& bytes) { StoreRawData(std::move(bytes)); }

void TPDFStream::StoreRawData(std::string bytes) {
  FStreamData = std::move(bytes);
  // Any new data, whether copied or adopted, drops a spilled block.
  FSpill = nullptr;
  FSpilledBlock = {};
  const double length = static_cast<double>(FStreamData.size());
  // A numeric /Length is updated in place, so 10 bytes give /Length 10. A missing /Length, a
  // reference or another kind is replaced through SetValue.
  if (auto* number = PdfAs<TPDFNumeric>(FStreamDict->GetValue("Length"))) {
    number->SetNumber(length);
  } else {
    FStreamDict->SetValue("Length", OwnerStructure().MakeNumber(length));
  }
  SetChanged(true);
}

void TPDFStream::SetData(std::string_view bytes, bool compress) {
  if (compress) {
    // The compressed buffer is taken over without a copy, so /Length becomes the compressed size.
    AdoptRawData(FlateEncode(bytes));
    // Deleting first offers an old array /Filter for release, which SetValue's in-place
    // replacement would not. The new /Filter then goes to the end.
    FStreamDict->DeleteKey("Filter");
    FStreamDict->SetValue("Filter", OwnerStructure().MakeName("FlateDecode"));
  } else {
    SetRawData(bytes);
    FStreamDict->DeleteKey("Filter");
  }
  SetChanged(true);
}

std::string TPDFStream::GetRawData() const {
  // Spilled bytes are read back on every call and are not cached.
  if (FSpill == nullptr) return FStreamData;
  std::string bytes;
  FSpill->ReadInto(FSpilledBlock, bytes);
  return bytes;
}

std::size_t TPDFStream::RawDataSize() const {
  // Gives the spilled length from the block, without reading the file.
  return FSpill == nullptr ? FStreamData.size() : static_cast<std::size_t>(FSpilledBlock.Length);
}

bool TPDFStream::SpillData(TSpillFile& file) {
  // A stream that is already spilled or has no bytes needs no file write and reports success.
  if (FSpill != nullptr || FStreamData.empty()) return true;
  TSpilledBlock block;
  if (!file.Append(FStreamData, block)) return false;
  FSpill = &file;
  FSpilledBlock = block;
  std::string().swap(FStreamData);  // gives the memory back, not just the length
  return true;
}

void TPDFStream::AdoptSpilledData(const TSpillFile& file, const TSpilledBlock& block) {
  // Leaves /Length untouched, unlike StoreRawData.
  std::string().swap(FStreamData);
  FSpill = &file;
  FSpilledBlock = block;
}

void TPDFStream::VisitParts(const std::function<void(TPDFObject*)>& visit) const { visit(FStreamDict); }

void TPDFStream::ReleaseTree() {
  {
    TWalkGuard guard(*this);
    if (!guard.Entered()) return;
    // The dictionary gets its own ReleaseTree inside the guard. The stream itself is offered only
    // after the guard's scope closes.
    FStreamDict->ReleaseTree();
  }
  OwnerStructure().ReleaseObject(this);
}

void TPDFStream::ShiftReferences(std::int32_t delta) {
  TWalkGuard guard(*this);
  if (!guard.Entered()) return;
  FStreamDict->ShiftReferences(delta);
  // Always marks the stream changed, even when its dictionary holds no references.
  SetChanged(true);
}

bool TPDFStream::HoldsDirectly(const TPDFObject* object) const {
  // The stream holds its own dictionary: without this the dictionary could
  // be freed under a live stream.
  return object == FStreamDict || FStreamDict->HoldsDirectly(object);
}

}  // namespace pdf
