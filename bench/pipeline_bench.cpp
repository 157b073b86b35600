// Whole conversions with the real player and PDF library, as the command
// line runs them, to compare in one run:
// - one thread against two (the movie drawn on one, pictures encoded on
//   the others), on the 300-page document movie, the demo and a movie of
//   large video-like frames, and the default number of threads;
// - a conversion against encoding the same frames alone (EncodeOnly: the
//   captured pictures saved again, which is libjpeg-turbo's work and nothing
//   else), per frame;
// - 1 000 frames of one unchanging picture against 1 000 distinct frames of
//   that size (time and file size);
// - the peak resident memory of a 100-page and a 3 000-page conversion, each
//   in a process of its own.
// Wall times: the machine is shared, so only ratios within one run mean
// anything.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/collaborators.h"
#include "app/conversion_driver.h"
#include "app/convert.h"
#include "app/flash_player_adapter.h"
#include "examples/demo_movie.h"
#include "examples/document_movie.h"
#include "platform/utf16.h"
#include "swf/swf_header.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

namespace {

using testsupport::Bytes;

// CPU seconds of the whole process (every thread) so far: on a shared
// machine the wall time depends on the neighbours, the CPU time much less.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reports milliseconds of process CPU per frame.
void CpuPerFrame(benchmark::State& state, double cpuSeconds, double frames) {
  state.counters["cpu_ms_per_frame"] = 1000 * cpuSeconds / frames;
}

// A video-like picture: smooth colour waves with fine grain, so that JPEG
// has as much to do as with a camera's frame.
Bytes GrainyPicture(int width, int height) {
  Bytes pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = static_cast<int>((seed >> 16) % 24) - 12;
      auto channel = [&](double phase) {
        const double wave = 127 + 100 * std::sin(x * 0.05 + phase) * std::cos(y * 0.03 - phase);
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(wave) + grain, 0, 255));
      };
      pixels.push_back(255);  // alpha first, then red, green, blue
      pixels.push_back(channel(0));
      pixels.push_back(channel(2));
      pixels.push_back(channel(4));
    }
  }
  return pixels;
}

// A stage of stageWidth × stageHeight pixels covered by one grainy picture
// (a bitmap a quarter of the stage's size, drawn 4 × larger); with `moving`
// the picture shifts on every frame so that no two frames are alike,
// otherwise it stays put.
Bytes PictureMovie(int stageWidth, int stageHeight, int frames, bool moving) {
  testsupport::SwfWriter writer;
  writer.version = 8;
  writer.stage = {0, stageWidth * 20, 0, stageHeight * 20};
  writer.SetBackgroundColor(20, 20, 20);
  const int bitmapWidth = stageWidth / 4, bitmapHeight = stageHeight / 4;
  writer.AddTag(testsupport::kTagDefineBitsLossless2,
                testsupport::LosslessBody(1, 5, bitmapWidth, bitmapHeight, 0, GrainyPicture(bitmapWidth, bitmapHeight)));
  writer.AddTag(testsupport::kTagDefineShape3,
                testsupport::BitmapRectangleShape(2, {0, stageWidth * 20, 0, stageHeight * 20}, 1, 0x41, 80));
  testsupport::Placement place;
  place.characterId = 2;
  writer.AddTag(testsupport::kTagPlaceObject2, testsupport::PlaceObjectBody(place));
  for (int frame = 0; frame < frames; ++frame) {
    if (moving && frame > 0) {
      testsupport::Placement move;
      move.move = true;
      move.matrix = testsupport::TestMatrix{1, 0, 0, 1, (frame % 100) * 10, (frame / 100) * 10};
      writer.AddTag(testsupport::kTagPlaceObject2, testsupport::PlaceObjectBody(move));
    }
    writer.ShowFrame();
  }
  writer.End();
  return writer.Build();
}

// The benchmarks' movies, written once into one directory.
class Movies {
 public:
  static Movies& Get() {
    static Movies movies;
    return movies;
  }

  // "" when the movie cannot be made (no text font for the documents).
  const std::string& Path(const std::string& name) {
    auto found = paths_.find(name);
    if (found != paths_.end()) return found->second;
    std::string& path = paths_[name];
    Bytes bytes;
    if (name == "document300") bytes = Document(300);
    if (name == "document100") bytes = Document(100);
    if (name == "document3000") bytes = Document(3000);
    if (name == "demo300") bytes = demo::DemoMovie(300);
    if (name == "video60") bytes = PictureMovie(1024, 1536, 60, true);
    if (name == "still1000") bytes = PictureMovie(400, 300, 1000, false);
    if (name == "moving1000") bytes = PictureMovie(400, 300, 1000, true);
    if (bytes.empty()) return path;
    path = dir_.File(name + ".swf");
    testsupport::WriteFile(path, bytes);
    return path;
  }

