// The object factory: registration, interning, release, and the object
// kinds' own operations.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdf/objects/pdf_structure.h"
#include "tests/support/pdf_object_text.h"

namespace pdf {
namespace {

using testsupport::PdfText;

// The registry allocates nothing until the first object, then grows a chunk at a time once fewer
// than the low-water number of slots would stay spare.
TEST(Registry, GrowsInChunksWhenFewerThanTheLowWaterMarkRemain) {
  TPDFStructure s;
  EXPECT_EQ(s.UsedSlots(), 0);
  EXPECT_EQ(s.SpareSlots(), 0);
  s.MakeNull();
  EXPECT_EQ(s.UsedSlots(), 1);
  // The first object triggers one chunk and takes one of its slots.
  EXPECT_EQ(s.SpareSlots(), kRegistryChunk - 1);
  // Down to 100 spare slots: no growth yet; at 99 the next object grows.
  while (s.SpareSlots() > kRegistryLowWater) s.MakeNull();
  // The loop stops with exactly the low-water number spare, and reaching it does not grow the
  // registry.
  EXPECT_EQ(s.UsedSlots(), kRegistryChunk - kRegistryLowWater);
  s.MakeNull();
  // This object drops the spare count below the mark but is still placed without growth.
  EXPECT_EQ(s.SpareSlots(), kRegistryLowWater - 1);
  s.MakeNull();
  // With fewer than the mark left, growth tops the spare count up to a full chunk, so after this
  // object chunk − 1 remain rather than a chunk plus 98.
  EXPECT_EQ(s.SpareSlots(), kRegistryChunk - 1);
}

// ReserveSlots only raises the number of spare slots; a smaller request leaves it alone and no
// slot is used.
TEST(Registry, ReserveSlotsOnlyGrows) {
  TPDFStructure s;
  s.ReserveSlots(50);
  EXPECT_EQ(s.SpareSlots(), 50);
  s.ReserveSlots(10);
  // 10 is below the 50 already spare, so nothing changes.
  EXPECT_EQ(s.SpareSlots(), 50);
  s.ReserveSlots(5000);
  EXPECT_EQ(s.SpareSlots(), 5000);
  EXPECT_EQ(s.UsedSlots(), 0);
}

// Objects are registered in creation order; a stream registers its dictionary before itself, then
// /Length's value before its key name.
TEST(Registry, KeepsCreationOrderAndStreamDictionaryComesFirst) {
  TPDFStructure s;
  TPDFObject* a = s.MakeNumber(1);
  TPDFStream* stream = s.MakeStream("", false);
  // number, dictionary, stream, then SetData's /Length value and key
  ASSERT_EQ(s.UsedSlots(), 5);
  EXPECT_EQ(s.ObjectAt(0), a);
  EXPECT_EQ(s.ObjectAt(1), stream->Dictionary());
  EXPECT_EQ(s.ObjectAt(2), stream);
  EXPECT_EQ(s.ObjectAt(3), stream->Dictionary()->GetValue("Length"));
  EXPECT_EQ(s.ObjectAt(4), stream->Dictionary()->PairAt(0).first);
  // Index 5 equals UsedSlots, one past the end, so the lookup gives nullptr, as a negative index
  // does.
  EXPECT_EQ(s.ObjectAt(5), nullptr);
  EXPECT_EQ(s.ObjectAt(-1), nullptr);
}

// ResetStructure frees every object, gives back all slots, and sets precision back to 4.
TEST(Registry, ResetFreesEverythingAndRestoresPrecision) {
  TPDFStructure s;
  s.SetPrecision(6);
  // 2500 objects need more than one chunk, so the reset must free grown storage too.
  for (int i = 0; i < 2500; ++i) s.MakeString("x", kLiteralString);
  s.ResetStructure();
  EXPECT_EQ(s.UsedSlots(), 0);
  EXPECT_EQ(s.SpareSlots(), 0);
  EXPECT_EQ(s.Precision(), 4);
}

// RegisterObject refuses an object built for a different structure: it returns nullptr and takes
// no slot.
TEST(Registry, RejectsObjectsOfAnotherStructure) {
  TPDFStructure s;
  TPDFStructure other;
  EXPECT_EQ(s.RegisterObject(std::make_unique<TPDFNull>(other)), nullptr);
  EXPECT_EQ(s.UsedSlots(), 0);
  // An object built for this structure takes slot 0.
  TPDFObject* mine = s.RegisterObject(std::make_unique<TPDFNull>(s));
  EXPECT_EQ(s.ObjectAt(0), mine);
}

// InternName gives the shared table's names out as one object each, and gives other names a new
// object on each call, still flagged shared.
TEST(Interning, TableNamesAreSharedOthersAreFreshButFlagged) {
  TPDFStructure s;
  TPDFName* type1 = s.InternName("Type");
  TPDFName* type2 = s.InternName("Type");
  // "Type" is in the table, so both calls return the same object.
  EXPECT_EQ(type1, type2);
  EXPECT_TRUE(type1->IsShared());

  TPDFName* kids1 = s.InternName("Kids");
  TPDFName* kids2 = s.InternName("Kids");
  // "Kids" is not in the table: each call makes a new name.
  EXPECT_NE(kids1, kids2);
  EXPECT_TRUE(kids1->IsShared());
  // Both new objects are still flagged shared, which keeps ReleaseObject from freeing them.
  EXPECT_TRUE(kids2->IsShared());

  // Only whole bracketed entries count: "Image" is part of "ImageB" but is
  // not itself in the table; "Pages" and "Page" are both.
  EXPECT_NE(s.InternName("Image"), s.InternName("Image"));
  // "Pages" is a table entry of its own, not part of a longer one.
  EXPECT_EQ(s.InternName("Pages"), s.InternName("Pages"));
  // "Page" is a separate entry, so it gets its own object.
  EXPECT_NE(s.InternName("Pages"), s.InternName("Page"));
}

// InternName reuses the first registered name with the same text, even one made by MakeName, and
// flags it shared from then on; FindName finds it without creating one.
TEST(Interning, TakesTheFirstRegisteredNameEvenWhenMadeUnshared) {
  TPDFStructure s;
  // The number takes slot 0, so the name found is not simply the first object.
  s.MakeNumber(0);
  TPDFName* early = s.MakeName("Length");
  s.MakeName("Length");
  EXPECT_FALSE(early->IsShared());
  // Two names hold "Length"; the earlier in registry order is the one reused.
  EXPECT_EQ(s.InternName("Length"), early);
  EXPECT_TRUE(early->IsShared());
  EXPECT_EQ(s.FindName("Length"), early);
  // FindName never creates a name, so a missing one gives nullptr.
  EXPECT_EQ(s.FindName("Nothing"), nullptr);
}

// Lookup goes by the names' current text, so renaming an interned name hides it from the next
// lookup and renaming it back brings it back.
TEST(Interning, RenamingANameIsSeenByTheNextLookup) {
  TPDFStructure s;
  TPDFName* filter = s.InternName("Filter");
  filter->SetText("Other");
  // No name holds "Filter" any more, so a new one is made.
  TPDFName* again = s.InternName("Filter");
  EXPECT_NE(again, filter);
  EXPECT_EQ(again->Text(), "Filter");
  // An older name that takes the text becomes the first match again.
  TPDFName* older = s.MakeName("x");
  (void)older;
  // filter was registered before again, so once it holds "Filter" again it is found first.
  filter->SetText("Filter");
  EXPECT_EQ(s.InternName("Filter"), filter);
}

// kSharedNameTable lists each entry between brackets, so counting '[' counts entries;
// IsSharedTableName matches whole entries only and is case-sensitive.
TEST(Interning, SharedNameTableHasThirtyOneEntries) {
  int count = 0;
  for (char c : kSharedNameTable) count += c == '[';
  EXPECT_EQ(count, 31);
  EXPECT_TRUE(IsSharedTableName("Vexlo"));
  EXPECT_TRUE(IsSharedTableName("MediaBox"));
  EXPECT_FALSE(IsSharedTableName("mediabox"));
  // "Media" is only the start of "MediaBox" and is not an entry of its own.
  EXPECT_FALSE(IsSharedTableName("Media"));
  EXPECT_FALSE(IsSharedTableName(""));
}

// ReleaseObject frees an object only when nothing holds it; freeing shifts the later slots down
// and keeps their order.
TEST(Release, FreesOnlyUnheldObjects) {
  TPDFStructure s;
  TPDFArray* array = s.MakeArray();
  TPDFNumeric* held = s.MakeNumber(1);
  array->Add(held);
  TPDFNumeric* loose = s.MakeNumber(2);
  const int before = s.UsedSlots();

  // The array holds it, so it stays registered and is still written inside the array.
  s.ReleaseObject(held);
  EXPECT_EQ(s.UsedSlots(), before);
  EXPECT_EQ(PdfText(array), "[ 1 ]");

  s.ReleaseObject(loose);
  EXPECT_EQ(s.UsedSlots(), before - 1);
  // The structure has used one chunk and three objects, so after one is freed chunk − 2 are spare,
  // i.e. chunk − before + 1.
  EXPECT_EQ(s.SpareSlots(), kRegistryChunk - before + 1);
  // Later slots moved down, order kept.
  EXPECT_EQ(s.ObjectAt(0), array);
  EXPECT_EQ(s.ObjectAt(1), held);

  // Not registered (any more): nothing happens.
  s.ReleaseObject(loose);
  // A null pointer is ignored.
  s.ReleaseObject(nullptr);
  EXPECT_EQ(s.UsedSlots(), before - 1);
}

// Shared names, indirect payloads and stream dictionaries stay registered even when nothing holds
// them.
TEST(Release, NeverFreesSharedNamesIndirectPayloadsOrStreamDictionaries) {
  TPDFStructure s;
  TPDFName* shared = s.InternName("Kids");
  TPDFDictionary* payload = s.MakeDictionary();
  // Marked as the payload of indirect object 7 0, which ReleaseObject will not free.
  payload->MarkIndirect(7, 0);
  TPDFStream* stream = s.MakeStream("abc", false);
  const int before = s.UsedSlots();

  s.ReleaseObject(shared);
  s.ReleaseObject(payload);
  s.ReleaseObject(stream->Dictionary());
  EXPECT_EQ(s.UsedSlots(), before);
  // The stream still reads its /Length, so its dictionary survived.
  EXPECT_EQ(stream->Dictionary()->GetInteger("Length", -1), 3);

  // A stream's release tree keeps the stream's own dictionary alive as long
  // as the stream lives.
  TPDFArray* holder = s.MakeArray();
  // The holder keeps the stream alive, so ReleaseTree must leave the stream's dictionary usable
  // too.
  holder->Add(stream);
  stream->ReleaseTree();
  EXPECT_EQ(stream->Dictionary()->GetInteger("Length", -1), 3);
}

// DeleteKey removes the pair and marks the dictionary changed, but frees nothing that was still
// held.
TEST(Release, DeleteKeyAndReleaseTreeLeaveHeldPartsAlive) {
  TPDFStructure s;
  TPDFDictionary* page = s.MakeDictionary();
  page->SetValue("MediaBox", s.MakeIntegerArray({0, 0, 612, 792}));
  page->SetValue("Rotate", s.MakeNumber(90));
  const int before = s.UsedSlots();
  // Only /Rotate remains, at index 0.
  page->DeleteKey("MediaBox");
  EXPECT_EQ(page->IndexOfKey("MediaBox"), -1);
  EXPECT_EQ(page->PairCount(), 1);
  // The array and its numbers were still held while they were offered.
  EXPECT_EQ(s.UsedSlots(), before);
  EXPECT_TRUE(page->IsChanged());
}

TEST(Release, UnheldArrayTreeIsFreedFromTheTop) {
  TPDFStructure s;
  TPDFArray* array = s.MakeIntegerArray({1, 2});
  // The two numbers and the array: three registered objects.
  EXPECT_EQ(s.UsedSlots(), 3);
  array->ReleaseTree();  // elements are still held by the array, so only it goes
  EXPECT_EQ(s.UsedSlots(), 2);
}

// A page-like tree: what DiscardTree frees and what it must leave alive
// because something outside the tree still holds it (checked by using the
// survivors afterwards, which the sanitizer tree catches when freed).
TEST(Release, DiscardTreeFreesWhatOnlyTheTreeHolds) {
  // Builds a tree under root whose parts are partly held from outside, then checks that
  // DiscardTree frees only the parts held by nothing but the tree.
  TPDFStructure s;
  TPDFName* table = s.InternName("Type");  // handed out again by InternName
  TPDFDictionary* outside = s.MakeDictionary();
  TPDFArray* shared = s.MakeIntegerArray({0, 0, 612, 792});  // also held by `outside`
  outside->SetValue("Box", shared);
  TPDFDictionary* other = s.MakeDictionary();
  other->MarkIndirect(9, 0);  // an indirect payload reached directly
  // Counts the objects that exist outside the tree.
  const int before = s.UsedSlots();

  TPDFDictionary* root = s.MakeDictionary();
  root->MarkIndirect(4, 0);
  // Uses the interned table name as the key object itself, with the interned "Page" as its value.
  root->PutPair(table, s.InternName("Page"));
  root->SetValue("Box", shared);
  root->SetValue("Other", other);
  TPDFDictionary* resources = s.MakeDictionary();
  // The array holds a name and a reference made only for it.
  TPDFArray* twice = s.MakeArrayOf({s.MakeName("PDF"), s.MakeReference(3, 0)});
  resources->SetValue("Procs", twice);
  resources->SetValue("Again", twice);  // held twice, both inside the tree
  root->SetValue("Res", resources);
  root->SetValue("Rotate", s.MakeNumber(90));  // a fresh interned key, held only here

  TPDFArray* holder = s.MakeArray();
  holder->Add(root);
  s.DiscardTree(root);  // held by a container: nothing happens
  // The holder is still the last registered object after the first call.
  EXPECT_EQ(s.ObjectAt(s.UsedSlots() - 1), holder);
  // Dropping the holder's entry leaves root held by nothing, so the next discard goes through.
  holder->ReplaceAt(0, nullptr);
  const int withTree = s.UsedSlots();

  // Frees root, its own keys, the resources dictionary, the doubly held array and what that array
  // holds, and the /Rotate number.
  s.DiscardTree(root);
  // Kept: the table names "Type" and "Page" (interned, cached), the shared
  // array and its numbers, the indirect payload; and the holder.
  EXPECT_EQ(s.UsedSlots(), before + 2) << "from " << withTree;
  // InternName hands back the same object, so the table name was not freed.
  EXPECT_EQ(s.InternName("Type"), table);
  EXPECT_EQ(PdfText(outside), "<<\n/Box [ 0 0 612 792 ]\n>>\n");
  EXPECT_EQ(shared->ItemAt(3)->Kind(), TPDFObjectKind::Numeric);
  // No registry slot points at root any more.
  for (int i = 0; i < s.UsedSlots(); ++i) EXPECT_NE(s.ObjectAt(i), root);
  // What it held lost the tree's holds: the shared array can be released
  // once `outside` lets it go.
  outside->RemoveKey("Box");
  // Nothing holds the array now, so ReleaseObject frees it alone and its numbers stay, dropping
  // the count by exactly one.
  s.ReleaseObject(shared);
  EXPECT_EQ(s.UsedSlots(), before + 1);
}

// A part of the tree that something outside still holds survives DiscardTree, together with
// everything it holds.
TEST(Release, DiscardTreeKeepsWhatAHeldPartHolds) {
  TPDFStructure s;
  TPDFDictionary* keeper = s.MakeDictionary();
  TPDFDictionary* inner = s.MakeDictionary();
  inner->SetValue("N", s.MakeNumber(5));
  keeper->SetValue("Inner", inner);
  TPDFDictionary* root = s.MakeDictionary();
  root->SetValue("Inner", inner);
  root->SetValue("Own", s.MakeNumber(1));
  const int before = s.UsedSlots();
  s.DiscardTree(root);
  // root, its two keys and its number go; `inner` (held by `keeper`) and
  // its number stay.
  EXPECT_EQ(s.UsedSlots(), before - 4);
  EXPECT_EQ(PdfText(keeper), "<<\n/Inner <<\n/N 5\n>>\n>>\n");
}

// SetValue on an existing key replaces the value at the key's position; new keys are appended.
TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  d->SetValue("A", s.MakeNumber(1));
  d->SetValue("B", s.MakeNumber(2));
  d->SetValue("A", s.MakeNumber(3));
  EXPECT_EQ(PdfText(d), "<<\n/A 3\n/B 2\n>>\n");
  EXPECT_EQ(d->PairCount(), 2);
  auto [key, value] = d->PairAt(1);
  EXPECT_EQ(key->Text(), "B");
  EXPECT_EQ(PdfAs<TPDFNumeric>(value)->AsDouble(), 2);
  // An index past the end gives a pair of nullptrs, as a negative one does.
  EXPECT_EQ(d->PairAt(2), (std::pair<TPDFName*, TPDFObject*>{nullptr, nullptr}));
  EXPECT_EQ(d->PairAt(-1), (std::pair<TPDFName*, TPDFObject*>{nullptr, nullptr}));
}

TEST(Dictionary, KeysAreCaseSensitive) {
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  d->SetValue("Type", s.MakeNumber(1));
  // Lookup is exact, so "type" does not find "Type".
  EXPECT_EQ(d->IndexOfKey("type"), -1);
  EXPECT_EQ(d->IndexOfKey("Type"), 0);
  // "type" becomes a second key instead of replacing "Type".
  d->SetValue("type", s.MakeNumber(2));
  EXPECT_EQ(d->PairCount(), 2);
}

// SetValue refuses to store a dictionary inside itself, yet still marks the dictionary changed.
TEST(Dictionary, NeverHoldsItself) {
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  d->SetChanged(false);
  d->SetValue("Length", d);
  EXPECT_EQ(d->IndexOfKey("Length"), -1);
  EXPECT_TRUE(d->IsChanged());
}

// PutPair with a key object of existing text replaces both the key object and the value; a null
// key is ignored.
TEST(Dictionary, PutPairReplacesKeyAndValueObjects) {
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  TPDFName* k1 = s.MakeName("K");
  TPDFName* k2 = s.MakeName("K");
  d->PutPair(k1, s.MakeNumber(1));
  d->PutPair(k2, s.MakeNumber(2));
  EXPECT_EQ(d->PairCount(), 1);
  // The second key object replaced the first.
  EXPECT_EQ(d->PairAt(0).first, k2);
  d->PutPair(nullptr, s.MakeNumber(3));
  EXPECT_EQ(d->PairCount(), 1);
}

TEST(Dictionary, RemoveKeyKeepsOrderOfTheRest) {
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  for (const char* k : {"A", "B", "C"}) d->SetValue(k, s.MakeBoolean(true));
  // The pairs after "B" move up; removing a missing key is a no-op.
  d->RemoveKey("B");
  d->RemoveKey("Missing");
  EXPECT_EQ(PdfText(d), "<<\n/A true\n/C true\n>>\n");
}

// GetValue returns a reference as stored unless asked to resolve it, and then calls
// OnResolveReference with the reference's number and generation.
TEST(Dictionary, LookupsResolveOnlyWhenAsked) {
  TPDFStructure s;
  TPDFDictionary* target = s.MakeDictionary();
  std::vector<std::pair<int, int>> asked;
  s.OnResolveReference = [&](TPDFIndRef&, std::int32_t number, std::int32_t generation) -> TPDFObject* {
    asked.emplace_back(number, generation);
    return number == 5 ? target : nullptr;
  };
  TPDFDictionary* d = s.MakeDictionary();
  TPDFIndRef* ref = s.MakeReference(5, 2);
  d->SetValue("Pages", ref);
  EXPECT_EQ(d->GetValue("Pages"), ref);
  // Resolving asks the hook once, with 5 and 2.
  EXPECT_EQ(d->GetValue("Pages", true), target);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{5, 2}}));
  EXPECT_EQ(d->GetValue("Nope", true), nullptr);

  TPDFDictionary* counts = s.MakeDictionary();
  // Each resolve makes a new number 42.5.
  s.OnResolveReference = [&](TPDFIndRef&, std::int32_t, std::int32_t) -> TPDFObject* { return s.MakeNumber(42.5); };
  counts->SetValue("Count", s.MakeReference(9, 0));
  counts->SetValue("Name", s.MakeName("x"));
  // GetInteger resolves the reference and rounds 42.5 to the even neighbour, 42.
  EXPECT_EQ(counts->GetInteger("Count", -1), 42);
  // A value that is not a number gives the default.
  EXPECT_EQ(counts->GetInteger("Name", -1), -1);
  EXPECT_EQ(counts->GetInteger("Missing", 7), 7);
}

