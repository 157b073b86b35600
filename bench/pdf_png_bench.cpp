// Reading a 1024 x 768 PNG: grey, RGB and palette pictures pass their IDAT
// data through (a copy); alpha, interlacing and 16-to-8 reduction decode
// every row and deflate the planes again. Also the whole import into an
// XObject.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "pdf/base/filters.h"
#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/png_reader.h"
#include "pdf/objects/pdf_structure.h"

namespace {

constexpr std::uint32_t kWidth = 1024;
constexpr std::uint32_t kHeight = 768;

std::string BigEndian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// CRCs are not checked by the reader, so they are left zero.
std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian32(0);
}

// A smooth picture with a little noise, every row Sub-filtered as encoders
// usually choose for photographs.
std::string MakePng(int colourType, int channels, int depth, int interlace) {
  const std::size_t pixelBytes = static_cast<std::size_t>(channels * depth / 8);
  std::string rows;
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    rows.push_back('\1');
    for (std::uint32_t x = 0; x < kWidth * pixelBytes; ++x) {
      noise = noise * 1103515245u + 12345u;
      rows.push_back(static_cast<char>(x < pixelBytes ? y : (noise >> 29)));
    }
  }
  // Interlaced pictures are benchmarked on the same data: the decoder reads
  // it as seven passes of the same total size or less, missing rows as FF.
  const std::string header = BigEndian32(kWidth) + BigEndian32(kHeight) +
                             std::string{static_cast<char>(depth), static_cast<char>(colourType), 0, 0,
                                         static_cast<char>(interlace)};
  return std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", pdf::FlateEncode(rows)) +
         Chunk("IEND", "");
}

void ReadPng(benchmark::State& state, int colourType, int channels, int depth, int interlace, bool reduce) {
  const std::string png = MakePng(colourType, channels, depth, interlace);
  for (auto _ : state) {
    pdf::TPNGReader reader;
    reader.ReduceColourTo8 = reduce;
    pdf::TMemoryStream stream(png);
    reader.ReadPng(stream);
    benchmark::DoNotOptimize(reader.ColourSamples.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * channels * depth / 8);
}

BENCHMARK_CAPTURE(ReadPng, rgb8_pass_through, 2, 3, 8, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPng, rgb16_reduced, 2, 3, 16, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPng, rgba8_decoded, 6, 4, 8, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPng, rgb8_interlaced, 2, 3, 8, 1, false)->Unit(benchmark::kMillisecond);

void ImportRgbaMode6(benchmark::State& state) {
  const std::string png = MakePng(6, 4, 8, 0);
  for (auto _ : state) {
    pdf::TPDFStructure factory;
    std::int32_t next = 1;
    factory.OnMakeIndirect = [&next](pdf::TPDFObject&) { return pdf::TPDFIndirectNumber{next++, 0}; };
    pdf::TPDFImage image(factory, "VexloIm00000000", nullptr);
    pdf::TMemoryStream stream(png);
    benchmark::DoNotOptimize(image.LoadImage(stream, 6));
  }
}
BENCHMARK(ImportRgbaMode6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
