// Indirect objects that leave memory as text in the spill file
// (TPDFDocument::RetireObject): the file written is the same byte for byte,
// the payload read back is equal to what left, and whatever its text would
// not give back exactly stays in memory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "pdf/document/pdf_document.h"
#include "tests/support/pdf_object_text.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using testsupport::PdfText;
using testsupport::TempDir;

// A document of the four skeleton objects and one payload made by `make`,
// spilling beside `target` ("" for no spill target).
class OnePayload {
 public:
  // NewDocument runs before SetSpillTarget and MakeIndirect; an empty target leaves the document
  // without a spill file. The raw payload pointer is kept so later checks can see whether the
  // entry still holds the same object.
  OnePayload(const std::string& target, const std::function<TPDFObject*(TPDFStructure&)>& make) {
    document.NewDocument();
    if (!target.empty()) document.SetSpillTarget(target);
    payload = make(document.Structure());
    number = document.MakeIndirect(payload, true)->ObjectNumber();
  }

  // Writes the whole document to memory. A failed write is recorded as a test failure, but the
  // bytes are still returned.
  std::string Written() {
    TMemoryStream out;
    EXPECT_TRUE(document.WriteToStream(out));
    return out.Data();
  }
  // Looks up the indirect entry of the payload by its object number.
  const TPDFIndObj& Entry() const { return *document.FindIndirect(number); }

  TPDFDocument document;
  TPDFObject* payload;
  std::int32_t number;
};

TPDFObject* Parsed(TPDFStructure& s, const char* text) { return s.ParseObject(text); }

TEST(RetiredObject, IsWrittenAsItWasAndReadBackEqual) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<TPDFObject*(TPDFStructure&)> make;
  };
  const Case cases[] = {
      {"page dictionary",
       [](TPDFStructure& s) {
         return Parsed(s,
                       "<< /Type /Page /Parent 1 0 R /MediaBox [ 0 0 612.25 -792.5 ] /Rotate 0 /Resources << "
                       "/ProcSet [ /PDF /Text ] /XObject << /VexloIm0123abcd 7 0 R >> >> /Contents [ 5 0 R 6 0 R ] >>");
       }},
      {"strings, escaped names, booleans, null",
       [](TPDFStructure& s) {
         // The name holds an escaped space, and the literal string escapes its parentheses, a
         // backslash and a newline, so the round trip covers escaping.
         TPDFDictionary* d = PdfAs<TPDFDictionary>(Parsed(s, "<< /A#20B (x\\(y\\)\\\\z\\n) /Flag true /None null >>"));
         // The explicit length of 3 keeps the zero byte, which the hex string must carry through
         // the spill text.
         d->SetValue("Hex", s.MakeString(std::string("\x00\xFF(", 3), kHexString));
         d->SetValue("Long", s.MakeIntegerArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                  21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}));
         return d;
       }},
      {"compressed stream", [](TPDFStructure& s) { return s.MakeStream("q 1 0 0 1 0 0 cm Q\n", true); }},
      {"stream without data", [](TPDFStructure& s) { return s.MakeStream("", false); }},
      {"stream whose data holds endstream",
       [](TPDFStructure& s) {
         // The data holds the endstream and endobj keywords and non-text bytes, so reading the
         // stream back has to go by its length and not by searching for the keyword. The length is
         // given explicitly because of the embedded zero byte.
         TPDFStream* stream = s.MakeStream(std::string("a\nendstream\nendobj\n\x00\xFF", 22), false);
         stream->Dictionary()->SetValue("LC", s.InternName("Harn"));
         return stream;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnePayload one(dir.File("out.pdf"), c.make);
    // The written file, the object's text and the slot count are all taken before retiring, to be
    // compared afterwards.
    const std::string before = one.Written();
    const std::string text = PdfText(one.payload);
    const int usedBefore = one.document.Structure().UsedSlots();

    // A retired entry is no longer Ready, holds fewer slots in the structure, and must still write
    // the same bytes from its spilled text.
    ASSERT_TRUE(one.document.RetireObject(one.number));
    EXPECT_FALSE(one.Entry().Ready());
    EXPECT_LT(one.document.Structure().UsedSlots(), usedBefore) << "nothing left memory";
    EXPECT_TRUE(one.Written() == before) << "the retired text differs";

    // Asking for the payload reads it back from the spill file, makes the entry Ready again and
    // restores its object number.
    TPDFObject* back = one.Entry().Payload();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(one.Entry().Ready());
    EXPECT_EQ(back->ObjectNumber(), one.number);
    EXPECT_EQ(PdfText(back), text);
    EXPECT_TRUE(one.Written() == before) << "the object read back writes differently";
    // Out again and back through a reference, as a page is on a revisit.
    ASSERT_TRUE(one.document.RetireObject(one.number));
    // Resolving a fresh reference to the number must also load a retired object.
    TPDFIndRef* reference = one.document.Structure().MakeReference(one.number, 0);
    EXPECT_EQ(PdfText(reference->Resolve()), text);
  }
}

