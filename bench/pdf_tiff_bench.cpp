// Importing a TIFF page cut into N strips of one row: every strip becomes an
// image XObject listed in the form's resources. The time per strip must not
// grow with N (compare the per-item rates of the three sizes).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/images/pdf_image.h"
#include "pdf/objects/pdf_structure.h"

namespace {

void Put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A little-endian grey TIFF, 8 pixels wide, `rows` rows of one strip each,
// uncompressed: the strips pass through as they are.
std::string StripTiff(std::uint32_t rows) {
  constexpr std::uint32_t kWidth = 8;
  std::string file = "II";
  Put16(file, 42);
  const std::uint32_t pixels = 8, offsets = pixels + kWidth * rows, counts = offsets + 4 * rows;
  const std::uint32_t directory = counts + 4 * rows;
  Put32(file, directory);
  for (std::uint32_t y = 0; y < rows; ++y) file.append(kWidth, static_cast<char>(y));
  for (std::uint32_t y = 0; y < rows; ++y) Put32(file, pixels + y * kWidth);
  for (std::uint32_t y = 0; y < rows; ++y) Put32(file, kWidth);
  const std::vector<std::vector<std::uint32_t>> entries = {
      {256, 4, 1, kWidth}, {257, 4, 1, rows},       {258, 3, 1, 8},         {259, 3, 1, 1},
      {262, 3, 1, 1},      {273, 4, rows, offsets}, {278, 4, 1, 1},         {279, 4, rows, counts},
  };
  Put16(file, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    Put16(file, e[0]);
    Put16(file, e[1]);
    Put32(file, e[2]);
    if (e[1] == 3 && e[2] == 1) {
      Put16(file, e[3]);
      Put16(file, 0);
    } else {
      Put32(file, e[3]);
    }
  }
  Put32(file, 0);
  return file;
}

void ImportStrips(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  const std::string tiff = StripTiff(rows);
  for (auto _ : state) {
    pdf::TPDFStructure factory;
    std::int32_t next = 0;
    factory.OnMakeIndirect = [&next](pdf::TPDFObject&) { return pdf::TPDFIndirectNumber{++next, 0}; };
    pdf::TPDFImage image(factory, "VexloIm00000000", nullptr);
    pdf::TMemoryStream stream(tiff);
    if (!image.LoadImage(stream, 0)) state.SkipWithError("the TIFF was not imported");
    benchmark::DoNotOptimize(next);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(ImportStrips)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
