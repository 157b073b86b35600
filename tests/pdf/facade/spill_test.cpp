// Stream data that leaves memory while a document is built: placed pictures
// and text go to a spill file beside the target. The file written is the
// same byte for byte, the spill file is private and goes away with the
// document, and a spill that fails keeps the data in memory.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/facade/vexlo.h"
#include "pdf/pages/page_tree.h"
#include "platform/utf16.h"
#include "tests/pdf/images/jpeg_fixtures.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

using imagetests::Fixture;
using testsupport::TempDir;

const char* const kPictures[] = {"rgb_64x48.jpg", "grey_32x24.jpg", "progressive_40x30.jpg"};

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes to files of the process beyond `bytes` fail (as on a full disk)
// while the object lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Three pages, each with its picture, the first two with a line of
// invisible text, built through the facade with the spill target given
// ("" for none); `beforePage` runs when the page is selected, before its
// picture is placed. (The last page ends with its drawing stream, so that a
// save, which selects that page again, adds no stream to it.)
class PagesWithPictures {
 public:
  explicit PagesWithPictures(const std::string& spillTarget,
                             const std::function<void(int page, const TPDFDocument&)>& beforePage =
                                 [](int, const TPDFDocument&) {}) {
    if (!spillTarget.empty()) {
      EXPECT_EQ(pdf.SetSpillTarget(platform::Utf8ToUtf16(spillTarget)), 1);
    }
    pdf.SetOriginCorner(1);
    EXPECT_EQ(pdf.AddPages(2), 3);
    for (int page = 1; page <= 3; ++page) {
      EXPECT_EQ(pdf.SetCurrentPage(page), 1);
      beforePage(page, Document());
      TMemoryStream picture(Fixture(kPictures[page - 1]));
      const std::int32_t handle = pdf.ImportImage(picture, 0);
      EXPECT_NE(handle, 0);
      EXPECT_EQ(pdf.SetCurrentImage(handle), 1);
      EXPECT_EQ(pdf.PlaceImage(0, 0, 300, 200), 1);
      placed.push_back(pdf.LookupImage(handle)->Reference()->RefNumber());
      if (page == 3) break;
      EXPECT_EQ(pdf.PlaceInvisibleText({{1, 0, 0, -1, 20, 40, {{U"p", 0, 10, 12}, {U"g", 10, 10, 12}}}}), 1);
      placed.push_back(PageTreeOf(Document())->ContentStreams().back()->ObjectNumber());
    }
  }

  TPDFDocument& Document() { return *pdf.CurrentDocument(); }

  // The placed stream, read back when it left memory.
  TPDFStream* Placed(std::int32_t number) { return PdfAs<TPDFStream>(Document().FindIndirect(number)->Payload()); }

  // Streams whose data waits in the spill file, counted without reading
  // back what left memory.
  int SpilledCount() {
    return static_cast<int>(std::count_if(placed.begin(), placed.end(), [this](std::int32_t number) {
      const TPDFIndObj* entry = Document().FindIndirect(number);
      return !entry->Ready() || PdfAs<TPDFStream>(entry->Payload())->IsSpilled();
    }));
  }

  std::string Written() {
    TMemoryStream out;
    EXPECT_TRUE(Document().WriteToStream(out));
    return out.Data();
  }

  // The file the document gives with every stream's data in memory again.
  std::string WrittenFromMemory() {
    for (std::int32_t number : placed) {
      TPDFStream* stream = Placed(number);
      if (stream->IsSpilled()) stream->SetRawData(stream->GetRawData());
    }
    EXPECT_EQ(SpilledCount(), 0);
    return Written();
  }

  TTolvarPDFLibrary pdf;
  std::vector<std::int32_t> placed;  // the pictures' and the texts' streams, in placing order
};

// A file with what differs from run to run masked: resource name tags,
// dates, identifiers, and what follows from them (compressed streams are
// compared inflated, so lengths and offsets are masked too).
std::string Masked(std::string text) {
  static const std::regex kRunToRun(
      "Vexlo(Im|F)[0-9a-f]{8}|D:[0-9]{14}[^)]*|<[0-9A-F]{32}>|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.+Z-]+|uuid:[0-9a-f-]+|"
      "/Length [0-9]+|[0-9]{10} [0-9]{5} [nf]|startxref\n[0-9]+");
  return std::regex_replace(text, kRunToRun, "#");
}