TEST(Dictionary, ReferenceWithoutResolverResolvesToNil) {
  TPDFStructure s;
  // With no resolver set, resolving gives nullptr.
  EXPECT_EQ(s.MakeReference(1, 0)->Resolve(), nullptr);
}

// GetTypeName gives the text of /Type only when it holds a name; a missing /Type or a string gives
// "".
TEST(Dictionary, TypeNameIsTheUnresolvedNameValue) {
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  EXPECT_EQ(d->GetTypeName(), "");
  d->SetValue("Type", s.MakeString("Page", kLiteralString));
  EXPECT_EQ(d->GetTypeName(), "");
  d->SetValue("Type", s.MakeName("XObject"));
  EXPECT_EQ(d->GetTypeName(), "XObject");
}

// Within one structure, CopyEntriesFrom reuses the same objects, drops the old entries and marks
// the target changed.
TEST(Dictionary, CopyEntriesShareObjectsWithinOneStructure) {
  TPDFStructure s;
  TPDFDictionary* from = s.MakeDictionary();
  TPDFNumeric* n = s.MakeNumber(5);
  from->SetValue("N", n);
  TPDFDictionary* to = s.MakeDictionary();
  to->SetValue("Old", s.MakeNull());
  to->SetChanged(false);
  to->CopyEntriesFrom(from);
  // The same number object, not a copy.
  EXPECT_EQ(to->GetValue("N"), n);
  EXPECT_EQ(to->IndexOfKey("Old"), -1);
  EXPECT_TRUE(to->IsChanged());
}

