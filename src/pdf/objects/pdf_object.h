#pragma once

// The in-memory PDF objects: names, booleans, numbers, strings, null,
// indirect references, arrays, dictionaries and streams.
//
// Every object is created by, registered in and owned by one TPDFStructure
// (pdf/objects/pdf_structure.h). Containers hold plain pointers; an object may
// be held by several containers at once; no object ever frees another. Only
// the structure frees objects (ReleaseObject, ResetStructure, destruction).
//
// Byte data (names, strings, stream data, PDF text) is std::string holding
// 8-bit bytes, never text in a character set.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/base/spill_file.h"

namespace pdf {

class TPDFStructure;
class TPDFName;
class TPDFIndRef;
class TPDFDictionary;

enum class TPDFObjectKind : std::uint8_t {
  Name,
  Boolean,
  Numeric,
  String,
  Null,
  IndRef,
  Array,
  Dictionary,
  Stream,
};

// Abstract base of all PDF objects.
class TPDFObject {
 public:
  virtual ~TPDFObject() = default;
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;

  TPDFObjectKind Kind() const { return FKind; }
  TPDFStructure& OwnerStructure() const { return *FOwnerStructure; }

  // True when the object, or for containers any part of it, has changed
  // since the flag was last cleared.
  virtual bool IsChanged() const { return FDirty; }
  void SetChanged(bool flag) { FDirty = flag; }

  // Replaces `text` with the object's PDF syntax.
  void ToPdfText(std::string& text) const;
  // Appends the object's PDF syntax to `out`. Throws std::runtime_error when
  // the object contains itself (a container cycle cannot be written).
  virtual void AppendPdfText(std::string& out) const = 0;

  // Asks the owner to release this object (and, for containers, their
  // parts). Objects still held by a container survive.
  virtual void ReleaseTree();
  // Adds `delta` to the object number of every reference in the tree.
  virtual void ShiftReferences(std::int32_t delta) { (void)delta; }
  // True when `object` is one of this object's direct parts (identity).
  virtual bool HoldsDirectly(const TPDFObject* object) const;
  // Calls `visit` once per container slot that holds a part (array
  // elements, dictionary keys and values, a stream's dictionary); a part
  // held in two slots is visited twice.
  virtual void VisitParts(const std::function<void(TPDFObject*)>& visit) const { (void)visit; }
  // The number of container slots that hold this object.
  std::int32_t HolderCount() const { return FHolders; }

  // Marks the object as the payload of indirect object `number`.
  void MarkIndirect(std::int32_t number, std::int32_t generation);
  bool IsIndirect() const { return FIndirect; }
  std::int32_t ObjectNumber() const { return FObjectNumber; }
  std::int32_t Generation() const { return FGeneration; }

 protected:
  TPDFObject(TPDFStructure& owner, TPDFObjectKind kind) : FOwnerStructure(&owner), FKind(kind) {}

  // Every container slot that points to an object is counted on that
  // object, so the structure can tell in constant time whether anything
  // still holds it directly.
  static void Hold(TPDFObject* object) {
    if (object != nullptr) ++object->FHolders;
  }
  static void Unhold(TPDFObject* object) {
    if (object != nullptr) --object->FHolders;
  }
  // Gives up the holds of this object's parts; called once, right before
  // the structure frees the object.
  virtual void DropHolds() {}

  // Cycle guard for the recursive walks of containers: a container reached
  // again while it is being walked is skipped (or, when writing, reported).
  class TWalkGuard {
   public:
    explicit TWalkGuard(const TPDFObject& object) : FObject(object), FEntered(!object.FWalking) {
      if (FEntered) FObject.FWalking = true;
    }
    ~TWalkGuard() {
      if (FEntered) FObject.FWalking = false;
    }
    TWalkGuard(const TWalkGuard&) = delete;
    TWalkGuard& operator=(const TWalkGuard&) = delete;
    bool Entered() const { return FEntered; }

