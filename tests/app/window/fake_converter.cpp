/*
 * Provides a test converter. Function wraps Convert in a gui::TMovieConverter callable bound to
 * this object, so the object must outlive any window holding that callable. Convert records each
 * call under FMutex, picks a mode by the movie's file name or falls back to `mode`, and reports
 * frames to the observer. Depending on the mode, it then throws, waits, or writes kWritten at the
 * PDF path. The accessors copy the call list under the same mutex, so the test thread can read it
 * while a worker thread converts.
 */
#include "tests/app/window/fake_converter.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace windowtest {

gui::TMovieConverter TFakeConverter::Function() {
  return [this](const std::string& swfPath, const std::string& pdfPath, const app::ConversionOptions& options,
                app::ConversionObserver* observer) { return Convert(swfPath, pdfPath, options, observer); };
}

int TFakeConverter::Calls() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<int>(FCalls.size());
}

std::vector<TFakeConverter::TCall> TFakeConverter::CallList() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FCalls;
}

TFakeConverter::TCall TFakeConverter::LastCall() const {
  std::lock_guard<std::mutex> lock(FMutex);
  // With no calls yet, this returns a default TCall: empty paths and a default-constructed thread
  // id.
  return FCalls.empty() ? TCall{} : FCalls.back();
}

template <class Condition>
bool TFakeConverter::WaitFor(Condition condition) {
  // Polls every millisecond for up to ten seconds, so a window that never cancels or releases
  // fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

app::ConversionResult TFakeConverter::Convert(const std::string& swfPath, const std::string& pdfPath,
                                              const app::ConversionOptions& options,
                                              app::ConversionObserver* observer) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // Recorded before the observer check, so even a call without an observer appears in Calls().
    FCalls.push_back({swfPath, pdfPath, options, std::this_thread::get_id()});
  }
  if (!observer) throw std::logic_error("the window passed no observer");

  // The lookup uses the file name only; for example, a swfPath of /tmp/x/two.swf looks up
  // "two.swf" in modeFor.
  const auto chosen = modeFor.find(std::filesystem::path(swfPath).filename().string());
  switch (chosen == modeFor.end() ? mode : chosen->second) {
    case TMode::Write:
      for (int frame = 1; frame <= frames; ++frame) observer->FrameDone(frame, frames);
      break;
    case TMode::Fail:
      observer->FrameDone(1, frames);
      // Throws before the write at the end of the method, so no PDF is written.
      throw std::runtime_error(failure);
    case TMode::WaitForCancel:
      observer->FrameDone(1, frames);
      if (!WaitFor([&] { return observer->CancelRequested(); })) {
        throw std::runtime_error("the fake converter was never asked to stop");
      }
      // Set only after the observer reported a cancel request; the flag is never reset, so it
      // stays true for later calls.
      FSawCancel = true;
      throw app::ConversionCancelled();
    case TMode::WaitForRelease:
      // With frames 4 and releaseAfter 2, frames 1 and 2 are reported, the worker blocks until
      // Release(), and then frames 3 and 4 follow.
      for (int frame = 1; frame <= releaseAfter; ++frame) observer->FrameDone(frame, frames);
      if (!WaitFor([&] { return FReleased.load(); })) {
        throw std::runtime_error("the fake converter was never released");
      }
      for (int frame = releaseAfter + 1; frame <= frames; ++frame) {
        observer->FrameDone(frame, frames);
      }
      break;
  }
  // Only the Write and WaitForRelease paths reach this line; opening the stream truncates any file
  // already at pdfPath.
  std::ofstream(pdfPath, std::ios::binary) << kWritten;
  app::ConversionResult result;
  result.pages = frames;
  result.warnings = warnings;
  return result;
}

}  // namespace windowtest