// Across structures the entries are rebuilt in the target: written the same, but every key and
// value belongs to the target structure.
TEST(Dictionary, CopyEntriesAcrossStructuresGoesThroughText) {
  TPDFStructure a;
  TPDFStructure b;
  TPDFDictionary* from = a.MakeDictionary();
  from->SetValue("Type", a.InternName("XObject"));
  from->SetValue("Box", a.MakeRealArray({0, 0.5, 612, 792}));
  from->SetValue("Ref", a.MakeReference(12, 0));
  TPDFDictionary* to = b.MakeDictionary();
  to->CopyEntriesFrom(from);
  EXPECT_EQ(PdfText(to), PdfText(from));
  for (int i = 0; i < to->PairCount(); ++i) {
    EXPECT_EQ(&to->PairAt(i).first->OwnerStructure(), &b);
    EXPECT_EQ(&to->PairAt(i).second->OwnerStructure(), &b);
  }
}

// Large dictionaries find their keys through an index: the same answers as
// small ones through adds, replacements, removals and renamed key names.
TEST(Dictionary, LargeDictionariesKeepTheRulesOfSmallOnes) {
  // Checks that a large dictionary finds keys exactly as a small one does, through replacement,
  // removal, re-adding and renaming.
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  // Appended rather than concatenated: GCC 12 warns falsely about
  // "K" + std::to_string.
  auto key = [](int i) {
    // Keys "K0" to "K999" land at the index of their number.
    std::string text = "K";
    text += std::to_string(i);
    return text;
  };
  const int count = 1000;
  for (int i = 0; i < count; ++i) d->SetValue(key(i), s.MakeNumber(i));
  ASSERT_EQ(d->PairCount(), count);
  // Every 97th key: 0, 97, … 970.
  for (int i = 0; i < count; i += 97) EXPECT_EQ(d->IndexOfKey(key(i)), i);
  // "K1000" was never added.
  EXPECT_EQ(d->IndexOfKey("K1000"), -1);

  d->SetValue("K500", s.MakeNumber(-1));  // replaced in place
  EXPECT_EQ(d->PairCount(), count);
  EXPECT_EQ(d->IndexOfKey("K500"), 500);
  EXPECT_EQ(d->GetInteger("K500", 0), -1);

  // Removing K10 shifts K11 from 11 to 10.
  d->RemoveKey("K10");  // the pairs after it move up
  EXPECT_EQ(d->IndexOfKey("K10"), -1);
  EXPECT_EQ(d->IndexOfKey("K11"), 10);
  d->SetValue("K10", s.MakeNumber(10));  // added again at the end
  // 999 pairs remain after the removal, so the re-added key goes to the last index, 999.
  EXPECT_EQ(d->IndexOfKey("K10"), count - 1);

  // Renaming the key object itself must be seen by later lookups.
  d->PairAt(0).first->SetText("Renamed");
  EXPECT_EQ(d->IndexOfKey("K0"), -1);
  EXPECT_EQ(d->IndexOfKey("Renamed"), 0);
  // Keys after the changes are still found.
  EXPECT_EQ(d->GetInteger("K999", 0), 999);
}

