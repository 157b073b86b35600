// The conversion end to end on a generated movie (550 x 400 stage, drawn at
// 1100 x 800): frames per second, and where the time goes. The stages are
// timed inside the same conversion by wrapping the real player and PDF
// facade: drawing (the player's capture of a frame), JPEG encoding (saving
// the captured picture), PDF work (page and image operations) and writing
// the file.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/clear_memory.h"
#include "app/collaborators.h"
#include "app/conversion_driver.h"
#include "app/flash_player_adapter.h"
#include "app/pdf_facade_adapter.h"
#include "examples/demo_movie.h"
#include "examples/document_movie.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StageTimes {
  double drawing = 0, jpeg = 0, pdf = 0, writing = 0;
};

// Adds the time of one call to a stage.
class Timed {
 public:
  explicit Timed(double& total) : total_(total), start_(Clock::now()) {}
  ~Timed() { total_ += std::chrono::duration<double>(Clock::now() - start_).count(); }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  double& total_;
  Clock::time_point start_;
};

class TimedPicture : public app::FramePicture {
 public:
  TimedPicture(std::unique_ptr<app::FramePicture> inner, StageTimes& times) : inner_(std::move(inner)), times_(times) {}
  void SaveToStream(app::ByteStream& stream) const override {
    Timed timed(times_.jpeg);
    inner_->SaveToStream(stream);
  }

 private:
  std::unique_ptr<app::FramePicture> inner_;
  StageTimes& times_;
};

class TimedPlayer : public app::MoviePlayer {
 public:
  explicit TimedPlayer(StageTimes& times) : inner_(app::CreateFlashPlayer()), times_(times) {}
  void SetMovie(const std::u16string& path) override {
    Timed timed(times_.drawing);
    inner_->SetMovie(path);
  }
  void SetWidth(std::int32_t width) override { inner_->SetWidth(width); }
  std::int32_t Width() const override { return inner_->Width(); }
  void SetHeight(std::int32_t height) override { inner_->SetHeight(height); }
  std::int32_t Height() const override { return inner_->Height(); }
  void SetControlProperty(std::int32_t dispId, std::int32_t value) override {
    Timed timed(times_.drawing);
    inner_->SetControlProperty(dispId, value);
  }
  std::unique_ptr<app::FramePicture> CaptureFrameJpeg() override {
    Timed timed(times_.drawing);
    return std::make_unique<TimedPicture>(inner_->CaptureFrameJpeg(), times_);
  }
  void DrawFrameVectors(cairo_t* cr, double islandScale) override {
    Timed timed(times_.drawing);
    inner_->DrawFrameVectors(cr, islandScale);
  }
  bool ShowsLastCapture() const override { return inner_->ShowsLastCapture(); }
  // The text comes from the drawing already done: it counts as PDF work.
  app::FrameText CapturedFrameText() const override { return inner_->CapturedFrameText(); }
  void SetFrameTextWanted(bool wanted) override { inner_->SetFrameTextWanted(wanted); }
  std::vector<std::string> MovieWarnings() const override { return inner_->MovieWarnings(); }
  void SetJpegQuality(int quality) override { inner_->SetJpegQuality(quality); }

 private:
  std::unique_ptr<app::MoviePlayer> inner_;
  StageTimes& times_;
};

class TimedFacade : public app::PdfFacade {
 public:
  explicit TimedFacade(StageTimes& times) : inner_(app::CreatePdfFacade()), times_(times) {}
  std::int32_t SetPageSize(double width, double height) override { return Pdf([&] { return inner_->SetPageSize(width, height); }); }
  std::int32_t SetOriginCorner(std::int32_t corner) override { return Pdf([&] { return inner_->SetOriginCorner(corner); }); }
  std::int32_t SetImageImportMode(std::int32_t mode) override { return Pdf([&] { return inner_->SetImageImportMode(mode); }); }
  std::int32_t SetSpillTarget(const std::u16string& path) override { return Pdf([&] { return inner_->SetSpillTarget(path); }); }
  std::int32_t AddPages(std::int32_t count) override { return Pdf([&] { return inner_->AddPages(count); }); }
  std::int32_t SetCurrentPage(std::int32_t page) override { return Pdf([&] { return inner_->SetCurrentPage(page); }); }
  std::int32_t ImportImage(app::ByteStream&& stream, std::int32_t options) override {
    return Pdf([&] { return inner_->ImportImage(std::move(stream), options); });
  }
  std::int32_t SetCurrentImage(std::int32_t handle) override { return Pdf([&] { return inner_->SetCurrentImage(handle); }); }
  std::int32_t PlaceImage(double left, double top, double width, double height) override {
    return Pdf([&] { return inner_->PlaceImage(left, top, width, height); });
  }
  std::int32_t PlaceInvisibleText(const app::FrameText& text) override {
    return Pdf([&] { return inner_->PlaceInvisibleText(text); });
  }
  std::int32_t WriteToFile(const std::u16string& path) override {
    Timed timed(times_.writing);
    return inner_->WriteToFile(path);
  }
  void SetInfoEntry(const std::string& key, const std::u16string& value) override {
    Pdf([&] {
      inner_->SetInfoEntry(key, value);
      return 1;
    });
  }

