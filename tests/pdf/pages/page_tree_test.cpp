// The page tree: page count, search in flat and nested trees, selection
// with marked content streams, sizes, appended pages and resources.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/document/pdf_document.h"
#include "pdf/objects/pdf_text.h"
#include "pdf/pages/page_tree.h"
#include "tests/pdf/pages/test_image.h"
#include "tests/support/process.h"
#include "tests/support/pdf_object_text.h"

namespace {

using namespace pdf;

using testsupport::PdfText;

// Each test starts from a fresh NewDocument: object 1 is the tree root, object 2 the page and
// object 5 its content stream. Obj and StreamObj fetch payloads by number and expect that number
// to be registered.
class PageTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = MakeDocument();
    doc_->NewDocument();
    pages_ = PageTreeOf(*doc_);
    ASSERT_NE(pages_, nullptr);
  }
  TPDFStructure& S() { return doc_->Structure(); }
  TPDFDictionary* Obj(std::int32_t n) { return PdfAs<TPDFDictionary>(doc_->FindIndirect(n)->Payload()); }
  TPDFStream* StreamObj(std::int32_t n) { return PdfAs<TPDFStream>(doc_->FindIndirect(n)->Payload()); }

  std::unique_ptr<TPDFDocument> doc_;
  TPDFPageTree* pages_ = nullptr;
};

// Page indices are 1-based. Page 1 is selected, its only content stream is object 5, and its size
// comes from the default box.
TEST_F(PageTreeTest, NewDocumentHasPageOneSelectedWithAMarkedEmptyStream) {
  EXPECT_EQ(pages_->PageCount(), 1);
  EXPECT_EQ(pages_->CurrentIndex(), 1);
  EXPECT_EQ(pages_->CurrentPage(), Obj(2));
  ASSERT_EQ(pages_->ContentStreams().size(), 1u);
  EXPECT_EQ(pages_->ContentStreams()[0], StreamObj(5));
  EXPECT_EQ(pages_->PageWidth(), 612);
  EXPECT_EQ(pages_->PageHeight(), 792);
}

TEST_F(PageTreeTest, InsertPagesAppendsPagesEachWithItsStream) {
  // Each new page takes the next number and its content stream the one after it: pages 6, 8 and 10
  // with streams 7, 9 and 11, so Size becomes 12. The root's Kids and Count are extended, and the
  // first new page (index 2) is selected.
  pages_->InsertPages(3, 550, 400);
  EXPECT_EQ(pages_->PageCount(), 4);
  EXPECT_EQ(PdfText(Obj(1)->GetValue("Count")), "4");
  EXPECT_EQ(PdfText(Obj(1)->GetValue("Kids")), "[ 2 0 R 6 0 R 8 0 R 10 0 R ]");
  EXPECT_EQ(pages_->CurrentIndex(), 2);
  for (std::int32_t n : {6, 8, 10}) {
    // New pages get equal MediaBox and CropBox entries, Rotate 0, the ProcSet resources and one
    // marked, empty stream.
    EXPECT_EQ(PdfText(Obj(n)),
              "<<\n/Type /Page\n/Parent 1 0 R\n/MediaBox [ 0 0 550 400 ]\n/CropBox [ 0 0 550 400 ]\n/Rotate 0\n"
              "/Resources <<\n/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\n>>\n/Contents [ " +
                  std::to_string(n + 1) + " 0 R ]\n>>\n");
    EXPECT_EQ(PdfText(StreamObj(n + 1)), "<<\n/Length 0\n/LC /Harn\n>>\nstream\n\nendstream");
  }
  EXPECT_EQ(PdfText(doc_->Trailer()->GetValue("Size")), "12");
  // Appending goes to the end whichever page is selected.
  pages_->SelectPage(1);
  // The new page still goes to the end, at index 5 as object 12. The selection moves to it, so the
  // current width becomes 10.
  pages_->InsertPages(1, 10, 20);
  EXPECT_EQ(pages_->CurrentIndex(), 5);
  EXPECT_EQ(pages_->CurrentPage(), Obj(12));
  EXPECT_EQ(pages_->PageWidth(), 10);
}