// MakeArrayOf takes every object in the span, including none and the same object twice.
TEST(Array, MakeArrayOfTakesEveryListedObject) {
  TPDFStructure s;
  std::vector<TPDFObject*> five;
  for (int i = 0; i < 5; ++i) five.push_back(s.MakeNumber(i));
  EXPECT_EQ(s.MakeArrayOf(five)->Count(), 5);
  EXPECT_EQ(s.MakeArrayOf(std::span<TPDFObject* const>(five.data(), 1))->Count(), 1);
  EXPECT_EQ(s.MakeArrayOf(std::span<TPDFObject* const>())->Count(), 0);
  TPDFString* id = s.MakeString("x", kHexString);
  // The same string object is listed twice and written twice in hex form.
  EXPECT_EQ(PdfText(s.MakeArrayOf({id, id})), "[ <78> <78> ]");
  EXPECT_EQ(PdfText(s.MakeIntegerArray({0, 0, 612, 792})), "[ 0 0 612 792 ]");
  EXPECT_EQ(PdfText(s.MakeRealArray({0.5, -1.25})), "[ 0.5 -1.25 ]");
}

// InsertAt takes indexes 0 to Count, where Count appends; ItemAt and ReplaceAt take 0 to Count −
// 1; anything outside is ignored or gives nullptr.
TEST(Array, IndexRules) {
  TPDFStructure s;
  TPDFArray* a = s.MakeArray();
  TPDFObject* x = s.MakeNumber(1);
  TPDFObject* y = s.MakeNumber(2);
  TPDFObject* z = s.MakeNumber(3);
  // 1 is past Count 0, so nothing is inserted.
  a->InsertAt(1, x);  // beyond Count: nothing
  EXPECT_EQ(a->Count(), 0);
  a->InsertAt(0, x);
  a->InsertAt(a->Count(), z);  // appends
  a->InsertAt(1, y);
  EXPECT_EQ(PdfText(a), "[ 1 2 3 ]");
  // Count is past the last element, so nullptr.
  EXPECT_EQ(a->ItemAt(a->Count()), nullptr);
  EXPECT_EQ(a->ItemAt(-1), nullptr);
  EXPECT_EQ(a->ItemAt(2), z);
  a->ReplaceAt(3, x);  // out of range: nothing
  a->ReplaceAt(-1, x);
  a->ReplaceAt(0, s.MakeName("N"));
  EXPECT_EQ(PdfText(a), "[ /N 2 3 ]");
}

