// Reading a WMF whose object table is full: each further pen record looks
// for the lowest free slot, finds none and is dropped. The time per record
// must not depend on the table's size (compare the per-item rates).

#include <benchmark/benchmark.h>

#include <string>

#include "pdf/images/metafile/reader.h"
#include "tests/support/metafile_writer.h"

namespace {

std::string FullTableWmf(int slots, int extraPens) {
  testsupport::WmfWriter wmf(0, 0, 100, 100, 1440, slots);
  for (int i = 0; i < slots + extraPens; ++i) wmf.CreatePen(0, 1, testsupport::Rgb(0, 0, 0));
  return wmf.Finish();
}

void PensOverAFullTable(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(0));
  constexpr int kPens = 20000;
  const std::string file = FullTableWmf(slots, kPens);
  for (auto _ : state) {
    pdf::TMetafilePicture picture;
    if (!pdf::ReadMetafile(file, picture)) state.SkipWithError("the metafile was not read");
    benchmark::DoNotOptimize(picture.Shapes.data());
  }
  state.SetItemsProcessed(state.iterations() * (slots + kPens));
}
BENCHMARK(PensOverAFullTable)->Arg(16)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