std::string Comparable(const std::string& file) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t dictEnd; (dictEnd = file.find(">>\nstream\n", pos)) != std::string::npos;) {
    const std::size_t frame = file.rfind(" obj\n", dictEnd);
    const std::string dictionary = file.substr(frame, dictEnd - frame);
    const std::size_t lengthAt = dictionary.find("/Length ");
    EXPECT_NE(lengthAt, std::string::npos);
    const std::size_t length = std::stoul(dictionary.substr(lengthAt + 8));
    const std::size_t dataStart = dictEnd + 10;
    std::string data = file.substr(dataStart, length);
    if (dictionary.find("/FlateDecode") != std::string::npos) data = FlateDecodeData(data);
    out += Masked(file.substr(pos, dataStart - pos)) + Masked(data);
    pos = dataStart + length;
  }
  return out + Masked(file.substr(pos));
}

// A long document built as the conversion builds it (pages added up front,
// then per page a picture and a line of text), whose pages are then
// revisited: pictures placed again, text added, a page size changed.
std::string LongDocumentWithRevisits(const std::string& spillTarget, int pages, int* objectsInMemory = nullptr) {
  TTolvarPDFLibrary pdf;
  if (!spillTarget.empty()) pdf.SetSpillTarget(platform::Utf8ToUtf16(spillTarget));
  pdf.SetPageSize(400, 300);
  pdf.SetOriginCorner(1);
  EXPECT_EQ(pdf.AddPages(pages - 1), pages);
  std::vector<std::int32_t> handles;
  for (int page = 1; page <= pages; ++page) {
    EXPECT_EQ(pdf.SetCurrentPage(page), 1);
    TMemoryStream picture(Fixture(kPictures[page % 3]));
    handles.push_back(pdf.ImportImage(picture, 0));
    EXPECT_EQ(pdf.SetCurrentImage(handles.back()), 1);
    EXPECT_EQ(pdf.PlaceImage(0, 0, 400, 300), 1);
    if (page % 7 == 0) continue;  // a page without text
    const std::u32string word = U"page " + std::u32string(1, U'0' + page % 10);
    EXPECT_EQ(pdf.PlaceInvisibleText({{1, 0, 0, -1, 20, 40, {{word, 0, 40, 12}}}}), 1);
  }
  if (objectsInMemory != nullptr) *objectsInMemory = pdf.CurrentDocument()->Structure().UsedSlots();
  for (int page : {1, pages / 2, pages}) {
    EXPECT_EQ(pdf.SetCurrentPage(page), 1);
    EXPECT_EQ(pdf.SetCurrentImage(handles[static_cast<std::size_t>(pages - page)]), 1);
    EXPECT_EQ(pdf.PlaceImage(10, 10, 100, 75), 1);
    EXPECT_EQ(pdf.PlaceInvisibleText({{1, 0, 0, -1, 30, 60, {{U"again", 0, 50, 10}}}}), 1);
    if (page == 1) {
      EXPECT_EQ(pdf.SetPageSize(300, 400), 1);
    }
  }
  EXPECT_EQ(pdf.SetCurrentPage(2), 1);
  TMemoryStream written;
  EXPECT_TRUE(pdf.CurrentDocument()->WriteToStream(written));
  if (!spillTarget.empty()) {
    // Every object read back into memory writes the very same file.
    TPDFDocument& document = *pdf.CurrentDocument();
    int retired = 0;
    for (const auto& entry : document.IndirectList()) {
      retired += entry->Ready() ? 0 : 1;
      EXPECT_NE(entry->Payload(), nullptr);
    }
    EXPECT_GT(retired, 3 * pages) << "pages, contents and pictures should have left memory";
    TMemoryStream fromMemory;
    EXPECT_TRUE(document.WriteToStream(fromMemory));
    EXPECT_TRUE(fromMemory.Data() == written.Data()) << "the retired objects' text differs from their objects'";
  }
  return written.Data();
}