// ReserveCapacity only raises the spare room; inserts and appends use it before the array grows.
TEST(Array, ReservedSlotsAreUsedBeforeGrowing) {
  TPDFStructure s;
  TPDFArray* a = s.MakeArray();
  a->Add(s.MakeNumber(1));
  a->ReserveCapacity(3);
  EXPECT_EQ(a->SpareSlots(), 3);
  EXPECT_EQ(a->Count(), 1);
  a->ReserveCapacity(2);
  // 2 is less than the 3 already spare, so nothing changes.
  EXPECT_EQ(a->SpareSlots(), 3);
  a->InsertAt(0, s.MakeNumber(0));
  a->Add(s.MakeNumber(2));
  // Two of the three spare slots were used.
  EXPECT_EQ(a->SpareSlots(), 1);
  EXPECT_EQ(PdfText(a), "[ 0 1 2 ]");
  a->Add(s.MakeNumber(3));
  a->Add(s.MakeNumber(4));
  // The first add uses the last spare slot and the second grows the array, leaving none spare.
  EXPECT_EQ(a->SpareSlots(), 0);
  EXPECT_EQ(PdfText(a), "[ 0 1 2 3 4 ]");
}

// AllNumeric is true for an empty array, ignores spare slots and is false as soon as any element
// is not a number, null included.
TEST(Array, AllNumeric) {
  TPDFStructure s;
  TPDFArray* a = s.MakeArray();
  EXPECT_TRUE(a->AllNumeric());
  a->ReserveCapacity(4);  // spare slots are not elements
  a->Add(s.MakeNumber(1));
  EXPECT_TRUE(a->AllNumeric());
  a->Add(nullptr);
  EXPECT_FALSE(a->AllNumeric());
}