TEST_F(PageTreeTest, SelectingOutOfRangeKeepsAndReloadsTheSelectedPage) {
  pages_->InsertPages(2, 100, 100);
  pages_->SelectPage(2);
  for (std::int32_t n : {0, -5, 4, 1000}) {
    // With three pages, 0, negatives and 4 and above are out of range. SelectPage then keeps page
    // 2 selected, and FindPage returns null.
    pages_->SelectPage(n);
    EXPECT_EQ(pages_->CurrentIndex(), 2) << n;
    EXPECT_EQ(pages_->FindPage(n), nullptr) << n;
  }
}

// Width and height are absolute differences of opposite corners, so reversed corners and negative
// values give positive sizes: [ 10 20 110 220 ] gives 100 by 200, and [ 0 0 -300 50.5 ] gives 300
// by 50.5. A box without four numbers gives 0 by 0.
TEST_F(PageTreeTest, SizesFromTheMediaBox) {
  struct Case {
    const char* box;
    double width;
    double height;
  };
  const Case cases[] = {{"[ 10 20 110 220 ]", 100, 200}, {"[ 110 220 10 20 ]", 100, 200},
                        {"[ 0 0 -300 50.5 ]", 300, 50.5}, {"[ 0 0 /x ]", 0, 0},
                        {"[ ]", 0, 0}};
  for (const Case& c : cases) {
    Obj(2)->SetValue("MediaBox", S().ParseObject(c.box));
    // Sizes are read when a page is selected, so page 1 is selected again after each box change.
    pages_->SelectPage(1);
    EXPECT_EQ(pages_->PageWidth(), c.width) << c.box;
    EXPECT_EQ(pages_->PageHeight(), c.height) << c.box;
  }
}

// A page with no box of its own and none to inherit gets the default 612 by 792 written into it
// when selected.
TEST_F(PageTreeTest, APageWithoutMediaBoxGetsTheDefault) {
  Obj(2)->RemoveKey("MediaBox");
  pages_->SelectPage(1);
  EXPECT_EQ(pages_->PageWidth(), 612);
  EXPECT_EQ(PdfText(Obj(2)->GetValue("MediaBox")), "[ 0 0 612 792 ]");
  // The root's own box is the default when there is one.
  Obj(2)->RemoveKey("MediaBox");
  // With the page's Parent removed, the root's box is still used as the default and copied into
  // the page: 300 by 400.
  Obj(1)->SetValue("MediaBox", S().ParseObject("[ 0 0 300 400 ]"));
  Obj(2)->RemoveKey("Parent");
  pages_->SelectPage(1);
  EXPECT_EQ(pages_->PageHeight(), 400);
  EXPECT_EQ(PdfText(Obj(2)->GetValue("MediaBox")), "[ 0 0 300 400 ]");
}

// An inherited box is read but not copied into the page on selection. Setting one dimension writes
// both MediaBox and CropBox as separate arrays, and the other dimension comes from the current
// size: setting width 123.5 keeps the height at 700.
TEST_F(PageTreeTest, InheritedMediaBoxAndSettingSizes) {
  Obj(2)->RemoveKey("MediaBox");
  Obj(2)->RemoveKey("CropBox");
  Obj(1)->SetValue("MediaBox", S().ParseObject("[ 0 0 500 700 ]"));
  pages_->SelectPage(1);
  EXPECT_EQ(pages_->PageWidth(), 500);
  EXPECT_EQ(Obj(2)->IndexOfKey("MediaBox"), -1);
  pages_->SetPageWidth(123.5);
  EXPECT_EQ(PdfText(Obj(2)->GetValue("MediaBox")), "[ 0 0 123.5 700 ]");
  EXPECT_EQ(PdfText(Obj(2)->GetValue("CropBox")), "[ 0 0 123.5 700 ]");
  EXPECT_NE(Obj(2)->GetValue("MediaBox"), Obj(2)->GetValue("CropBox"));
  // A negative height is stored as given. The cache reports -20 until the next selection reads the
  // box again as an absolute difference.
  pages_->SetPageHeight(-20);
  EXPECT_EQ(PdfText(Obj(2)->GetValue("MediaBox")), "[ 0 0 123.5 -20 ]");
  EXPECT_EQ(pages_->PageHeight(), -20);  // the cache holds the value set
  pages_->SelectPage(1);
  EXPECT_EQ(pages_->PageHeight(), 20);  // read back from the box
}

