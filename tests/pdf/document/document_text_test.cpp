// Document texts: PDFDocEncoding or UTF-16BE text strings, PDF dates with
// the zone, and the document's numbering without a page tree.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pdf/base/byte_stream.h"
#include "pdf/document/pdf_document.h"
#include "tests/support/byte_string.h"

namespace {

using testsupport::ByteString;

using pdf::TPDFDocument;

// When every character has a PDFDocEncoding byte, the text is written one byte per character, for
// example U+2022 as 0x80 and U+20AC as 0xA0.
TEST(EncodeTextString, PdfDocEncodingWhereEveryCharacterFits) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Hello", "Hello"},
      {u"\u00C4rger", ByteString({0xC4, 'r', 'g', 'e', 'r'})},
      {u"\u2022\u2020\u017E", ByteString({0x80, 0x81, 0x9E})},
      {u"\u20AC", ByteString({0xA0})},
      {u"\u02D8\u02DC", ByteString({0x18, 0x1F})},
      {u"\u0017", ByteString({0x17})},  // its own code, not 0x16
      {u"\u00FF\u00A1", ByteString({0xFF, 0xA1})},
      {u"\u0009\u000A", ByteString({0x09, 0x0A})},
  };
  for (const Case& c : cases) EXPECT_EQ(TPDFDocument::EncodeTextString(c.text), c.bytes);
}

// A single character without a byte switches the whole string to UTF-16BE behind FE FF, so the 'A'
// in the second case takes two bytes as well.
TEST(EncodeTextString, Utf16BeWhenAnyCharacterDoesNotFit) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"\u5F20", ByteString({0xFE, 0xFF, 0x5F, 0x20})},
      {u"A\u5F20", ByteString({0xFE, 0xFF, 0x00, 'A', 0x5F, 0x20})},
      // Undefined codes: 0x7F, 0x9F, 0xAD and U+0016 have no byte.
      {u"\u007F", ByteString({0xFE, 0xFF, 0x00, 0x7F})},
      {u"\u00AD", ByteString({0xFE, 0xFF, 0x00, 0xAD})},
      {u"\u0016", ByteString({0xFE, 0xFF, 0x00, 0x16})},
      {u"\u0080", ByteString({0xFE, 0xFF, 0x00, 0x80})},
      // A pair stays; lone, reversed halves and noncharacters become U+FFFD.
      {u"\U0001F600", ByteString({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})},
      {std::u16string(1, char16_t(0xD800)) + u"x", ByteString({0xFE, 0xFF, 0xFF, 0xFD, 0x00, 'x'})},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, ByteString({0xFE, 0xFF, 0xFF, 0xFD, 0xFF, 0xFD})},
      {u"\uFDD0\uFFFE", ByteString({0xFE, 0xFF, 0xFF, 0xFD, 0xFF, 0xFD})},
      {u"\U0001FFFF", ByteString({0xFE, 0xFF, 0xFF, 0xFD})},
  };
  for (const Case& c : cases) EXPECT_EQ(TPDFDocument::EncodeTextString(c.text), c.bytes);
}

TEST(EncodeTextString, LengthPrefixLimitsTheText) {
  // Units E7xx F8yy: length yy * 256 + xx.
  const std::u16string prefixed = std::u16string{char16_t(0xE703), char16_t(0xF800)} + u"abcdef";
  // With E703 F800 the length is 0 * 256 + 3 = 3, so only "abc" is kept and the two prefix units
  // themselves are not written.
  EXPECT_EQ(TPDFDocument::EncodeTextString(prefixed), "abc");
  const std::u16string longer = std::u16string{char16_t(0xE709), char16_t(0xF800)} + u"ab";
  // A length of 9 is larger than the two characters that follow, so the text stops at the end of
  // the string.
  EXPECT_EQ(TPDFDocument::EncodeTextString(longer), "ab");
  const std::u16string empty = std::u16string{char16_t(0xE700), char16_t(0xF800)} + u"ab";
  EXPECT_EQ(TPDFDocument::EncodeTextString(empty), "");
}

// The offset is given in seconds and written as +HH'MM' or -HH'MM'. For example, 5 * 3600 + 1800
// gives +05'30', and an offset of 0 gives Z.
TEST(FormatPdfDate, ZonesAndFields) {
  struct Case {
    long offset;
    const char* text;
  };
  const Case cases[] = {{8 * 3600, "D:20240131235959+08'00'"},  {-5 * 3600, "D:20240131235959-05'00'"},
                        {5 * 3600 + 1800, "D:20240131235959+05'30'"}, {0, "D:20240131235959Z"},
                        {-(3 * 3600 + 2700), "D:20240131235959-03'45'"}, {14 * 3600, "D:20240131235959+14'00'"}};
  for (const Case& c : cases) {
    platform::LocalTime time;
    time.year = 2024, time.month = 1, time.day = 31, time.hour = 23, time.minute = 59, time.second = 59;
    time.utcOffsetSeconds = c.offset;
    EXPECT_EQ(TPDFDocument::FormatPdfDate(time), c.text);
  }
  platform::LocalTime early;
  early.year = 999, early.month = 2, early.day = 3, early.hour = 4, early.minute = 5, early.second = 6;
  // The year 999 is padded to four digits.
  EXPECT_EQ(TPDFDocument::FormatPdfDate(early), "D:09990203040506Z");
  // Without an argument the current time is used, so only the shape of the result is checked.
  EXPECT_TRUE(std::regex_match(TPDFDocument::FormatPdfDate(),
                               std::regex("D:[0-9]{14}(Z|[+-][0-9]{2}'[0-9]{2}')")));
}

TEST(DocumentWithoutPages, WritesAFileOfFourObjects) {
  TPDFDocument doc;
  doc.NewDocument();
  pdf::TMemoryStream stream;
  ASSERT_TRUE(doc.WriteToStream(stream));
  const std::string& bytes = stream.Data();
  // The header line is 9 bytes and the binary comment line "%" plus four bytes and a newline is 6
  // more, which puts object 1 at offset 15.
  EXPECT_EQ(bytes.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", 0), 0u);
  // The four skeleton objects plus the free entry 0 make 5 xref entries, which matches /Size 5.
  EXPECT_NE(bytes.find("xref\n0 5\n0000000000 65535 f \n0000000015 00000 n \n"), std::string::npos);
  EXPECT_NE(bytes.find("/Size 5\n"), std::string::npos);
  EXPECT_EQ(doc.XrefEntries().size(), 5u);
  EXPECT_EQ(doc.XrefEntries()[1].Offset, 15);
  EXPECT_FALSE(doc.XrefEntries()[0].InUse);
}

TEST(DocumentWithoutPages, AnObjectWithoutPayloadGetsAFreeLine) {
  TPDFDocument doc;
  doc.NewDocument();
  // This reserves object number 5 with no payload. That object is written only as a free xref line
  // with generation 00000 and has no "5 0 obj" body.
  doc.MakeIndirect(nullptr, true);
  pdf::TMemoryStream stream;
  ASSERT_TRUE(doc.WriteToStream(stream));
  EXPECT_NE(stream.Data().find("0000000000 00000 f \ntrailer\n"), std::string::npos);
  EXPECT_EQ(stream.Data().find("5 0 obj"), std::string::npos);
}

}  // namespace