   private:
    const TPDFObject& FObject;
    bool FEntered;
  };

 private:
  // Ordered so that the header takes 32 bytes with the vtable pointer: a
  // large document holds hundreds of thousands of objects.
  TPDFStructure* FOwnerStructure;
  std::int32_t FObjectNumber = 0;
  std::int32_t FGeneration = 0;
  std::int32_t FHolders = 0;  // container slots, each a pointer in memory
  TPDFObjectKind FKind;
  bool FIndirect = false;
  bool FDirty = false;
  mutable bool FWalking = false;

  friend class TPDFStructure;
};

// Checked downcast: the object as T, or nullptr when it is nil or of
// another kind.
template <class T>
T* PdfAs(TPDFObject* object) {
  return object != nullptr && object->Kind() == T::kKind ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* PdfAs(const TPDFObject* object) {
  return object != nullptr && object->Kind() == T::kKind ? static_cast<const T*>(object) : nullptr;
}

// A name, held without its leading slash and without # escapes.
class TPDFName final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::Name;
  explicit TPDFName(TPDFStructure& owner) : TPDFObject(owner, kKind) {}

  const std::string& Text() const { return FNameText; }
  void SetText(std::string_view text);
  // Shared names come from TPDFStructure::InternName and are never freed
  // by ReleaseObject.
  bool IsShared() const { return FShared; }

  void AppendPdfText(std::string& out) const override;

 private:
  friend class TPDFStructure;
  std::string FNameText;
  bool FShared = false;
};

class TPDFBoolean final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::Boolean;
  explicit TPDFBoolean(TPDFStructure& owner) : TPDFObject(owner, kKind) {}

  bool BoolValue() const { return FBoolValue; }
  // Does not mark the object changed.
  void SetBool(bool flag) { FBoolValue = flag; }

  void AppendPdfText(std::string& out) const override;

 private:
  bool FBoolValue = false;
};

class TPDFNumeric final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::Numeric;
  explicit TPDFNumeric(TPDFStructure& owner) : TPDFObject(owner, kKind) {}

  void SetNumber(double value);
  double AsDouble() const { return FNumber; }
  // The nearest integer (ties to even), low 32 bits. Values that are not
  // finite or lie outside the signed 64-bit range give 0.
  std::int32_t AsInteger() const;

  void AppendPdfText(std::string& out) const override;

 private:
  double FNumber = 0.0;
};

// How a string object is written.
inline constexpr std::uint8_t kLiteralString = 0;  // ( ... )
inline constexpr std::uint8_t kHexString = 1;      // < ... >

class TPDFString final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::String;
  explicit TPDFString(TPDFStructure& owner) : TPDFObject(owner, kKind) {}

  const std::string& Bytes() const { return FBytes; }
  void SetBytes(std::string_view bytes);
  // kLiteralString or kHexString; any other code writes nothing.
  std::uint8_t StringForm() const { return FStringForm; }
  void SetStringForm(std::uint8_t form) { FStringForm = form; }

  void AppendPdfText(std::string& out) const override;

 private:
  std::string FBytes;
  std::uint8_t FStringForm = kLiteralString;
};

class TPDFNull final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::Null;
  explicit TPDFNull(TPDFStructure& owner) : TPDFObject(owner, kKind) {}

  void AppendPdfText(std::string& out) const override;
};

// An indirect reference "n g R".
class TPDFIndRef final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::IndRef;
  TPDFIndRef(TPDFStructure& owner, std::int32_t number, std::int32_t generation)
      : TPDFObject(owner, kKind), FRefGeneration(generation), FRefNumber(number) {}

  std::int32_t RefNumber() const { return FRefNumber; }
  std::int32_t RefGeneration() const { return FRefGeneration; }

  // The referenced object through the owner's OnResolveReference, or nullptr
  // when no resolver is installed or the reference leads nowhere.
  TPDFObject* Resolve();

  void AppendPdfText(std::string& out) const override;
  void ShiftReferences(std::int32_t delta) override;

 private:
  std::int32_t FRefGeneration;
  std::int32_t FRefNumber;
};

