// Building and writing documents of N pages, each with one imported JPEG of
// about 8 KB placed over the whole page: the conversion's pattern. Time per
// page should stay flat from N = 1000 to N = 20000, and writing should cost
// about as much as writing the same number of bytes plainly.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/facade/vexlo.h"
#include "pdf/pages/page_tree.h"
#include "platform/utf16.h"

namespace {

constexpr int kPictureWidth = 200;
constexpr int kPictureHeight = 150;

// A baseline JPEG (quality 90) of a textured picture, about 8 KB.
std::string MakeJpeg() {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 3);
  unsigned seed = 12345;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const unsigned noise = (seed >> 16) & 0x07;
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kPictureWidth + x) * 3];
      p[0] = static_cast<unsigned char>(x + noise);
      p[1] = static_cast<unsigned char>(y * 2 + noise);
      p[2] = static_cast<unsigned char>((x ^ y) + noise);
    }
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = kPictureWidth;
  info.image_height = kPictureHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    unsigned char* row = &rgb[static_cast<std::size_t>(info.next_scanline) * kPictureWidth * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string jpeg(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return jpeg;
}

const std::string& Picture() {
  static const std::string jpeg = MakeJpeg();
  return jpeg;
}

std::string OutputPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// The conversion's calls for n pages.
void BuildPages(pdf::TVexlo& pdf, std::int32_t pages) {
  pdf.SetPageSize(kPictureWidth, kPictureHeight);
  pdf.SetOriginCorner(1);
  pdf.SetImageImportMode(0);
  if (pages > 1) pdf.AddPages(pages - 1);
  for (std::int32_t i = 1; i <= pages; ++i) {
    pdf.SetCurrentPage(i);
    pdf::TMemoryStream stream(Picture());
    const std::int32_t handle = pdf.ImportImage(stream, 0);
    pdf.SetCurrentImage(handle);
    pdf.PlaceImage(0, 0, kPictureWidth, kPictureHeight);
  }
}

void BM_BuildAndWrite(benchmark::State& state) {
  const auto pages = static_cast<std::int32_t>(state.range(0));
  const std::u16string path = platform::Utf8ToUtf16(OutputPath("swf2pdf_bench_pages.pdf"));
  std::int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ::malloc_trim(0);
    state.ResumeTiming();
    pdf::TTolvarPDFLibrary pdf;
    BuildPages(pdf, pages);
    if (pdf.WriteToFile(path) != 1) state.SkipWithError("writing failed");
    written = pdf.CurrentDocument()->WrittenSize();
  }
  std::filesystem::remove(std::filesystem::path(platform::Utf16ToUtf8(path)));
  // Seconds per page (google benchmark prints it with a unit prefix).
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(state.iterations()) * pages,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["file_MB"] = static_cast<double>(written) / 1e6;
  state.SetItemsProcessed(state.iterations() * pages);
}
// Every iteration starts from a trimmed heap, at both sizes: otherwise the
// small document is built in memory the allocator already holds while the
// large one takes fresh pages, and the per-page figures would differ by
// that rather than by the library's work.
BENCHMARK(BM_BuildAndWrite)
    ->Arg(1000)
    ->Arg(20000)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Writes `size` bytes with write() and fsync(), as the writer does.
bool PlainWrite(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The same bytes written the way a save replaces its target: into a
// temporary file beside it, flushed, then renamed over it.
bool PlainReplace(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  return PlainWrite(temporary, bytes) && ::rename(temporary.c_str(), path.c_str()) == 0;
}

// Writing an already built document against a plain write of its size, in
// the same run: the counters hold both times and their ratio.
void BM_WriteVersusPlainWrite(benchmark::State& state) {
  const auto pages = static_cast<std::int32_t>(state.range(0));
  pdf::TTolvarPDFLibrary pdf;
  BuildPages(pdf, pages);
  const std::string pdfPath = OutputPath("swf2pdf_bench_write.pdf");
  const std::string plainPath = OutputPath("swf2pdf_bench_plain.bin");
  const std::u16string pdfPath16 = platform::Utf8ToUtf16(pdfPath);
  if (pdf.WriteToFile(pdfPath16) != 1) state.SkipWithError("writing failed");
  const std::string plainBytes(static_cast<std::size_t>(pdf.CurrentDocument()->WrittenSize()), 'x');
  const std::string replacePath = OutputPath("swf2pdf_bench_replace.bin");
  PlainWrite(replacePath, plainBytes);
  double documentSeconds = 0, plainSeconds = 0, replaceSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (pdf.WriteToFile(pdfPath16) != 1) state.SkipWithError("writing failed");
    const auto written = std::chrono::steady_clock::now();
    if (!PlainWrite(plainPath, plainBytes)) state.SkipWithError("plain write failed");
    const auto plain = std::chrono::steady_clock::now();
    if (!PlainReplace(replacePath, plainBytes)) state.SkipWithError("plain replace failed");
    const auto replaced = std::chrono::steady_clock::now();
    documentSeconds += std::chrono::duration<double>(written - start).count();
    plainSeconds += std::chrono::duration<double>(plain - written).count();
    replaceSeconds += std::chrono::duration<double>(replaced - plain).count();
  }
  std::filesystem::remove(replacePath);
  std::filesystem::remove(pdfPath);
  std::filesystem::remove(plainPath);
  const double n = static_cast<double>(state.iterations());
  state.counters["write_ms"] = 1e3 * documentSeconds / n;
  state.counters["plain_ms"] = 1e3 * plainSeconds / n;
  state.counters["replace_ms"] = 1e3 * replaceSeconds / n;
  state.counters["ratio"] = documentSeconds / plainSeconds;
  state.counters["ratio_replace"] = documentSeconds / replaceSeconds;
  state.counters["file_MB"] = static_cast<double>(plainBytes.size()) / 1e6;
}
BENCHMARK(BM_WriteVersusPlainWrite)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
