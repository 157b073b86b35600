// Throughput of the stream filters on data shaped like the pixels of a
// captured page (smooth gradients with noise), at sizes from 64 KiB to
// 16 MiB: the time per byte must stay flat as the size grows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "pdf/base/filters.h"

namespace {

std::string PixelLikeBytes(std::size_t size) {
  std::mt19937 random(42);
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(((i / 3) % 251 + random() % 6) & 0xFF);
  return out;
}

void BM_FlateEncode(benchmark::State& state) {
  const std::string data = PixelLikeBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pdf::FlateEncode(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlateEncode)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);

void BM_FlateStore(benchmark::State& state) {
  const std::string data = PixelLikeBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pdf::FlateStore(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlateStore)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);

void BM_FlateDecodeData(benchmark::State& state) {
  const std::string encoded = pdf::FlateEncode(PixelLikeBytes(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(pdf::FlateDecodeData(encoded));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlateDecodeData)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);

// PNG Paeth rows of RGB pixels, 1100 pixels wide.
void BM_UndoPredictorPaeth(benchmark::State& state) {
  constexpr int kColumns = 1100;
  constexpr std::size_t kRow = 1 + kColumns * 3;
  std::string rows = PixelLikeBytes(static_cast<std::size_t>(state.range(0)) / kRow * kRow);
  for (std::size_t i = 0; i < rows.size(); i += kRow) rows[i] = 4;
  pdf::DecodeParams params;
  params.Predictor = 15;
  params.Colors = 3;
  params.Columns = kColumns;
  for (auto _ : state) benchmark::DoNotOptimize(pdf::UndoPredictor(rows, params));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_UndoPredictorPaeth)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