class TPDFArray final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::Array;
  explicit TPDFArray(TPDFStructure& owner) : TPDFObject(owner, kKind) {}

  std::int32_t Count() const { return static_cast<std::int32_t>(FElements.size() - FSpare); }
  // The element at i, or nullptr when i is out of range (elements may be nil).
  TPDFObject* ItemAt(std::int32_t i) const;
  void Add(TPDFObject* object);
  // For 0 <= i <= Count; otherwise nothing.
  void InsertAt(std::int32_t i, TPDFObject* object);
  // For 0 <= i < Count; otherwise nothing. The old element is offered to
  // ReleaseObject.
  void ReplaceAt(std::int32_t i, TPDFObject* object);
  // Makes room for n more elements without growing again.
  void ReserveCapacity(std::int32_t n);
  // True when every element is a number (also for an empty array).
  bool AllNumeric() const;
  // Spare slots at the end of the element storage.
  std::int32_t SpareSlots() const { return static_cast<std::int32_t>(FSpare); }

  bool IsChanged() const override;
  void AppendPdfText(std::string& out) const override;
  void ReleaseTree() override;
  void ShiftReferences(std::int32_t delta) override;
  bool HoldsDirectly(const TPDFObject* object) const override;
  void VisitParts(const std::function<void(TPDFObject*)>& visit) const override;

 protected:
  void DropHolds() override;

 private:
  std::size_t FSpare = 0;
  std::vector<TPDFObject*> FElements;
};

// A dictionary: pairs of a name key and a value (nil allowed), in insertion
// order, at most one pair per key text (compared byte for byte). A large
// dictionary (a form's resources over thousands of strips) keeps an index
// of its keys, so that finding or adding a key costs no walk over the
// pairs.
class TPDFDictionary final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::Dictionary;
  explicit TPDFDictionary(TPDFStructure& owner) : TPDFObject(owner, kKind) {}

  // Index of the pair with this key, or -1.
  std::int32_t IndexOfKey(std::string_view key) const;
  // The value, or nullptr. With `resolve`, a reference value is followed.
  TPDFObject* GetValue(std::string_view key, bool resolve = false) const;
  // Sets the value under an interned key; an existing pair keeps its place.
  // A dictionary is never put into itself (only the changed flag is set).
  void SetValue(std::string_view key, TPDFObject* value);
  // Sets the pair with this exact key object; an existing pair with the
  // same key text gets both key and value replaced in place. A nil key is
  // ignored.
  void PutPair(TPDFName* keyName, TPDFObject* value);
  // Removes the pair; key and value stay registered.
  void RemoveKey(std::string_view key);
  // Removes the pair after offering its parts to the structure for release.
  void DeleteKey(std::string_view key);
  std::int32_t PairCount() const { return static_cast<std::int32_t>(FPairs.size()); }
  // Key and value of pair i; both nullptr when i is out of range.
  std::pair<TPDFName*, TPDFObject*> PairAt(std::int32_t i) const;
  // The text of the /Type value when it is a name (not resolved), else "".
  std::string GetTypeName() const;
  // AsInteger of the value (a reference is resolved) when it is a number,
  // otherwise `defaultValue`.
  std::int32_t GetInteger(std::string_view key, std::int32_t defaultValue) const;
  // Replaces this dictionary's pairs by those of `other` (the same key and
  // value objects; through PDF text when `other` belongs to another
  // structure).
  void CopyEntriesFrom(const TPDFDictionary* other);

  bool IsChanged() const override;
  void AppendPdfText(std::string& out) const override;
  void ReleaseTree() override;
  void ShiftReferences(std::int32_t delta) override;
  bool HoldsDirectly(const TPDFObject* object) const override;
  void VisitParts(const std::function<void(TPDFObject*)>& visit) const override;

 protected:
  void DropHolds() override;

 private:
  void ReplacePairs(const std::vector<std::pair<TPDFName*, TPDFObject*>>& pairs);

  // Dictionaries of at least this many pairs look keys up through FKeyIndex.
  static constexpr std::size_t kIndexedPairs = 32;
  struct TKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  // Key text to pair position, with the structure's rename count it was
  // built at.
  struct TKeyIndex {
    std::unordered_map<std::string, std::int32_t, TKeyHash, std::equal_to<>> Positions;
    std::uint64_t Renames = 0;
  };

  std::vector<std::pair<TPDFName*, TPDFObject*>> FPairs;
  // Built on the first lookup that needs it and dropped (null) when pairs
  // are removed or replaced, or a name is renamed. Out of line: most
  // dictionaries are small and never build one.
  mutable std::unique_ptr<TKeyIndex> FKeyIndex;
};