 private:
  template <typename Call>
  std::int32_t Pdf(Call call) {
    Timed timed(times_.pdf);
    return call();
  }

  std::unique_ptr<app::PdfFacade> inner_;
  StageTimes& times_;
};

void BM_ConvertMovie(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  testsupport::TempDir dir;
  const std::string movie = dir.File("movie.swf");
  const std::string pdf = dir.File("movie.pdf");
  testsupport::WriteFile(movie, demo::DemoMovie(frames));

  StageTimes times;
  double total = 0;
  app::ConversionCollaborators collaborators;
  collaborators.createFacade = [&] { return std::make_unique<TimedFacade>(times); };
  collaborators.createPlayer = [&] { return std::make_unique<TimedPlayer>(times); };
  collaborators.startClearMemory = [] { app::TClearMemory::Create(false); };
  // One thread, every frame stored: the stages are timed one after the
  // other on the calling thread (pipeline_bench compares the threads).
  app::ConversionOptions options;
  options.threads = 1;
  options.deduplicate = false;
  for (auto _ : state) {
    Timed timed(total);
    app::RunConversion(movie, pdf, collaborators, nullptr, options);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["frames_per_second"] = benchmark::Counter(frames * runs / total);
  state.counters["drawing_%"] = 100 * times.drawing / total;
  state.counters["jpeg_%"] = 100 * times.jpeg / total;
  state.counters["pdf_%"] = 100 * times.pdf / total;
  state.counters["writing_%"] = 100 * times.writing / total;
}

BENCHMARK(BM_ConvertMovie)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The 300-page document movie (a page of embedded-font text per frame)
// converted without (0) and with (1) the invisible text layer: what the
// layer adds to a conversion is the ratio of the two.
// Converts the 300-page document movie with `options` as often as the
// state asks; the size of the PDF written becomes the counter pdf_bytes.
void ConvertDocumentMovie(benchmark::State& state, const app::ConversionOptions& options) {
  if (document::FindTextFontFile().empty()) {
    state.SkipWithError("no installed font to take glyph outlines from");
    return;
  }
  testsupport::TempDir dir;
  const std::string movie = dir.File("document.swf");
  const std::string pdf = dir.File("document.pdf");
  document::DocumentOptions document;
  document.pages = 300;
  testsupport::WriteFile(movie, document::DocumentMovie(document));
  app::ConversionCollaborators collaborators;
  collaborators.createFacade = app::CreatePdfFacade;
  collaborators.createPlayer = app::CreateFlashPlayer;
  collaborators.startClearMemory = [] { app::TClearMemory::Create(false); };
  for (auto _ : state) app::RunConversion(movie, pdf, collaborators, nullptr, options);
  state.SetItemsProcessed(state.iterations() * document.pages);
  state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(pdf));
}

void BM_ConvertDocument(benchmark::State& state) {
  app::ConversionOptions options;
  options.textLayer = state.range(0) != 0;
  ConvertDocumentMovie(state, options);
}
BENCHMARK(BM_ConvertDocument)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The 300-page document movie converted as the default conversion makes it
// (0: pictures with the text layer, every core encoding) and as vector
// pages (1), wall time and the PDF's size: vector pages against picture
// pages is the ratio of the two, taken from one run.
void BM_ConvertDocumentPages(benchmark::State& state) {
  app::ConversionOptions options;
  options.vector = state.range(0) != 0;
  ConvertDocumentMovie(state, options);
}
BENCHMARK(BM_ConvertDocumentPages)
    ->Arg(0)->Arg(1)->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
