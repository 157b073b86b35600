// The document with its page tree: the skeleton of a new document, object
// numbering, the information dictionary and standard fonts.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pdf/document/pdf_document.h"
#include "pdf/objects/pdf_text.h"
#include "pdf/pages/page_tree.h"
#include "tests/support/pdf_object_text.h"

namespace {

using namespace pdf;

using testsupport::PdfText;

// Fetches the indirect entry with this number and returns its payload as a dictionary, or null
// when FindIndirect has no entry for the number.
TPDFDictionary* Payload(const TPDFDocument& doc, std::int32_t number) {
  const TPDFIndObj* entry = doc.FindIndirect(number);
  return entry != nullptr ? PdfAs<TPDFDictionary>(entry->Payload()) : nullptr;
}

// NewDocument returns 1 here and lays out objects 1 to 5 in a fixed order: the page tree root, its
// single page, the catalog, an empty information dictionary and the page's empty content stream,
// so the next free number is 6.
TEST(NewDocument, HasFiveObjectsInTheFixedOrder) {
  auto doc = MakeDocument();
  ASSERT_EQ(doc->NewDocument(), 1);
  ASSERT_EQ(doc->IndirectList().size(), 5u);
  // Entry i of the list must carry number i + 1, so numbering starts at 1 and has no gaps.
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(doc->IndirectList()[static_cast<std::size_t>(i)]->ObjectNumber(), i + 1);
  EXPECT_EQ(Payload(*doc, 1)->GetTypeName(), "Pages");
  EXPECT_EQ(Payload(*doc, 2)->GetTypeName(), "Page");
  EXPECT_EQ(Payload(*doc, 3)->GetTypeName(), "Catalog");
  EXPECT_EQ(Payload(*doc, 4)->PairCount(), 0);  // Info stays empty until entries are set
  auto* content = PdfAs<TPDFStream>(doc->FindIndirect(5)->Payload());
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(content->GetRawData().empty());
  // The /LC /Harn entry marks the stream as one the page tree made itself. The page tree tests
  // show that a marked last stream is reused for drawing, while an unmarked one gets a marked
  // stream appended after it.
  EXPECT_EQ(PdfText(content->Dictionary()->GetValue("LC")), "/Harn");
  EXPECT_EQ(doc->PdfVersion(), "1.4");
  EXPECT_EQ(doc->NextObjectNumber(), 6);
}

// The trailer keys must appear in exactly this order. Size is one more than the highest object
// number, so five objects give 6.
TEST(NewDocument, TrailerHoldsSizeRootInfoAndOneIdStringTwice) {
  auto doc = MakeDocument();
  doc->NewDocument();
  TPDFDictionary* trailer = doc->Trailer();
  ASSERT_EQ(trailer->PairCount(), 4);
  const char* keys[] = {"Size", "Root", "Info", "ID"};
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(trailer->PairAt(i).first->Text(), keys[i]);
  EXPECT_EQ(PdfText(trailer->GetValue("Size")), "6");
  EXPECT_EQ(PdfText(trailer->GetValue("Root")), "3 0 R");
  EXPECT_EQ(PdfText(trailer->GetValue("Info")), "4 0 R");
  auto* id = PdfAs<TPDFArray>(trailer->GetValue("ID"));
  ASSERT_NE(id, nullptr);
  ASSERT_EQ(id->Count(), 2);
  // The two items are compared as pointers, so the ID array holds one string object twice, not two
  // equal strings.
  EXPECT_EQ(id->ItemAt(0), id->ItemAt(1));
  // The pattern is 32 hex digits in angle brackets, which is a 16-byte hex string.
  EXPECT_TRUE(std::regex_match(PdfText(id->ItemAt(0)), std::regex("<[0-9A-Fa-f]{32}>")));
}

// Parent and Pages are compared as pointers, so the page and the catalog share one reference
// object to 1 0 R. A new page gets a 612 by 792 MediaBox, a ProcSet-only resource dictionary and a
// Contents array naming its stream.
TEST(NewDocument, PageParentAndCatalogPagesAreOneReference) {
  auto doc = MakeDocument();
  doc->NewDocument();
  TPDFObject* parent = Payload(*doc, 2)->GetValue("Parent");
  EXPECT_EQ(parent, Payload(*doc, 3)->GetValue("Pages"));
  EXPECT_EQ(PdfText(parent), "1 0 R");
  EXPECT_EQ(PdfText(Payload(*doc, 2)->GetValue("MediaBox")), "[ 0 0 612 792 ]");
  EXPECT_EQ(PdfText(Payload(*doc, 2)->GetValue("Resources")),
            "<<\n/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\n>>\n");
  EXPECT_EQ(PdfText(Payload(*doc, 2)->GetValue("Contents")), "[ 5 0 R ]");
}

// This document is constructed directly rather than through MakeDocument, so it has no page tree.
// NewDocument then makes only four objects.
TEST(NewDocument, WithoutPageTreeStopsAtFourObjects) {
  TPDFDocument doc;
  doc.NewDocument();
  EXPECT_EQ(doc.IndirectList().size(), 4u);
  EXPECT_EQ(doc.PageTree(), nullptr);
}

// One loose dictionary and one registered object are added and then thrown away. The second
// NewDocument numbers from 1 again, resets Size to 6 and leaves page 1 selected.
TEST(NewDocument, AgainStartsOverWithTheSameNumbers) {
  auto doc = MakeDocument();
  doc->NewDocument();
  doc->Structure().MakeDictionary();
  doc->MakeIndirect(doc->Structure().MakeDictionary(), true);
  doc->NewDocument();
  EXPECT_EQ(doc->IndirectList().size(), 5u);
  EXPECT_EQ(PdfText(doc->Trailer()->GetValue("Size")), "6");
  EXPECT_EQ(PageTreeOf(*doc)->CurrentIndex(), 1);
}

// Each newly registered object takes the next free number and raises Size with it, so Size always
// equals NextObjectNumber: 6 is taken, and Size becomes 7.
TEST(Numbering, NextObjectGetsSixAndSizeSeven) {
  auto doc = MakeDocument();
  doc->NewDocument();
  TPDFIndRef* ref = doc->MakeIndirectRef(doc->Structure().MakeDictionary());
  EXPECT_EQ(ref->RefNumber(), 6);
  EXPECT_EQ(PdfText(doc->Trailer()->GetValue("Size")), "7");
  EXPECT_EQ(doc->NextObjectNumber(), 7);
}

TEST(Numbering, FindIndirectOutsideTheNumbersIsNil) {
  auto doc = MakeDocument();
  doc->NewDocument();
  // Lookups are null for 0, for negatives and for anything above the highest number in use, which
  // is 5 here.
  for (std::int32_t number : {0, -1, 6, 1000}) EXPECT_EQ(doc->FindIndirect(number), nullptr) << number;
  for (std::int32_t number = 1; number <= 5; ++number) {
    ASSERT_NE(doc->FindIndirect(number), nullptr);
    EXPECT_EQ(doc->FindIndirect(number)->ObjectNumber(), number);
  }
}

// The second argument of MakeIndirect decides whether the lookup index is rebuilt. With false,
// object 6 is already in the list but FindIndirect misses it. The next call with true rebuilds the
// index, which then covers both 6 and 7.
TEST(Numbering, EntriesMadeWithoutReindexAreFoundAfterTheNextReindex) {
  auto doc = MakeDocument();
  doc->NewDocument();
  doc->MakeIndirect(doc->Structure().MakeDictionary(), false);
  EXPECT_EQ(doc->FindIndirect(6), nullptr);  // the index was not rebuilt
  doc->MakeIndirect(doc->Structure().MakeDictionary(), true);
  ASSERT_NE(doc->FindIndirect(6), nullptr);
  ASSERT_NE(doc->FindIndirect(7), nullptr);
  EXPECT_EQ(doc->FindIndirect(7)->ObjectNumber(), 7);
}

TEST(Numbering, ManyObjectsStayContiguousAndFindable) {
  auto doc = MakeDocument();
  doc->NewDocument();
  doc->ReserveIndirectSlots(3000);
  // This registers numbers 6 to 3005. Every seventh object (i = 0, 7, 14, ...) skips the reindex,
  // so object 6 itself is added unindexed. The null object registered afterwards takes 3006 and
  // reindexes everything, giving Size 3007.
  for (int i = 0; i < 3000; ++i) doc->MakeIndirect(doc->Structure().MakeNumber(i), i % 7 != 0);
  doc->MakeIndirect(doc->Structure().MakeNull(), true);
  for (std::int32_t number : {1, 6, 7, 500, 3005, 3006}) {
    ASSERT_NE(doc->FindIndirect(number), nullptr) << number;
    EXPECT_EQ(doc->FindIndirect(number)->ObjectNumber(), number);
  }
  EXPECT_EQ(PdfText(doc->Trailer()->GetValue("Size")), "3007");
}

// Resolve looks the number up through the document: 3 0 R yields the catalog payload and the
// unknown 99 yields null.
TEST(Numbering, ReferencesResolveThroughTheDocument) {
  auto doc = MakeDocument();
  doc->NewDocument();
  auto* root = PdfAs<TPDFIndRef>(doc->Trailer()->GetValue("Root"));
  EXPECT_EQ(root->Resolve(), Payload(*doc, 3));
  TPDFIndRef* dangling = doc->Structure().MakeReference(99, 0);
  EXPECT_EQ(dangling->Resolve(), nullptr);
  // The generation is not compared.
  EXPECT_EQ(doc->Structure().MakeReference(3, 7)->Resolve(), Payload(*doc, 3));
}

// Root is removed and Info is replaced by a number. GetCatalog and GetInfoDictionary each then
// make a new indirect dictionary, numbered 6 and 7 in call order, and point the trailer at it.
// Later calls return the same dictionaries. The new catalog has no Pages entry, so GetPagesRoot is
// null even though object 1 still exists.
TEST(Catalog, MissingRootAndInfoAreCreatedIndirect) {
  auto doc = MakeDocument();
  doc->NewDocument();
  doc->Trailer()->RemoveKey("Root");
  doc->Trailer()->SetValue("Info", doc->Structure().MakeNumber(3));
  TPDFDictionary* catalog = doc->GetCatalog();
  TPDFDictionary* info = doc->GetInfoDictionary();
  EXPECT_EQ(PdfText(doc->Trailer()->GetValue("Root")), "6 0 R");
  EXPECT_EQ(PdfText(doc->Trailer()->GetValue("Info")), "7 0 R");
  EXPECT_EQ(doc->GetCatalog(), catalog);
  EXPECT_EQ(doc->GetInfoDictionary(), info);
  EXPECT_EQ(doc->GetPagesRoot(), nullptr);
}

// The catalog's Pages now resolves to a dictionary whose Type is Other. GetPagesRoot then falls
// back to a dictionary of type Pages among the indirect objects, and object 1 is the only one
// here.
TEST(Catalog, PagesOfAnotherTypeFallBackToTheLastPagesDictionary) {
  auto doc = MakeDocument();
  doc->NewDocument();
  TPDFDictionary* odd = doc->Structure().MakeDictionary();
  odd->SetValue("Type", doc->Structure().MakeName("Other"));
  doc->GetCatalog()->SetValue("Pages", doc->MakeIndirectRef(odd));
  EXPECT_EQ(doc->GetPagesRoot(), Payload(*doc, 1));
}

// Each value is encoded on its own terms. A title whose characters all fit in one byte is stored
// one byte per character, while the author's character above that range is stored as FE FF
// followed by UTF-16BE.
TEST(InfoEntries, EncodingAndPositionRules) {
  auto doc = MakeDocument();
  doc->NewDocument();
  doc->SetInfoEntry("Title", u"\u00C4rger");
  doc->SetInfoEntry("ModDate", u"D:20240101000000Z");
  doc->SetInfoEntry("Author", u"\u5F20");
  TPDFDictionary* info = doc->GetInfoDictionary();
  EXPECT_EQ(PdfAs<TPDFString>(info->GetValue("Title"))->Bytes(), std::string("\xC4rger"));
  EXPECT_EQ(PdfAs<TPDFString>(info->GetValue("Author"))->Bytes(), std::string("\xFE\xFF\x5F\x20", 4));

  TPDFObject* before = info->GetValue("ModDate");
  // Setting a key that already exists rewrites the bytes of the same string object in place.
  // ModDate therefore stays second, after Title and before Author.
  doc->SetInfoEntry("ModDate", u"D:20250101000000Z");
  EXPECT_EQ(info->GetValue("ModDate"), before);  // the same string object, new bytes
  EXPECT_EQ(info->IndexOfKey("ModDate"), 1);
  EXPECT_EQ(PdfAs<TPDFString>(before)->Bytes(), "D:20250101000000Z");

  // Every information entry also feeds the metadata packet, which converts the PDF date form to
  // ISO 8601: D:20250101000000Z becomes 2025-01-01T00:00:00Z.
  ASSERT_NE(doc->MetadataPacket(), nullptr);
  EXPECT_EQ(doc->MetadataPacket()->Title(), u"\u00C4rger");
  EXPECT_EQ(doc->MetadataPacket()->ModifyDate(), u"2025-01-01T00:00:00Z");
}

TEST(InfoEntries, DcSubjectGoesOnlyToThePacketAndOtherKeysOnlyToInfo) {
  auto doc = MakeDocument();
  doc->NewDocument();
  // No metadata packet exists until the first SetInfoEntry call. dc:subject then reaches only the
  // packet, while Custom lands in the information dictionary.
  EXPECT_EQ(doc->MetadataPacket(), nullptr);
  doc->SetInfoEntry("dc:subject", u"tag");
  doc->SetInfoEntry("Custom", u"value");
  TPDFDictionary* info = doc->GetInfoDictionary();
  EXPECT_EQ(info->IndexOfKey("dc:subject"), -1);
  EXPECT_EQ(PdfAs<TPDFString>(info->GetValue("Custom"))->Bytes(), "value");
  EXPECT_EQ(doc->MetadataPacket()->DcSubject(), u"tag");
}

// Title here is a reference to a stream. SetInfoString empties that stream's data and puts a
// direct string in its place.
TEST(InfoEntries, AStreamValueIsEmptiedAndReplacedByAString) {
  auto doc = MakeDocument();
  doc->NewDocument();
  TPDFStream* stream = doc->Structure().MakeStream("old", false);
  doc->GetInfoDictionary()->SetValue("Title", doc->MakeIndirectRef(stream));
  doc->SetInfoString("Title", "new");
  EXPECT_TRUE(stream->GetRawData().empty());
  EXPECT_EQ(PdfAs<TPDFString>(doc->GetInfoDictionary()->GetValue("Title"))->Bytes(), "new");
}

// Standard fonts are chosen by numbers 0 to 13. Symbol (12) and ZapfDingbats (13) get no Encoding,
// while the sampled others get WinAnsiEncoding. In a fresh document each font dictionary becomes
// object 6, and its resource name is a fixed prefix plus eight lowercase hex digits.
TEST(StandardFonts, DictionariesByNumber) {
  struct Case {
    std::int32_t number;
    const char* baseFont;
    bool encoding;
  };
  const Case cases[] = {{0, "Courier", true},   {4, "Helvetica", true},      {8, "Times-Roman", true},
                        {11, "Times-BoldItalic", true}, {12, "Symbol", false}, {13, "ZapfDingbats", false}};
  for (const Case& c : cases) {
    auto doc = MakeDocument();
    doc->NewDocument();
    TPDFFont* font = doc->AddStandardFont(c.number);
    ASSERT_NE(font, nullptr) << c.number;
    EXPECT_TRUE(std::regex_match(font->ResourceName(), std::regex("VexloF[0-9a-f]{8}")));
    EXPECT_EQ(font->Reference()->RefNumber(), 6);
    std::string expected = std::string("<<\n/Type /Font\n/Subtype /Type1\n/BaseFont /") + c.baseFont + "\n";
    if (c.encoding) expected += "/Encoding /WinAnsiEncoding\n";
    expected += ">>\n";
    EXPECT_EQ(PdfText(font->FontDict()), expected) << c.number;
    EXPECT_EQ(doc->FontList().size(), 1u);
  }
  auto doc = MakeDocument();
  doc->NewDocument();
  // Numbers outside 0 to 13 return null and leave the font list empty.
  EXPECT_EQ(doc->AddStandardFont(-1), nullptr);
  EXPECT_EQ(doc->AddStandardFont(14), nullptr);
  EXPECT_TRUE(doc->FontList().empty());
  // Adding the same font number twice is not merged: each call gets its own resource name and its
  // own object.
  TPDFFont* first = doc->AddStandardFont(4);
  TPDFFont* second = doc->AddStandardFont(4);
  EXPECT_NE(first->ResourceName(), second->ResourceName());
  EXPECT_NE(first->Reference()->RefNumber(), second->Reference()->RefNumber());
  EXPECT_TRUE(doc->HoldsFont(second));
}

// HoldsImage tests pointer membership in the image list. An image built on the same structure but
// never appended is not held, null is not held, and NewDocument clears the list.
TEST(Images, MembershipFollowsTheList) {
  auto doc = MakeDocument();
  doc->NewDocument();
  auto image = std::make_unique<TPDFImageBase>(doc->Structure(), "VexloIm00000000");
  const TPDFImageBase* raw = image.get();
  TPDFImageBase stranger(doc->Structure(), "VexloIm11111111");
  EXPECT_FALSE(doc->HoldsImage(raw));
  doc->AppendImage(std::move(image));
  EXPECT_TRUE(doc->HoldsImage(raw));
  EXPECT_FALSE(doc->HoldsImage(&stranger));
  EXPECT_FALSE(doc->HoldsImage(nullptr));
  doc->NewDocument();
  EXPECT_TRUE(doc->ImageList().empty());
}

}  // namespace