// Resolver handed to GetDecodedData: the referenced object, or nullptr.
using TPDFReferenceResolver = std::function<TPDFObject*(TPDFIndRef& reference)>;

// A stream: its dictionary and its stored (encoded) bytes.
class TPDFStream final : public TPDFObject {
 public:
  static constexpr TPDFObjectKind kKind = TPDFObjectKind::Stream;
  // Creates the stream's dictionary through the owner, so the dictionary is
  // registered before the stream itself.
  explicit TPDFStream(TPDFStructure& owner);

  TPDFDictionary* Dictionary() const { return FStreamDict; }
  // Stores the bytes as they are and keeps /Length equal to their count.
  void SetRawData(std::string_view bytes);
  // The same, taking over the caller's buffer instead of copying it.
  void AdoptRawData(std::string&& bytes);
  // Stores the bytes, Flate-compressed with /Filter /FlateDecode when
  // `compress` is true, as they are and without /Filter otherwise.
  void SetData(std::string_view bytes, bool compress);
  // The stored bytes (read back from the spill file when they were
  // spilled; empty when that read fails).
  std::string GetRawData() const;
  std::size_t RawDataSize() const;

  // Moves the stored bytes out of memory into `file`, which must outlive
  // the stream; they are read back whenever the stream is written or its
  // data asked for. False when the file did not take them (the bytes then
  // stay in memory). Setting new data drops the spilled block.
  bool SpillData(TSpillFile& file);
  bool IsSpilled() const { return FSpill != nullptr; }
  // Where the spilled bytes lie (meaningful while IsSpilled).
  const TSpilledBlock& SpilledBlock() const { return FSpilledBlock; }
  // Takes bytes that already lie in `file` as the stored bytes, without
  // touching /Length (a stream read back from its text brings its own).
  void AdoptSpilledData(const TSpillFile& file, const TSpilledBlock& block);
  // The stored bytes with the /Filter chain undone. References in /Filter
  // and /DecodeParms go through `resolver` when given, otherwise through the
  // owner structure. A decoder whose output would exceed `limit` bytes
  // fails and yields empty data.
  std::string GetDecodedData(const TPDFReferenceResolver& resolver = {},
                             std::size_t limit = kDefaultDecodeLimit) const;

  // An auxiliary object used only by the reading side; not owned.
  void* Attached() const { return FAttached; }
  void SetAttached(void* attached) { FAttached = attached; }

  void AppendPdfText(std::string& out) const override;
  void ReleaseTree() override;
  void ShiftReferences(std::int32_t delta) override;
  bool HoldsDirectly(const TPDFObject* object) const override;
  void VisitParts(const std::function<void(TPDFObject*)>& visit) const override;

 protected:
  void DropHolds() override;

 private:
  void StoreRawData(std::string bytes);

  TPDFDictionary* FStreamDict;
  std::string FStreamData;  // empty while spilled
  const TSpillFile* FSpill = nullptr;
  TSpilledBlock FSpilledBlock;
  void* FAttached = nullptr;
};

}  // namespace pdf
