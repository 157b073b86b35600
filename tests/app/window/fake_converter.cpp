#include "tests/app/window/fake_converter.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace windowtest {

gui::TMovieConverter TFakeConverter::Function() {
  return [this](const std::string& swfPath, const std::string& pdfPath,
                app::ConversionObserver* observer) { Convert(swfPath, pdfPath, observer); };
}

std::string TFakeConverter::SwfPath() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FSwfPath;
}

std::string TFakeConverter::PdfPath() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPdfPath;
}

std::thread::id TFakeConverter::Thread() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FThread;
}

template <class Condition>
bool TFakeConverter::WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TFakeConverter::Convert(const std::string& swfPath, const std::string& pdfPath,
                             app::ConversionObserver* observer) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FSwfPath = swfPath;
    FPdfPath = pdfPath;
    FThread = std::this_thread::get_id();
  }
  ++FCalls;
  if (!observer) throw std::logic_error("the window passed no observer");

  switch (mode) {
    case TMode::Write:
      for (int frame = 1; frame <= frames; ++frame) observer->FrameDone(frame, frames);
      break;
    case TMode::Fail:
      observer->FrameDone(1, frames);
      throw std::runtime_error(failure);
    case TMode::WaitForCancel:
      observer->FrameDone(1, frames);
      if (!WaitFor([&] { return observer->CancelRequested(); })) {
        throw std::runtime_error("the fake converter was never asked to stop");
      }
      FSawCancel = true;
      throw app::ConversionCancelled();
    case TMode::WaitForRelease:
      for (int frame = 1; frame <= releaseAfter; ++frame) observer->FrameDone(frame, frames);
      if (!WaitFor([&] { return FReleased.load(); })) {
        throw std::runtime_error("the fake converter was never released");
      }
      for (int frame = releaseAfter + 1; frame <= frames; ++frame) {
        observer->FrameDone(frame, frames);
      }
      break;
  }
  std::ofstream(pdfPath, std::ios::binary) << kWritten;
}

}  // namespace windowtest
