/*
 * Owns every PDF object of one document. Each factory method builds its object through Make, which
 * stores it in a slot of FRegistry. FRegistry is a vector used front to back in creation order,
 * with FSpare unused slots at its tail. FLive mirrors the registered pointers so membership tests
 * need no scan, and FInternCache remembers the table names InternName handed out. Objects leave
 * only through ReleaseObject (one object), DiscardTree (a tree whose holder counts allow it) or
 * FreeAll; each keeps the used slots contiguous and in creation order, which ObjectAt and FindName
 * rely on. SamePdfObjects and IsSharedTableName are standalone helpers over these objects.
 */
#include "pdf/objects/pdf_structure.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace pdf {

// Example: "Type" becomes "[Type]", which occurs in the table, while "Typ" becomes "[Typ]", which
// does not, because the table has "e" after "Typ".
bool IsSharedTableName(std::string_view name) {
  // Brackets cannot occur inside table entries, so a bracketed name is found
  // exactly when it is one of them.
  std::string bracketed;
  bracketed.reserve(name.size() + 2);
  bracketed.push_back('[');
  bracketed.append(name);
  bracketed.push_back(']');
  return kSharedNameTable.find(bracketed) != std::string_view::npos;
}

// Both nil are equal, a single nil is not, and objects of different kinds are not. Containers
// recurse element by element in stored order, so <</A 1 /B 2>> and <</B 2 /A 1>> compare unequal.
bool SamePdfObjects(const TPDFObject* a, const TPDFObject* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->Kind() != b->Kind()) return false;
  switch (a->Kind()) {
    case TPDFObjectKind::Name:
      return static_cast<const TPDFName*>(a)->Text() == static_cast<const TPDFName*>(b)->Text();
    case TPDFObjectKind::Boolean:
      return static_cast<const TPDFBoolean*>(a)->BoolValue() == static_cast<const TPDFBoolean*>(b)->BoolValue();
    case TPDFObjectKind::Numeric:
      // Numbers compare as doubles, so a numeric object holding 1 and one holding 1.0 are the
      // same.
      return static_cast<const TPDFNumeric*>(a)->AsDouble() == static_cast<const TPDFNumeric*>(b)->AsDouble();
    case TPDFObjectKind::String: {
      const auto* x = static_cast<const TPDFString*>(a);
      const auto* y = static_cast<const TPDFString*>(b);
      return x->Bytes() == y->Bytes() && x->StringForm() == y->StringForm();
    }
    case TPDFObjectKind::Null:
      return true;
    case TPDFObjectKind::IndRef: {
      const auto* x = static_cast<const TPDFIndRef*>(a);
      const auto* y = static_cast<const TPDFIndRef*>(b);
      return x->RefNumber() == y->RefNumber() && x->RefGeneration() == y->RefGeneration();
    }
    case TPDFObjectKind::Array: {
      const auto* x = static_cast<const TPDFArray*>(a);
      const auto* y = static_cast<const TPDFArray*>(b);
      if (x->Count() != y->Count()) return false;
      for (std::int32_t i = 0; i < x->Count(); ++i) {
        if (!SamePdfObjects(x->ItemAt(i), y->ItemAt(i))) return false;
      }
      return true;
    }
    case TPDFObjectKind::Dictionary: {
      const auto* x = static_cast<const TPDFDictionary*>(a);
      const auto* y = static_cast<const TPDFDictionary*>(b);
      if (x->PairCount() != y->PairCount()) return false;
      for (std::int32_t i = 0; i < x->PairCount(); ++i) {
        const auto [keyX, valueX] = x->PairAt(i);
        const auto [keyY, valueY] = y->PairAt(i);
        if (!SamePdfObjects(keyX, keyY) || !SamePdfObjects(valueX, valueY)) return false;
      }
      return true;
    }
    case TPDFObjectKind::Stream:
      return SamePdfObjects(static_cast<const TPDFStream*>(a)->Dictionary(),
                            static_cast<const TPDFStream*>(b)->Dictionary());
  }
  // Reached only when Kind() returns a value outside the cases listed above.
  return false;
}