// An array or dictionary reports changed when any part does; a stream does not check its
// dictionary.
TEST(Changes, ContainersAskTheirPartsButStreamsDoNot) {
  TPDFStructure s;
  TPDFNumeric* n = s.MakeNumber(1);
  TPDFArray* a = s.MakeArrayOf({n, nullptr});
  TPDFDictionary* d = s.MakeDictionary();
  d->SetValue("A", a);
  d->SetValue("Nil", nullptr);
  TPDFStream* stream = s.MakeStream("x", false);
  // Clears every flag, so only the changes below count.
  for (TPDFObject* o : std::initializer_list<TPDFObject*>{n, a, d, stream, stream->Dictionary()}) {
    o->SetChanged(false);
  }
  EXPECT_FALSE(d->IsChanged());
  // Only the number is changed; the array and dictionary report it through their parts.
  n->SetNumber(2);
  EXPECT_TRUE(a->IsChanged());
  EXPECT_TRUE(d->IsChanged());
  stream->Dictionary()->SetValue("X", s.MakeNull());
  // The stream's dictionary changed, yet the stream itself stays clean.
  EXPECT_FALSE(stream->IsChanged());
}

// SetBool leaves the changed flag alone, while SetText marks the name.
TEST(Changes, BooleanSetterDoesNotMarkButOthersDo) {
  TPDFStructure s;
  TPDFBoolean* b = s.MakeBoolean(false);
  TPDFString* str = s.MakeString("a", kLiteralString);
  TPDFName* name = s.MakeName("a");
  EXPECT_FALSE(b->IsChanged());
  EXPECT_TRUE(str->IsChanged());  // MakeString sets the bytes through SetBytes
  b->SetBool(true);
  EXPECT_FALSE(b->IsChanged());
  EXPECT_TRUE(b->BoolValue());
  name->SetChanged(false);
  name->SetText("b");
  EXPECT_TRUE(name->IsChanged());
}

