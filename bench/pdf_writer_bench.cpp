// Building and writing documents of N pages, each with one 8 KB picture
// XObject placed over the page, the shape of a converted movie. The plain
// write of the same byte count is the floor the writer is measured against.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pdf/base/byte_stream.h"
#include "pdf/base/unique_tag.h"
#include "pdf/document/pdf_document.h"
#include "pdf/pages/page_tree.h"

namespace {

// Each page gets a picture of this size, so 20000 pages carry about 164 MB of picture data.
constexpr std::size_t kPictureBytes = 8 * 1024;

// Stand-in picture data: the writer copies bytes and never looks inside.
std::string PictureBytes(int seed) {
  std::string bytes(kPictureBytes, '\0');
  // A 32-bit xorshift with shifts 13, 17 and 5 fills the buffer, and the seed offset lets callers
  // get different buffers.
  unsigned state = 2463534242u + static_cast<unsigned>(seed);
  for (char& c : bytes) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    c = static_cast<char>(state);
  }
  // Only the first two bytes are the JPEG start-of-image marker, which matches the DCTDecode
  // filter set on the stream.
  bytes[0] = static_cast<char>(0xFF), bytes[1] = static_cast<char>(0xD8);
  return bytes;
}

// Wraps the given bytes in a new image stream, fills its dictionary, and stores the dictionary,
// the kind and a reference in the base fields. The indirect number comes from the structure's
// OnMakeIndirect hook, and the reference uses that same number and generation.
class BenchImage : public pdf::TPDFImageBase {
 public:
  BenchImage(pdf::TPDFStructure& factory, const std::string& data)
      : TPDFImageBase(factory, "VexloIm" + pdf::MakeUniqueTag()) {
    pdf::TPDFStream* stream = factory.MakeStream(data, false);
    pdf::TPDFDictionary* dict = stream->Dictionary();
    dict->SetValue("Type", factory.MakeName("XObject"));
    dict->SetValue("Subtype", factory.MakeName("Image"));
    dict->SetValue("Width", factory.MakeNumber(550));
    dict->SetValue("Height", factory.MakeNumber(400));
    dict->SetValue("ColorSpace", factory.MakeName("DeviceRGB"));
    dict->SetValue("BitsPerComponent", factory.MakeNumber(8));
    dict->SetValue("Filter", factory.MakeName("DCTDecode"));
    FXObjectDict = dict;
    FKind = pdf::ikJPEG;
    const pdf::TPDFIndirectNumber made = factory.OnMakeIndirect(*stream);
    FReference = factory.MakeReference(made.Number, made.Generation);
  }
};

std::unique_ptr<pdf::TPDFDocument> BuildDocument(int pages, const std::string& picture) {
  auto doc = pdf::MakeDocument();
  doc->NewDocument();
  doc->SetInfoEntry("Producer", u"bench");
  pdf::TPDFPageTree& tree = *pdf::PageTreeOf(*doc);
  tree.SetPageWidth(550);
  tree.SetPageHeight(400);
  if (pages > 1) {
    // Two indirect slots are reserved per added page before inserting. Adding pages − 1 and then
    // selecting pages 1 to pages relies on NewDocument leaving one page.
    doc->ReserveIndirectSlots(2 * (pages - 1));
    tree.InsertPages(pages - 1, 550, 400);
  }
  for (int i = 1; i <= pages; ++i) {
    tree.SelectPage(i);
    // Every page gets its own image object built from the same bytes; AppendImage takes ownership
    // and returns a pointer for the resource and draw calls.
    auto* image = doc->AppendImage(std::make_unique<BenchImage>(doc->Structure(), picture));
    tree.AddImageResource(*image);
    tree.Painter().DrawImage(*image, 0, 400, 550, 400);
  }
  return doc;
}

std::string TargetPath() {
  // This falls back to /tmp when TMPDIR is unset. All runs reuse one file name, so each save
  // overwrites the previous one.
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/swf2pdf_bench_writer.pdf";
}

void BM_BuildDocument(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string picture = PictureBytes(1);
  for (auto _ : state) {
    auto doc = BuildDocument(pages, picture);
    benchmark::DoNotOptimize(doc.get());
  }
  // kIsIterationInvariantRate multiplies pages by the iteration count and divides by time, and
  // kInvert then turns pages per second into seconds per page.
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_SaveToFile(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  // The document is built once outside the loop, so each iteration times only the save of the same
  // document.
  auto doc = BuildDocument(pages, PictureBytes(2));
  const std::string path = TargetPath();
  for (auto _ : state) {
    if (!doc->SaveToFile(path)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * doc->WrittenSize());
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  ::unlink(path.c_str());
}

// The floor: the same number of bytes written to a new file with large
// writes, flushed to the device the way the save flushes.
void BM_PlainWrite(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  std::int64_t size = 0;
  {
    // The inner scope frees the document before timing, and writing to memory gives the exact byte
    // count to reproduce.
    auto doc = BuildDocument(pages, PictureBytes(2));
    pdf::TMemoryStream sink;
    doc->WriteToStream(sink);
    size = sink.Size();
  }
  const std::string chunk(1 << 20, 'x');
  const std::string path = TargetPath();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::int64_t left = size;
    while (left > 0) {
      // The last write is partial: a size of 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB.
      const auto part = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
      if (::write(fd, chunk.data(), part) != static_cast<ssize_t>(part)) state.SkipWithError("write failed");
      left -= static_cast<std::int64_t>(part);
    }
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
  ::unlink(path.c_str());
}

BENCHMARK(BM_BuildDocument)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToFile)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