TEST(SpillFile, PagesThatLeftMemoryWriteTheSameDocument) {
  TempDir dir;
  int small = 0;
  int large = 0;
  const std::string inMemory = LongDocumentWithRevisits("", 100);
  LongDocumentWithRevisits(dir.File("out.pdf"), 10, &small);
  const std::string spilled = LongDocumentWithRevisits(dir.File("out.pdf"), 100, &large);
  // Sizes are not compared: each document names its pictures and fonts with
  // tags of its own, and compressed content streams holding them differ in
  // length from run to run.
  EXPECT_TRUE(Comparable(inMemory) == Comparable(spilled)) << "the documents differ";
  // What stays in memory per page: its reference in /Kids and its picture's
  // reference.
  EXPECT_LE(large - small, 2 * 90) << small << " objects for 10 pages, " << large << " for 100";
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(SpillFile, FileIsTheSameWhereverTheDataWaited) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  const std::size_t firstPicture = Fixture(kPictures[0]).size();
  std::unique_ptr<FileSizeLimit> limit;
  struct Case {
    const char* name;
    std::string target;
    std::function<void(int, const TPDFDocument&)> beforePage;
    int spilled;  // of 3 pictures and 2 texts
    bool spillFile;
  };
  const Case cases[] = {
      {"spilled beside the target", target, [](int, const TPDFDocument&) {}, 5, true},
      {"no target", "", [](int, const TPDFDocument&) {}, 0, false},
      {"folder missing", dir.File("missing/out.pdf"), [](int, const TPDFDocument&) {}, 0, false},
      // The first page's picture fits (after the pages that left memory
      // as AddPages made them), nothing more: nothing after that is tried
      // again.
      {"disk full after the first picture", target,
       [&](int page, const TPDFDocument& document) {
         if (page != 1) return;
         const TSpillFile* spill = document.SpillFile();
         const auto used = spill != nullptr ? std::filesystem::file_size(spill->Path()) : 0;
         limit = std::make_unique<FileSizeLimit>(used + firstPicture);
       },
       1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagesWithPictures pages(c.target, c.beforePage);
    limit.reset();
    ASSERT_EQ(pages.placed.size(), 5u);
    EXPECT_EQ(pages.SpilledCount(), c.spilled);
    const TSpillFile* spill = pages.Document().SpillFile();
    ASSERT_EQ(spill != nullptr, c.spillFile);
    if (spill != nullptr) {
      EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{std::filesystem::path(spill->Path()).filename()});
      EXPECT_EQ(std::filesystem::path(spill->Path()).filename().string().rfind(".out.pdf.spill.", 0), 0u);
      struct stat info {};
      ASSERT_EQ(::stat(spill->Path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    const std::string written = pages.Written();
    for (const char* picture : kPictures)
      EXPECT_NE(written.find("stream\n" + Fixture(picture) + "\nendstream"), std::string::npos) << picture;
    EXPECT_TRUE(written == pages.WrittenFromMemory()) << "the files differ";
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty()) << "a spill file outlived its document";
}

TEST(SpillFile, RemovedWithTheDocumentWrittenOrNot) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  for (bool write : {false, true}) {
    SCOPED_TRACE(write);
    {
      PagesWithPictures pages(target);
      ASSERT_NE(pages.Document().SpillFile(), nullptr);
      if (write) {
        ASSERT_EQ(pages.pdf.WriteToFile(platform::Utf8ToUtf16(target)), 1);
        // A second save reads the data back again.
        ASSERT_EQ(pages.pdf.WriteToFile(platform::Utf8ToUtf16(target)), 1);
      }
      EXPECT_EQ(FilesIn(dir.path()).size(), write ? 2u : 1u);
    }
    EXPECT_EQ(FilesIn(dir.path()), write ? std::vector<std::string>{"out.pdf"} : std::vector<std::string>{});
    std::filesystem::remove(target);
  }
}

TEST(SpillFile, DataThatCannotBeReadBackFailsTheSave) {
  TempDir dir;
  const std::string target = dir.File("out.pdf");
  {
    PagesWithPictures pages(target);
    ASSERT_NE(pages.Document().SpillFile(), nullptr);
    ASSERT_EQ(::truncate(pages.Document().SpillFile()->Path().c_str(), 10), 0);
    EXPECT_EQ(pages.pdf.WriteToFile(platform::Utf8ToUtf16(target)), 0);
    EXPECT_EQ(FilesIn(dir.path()).size(), 1u) << "only the spill file: no PDF, no half-written file";
  }
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(SpillFile, JpegBytesGivenUpAreTakenOverOthersLeftAlone) {
  const std::string jpeg = Fixture("rgb_64x48.jpg");
  TTolvarPDFLibrary pdf;
  TMemoryStream given = TMemoryStream::GivenUp(jpeg);
  TMemoryStream kept(jpeg);
  for (TMemoryStream* stream : {&given, &kept}) {
    const std::int32_t handle = pdf.ImportImage(*stream, 0);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(pdf.SetCurrentImage(handle), 1);
    const auto* image = pdf.LookupImage(handle);
    const auto* xobject = PdfAs<TPDFStream>(image->Reference()->Resolve());
    ASSERT_NE(xobject, nullptr);
    EXPECT_EQ(xobject->GetRawData(), jpeg);
    EXPECT_EQ(image->PixelWidth(), 64);
    EXPECT_EQ(image->PixelHeight(), 48);
  }
  EXPECT_TRUE(given.Data().empty());
  EXPECT_EQ(kept.Data(), jpeg);
}

}  // namespace
}  // namespace pdf