TPDFStructure::TPDFStructure() { ResetStructure(); }

TPDFStructure::~TPDFStructure() { FreeAll(); }

// The cache and the live set are emptied before any object is destroyed. Afterwards the registry
// has no slots at all, used or spare, hence FSpare 0.
void TPDFStructure::FreeAll() {
  FInternCache.clear();
  FLive.Clear();
  // Slot order; objects never free each other, so each destructor touches
  // only its own object.
  for (auto& slot : FRegistry) slot.reset();
  FRegistry.clear();
  FSpare = 0;
}

// The constructor uses this too, so a new structure starts with an empty registry and the default
// precision. OnResolveReference and OnMakeIndirect are left as they are.
void TPDFStructure::ResetStructure() {
  FreeAll();
  FPrecision = kDefaultPrecision;
}

template <class T, class... Args>
T* TPDFStructure::Make(Args&&... args) {
  // The structure goes in as the first constructor argument. The raw pointer is taken before
  // ownership moves into the registry, so the return value of RegisterObject is not needed.
  auto object = std::make_unique<T>(*this, std::forward<Args>(args)...);
  T* raw = object.get();
  RegisterObject(std::move(object));
  return raw;
}

TPDFObject* TPDFStructure::RegisterObject(std::unique_ptr<TPDFObject> object) {
  // A rejected object is destroyed when the unique_ptr parameter goes out of scope.
  if (object == nullptr || &object->OwnerStructure() != this) return nullptr;
  // Growth example: 1000 slots start spare. After 901 registrations 99 are left, so the next call
  // first resizes the registry to 1901 slots with 1000 spare, then takes one.
  if (FSpare < static_cast<std::size_t>(kRegistryLowWater)) ReserveSlots(kRegistryChunk);
  // The first spare slot, at size minus spare, lies just past the used ones, so used slots stay
  // contiguous and in creation order.
  auto& slot = FRegistry[FRegistry.size() - FSpare];
  FLive.Insert(object.get());
  slot = std::move(object);
  --FSpare;
  return slot.get();
}

// Only grows. When fewer than n slots are spare, the registry is extended until exactly n are.
// Negative n, or enough spare slots already, leaves it untouched.
void TPDFStructure::ReserveSlots(std::int32_t n) {
  if (n < 0) return;
  const auto wanted = static_cast<std::size_t>(n);
  if (FSpare < wanted) {
    FRegistry.resize(FRegistry.size() + wanted - FSpare);
    FSpare = wanted;
    // FLive grows geometrically by itself; reserving here on every chunk
    // would rehash the whole set each time and make building quadratic.
  }
}