// The foreign stream becomes object 6 and is not marked. Selecting the page turns Contents into an
// array and appends a new marked stream, object 7.
TEST_F(PageTreeTest, UnmarkedLastStreamGetsAMarkedOneAppended) {
  TPDFStream* foreign = S().MakeStream("0 0 m", false);
  Obj(2)->SetValue("Contents", doc_->MakeIndirectRef(foreign));  // a single stream
  pages_->SelectPage(1);
  EXPECT_EQ(PdfText(Obj(2)->GetValue("Contents")), "[ 6 0 R 7 0 R ]");
  ASSERT_EQ(pages_->ContentStreams().size(), 2u);
  // The painter writes only to the marked stream, so the foreign stream keeps its bytes.
  pages_->Painter().WriteText("Q", '\n');
  pages_->Painter().Changed();
  EXPECT_EQ(foreign->GetRawData(), "0 0 m");
  EXPECT_EQ(StreamObj(7)->GetRawData(), "Q\n");
  // Selecting again reuses the marked stream and continues after its text.
  pages_->SelectPage(1);
  EXPECT_EQ(PdfText(Obj(2)->GetValue("Contents")), "[ 6 0 R 7 0 R ]");
  pages_->Painter().WriteText("q", '\n');
  pages_->Painter().Changed();
  EXPECT_EQ(StreamObj(7)->GetRawData(), "Q\n q\n");
}

// 99 0 R resolves to nothing, so it is replaced by a new unmarked empty stream, object 6. Stream 5
// stays last and marked, so no stream is appended.
TEST_F(PageTreeTest, ContentsElementsThatAreNoStreamsAreReplaced) {
  Obj(2)->SetValue("Contents", S().ParseObject("[ 99 0 R 5 0 R ]"));
  pages_->SelectPage(1);
  EXPECT_EQ(PdfText(Obj(2)->GetValue("Contents")), "[ 6 0 R 5 0 R ]");
  EXPECT_EQ(StreamObj(6)->Dictionary()->IndexOfKey("LC"), -1);
  ASSERT_EQ(pages_->ContentStreams().size(), 2u);
}

// The marked last stream is reused only while its data is at most kMaxReusedContentBytes. One byte
// more appends a fresh marked stream, object 6. SetUp runs again for each case so that each case
// starts from a new document.
TEST_F(PageTreeTest, ReuseLimitOfTheMarkedStream) {
  struct Case {
    std::size_t bytes;
    bool reused;
  };
  for (const Case c : {Case{kMaxReusedContentBytes, true}, Case{kMaxReusedContentBytes + 1, false}}) {
    SetUp();
    StreamObj(5)->SetData(std::string(c.bytes, ' '), false);
    pages_->SelectPage(1);
    EXPECT_EQ(PdfText(Obj(2)->GetValue("Contents")), c.reused ? "[ 5 0 R ]" : "[ 5 0 R 6 0 R ]") << c.bytes;
  }
}

// The stream starts compressed. After drawing, its data is stored as plain text with the new text
// appended, and Filter is removed.
TEST_F(PageTreeTest, ACompressedStreamIsStoredUncompressedAfterDrawing) {
  StreamObj(5)->SetData("1 0 0 1 0 0 cm\n", true);
  pages_->SelectPage(1);
  pages_->Painter().WriteText("Q", '\n');
  pages_->Painter().Changed();
  EXPECT_EQ(StreamObj(5)->GetRawData(), "1 0 0 1 0 0 cm\n Q\n");
  EXPECT_EQ(StreamObj(5)->Dictionary()->IndexOfKey("Filter"), -1);
}

// AddJpegImage registers images a and b as objects 6 and 7. Adding a twice lists it once. Adding
// b, which has the same name, replaces a's reference with b's.
TEST_F(PageTreeTest, ResourcesListEachImageOnceAndReplaceStaleNames) {
  pagetest::TestImage& a = pagetest::AddJpegImage(*doc_, "\xFF\xD8", 1, 1, "VexloImaaaaaaaa");
  pagetest::TestImage& b = pagetest::AddJpegImage(*doc_, "\xFF\xD8", 1, 1, "VexloImaaaaaaaa");
  pages_->AddImageResource(a);
  pages_->AddImageResource(a);
  TPDFDictionary* xobjects = PdfAs<TPDFDictionary>(pages_->PageResources()->GetValue("XObject"));
  ASSERT_NE(xobjects, nullptr);
  EXPECT_EQ(PdfText(xobjects), "<<\n/VexloImaaaaaaaa 6 0 R\n>>\n");
  pages_->AddImageResource(b);  // same name, another object
  EXPECT_EQ(PdfText(xobjects), "<<\n/VexloImaaaaaaaa 7 0 R\n>>\n");
}