  std::string Output(const std::string& name) const { return dir_.File(name + ".pdf"); }

 private:
  static Bytes Document(int pages) {
    if (document::FindTextFontFile().empty()) return {};
    document::DocumentOptions options;
    options.pages = pages;
    return document::DocumentMovie(options);
  }

  testsupport::TempDir dir_;
  std::map<std::string, std::string> paths_;
};

const std::vector<std::string> kMovies = {"document300", "demo300", "video60", "still1000", "moving1000"};

void BM_Convert(benchmark::State& state) {
  const std::string& name = kMovies[static_cast<std::size_t>(state.range(0))];
  const std::string& movie = Movies::Get().Path(name);
  if (movie.empty()) {
    state.SkipWithError("no text font installed for the document movie");
    return;
  }
  state.SetLabel(name);
  app::ConversionOptions options;
  options.threads = static_cast<int>(state.range(1));
  options.optimizeJpeg = state.range(2) != 0;
  const std::string pdf = Movies::Get().Output(name);
  app::ConversionResult result;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) result = app::ConvertMovieToPdf(movie, pdf, options);
  CpuPerFrame(state, ProcessCpuSeconds() - cpuBefore,
              static_cast<double>(result.pages) * static_cast<double>(state.iterations()));
  state.counters["ms_per_frame"] = benchmark::Counter(
      static_cast<double>(result.pages) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.counters["pdf_KiB"] = static_cast<double>(std::filesystem::file_size(pdf)) / 1024;
}

// Frames sampled evenly over the movie, captured once; each iteration saves
// them all again (the adapter's pictures encode anew on every save).
void BM_EncodeOnly(benchmark::State& state) {
  const std::string& name = kMovies[static_cast<std::size_t>(state.range(0))];
  const std::string& movie = Movies::Get().Path(name);
  if (movie.empty()) {
    state.SkipWithError("no text font installed for the document movie");
    return;
  }
  state.SetLabel(name);
  // The player set up as the conversion sets it up.
  const swf::TSWFHeader header = swf::LoadSwfHeader(movie);
  std::unique_ptr<app::MoviePlayer> player = app::CreateFlashPlayer();
  player->SetMovie(platform::Utf8ToUtf16(movie));
  player->SetWidth(app::PlayerLength(header.Xmin, header.Xmax));
  player->SetHeight(app::PlayerLength(header.Ymin, header.Ymax));
  player->SetControlProperty(app::kDispIdScaleMode, 1);
  const int frameCount = header.FrameCount;
  std::vector<std::unique_ptr<app::FramePicture>> pictures;
  const int samples = name == "video60" ? 6 : 20;
  for (int sample = 0; sample < samples; ++sample) {
    player->SetControlProperty(app::kDispIdFrameNum, sample * frameCount / samples);
    pictures.push_back(player->CaptureFrameJpeg());
  }
  std::size_t bytes = 0;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    bytes = 0;
    for (const auto& picture : pictures) {
      app::ByteStream stream;
      picture->SaveToStream(stream);
      bytes += stream.size();
    }
  }
  state.counters["ms_per_frame"] = benchmark::Counter(
      static_cast<double>(samples) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  CpuPerFrame(state, ProcessCpuSeconds() - cpuBefore, static_cast<double>(samples) * static_cast<double>(state.iterations()));
  state.counters["jpeg_KiB_per_frame"] = static_cast<double>(bytes) / samples / 1024;
}

// The conversion in a child process; its peak resident set is the child's
// alone.
void BM_PeakMemory(benchmark::State& state) {
  const std::string name = "document" + std::to_string(state.range(0));
  const std::string& movie = Movies::Get().Path(name);
  if (movie.empty()) {
    state.SkipWithError("no text font installed for the document movie");
    return;
  }
  state.SetLabel(name);
  const std::string pdf = Movies::Get().Output(name);
  long peakKiB = 0;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      try {
        app::ConvertMovieToPdf(movie, pdf);
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the conversion in a child process failed");
      return;
    }
    peakKiB = usage.ru_maxrss;
  }
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
}

// Arguments: movie, threads (0: the default, one thread per core counting
// the drawing one), optimised Huffman tables.
BENCHMARK(BM_Convert)
    ->ArgNames({"movie", "threads", "optimize"})
    ->Args({0, 1, 0})->Args({0, 2, 0})->Args({0, 0, 0})->Args({0, 2, 1})
    ->Args({1, 1, 0})->Args({1, 2, 0})->Args({1, 0, 0})->Args({1, 2, 1})
    ->Args({2, 1, 0})->Args({2, 2, 0})->Args({2, 0, 0})->Args({2, 2, 1})
    ->Args({3, 2, 0})->Args({4, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_EncodeOnly)->ArgName("movie")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeakMemory)->ArgName("pages")->Arg(100)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
