// What we write is read the same way by an outside PDF reader: a small file
// assembled from our objects passes qpdf's check, and qpdf sees the string
// bytes, names, numbers and stream data we meant.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/objects/pdf_structure.h"
#include "pdf/objects/pdf_text.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

// A classic PDF file with the payloads as objects 1..n, object 1 the catalog.
std::string AssembleFile(const std::vector<const TPDFObject*>& payloads) {
  // The header line is followed by a comment line of bytes above 127, which PDF readers take as a
  // sign that the file holds binary data.
  std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    // Each offset is taken before its object is appended, so offsets[i] is the byte position of
    // the "i+1 0 obj" line that the cross-reference table must point at.
    offsets.push_back(file.size());
    file += FormatIndirectObject(static_cast<std::int32_t>(i + 1), 0, *payloads[i]);
  }
  // The byte position of "xref" itself, which startxref at the end of the file gives.
  const std::size_t xref = file.size();
  // The subsection starts at object 0 and has n+1 entries; entry 0 is the free-list head with
  // generation 65535, as the cross-reference format requires.
  file += "xref\n0 " + std::to_string(payloads.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // Each entry is exactly 20 bytes (ten offset digits, " 00000 n ", line feed), plus one byte
    // for the terminating NUL.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    file += line;
  }
  // /Size counts entry 0 as well, and /Root fixes the rule that payloads[0] must be the catalog.
  file += "trailer\n<<\n/Size " + std::to_string(payloads.size() + 1) + "\n/Root 1 0 R\n>>\n";
  file += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

// Writes two lowercase digits per byte, high nibble first, to match qpdf's "b:" JSON form for
// binary strings; for example 0xAB gives "ab".
std::string HexLower(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

class QpdfReads : public testing::Test {
 protected:
  void SetUp() override {
    // Without qpdf on the path the test is skipped rather than failed.
    if (!testsupport::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed; outside check skipped";
  }
};

TEST_F(QpdfReads, ObjectsStringsNamesAndStreams) {
  TPDFStructure s;
  TPDFDictionary* catalog = s.MakeDictionary();
  TPDFDictionary* pages = s.MakeDictionary();
  TPDFDictionary* page = s.MakeDictionary();
  TPDFDictionary* values = s.MakeDictionary();
  const std::string content = "q 0.5 0 0 0.5 10 20 cm 0 0 m 100 100 l S Q\n";
  TPDFStream* stream = s.MakeStream(content, true);

  catalog->SetValue("Type", s.InternName("Catalog"));
  // Reference numbers follow the order passed to AssembleFile: catalog 1, pages 2, page 3, values
  // 4, stream 5.
  catalog->SetValue("Pages", s.MakeReference(2, 0));
  catalog->SetValue("Values", s.MakeReference(4, 0));
  pages->SetValue("Type", s.InternName("Pages"));
  pages->SetValue("Count", s.MakeNumber(1));
  pages->SetValue("Kids", s.MakeArrayOf({s.MakeReference(3, 0)}));
  page->SetValue("Type", s.InternName("Page"));
  page->SetValue("Parent", s.MakeReference(2, 0));
  page->SetValue("MediaBox", s.MakeRealArray({0, 0, 612.5, 792}));
  page->SetValue("Contents", s.MakeArrayOf({s.MakeReference(5, 0)}));

  // Every byte value in a literal string and in a hexadecimal one.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  values->SetValue("Literal", s.MakeString(all, kLiteralString));
  values->SetValue("Hex", s.MakeString("\x01\xAB\xFF", kHexString));
  values->SetValue("Escapes", s.MakeString("a\r\nb()\\\t\b\f\x0B\x1B\xE9", kLiteralString));
  values->SetValue("A B(x)", s.MakeName("in#side"));
  std::vector<std::int32_t> many(60);
  // 60 elements up to 59 x 1001 = 59059 run well past 80 bytes, so the written array spans several
  // lines; the JSON check then looks for the last value.
  for (int i = 0; i < 60; ++i) many[static_cast<std::size_t>(i)] = i * 1001;
  values->SetValue("Long", s.MakeIntegerArray(many));
  // At the default precision 1/3 is written as 0.3333 and -0.00004 as 0, which is what the JSON
  // check expects.
  values->SetValue("Numbers", s.MakeRealArray({-0.5, 1.0 / 3, 1234567.891, -0.00004}));

  testsupport::TempDir dir;
  const std::string path = dir.File("objects.pdf");
  {
    std::ofstream out(path, std::ios::binary);
    out << AssembleFile({catalog, pages, page, values, stream});
  }

  const auto check = testsupport::RunProcess("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
  EXPECT_EQ(check.err, "");

  // Object 5 is the content stream; qpdf must decode it back to exactly the bytes given.
  const auto data = testsupport::RunProcess("qpdf", {"--show-object=5", "--filtered-stream-data", path});
  EXPECT_EQ(data.exitCode, 0) << data.err;
  EXPECT_EQ(data.out, content);

  const auto json = testsupport::RunProcess("qpdf", {"--json", "--json-key=qpdf", path});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  for (const std::string& expected :
       {"\"/Literal\": \"b:" + HexLower(all) + "\"", std::string("\"/Hex\": \"b:01abff\""),
        "\"/Escapes\": \"b:" + HexLower("a\r\nb()\\\t\b\f\x0B\x1B\xE9") + "\"",
        std::string("\"/A B(x)\": \"/in#side\""), std::string("612.5"), std::string("-0.5,"),
        std::string("0.3333,"), std::string("1234567.891,"), std::string("59059")}) {
    EXPECT_NE(json.out.find(expected), std::string::npos) << "missing " << expected;
  }
}

}  // namespace
}  // namespace pdf