// In each case RetireObject returns false and changes nothing: the same payload pointer, the same
// slot count and the same written bytes.
TEST(RetiredObject, StaysWhenItsTextWouldNotGiveItBack) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string target;
    std::function<TPDFObject*(TPDFStructure&)> make;
  };
  const Case cases[] = {
      {"no spill target", "", [](TPDFStructure& s) { return Parsed(s, "<< /A 1 >>"); }},
      {"folder missing", dir.File("missing/out.pdf"), [](TPDFStructure& s) { return Parsed(s, "<< /A 1 >>"); }},
      {"nil value",
       dir.File("out.pdf"),
       [](TPDFStructure& s) {
         TPDFDictionary* d = s.MakeDictionary();
         d->SetValue("A", nullptr);
         d->SetValue("B", s.MakeNumber(1));
         return d;
       }},
      {"nil element", dir.File("out.pdf"),
       [](TPDFStructure& s) {
         TPDFDictionary* d = s.MakeDictionary();
         d->SetValue("A", s.MakeArrayOf({s.MakeNumber(1), nullptr}));
         return d;
       }},
      // Written as 612 at four decimals: read back it would be another number.
      {"number finer than the precision", dir.File("out.pdf"),
       [](TPDFStructure& s) {
         TPDFDictionary* d = s.MakeDictionary();
         // 612.00001 needs more decimals than the precision writes.
         d->SetValue("W", s.MakeNumber(612.00001));
         return d;
       }},
      {"contains itself", dir.File("out.pdf"),
       [](TPDFStructure& s) {
         TPDFDictionary* d = s.MakeDictionary();
         TPDFArray* a = s.MakeArray();
         d->SetValue("Loop", a);
         // The array inside the dictionary holds the dictionary itself, so its text has no finite
         // form.
         a->Add(d);
         return d;
       }},
      {"an array", dir.File("out.pdf"), [](TPDFStructure& s) { return Parsed(s, "[ 1 2 ]"); }},
      {"held by a container", dir.File("out.pdf"),
       [](TPDFStructure& s) {
         TPDFObject* d = Parsed(s, "<< /A 1 >>");
         // The dictionary is also an element of another array, which keeps the payload from
         // retiring.
         s.MakeArrayOf({d});
         return d;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnePayload one(c.target, c.make);
    const std::string before = one.Written();
    const int used = one.document.Structure().UsedSlots();
    EXPECT_FALSE(one.document.RetireObject(one.number));
    EXPECT_TRUE(one.Entry().Ready());
    EXPECT_EQ(one.Entry().Payload(), one.payload);
    EXPECT_EQ(one.document.Structure().UsedSlots(), used);
    EXPECT_TRUE(one.Written() == before);
  }
}

// Retired text holds numbers with the decimals of its time: a save at
// another precision writes the objects anew, and nothing more retires at
// that precision.
TEST(RetiredObject, AnotherPrecisionWritesTheObjectsAnew) {
  TempDir dir;
  // At precision 1, 0.25 is written as 0.2, as the last check confirms.
  OnePayload one(dir.File("out.pdf"), [](TPDFStructure& s) { return Parsed(s, "<< /W 0.25 /H 612.125 >>"); });
  TPDFStructure& s = one.document.Structure();
  s.SetPrecision(1);
  const std::string atOne = one.Written();
  s.SetPrecision(4);
  const std::string atFour = one.Written();
  ASSERT_NE(atOne, atFour);
  // The object retires at precision 4, so its text holds the decimals written at precision 4.
  ASSERT_TRUE(one.document.RetireObject(one.number));
  EXPECT_TRUE(one.Written() == atFour);
  s.SetPrecision(1);
  const std::int32_t other = one.document.MakeIndirect(Parsed(s, "<< /A 1 >>"), true)->ObjectNumber();
  // This object, made after the switch back to precision 1, must refuse to retire.
  EXPECT_FALSE(one.document.RetireObject(other));
  TMemoryStream out;
  ASSERT_TRUE(one.document.WriteToStream(out));
  // Up to the object made since, the file is the one written at precision 1.
  const std::size_t body = atOne.find("xref\n");
  // Everything before the xref, including the object retired at precision 4, must equal the file
  // first written at precision 1.
  EXPECT_EQ(out.Data().substr(0, body), atOne.substr(0, body));
  EXPECT_NE(atOne.find("/W 0.2\n"), std::string::npos);
}

TEST(RetiredObject, TextThatCannotBeReadBackFailsTheSaveAndTheLookup) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  {
    OnePayload one(target, [](TPDFStructure& s) { return s.MakeStream("some content", false); });
    ASSERT_TRUE(one.document.RetireObject(one.number));
    ASSERT_NE(one.document.SpillFile(), nullptr);
    // Emptying the spill file with POSIX truncate means the retired text can no longer be read
    // back.
    ASSERT_EQ(::truncate(one.document.SpillFile()->Path().c_str(), 0), 0);
    TMemoryStream out;
    EXPECT_FALSE(one.document.WriteToStream(out));
    // The failed read leaves the entry with no payload and not Ready.
    EXPECT_EQ(one.Entry().Payload(), nullptr);
    EXPECT_FALSE(one.Entry().Ready());
    // SaveToFile fails for the same reason.
    EXPECT_EQ(one.document.SaveToFile(target), false);
  }
  // The failed save leaves no output file. Once the document is destroyed, its spill file is gone
  // too, so the directory is empty.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the spill file outlived its document";
}

}  // namespace
}  // namespace pdf