// A page without Resources uses its parent's dictionary in place and does not copy it into the
// page.
TEST_F(PageTreeTest, ResourcesOfTheParentAreSharedAndBadOnesReplaced) {
  Obj(2)->RemoveKey("Resources");
  TPDFDictionary* shared = S().MakeDictionary();
  Obj(1)->SetValue("Resources", shared);
  pages_->SelectPage(1);
  EXPECT_EQ(pages_->PageResources(), shared);
  EXPECT_EQ(Obj(2)->IndexOfKey("Resources"), -1);

  // A Resources entry that is not a dictionary is replaced by a new dictionary stored on the page.
  // An XObject entry that is a number is likewise replaced by a dictionary when an image is added.
  Obj(2)->SetValue("Resources", S().MakeNumber(3));
  TPDFDictionary* made = pages_->PageResources();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Obj(2)->GetValue("Resources"), made);

  made->SetValue("XObject", S().MakeNumber(1));
  pagetest::TestImage& image = pagetest::AddJpegImage(*doc_, "\xFF\xD8", 1, 1, "VexloIm12345678");
  pages_->AddImageResource(image);
  EXPECT_EQ(PdfText(made->GetValue("XObject")), "<<\n/VexloIm12345678 6 0 R\n>>\n");
}

// The font becomes object 6, so every reference here is 6 0 R. Each resource category gets its own
// sub-dictionary keyed by name.
TEST_F(PageTreeTest, FontsAndOtherCategories) {
  TPDFFont* font = doc_->AddStandardFont(4);
  pages_->AddFontResource(*font);
  pages_->AddExtGStateResource("GS1", S().MakeReference(6, 0), nullptr);
  pages_->AddPatternResource("P1_0", S().MakeReference(6, 0));
  TPDFDictionary* res = pages_->PageResources();
  EXPECT_EQ(PdfText(res->GetValue("Font")), "<<\n/" + font->ResourceName() + " 6 0 R\n>>\n");
  EXPECT_EQ(PdfText(res->GetValue("ExtGState")), "<<\n/GS1 6 0 R\n>>\n");
  EXPECT_EQ(PdfText(res->GetValue("Pattern")), "<<\n/P1_0 6 0 R\n>>\n");
  TPDFDictionary* other = S().MakeDictionary();
  // When a dictionary is passed as the third argument, the ExtGState entry goes into that
  // dictionary instead of the page resources.
  pages_->AddExtGStateResource("GS2", S().MakeReference(6, 0), other);
  EXPECT_EQ(PdfText(other), "<<\n/ExtGState <<\n/GS2 6 0 R\n>>\n>>\n");
  // Fonts a metafile import produced are listed with every image.
  doc_->WorkingFonts().push_back(doc_->AddStandardFont(0));
  // AddImageResource also lists every font in WorkingFonts under the page's Font resources.
  pagetest::TestImage& image = pagetest::AddJpegImage(*doc_, "\xFF\xD8", 1, 1, "VexloIm12345678");
  pages_->SelectPage(1);
  pages_->AddImageResource(image);
  EXPECT_NE(PdfText(res->GetValue("Font")).find(doc_->WorkingFonts()[0]->ResourceName()), std::string::npos);
}

// A nested tree: root -> [ A (5 pages), B (3 pages) ].
class NestedTreeTest : public PageTreeTest {
 protected:
  // The root's Kids are replaced by two intermediate nodes. Node A is object 6 and its five pages
  // are 7 to 11; node B is 12 and its three pages are 13 to 15. Page labels are node * 10 + i, so
  // A holds 0 to 4 and B holds 10 to 12. Only the root carries a MediaBox, and the original page 2
  // is no longer in the tree.
  void SetUp() override {
    PageTreeTest::SetUp();
    TPDFDictionary* root = Obj(1);
    TPDFArray* rootKids = S().MakeArray();
    for (int node = 0; node < 2; ++node) {
      TPDFDictionary* pagesNode = S().MakeDictionary();
      pagesNode->SetValue("Type", S().InternName("Pages"));
      TPDFIndRef* nodeRef = doc_->MakeIndirectRef(pagesNode);
      TPDFArray* kids = S().MakeArray();
      const int count = node == 0 ? 5 : 3;
      for (int i = 0; i < count; ++i) {
        TPDFDictionary* page = S().MakeDictionary();
        page->SetValue("Type", S().InternName("Page"));
        page->SetValue("Parent", nodeRef);
        page->SetValue("Label", S().MakeNumber(node * 10 + i));
        kids->Add(doc_->MakeIndirectRef(page));
      }
      pagesNode->SetValue("Kids", kids);
      pagesNode->SetValue("Count", S().MakeNumber(count));
      pagesNode->SetValue("Parent", S().MakeReference(1, 0));
      rootKids->Add(nodeRef);
      nodes_.push_back(pagesNode);
    }
    root->SetValue("Kids", rootKids);
    root->SetValue("Count", S().MakeNumber(8));
    root->SetValue("MediaBox", S().ParseObject("[ 0 0 300 300 ]"));
  }
  // Returns -1 for a page without a Label and -2 when no page was found.
  std::int32_t Label(TPDFDictionary* page) { return page != nullptr ? page->GetInteger("Label", -1) : -2; }
  std::vector<TPDFDictionary*> nodes_;
};