// Collects everything reachable from root and marks the freeable objects. It then unmarks those
// still held from outside until the set is stable, and finally frees the rest and closes the gaps
// in the registry. Root must be registered here and held by no container.
void TPDFStructure::DiscardTree(TPDFObject* root) {
  if (root == nullptr || root->FHolders > 0 || !FLive.Contains(root)) return;
  // The tree, each object once, in the order first reached.
  std::vector<TPDFObject*> tree{root};
  std::unordered_set<const TPDFObject*> seen{root};
  // Breadth-first over a vector that grows while it is read. The seen set keeps shared parts and
  // cycles from being added twice, so the loop ends.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    tree[i]->VisitParts([&](TPDFObject* part) {
      if (seen.insert(part).second) tree.push_back(part);
    });
  }
  // Root is always freeable. Indirect payloads and cached interned names are kept, because the
  // document list or InternName can still hand them out.
  auto freeable = [this, root](const TPDFObject* object) {
    if (object == root) return true;
    if (object->IsIndirect()) return false;
    if (const auto* name = PdfAs<TPDFName>(object)) {
      const auto cached = FInternCache.find(name->Text());
      if (cached != FInternCache.end() && cached->second == name) return false;
    }
    return true;
  };
  std::unordered_set<const TPDFObject*> doomed;
  for (const TPDFObject* object : tree) {
    if (freeable(object)) doomed.insert(object);
  }
  // An object stays when a slot outside the doomed containers holds it; it
  // then keeps its parts, so the count is taken again until nothing moves.
  for (bool moved = true; moved;) {
    moved = false;
    // Recounted from scratch on each pass, because every unmarked container stops counting towards
    // its parts.
    std::unordered_map<const TPDFObject*, std::int32_t> heldByDoomed;
    for (const TPDFObject* object : tree) {
      if (doomed.count(object) != 0) object->VisitParts([&](TPDFObject* part) { ++heldByDoomed[part]; });
    }
    for (const TPDFObject* object : tree) {
      if (doomed.count(object) == 0) continue;
      const auto held = heldByDoomed.find(object);
      const std::int32_t inside = held == heldByDoomed.end() ? 0 : held->second;
      if (object->FHolders != inside) {
        doomed.erase(object);
        moved = true;
      }
    }
  }

  for (TPDFObject* object : tree) {
    if (doomed.count(object) == 0) continue;
    // Every doomed object gives up its holds and leaves FLive before any slot is reset.
    object->DropHolds();
    FLive.Erase(object);
  }
  // The doomed objects are mostly recent ones: the search runs from the
  // newest and the used slots close up once behind the oldest found.
  const std::size_t used = FRegistry.size() - FSpare;
  std::size_t lowest = used;
  std::size_t left = doomed.size();
  // Example: 10 used slots with doomed objects in slots 7 and 9. Both slots are reset and lowest
  // becomes 7. remove_if then moves slot 8 down to 7, and FSpare grows by 2. The scan stops as
  // soon as every doomed object is found.
  for (std::size_t i = used; i > 0 && left > 0; --i) {
    if (doomed.count(FRegistry[i - 1].get()) == 0) continue;
    FRegistry[i - 1].reset();
    lowest = i - 1;
    --left;
  }
  const auto first = FRegistry.begin() + static_cast<std::ptrdiff_t>(lowest);
  const auto end = FRegistry.begin() + static_cast<std::ptrdiff_t>(used);
  const auto kept = std::remove_if(first, end, [](const auto& slot) { return slot == nullptr; });
  FSpare += static_cast<std::size_t>(end - kept);
}

void TPDFStructure::ReleaseObject(TPDFObject* object) {
  // Membership first: a pointer that is not (or no longer) ours is never
  // looked at.
  if (object == nullptr || !FLive.Contains(object)) return;
  if (const auto* name = PdfAs<TPDFName>(object); name != nullptr && name->IsShared()) return;
  // The payload of an indirect object is held by the document's list, which
  // the registry cannot see.
  if (object->IsIndirect()) return;
  // Held directly by some container (counted on every container change).
  if (object->FHolders > 0) return;

  const std::size_t used = FRegistry.size() - FSpare;
  // From the newest: released objects are mostly recent ones.
  std::size_t index = used;
  while (index > 0 && FRegistry[index - 1].get() != object) --index;
  // Index 0 here means the object was not in any used slot, so nothing is freed.
  if (index == 0) return;
  --index;

  object->DropHolds();
  FLive.Erase(object);
  FRegistry[index].reset();
  // Later slots move down by one to keep creation order. Example: releasing slot 2 of 5 used moves
  // slots 3 and 4 down to 2 and 3, and the emptied slot 4 becomes the first spare.
  std::move(FRegistry.begin() + static_cast<std::ptrdiff_t>(index) + 1,
            FRegistry.begin() + static_cast<std::ptrdiff_t>(used),
            FRegistry.begin() + static_cast<std::ptrdiff_t>(index));
  ++FSpare;
}

TPDFObject* TPDFStructure::ObjectAt(std::int32_t i) const {
  // Indexes count used slots only, so 0 is the oldest registered object still alive.
  if (i < 0 || i >= UsedSlots()) return nullptr;
  return FRegistry[static_cast<std::size_t>(i)].get();
}

TPDFName* TPDFStructure::MakeName(std::string_view text) {
  // Neither shared nor interned: every call registers a new object, even for a text already
  // present.
  TPDFName* name = Make<TPDFName>();
  name->FNameText.assign(text);
  return name;
}