// Change checks, reference shifting and tree release stop on a cycle instead of looping forever.
TEST(Changes, CyclesDoNotHang) {
  TPDFStructure s;
  TPDFArray* a = s.MakeArray();
  TPDFDictionary* d = s.MakeDictionary();
  a->Add(d);
  d->SetValue("Loop", a);
  a->SetChanged(false);
  d->SetChanged(false);
  EXPECT_FALSE(a->IsChanged());
  // Must finish on the array-dictionary cycle.
  a->ShiftReferences(1);
  a->ReleaseTree();
  // Writing a cycle: the pair that closes it becomes a comment line.
  EXPECT_EQ(PdfText(d), "<<\n% bug \n>>\n");
  // The array writes the dictionary, and the dictionary's pair back to the array becomes the
  // comment line.
  EXPECT_EQ(PdfText(a), "[ <<\n% bug \n>>\n]");
  // Without a dictionary to absorb it, the error reaches the caller.
  TPDFArray* self = s.MakeArray();
  // The array now holds itself, and no dictionary pair can turn the cycle into a comment.
  self->Add(self);
  EXPECT_THROW(PdfText(self), std::runtime_error);
}

// ShiftReferences adds to the number of every reference it reaches through arrays, dictionaries
// and stream dictionaries, leaves generations alone and does not touch keys.
TEST(References, ShiftReachesEveryReferenceButNotKeys) {
  TPDFStructure s;
  TPDFDictionary* d = s.MakeDictionary();
  d->SetValue("Kids", s.MakeArrayOf({s.MakeReference(1, 0), s.MakeReference(2, 0)}));
  d->SetValue("Parent", s.MakeReference(3, 1));
  TPDFStream* stream = s.MakeStream("", false);
  stream->Dictionary()->SetValue("R", s.MakeReference(4, 0));
  d->SetValue("S", stream);
  d->ShiftReferences(10);
  // Each number rose by 10: 1 → 11, 2 → 12, 3 1 → 13 1, 4 → 14.
  EXPECT_EQ(PdfText(d), "<<\n/Kids [ 11 0 R 12 0 R ]\n/Parent 13 1 R\n/S <<\n/Length 0\n/R 14 0 R\n>>\nstream\n\nendstream\n>>\n");
}

// Shifting marks containers with content changed, but not an empty array or the reference whose
// number moved.
TEST(References, ShiftMarksContainersChangedButAnEmptyArrayStaysClean) {
  TPDFStructure s;
  TPDFArray* empty = s.MakeArray();
  TPDFArray* full = s.MakeArrayOf({s.MakeNumber(1)});
  TPDFDictionary* dictionary = s.MakeDictionary();
  TPDFStream* stream = s.MakeStream("", false);
  TPDFIndRef* ref = s.MakeReference(1, 0);
  for (TPDFObject* o : std::initializer_list<TPDFObject*>{empty, full, full->ItemAt(0), dictionary, stream,
                                                          stream->Dictionary(), ref}) {
    o->SetChanged(false);
  }
  for (TPDFObject* o : std::initializer_list<TPDFObject*>{empty, full, dictionary, stream, ref}) {
    o->ShiftReferences(2);
  }
  EXPECT_FALSE(empty->IsChanged());
  EXPECT_TRUE(full->IsChanged());
  EXPECT_TRUE(dictionary->IsChanged());
  EXPECT_TRUE(stream->IsChanged());
  EXPECT_FALSE(ref->IsChanged());  // the reference's own number changes silently
  // 1 + 2 = 3.
  EXPECT_EQ(ref->RefNumber(), 3);
}

// HoldsDirectly is true only for an object's own keys and values, not for what those hold or for
// itself.
TEST(References, HoldsDirectlyIsIdentityOfDirectParts) {
  TPDFStructure s;
  TPDFNumeric* inner = s.MakeNumber(1);
  TPDFArray* nested = s.MakeArrayOf({inner});
  TPDFDictionary* d = s.MakeDictionary();
  d->SetValue("A", nested);
  TPDFName* key = d->PairAt(0).first;
  EXPECT_TRUE(d->HoldsDirectly(nested));
  EXPECT_TRUE(d->HoldsDirectly(key));
  EXPECT_FALSE(d->HoldsDirectly(inner));
  EXPECT_TRUE(nested->HoldsDirectly(inner));
  EXPECT_FALSE(inner->HoldsDirectly(inner));
}

