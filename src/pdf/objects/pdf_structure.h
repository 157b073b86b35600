#pragma once

// TPDFStructure: the factory, registry and owner of every PDF object of one
// document, and the parser that builds objects from PDF object text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/base/pointer_set.h"
#include "pdf/objects/pdf_object.h"

namespace pdf {

// Object number and generation of an indirect object.
struct TPDFIndirectNumber {
  std::int32_t Number = 0;
  std::int32_t Generation = 0;
};

// Given a reference with its number and generation, the referenced object
// or nullptr.
using TResolveReferenceEvent =
    std::function<TPDFObject*(TPDFIndRef& reference, std::int32_t number, std::int32_t generation)>;
// Makes an object an indirect object of the document and yields its number.
using TMakeIndirectEvent = std::function<TPDFIndirectNumber(TPDFObject& object)>;

// The 31 names shared by every dictionary that interns them, as one text of
// bracketed names searched as a substring.
inline constexpr std::string_view kSharedNameTable =
    "[MediaBox][Length][CropBox][Type][Subtype][Name][Pages][Page][Parent][Font][Contents]"
    "[BaseFont][PDF][Text][ImageB][ImageC][ImageI][Resources][ProcSet][ExtGState][Type1]"
    "[TrueType][WinAnsiEncoding][Filter][FlateDecode][Annot][URI][Goto][XYZ][Harn][Vexlo]";

// True when "[" + name + "]" occurs in kSharedNameTable.
bool IsSharedTableName(std::string_view name);

// True when both are nil, or of one kind with the same content: names,
// numbers (as doubles), strings (bytes and form), booleans and references
// alike, arrays and dictionaries alike part by part and in order, streams
// by their dictionaries (not their data). Flags and identity do not count.
bool SamePdfObjects(const TPDFObject* a, const TPDFObject* b);

// Registry growth: when fewer than kRegistryLowWater spare slots remain,
// kRegistryChunk more are reserved.
inline constexpr std::int32_t kRegistryLowWater = 100;
inline constexpr std::int32_t kRegistryChunk = 1000;

// Deepest nesting of arrays and dictionaries the parser builds; a container
// that would go deeper is not read (it ends the enclosing container).
inline constexpr int kMaxParseDepth = 256;

// Decimals with which numbers are written after a reset.
inline constexpr std::int32_t kDefaultPrecision = 4;

class TPDFStructure {
 public:
  TPDFStructure();
  ~TPDFStructure();
  TPDFStructure(const TPDFStructure&) = delete;
  TPDFStructure& operator=(const TPDFStructure&) = delete;

  // Callbacks through which objects reach their document.
  TResolveReferenceEvent OnResolveReference;
  TMakeIndirectEvent OnMakeIndirect;

  // Decimals of written real numbers.
  std::int32_t Precision() const { return FPrecision; }
  void SetPrecision(std::int32_t precision) { FPrecision = precision; }

  // Factory: each creates, sets up and registers a new object.
  TPDFName* MakeName(std::string_view text);
  // A name flagged shared: for the 31 table names the first registered name
  // object with that text (created when there is none); for any other text
  // a new object on every call.
  TPDFName* InternName(std::string_view text);
  // The first registered name object with this text, shared or not.
  TPDFName* FindName(std::string_view text) const;
  TPDFNumeric* MakeNumber(double value);
  TPDFString* MakeString(std::string_view bytes, std::uint8_t form = kLiteralString);
  TPDFBoolean* MakeBoolean(bool value);
  TPDFNull* MakeNull();
  TPDFDictionary* MakeDictionary();
  TPDFArray* MakeArray();
  TPDFArray* MakeArrayOf(std::span<TPDFObject* const> objects);
  TPDFArray* MakeArrayOf(std::initializer_list<TPDFObject*> objects);
  TPDFArray* MakeIntegerArray(std::span<const std::int32_t> values);
  TPDFArray* MakeIntegerArray(std::initializer_list<std::int32_t> values);
  TPDFArray* MakeRealArray(std::span<const double> values);
  TPDFArray* MakeRealArray(std::initializer_list<double> values);
  TPDFIndRef* MakeReference(std::int32_t number, std::int32_t generation);
  TPDFStream* MakeStream(std::string_view bytes, bool compress);
  // A stream of these bytes as they are (MakeStream without compression),
  // taking over the caller's buffer instead of copying it.
  TPDFStream* MakeStreamTakingBytes(std::string&& bytes);

  // Takes ownership of an object made for this structure and registers it.
  // An object whose owner is another structure is destroyed and nullptr
  // returned.
  TPDFObject* RegisterObject(std::unique_ptr<TPDFObject> object);
  // Frees the object when it is registered here, is not a shared name, is
  // not the payload of an indirect object and no container holds it
  // directly; otherwise does nothing. Freeing never cascades to the
  // object's parts.
  void ReleaseObject(TPDFObject* object);
  // Frees `root` and every object reachable from it through containers,
  // as long as nothing outside the freed objects holds it: a part that
  // some other container also holds stays, and so does all it holds, as
  // do indirect payloads and the names InternName hands out again. Nothing
  // happens when `root` is held by a container or is not registered here.
  // For an object that leaves memory as text (TPDFDocument::RetireObject)
  // or a copy no longer needed; no pointer to a freed object may remain
  // outside the structure's containers.
  void DiscardTree(TPDFObject* root);
  // Makes sure at least n spare registry slots exist.
  void ReserveSlots(std::int32_t n);
  // Frees every registered object and empties the registry; precision 4.
  void ResetStructure();

  // Registry inspection.
  std::int32_t UsedSlots() const { return static_cast<std::int32_t>(FRegistry.size() - FSpare); }
  std::int32_t SpareSlots() const { return static_cast<std::int32_t>(FSpare); }
  // The registered object in used slot i (creation order), or nullptr.
  TPDFObject* ObjectAt(std::int32_t i) const;

  // Builds one object from PDF object text. Never fails: text that yields
  // no object gives a new null object.
  TPDFObject* ParseObject(std::string_view text);
  // The same from byte offset `start` (0-based); `consumed` receives the
  // number of bytes read from `start`, white space and comments before the
  // object included.
  TPDFObject* ParseObjectAt(std::string_view text, std::size_t start, std::size_t& consumed);

 private:
  template <class T, class... Args>
  T* Make(Args&&... args);
  void FreeAll();

  std::size_t FSpare = 0;
  std::vector<std::unique_ptr<TPDFObject>> FRegistry;
  std::int32_t FPrecision = kDefaultPrecision;
  // InternName's memory of the table names it returned. An entry is used
  // only while the name still carries that text; renaming any name clears
  // the cache, so the first-registered rule of FindName keeps holding.
  std::unordered_map<std::string, TPDFName*> FInternCache;
  // The registered objects, for constant-time membership tests.
  TPointerSet FLive;
  // Counts renamings of names that had a text: the key indexes of large
  // dictionaries are rebuilt when it moves.
  std::uint64_t FNameRenames = 0;

  friend class TPDFName;
  friend class TPDFDictionary;
};

}  // namespace pdf