TPDFName* TPDFStructure::FindName(std::string_view text) const {
  // Linear in the number of used slots, scanning in creation order.
  const std::size_t used = FRegistry.size() - FSpare;
  for (std::size_t i = 0; i < used; ++i) {
    auto* name = PdfAs<TPDFName>(FRegistry[i].get());
    if (name != nullptr && name->Text() == text) return name;
  }
  return nullptr;
}

TPDFName* TPDFStructure::InternName(std::string_view text) {
  TPDFName* name = nullptr;
  // Only table names are looked up. Any other text gets a new object on each call, yet it is still
  // flagged shared below.
  if (IsSharedTableName(text)) {
    const std::string key(text);
    // A cached entry is trusted only while its text still matches, since the name may have been
    // renamed after it was cached.
    if (auto it = FInternCache.find(key); it != FInternCache.end() && it->second->Text() == text) {
      name = it->second;
    } else {
      // An existing name with this text is adopted, even one made by MakeName, and from now on it
      // is flagged shared.
      name = FindName(text);
      if (name == nullptr) name = MakeName(text);
      FInternCache[key] = name;
    }
  } else {
    name = MakeName(text);
  }
  // Flagged in every branch: cached, found or new.
  name->FShared = true;
  return name;
}

TPDFNumeric* TPDFStructure::MakeNumber(double value) {
  TPDFNumeric* number = Make<TPDFNumeric>();
  number->SetNumber(value);
  return number;
}

TPDFString* TPDFStructure::MakeString(std::string_view bytes, std::uint8_t form) {
  TPDFString* string = Make<TPDFString>();
  string->SetBytes(bytes);
  string->SetStringForm(form);
  return string;
}

TPDFBoolean* TPDFStructure::MakeBoolean(bool value) {
  TPDFBoolean* boolean = Make<TPDFBoolean>();
  boolean->SetBool(value);
  return boolean;
}

TPDFNull* TPDFStructure::MakeNull() { return Make<TPDFNull>(); }

TPDFDictionary* TPDFStructure::MakeDictionary() { return Make<TPDFDictionary>(); }

TPDFArray* TPDFStructure::MakeArray() { return Make<TPDFArray>(); }

TPDFArray* TPDFStructure::MakeArrayOf(std::span<TPDFObject* const> objects) {
  TPDFArray* array = MakeArray();
  for (TPDFObject* object : objects) array->Add(object);
  return array;
}

TPDFArray* TPDFStructure::MakeArrayOf(std::initializer_list<TPDFObject*> objects) {
  return MakeArrayOf(std::span<TPDFObject* const>(objects.begin(), objects.size()));
}

TPDFArray* TPDFStructure::MakeIntegerArray(std::span<const std::int32_t> values) {
  TPDFArray* array = MakeArray();
  // Each value gets its own numeric object, so an array of n values registers n + 1 objects.
  for (std::int32_t value : values) array->Add(MakeNumber(value));
  return array;
}

TPDFArray* TPDFStructure::MakeIntegerArray(std::initializer_list<std::int32_t> values) {
  return MakeIntegerArray(std::span<const std::int32_t>(values.begin(), values.size()));
}

TPDFArray* TPDFStructure::MakeRealArray(std::span<const double> values) {
  TPDFArray* array = MakeArray();
  for (double value : values) array->Add(MakeNumber(value));
  return array;
}

TPDFArray* TPDFStructure::MakeRealArray(std::initializer_list<double> values) {
  return MakeRealArray(std::span<const double>(values.begin(), values.size()));
}

TPDFIndRef* TPDFStructure::MakeReference(std::int32_t number, std::int32_t generation) {
  return Make<TPDFIndRef>(number, generation);
}

TPDFStream* TPDFStructure::MakeStream(std::string_view bytes, bool compress) {
  TPDFStream* stream = Make<TPDFStream>();
  stream->SetData(bytes, compress);
  return stream;
}

TPDFStream* TPDFStructure::MakeStreamTakingBytes(std::string&& bytes) {
  TPDFStream* stream = Make<TPDFStream>();
  stream->AdoptRawData(std::move(bytes));
  return stream;
}

}  // namespace pdf