// FindPage subtracts each node's Count to choose a subtree: page 6 is B's first kid (label 10),
// while 9 and 0 are out of range.
TEST_F(NestedTreeTest, PagesAreFoundByCount) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 0}, {5, 4}, {6, 10}, {8, 12}, {9, -2}, {0, -2}};
  for (const auto& [n, label] : cases) EXPECT_EQ(Label(pages_->FindPage(n)), label) << n;
  // Page 7 is found without opening the first subtree.
  nodes_[0]->SetValue("Kids", S().MakeNumber(0));
  EXPECT_EQ(Label(pages_->FindPage(7)), 11);
  pages_->SelectPage(7);
  EXPECT_EQ(pages_->PageWidth(), 300);  // inherited through two parents
}

TEST_F(NestedTreeTest, InsertPagesCountsInTheRootAndAppendsToItsKids) {
  // The two new pages are appended to the root's Kids after both nodes, so Count becomes 10, page
  // 6 is unchanged and the first new page, index 9, is selected.
  pages_->InsertPages(2, 50, 60);
  EXPECT_EQ(pages_->PageCount(), 10);
  EXPECT_EQ(Label(pages_->FindPage(6)), 10);
  EXPECT_EQ(pages_->CurrentIndex(), 9);
  EXPECT_EQ(pages_->PageWidth(), 50);
}

// B's first kid becomes a dangling reference, and FindPage replaces it with a blank Page that has
// the default box and B as its Parent. Counting skips the blank page, so page 7 lands on B's third
// kid, label 12.
TEST_F(NestedTreeTest, DanglingReferencesAreRepairedWithBlankPages) {
  PdfAs<TPDFArray>(nodes_[1]->GetValue("Kids"))->ReplaceAt(0, S().MakeReference(999, 0));
  TPDFDictionary* page = pages_->FindPage(7);
  EXPECT_EQ(Label(page), 12);  // the repaired page is not counted
  TPDFDictionary* repaired = PdfAs<TPDFDictionary>(
      PdfAs<TPDFIndRef>(PdfAs<TPDFArray>(nodes_[1]->GetValue("Kids"))->ItemAt(0))->Resolve());
  ASSERT_NE(repaired, nullptr);
  EXPECT_EQ(repaired->GetTypeName(), "Page");
  EXPECT_EQ(PdfText(repaired->GetValue("MediaBox")), "[ 0 0 612 792 ]");
  EXPECT_EQ(PdfText(repaired->GetValue("Parent")), std::to_string(nodes_[1]->ObjectNumber()) + " 0 R");
}

TEST_F(NestedTreeTest, ACycleInTheTreeEndsTheSearch) {
  // The first node lists itself and claims every page.
  nodes_[0]->SetValue("Count", S().MakeNumber(8));
  PdfAs<TPDFArray>(nodes_[0]->GetValue("Kids"))->ReplaceAt(0, S().MakeReference(nodes_[0]->ObjectNumber(), 0));
  nodes_[0]->SetValue("Parent", S().MakeReference(nodes_[0]->ObjectNumber(), 0));
  EXPECT_EQ(pages_->FindPage(8), nullptr);
  pages_->SelectPage(8);
  pages_->InsertPages(1, 10, 10);  // the /Parent loop is climbed once
  EXPECT_EQ(pages_->PageCount(), 9);
}