// Parameter for AsInteger: a double and the int32 it must become.
struct IntegerCase {
  double value;
  std::int32_t expected;
};

class AsIntegerTest : public testing::TestWithParam<IntegerCase> {};

// AsInteger rounds halves to even and keeps the low 32 bits, so 2^32 + 7 → 7 and 2^31 → INT32_MIN;
// huge values, NaN and infinities give 0.
TEST_P(AsIntegerTest, RoundsToNearestEvenAndKeepsLow32Bits) {
  TPDFStructure s;
  EXPECT_EQ(s.MakeNumber(GetParam().value)->AsInteger(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsIntegerTest,
                         testing::Values(IntegerCase{2.5, 2}, IntegerCase{3.5, 4}, IntegerCase{-0.5, 0},
                                         IntegerCase{-1.5, -2}, IntegerCase{0.49999, 0},
                                         IntegerCase{4294967296.0 + 7, 7},
                                         IntegerCase{2147483648.0, -2147483647 - 1},
                                         IntegerCase{1e300, 0},
                                         IntegerCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                         IntegerCase{-std::numeric_limits<double>::infinity(), 0}));

}  // namespace
}  // namespace pdf

namespace pdf {
namespace {

// Random edits of random containers; after each, releasing a random object
// must free it exactly when the rule says so: registered, not a shared
// name, not an indirect payload, and no registered object holding it
// directly (checked here by asking every registered object).
TEST(Release, AgreesWithAFullHolderScanUnderRandomEdits) {
  // A fixed seed makes every run repeatable, so a failing round and step can be replayed.
  std::mt19937 random(20261215);
  // Uniform over 0 to n − 1.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 40; ++round) {
    TPDFStructure s;
    // Picks any registered object, making an array first when the registry is empty.
    auto any = [&]() -> TPDFObject* {
      if (s.UsedSlots() == 0) return s.MakeArray();
      return s.ObjectAt(pick(s.UsedSlots()));
    };
    // Starts each round with containers to edit.
    for (int i = 0; i < 10; ++i) s.MakeArray();
    for (int step = 0; step < 400; ++step) {
      // Cases 0–10 build or edit objects; the default marks an object indirect one time in four
      // and otherwise releases its tree.
      switch (pick(12)) {
        case 0: s.MakeNumber(step); break;
        case 1: s.MakeDictionary(); break;
        case 2: s.MakeStream("x", pick(2) == 0); break;
        case 3: if (auto* a = PdfAs<TPDFArray>(any())) a->Add(any()); break;
        // pick(Count + 1) includes Count, so inserts sometimes append.
        case 4: if (auto* a = PdfAs<TPDFArray>(any())) a->InsertAt(pick(a->Count() + 1), any()); break;
        // The index may equal Count, so out-of-range replacements are covered too.
        case 5: if (auto* a = PdfAs<TPDFArray>(any())) a->ReplaceAt(pick(a->Count() + 1), any()); break;
        // "Type" is a table name, so shared keys are mixed in with plain ones.
        case 6: if (auto* d = PdfAs<TPDFDictionary>(any())) d->SetValue(pick(2) ? "Type" : "K" + std::to_string(pick(4)), any()); break;
        case 7: if (auto* d = PdfAs<TPDFDictionary>(any())) d->PutPair(s.MakeName("K" + std::to_string(pick(4))), any()); break;
        case 8: if (auto* d = PdfAs<TPDFDictionary>(any())) d->RemoveKey("K" + std::to_string(pick(4))); break;
        case 9: if (auto* d = PdfAs<TPDFDictionary>(any())) d->DeleteKey("K" + std::to_string(pick(4))); break;
        case 10: if (auto* d = PdfAs<TPDFDictionary>(any())) d->CopyEntriesFrom(PdfAs<TPDFDictionary>(any())); break;
        default: if (pick(4) == 0) any()->MarkIndirect(step, 0); else any()->ReleaseTree(); break;
      }
      // The object offered for release after each edit.
      TPDFObject* x = any();
      bool held = false;
      // The oracle: scan every registered object for a direct hold.
      for (int i = 0; i < s.UsedSlots(); ++i) held = held || s.ObjectAt(i)->HoldsDirectly(x);
      const auto* name = PdfAs<TPDFName>(x);
      // Free only if nothing holds it, it is not a shared name and it is not an indirect payload.
      const bool expectFree = !held && !(name != nullptr && name->IsShared()) && !x->IsIndirect();
      const int before = s.UsedSlots();
      s.ReleaseObject(x);
      // ASSERT stops the round at the first disagreement and reports where.
      ASSERT_EQ(s.UsedSlots(), expectFree ? before - 1 : before) << "round " << round << " step " << step;
    }
    // Writing whatever is left must not touch freed memory (the sanitizer
    // build would see it).
    for (int i = 0; i < s.UsedSlots(); ++i) {
      std::string text;
      try {
        // A cycle makes writing throw; that is caught so the sweep continues.
        s.ObjectAt(i)->ToPdfText(text);
      } catch (const std::runtime_error&) {
        // random edits may build cycles
      }
    }
  }
}

}  // namespace
}  // namespace pdf
