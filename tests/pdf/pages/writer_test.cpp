// The written file, byte by byte: header, body order, cross-reference
// table, trailer, metadata stream; and saving through a temporary file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "pdf/base/byte_stream.h"
#include "pdf/document/pdf_document.h"
#include "pdf/pages/page_tree.h"
#include "tests/pdf/pages/test_image.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/process.h"
#include "platform/utf16.h"

namespace {

using namespace pdf;
using testsupport::PdfFile;

// Writes the document to memory, records a test failure if writing fails, and returns whatever
// bytes were written.
std::string Written(TPDFDocument& doc) {
  TMemoryStream stream;
  EXPECT_TRUE(doc.WriteToStream(stream));
  return stream.Data();
}

// Widths 40, 48 and 56 at height 30, so each frame is a different JPEG.
std::vector<std::string> ThreeFrames() {
  std::vector<std::string> jpegs;
  for (int i = 0; i < 3; ++i) jpegs.push_back(pagetest::EncodeJpeg(pagetest::QuadrantPicture(40 + 8 * i, 30)));
  return jpegs;
}

// A comment that lacks a final newline gets one, and a comment that has one does not get a second.
// Object 1 starts right after the header. For the default header, "%PDF-1.4\n" is 9 bytes and the
// binary comment line is 6 more, which gives offset 15 in the second table line. The first table
// line is the free entry with generation 65535.
TEST(Writer, HeaderAndFirstObjectOffset) {
  struct Case {
    const char* version;
    const char* comment;
    std::string header;
  };
  const Case cases[] = {
      {"1.4", "", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"},
      {"1.5", "", "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"},
      {"1.4", "%note", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%note\n"},
      {"1.4", "%note\n", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%note\n"},
  };
  for (const Case& c : cases) {
    auto doc = MakeDocument();
    doc->NewDocument();
    doc->SetVersion(c.version);
    doc->SetHeaderComment(c.comment);
    const PdfFile file(Written(*doc));
    EXPECT_EQ(file.Bytes().substr(0, c.header.size()), c.header) << c.version << c.comment;
    EXPECT_EQ(file.ObjectOffset(1), static_cast<std::int64_t>(c.header.size()));
    EXPECT_EQ(file.Bytes().compare(c.header.size(), 8, "1 0 obj\n"), 0);
  }
  auto doc = MakeDocument();
  doc->NewDocument();
  const PdfFile file(Written(*doc));
  ASSERT_GE(file.XrefLines().size(), 2u);
  EXPECT_EQ(file.XrefLines()[0].text, "0000000000 65535 f \n");
  EXPECT_EQ(file.XrefLines()[1].text, "0000000015 00000 n \n");
}

// Three frames give 13 objects, three for each frame plus four others, so /Size and the table both
// count 14 with object 0 included. The trailer is found by skipping "xref\n" and the subsection
// line, then moving 20 bytes per table line: 14 * 20 = 280 bytes. Root is object 3 and Info is
// object 4.
TEST(Writer, TableTrailerAndEndOfFile) {
  auto doc = pagetest::BuildPictureDocument(ThreeFrames(), 550, 400);
  const PdfFile file(Written(*doc));
  const std::string& bytes = file.Bytes();
  const std::int32_t highest = static_cast<std::int32_t>(doc->IndirectList().size());
  EXPECT_EQ(highest, 3 * 3 + 4);
  EXPECT_EQ(file.TrailerInteger("Size"), highest + 1);
  EXPECT_EQ(file.XrefCount(), highest + 1);
  ASSERT_EQ(file.XrefLines().size(), static_cast<std::size_t>(highest + 1));
  // Exactly /Size table lines, then the trailer.
  const std::size_t tableStart = bytes.find("\n", static_cast<std::size_t>(file.XrefPosition()) + 5) + 1;
  EXPECT_EQ(bytes.compare(tableStart + 20 * static_cast<std::size_t>(highest + 1), 8, "trailer\n"), 0);
  for (const auto& line : file.XrefLines()) {
    EXPECT_TRUE(std::regex_match(line.text, std::regex("[0-9]{10} [0-9]{5} [nf] \n"))) << line.text;
  }
  // Each table offset must land on that object's own "n 0 obj\n" line.
  for (std::int32_t n = 1; n <= highest; ++n) {
    const std::string frame = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(bytes.compare(static_cast<std::size_t>(file.ObjectOffset(n)), frame.size(), frame), 0) << n;
  }
  EXPECT_EQ(file.StartXref(), file.XrefPosition());
  EXPECT_EQ(bytes.compare(static_cast<std::size_t>(file.StartXref()), 5, "xref\n"), 0);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");
  EXPECT_EQ(file.TrailerInteger("Size"), doc->NextObjectNumber());
  EXPECT_EQ(testsupport::DictionaryReference(file.TrailerText(), "Root"), 3);
  EXPECT_EQ(testsupport::DictionaryReference(file.TrailerText(), "Info"), 4);
  // WrittenSize reports the same count as the bytes the stream received.
  EXPECT_EQ(doc->WrittenSize(), static_cast<std::int64_t>(bytes.size()));
}

// Objects are written in ascending number order, and the metadata stream is last as object 13,
// referenced from the catalog. Its dictionary has only Length, Type and Subtype, and neither it
// nor the packet mentions Filter. The 1024 bytes before the closing xpacket line are 1023 spaces
// and a newline.
TEST(Writer, BodyInCreationOrderEndingWithTheMetadataStream) {
  auto doc = pagetest::BuildPictureDocument(ThreeFrames(), 550, 400);
  const PdfFile file(Written(*doc));
  std::vector<std::int32_t> expected;
  for (std::int32_t n = 1; n <= 13; ++n) expected.push_back(n);
  EXPECT_EQ(file.BodyOrder(), expected);
  // Pages and their content streams alternate after object 5; the images
  // follow in frame order.
  for (std::int32_t page : {6, 8}) EXPECT_NE(file.ObjectText(page).find("/Type /Page\n"), std::string::npos);
  for (std::int32_t stream : {5, 7, 9}) EXPECT_NE(file.ObjectText(stream).find("/LC /Harn"), std::string::npos);
  for (std::int32_t image : {10, 11, 12}) EXPECT_NE(file.ObjectText(image).find("/Subtype /Image"), std::string::npos);

  EXPECT_EQ(testsupport::DictionaryReference(file.ObjectText(3), "Metadata"), 13);
  EXPECT_EQ(file.StreamDictionary(13).substr(0, 3), "<<\n");
  EXPECT_TRUE(std::regex_match(file.StreamDictionary(13),
                               std::regex("<<\n/Length [0-9]+\n/Type /Metadata\n/Subtype /XML\n>>\n")));
  const std::string packet = file.StreamData(13);
  EXPECT_EQ(packet.compare(0, 9, "<?xpacket"), 0);
  const std::size_t end = packet.rfind("<?xpacket end=");
  ASSERT_NE(end, std::string::npos);
  ASSERT_GE(end, 1024u);
  EXPECT_EQ(packet.substr(end - 1024, 1024), std::string(1023, ' ') + "\n");
  EXPECT_EQ(packet.find("Filter"), std::string::npos);
  EXPECT_EQ(file.StreamDictionary(13).find("Filter"), std::string::npos);
}

// Page 1 is object 2 and the inserted pages are 6 and 8, while the images are 10 to 12. The regex
// captures each content stream's XObject name, and the page's XObject dictionary must map that
// same name to its own image. No page lists a Font resource.
TEST(Writer, ConversionPageContentIsFourLines) {
  auto doc = pagetest::BuildPictureDocument(ThreeFrames(), 550, 400);
  const PdfFile file(Written(*doc));
  const std::regex content("q\n550 0 0 400 0 0 cm\n/(VexloIm[0-9a-f]{8}) Do\nQ\n");
  const std::int32_t streams[] = {5, 7, 9};
  const std::int32_t pages[] = {2, 6, 8};
  const std::int32_t images[] = {10, 11, 12};
  for (int i = 0; i < 3; ++i) {
    const std::string data = file.StreamData(streams[i]);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(data, match, content)) << data;
    // The page lists exactly that name for its own image.
    const std::string page = file.ObjectText(pages[i]);
    EXPECT_NE(page.find("/XObject <<\n/" + match[1].str() + " " + std::to_string(images[i]) + " 0 R\n>>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("/MediaBox [ 0 0 550 400 ]"), std::string::npos);
    EXPECT_EQ(page.find("/Font"), std::string::npos);
  }
}

// Writing leaves the selected page at index 2. An XRefStm entry put into the trailer between saves
// does not reach the output, and the second file is byte for byte the same as the first.
TEST(Writer, SecondSaveKeepsNumbersAndReselectsThePage) {
  auto doc = pagetest::BuildPictureDocument(ThreeFrames(), 550, 400);
  PageTreeOf(*doc)->SelectPage(2);
  const std::string first = Written(*doc);
  EXPECT_EQ(PageTreeOf(*doc)->CurrentIndex(), 2);
  doc->Trailer()->SetValue("XRefStm", doc->Structure().MakeNumber(5));
  const std::string second = Written(*doc);
  EXPECT_EQ(PdfFile(second).XrefCount(), PdfFile(first).XrefCount());
  EXPECT_EQ(second, first);  // the packet rebuilt from its own text writes the same text
  EXPECT_EQ(second.find("XRefStm"), std::string::npos);
}

// A stream that accepts only so many bytes, like a full disk.
class TShortStream : public TMemoryStream {
 public:
  // FRoom is how many more bytes this stream will accept in all.
  explicit TShortStream(std::size_t room) : FRoom(room) {}
  // Takes at most the remaining room and reports only what was taken. A writer that checks the
  // returned count therefore sees a short write.
  std::size_t Write(const void* buffer, std::size_t count) override {
    const std::size_t taken = std::min(count, FRoom);
    FRoom -= taken;
    return TMemoryStream::Write(buffer, taken);
  }

 private:
  std::size_t FRoom;
};

// Cutting the room anywhere, from nothing to one byte short, must make writing fail. WrittenSize
// must then equal exactly the bytes the stream accepted. A room of exactly the full size must
// succeed, so the writer asks for no more than that.
TEST(Writer, AShortWriteAnywhereFails) {
  auto doc = pagetest::BuildPictureDocument(ThreeFrames(), 550, 400);
  const std::size_t full = Written(*doc).size();
  for (std::size_t room : {std::size_t{0}, std::size_t{10}, std::size_t{200}, full / 2, full - 30, full - 1}) {
    TShortStream stream(room);
    EXPECT_FALSE(doc->WriteToStream(stream)) << room;
    EXPECT_EQ(doc->WrittenSize(), static_cast<std::int64_t>(room));
  }
  TShortStream enough(full);
  EXPECT_TRUE(doc->WriteToStream(enough));
}

// The names are sorted, so directory listings compare the same whatever order the directory
// iterator uses.
std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// After saving, only the target file remains in the directory, and its bytes equal a write to
// memory.
TEST(SaveToFile, WritesTheFileAndLeavesNoTemporaryFile) {
  testsupport::TempDir dir;
  auto doc = pagetest::BuildPictureDocument(ThreeFrames(), 550, 400);
  const std::string target = dir.File("out.pdf");
  ASSERT_TRUE(doc->SaveToFile(platform::Utf8ToUtf16(target)));
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"out.pdf"});
  EXPECT_EQ(testsupport::ReadFileBytes(target), Written(*doc));
}

// Replacing an existing file keeps its permission bits of 0640, and leaves only that file behind.
TEST(SaveToFile, ReplacesAnExistingFileKeepingItsPermissions) {
  testsupport::TempDir dir;
  const std::string target = dir.File("out.pdf");
  {
    std::ofstream old(target);
    old << "old content";
  }
  ::chmod(target.c_str(), 0640);
  auto doc = MakeDocument();
  doc->NewDocument();
  ASSERT_TRUE(doc->SaveToFile(target));
  EXPECT_EQ(testsupport::ReadFileBytes(target).substr(0, 8), "%PDF-1.4");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"out.pdf"});
}

// A save into a directory that does not exist must fail without creating that directory. A
// non-empty directory as the target must fail and stay a directory, with nothing else left beside
// it. An empty path and a path ending in a slash must also fail.
TEST(SaveToFile, FailuresLeaveNoFileAndTheTargetUntouched) {
  testsupport::TempDir dir;
  auto doc = MakeDocument();
  doc->NewDocument();
  // A directory that does not exist.
  EXPECT_FALSE(doc->SaveToFile(dir.File("missing/out.pdf")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  // A target that cannot be replaced by a file: a non-empty directory.
  std::filesystem::create_directory(dir.File("taken"));
  { std::ofstream(dir.File("taken/keep")) << "x"; }
  EXPECT_FALSE(doc->SaveToFile(dir.File("taken")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken")));
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_FALSE(doc->SaveToFile(std::string()));
  EXPECT_FALSE(doc->SaveToFile(dir.path() + "/"));
}

}  // namespace