// A tree built with no document and no root returns zero or null from every query. Setters and
// InsertPages change nothing, and Painter still works at the default precision.
TEST(PageTreeWithoutRoot, CopesWithEverything) {
  TPDFPageTree pages(nullptr, nullptr);
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_EQ(pages.FindPage(1), nullptr);
  pages.SelectPage(1);
  EXPECT_EQ(pages.CurrentIndex(), 0);
  EXPECT_EQ(pages.CurrentPage(), nullptr);
  EXPECT_EQ(pages.PageWidth(), 0);
  pages.SetPageWidth(10);
  pages.InsertPages(3, 10, 10);
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_EQ(pages.PageResources(), nullptr);
  EXPECT_EQ(pages.Painter().Precision(), kDefaultPrecision);
}

}  // namespace

namespace {

using namespace pdf;

// A pattern with a fixed number of colours whose tiling patterns are
// references to made-up objects 40, 41, ...
class FakePattern : public pdf::TPDFFormPatternBase {
 public:
  // Keeps a reference to the factory, which must outlive the pattern.
  FakePattern(pdf::TPDFStructure& factory, std::string name, std::int32_t colours)
      : FFactory(factory), FName(std::move(name)), FColours(colours) {}
  const std::string& Name() const override { return FName; }
  std::int32_t ColourCount() const override { return FColours; }
  // Counts the calls so the test can see one build per colour. The returned numbers, 40 plus the
  // colour index, are not registered objects.
  pdf::TPDFIndRef* BuildPattern(std::int32_t colourIndex) override {
    ++built;
    return FFactory.MakeReference(40 + colourIndex, 0);
  }
  int built = 0;

 private:
  pdf::TPDFStructure& FFactory;
  std::string FName;
  std::int32_t FColours;
};

// PublishDictionary registers the form, inner and innermost images as objects 6, 7 and 8. Nested
// images are listed before the images that contain them, giving the order 8, 7, 6. Pattern entries
// are named as the name plus an underscore plus the colour index, so Pat_0 is 40 and Pat_1 is 41.
TEST_F(PageTreeTest, AFormListsItsImagesStatesAndPatternsBeforeItself) {
  auto form = std::make_unique<pagetest::TestImage>(S(), "VexloImf0f0f0f0");
  form->PublishDictionary("<< /Type /XObject /Subtype /Form >>", ikForm);  // object 6
  auto inner = std::make_unique<pagetest::TestImage>(S(), "VexloIm11112222");
  inner->PublishDictionary("<< /Subtype /Image >>", ikBitmap);  // object 7
  auto innermost = std::make_unique<pagetest::TestImage>(S(), "VexloIm33334444");
  innermost->PublishDictionary("<< /Subtype /Image >>", ikBitmap);  // object 8
  inner->AddFormImage(std::move(innermost));
  form->AddFormImage(std::move(inner));
  form->AddFormExtGState("GSa", S().MakeReference(30, 0));
  auto pattern = std::make_unique<FakePattern>(S(), "Pat", 2);
  FakePattern* patternRaw = pattern.get();
  form->AddFormPattern(std::move(pattern));
  TPDFImageBase* image = doc_->AppendImage(std::move(form));

  pages_->AddImageResource(*image);
  TPDFDictionary* res = pages_->PageResources();
  EXPECT_EQ(PdfText(res->GetValue("XObject")),
            "<<\n/VexloIm33334444 8 0 R\n/VexloIm11112222 7 0 R\n/VexloImf0f0f0f0 6 0 R\n>>\n");
  EXPECT_EQ(PdfText(res->GetValue("ExtGState")), "<<\n/GSa 30 0 R\n>>\n");
  EXPECT_EQ(PdfText(res->GetValue("Pattern")), "<<\n/Pat_0 40 0 R\n/Pat_1 41 0 R\n>>\n");
  EXPECT_EQ(patternRaw->built, 2);
}

// SetTempFile gives the document a file that is deleted when the document is destroyed. A path
// that was never created is tolerated at destruction.
TEST(DocumentLifetime, TheTemporaryFileGoesWithTheDocument) {
  testsupport::TempDir dir;
  const std::string path = dir.File("owned.tmp");
  { std::ofstream(path) << "x"; }
  {
    auto doc = MakeDocument();
    doc->SetTempFile(path);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  auto doc = MakeDocument();
  doc->SetTempFile(dir.File("never-made.tmp"));  // a missing file is no error
}

}  // namespace
