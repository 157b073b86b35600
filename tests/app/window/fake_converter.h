#pragma once

// A converter standing in for the real one: it records how it was called,
// reports frames, and writes, fails or waits as a test tells it, movie by
// movie.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window/conversion_run.h"

namespace windowtest {

class TFakeConverter {
 public:
  enum class TMode {
    Write,           // reports every frame, then writes a small file at the PDF path
    Fail,            // raises `failure` after the first frame, writing nothing
    WaitForCancel,   // reports one frame, then waits until asked to stop
    WaitForRelease,  // reports `releaseAfter` frames, waits for Release(), then writes
  };

  // One conversion as the window asked for it.
  struct TCall {
    std::string swfPath;
    std::string pdfPath;
    app::ConversionOptions options;
    std::thread::id thread;
  };

  TMode mode = TMode::Write;
  // Modes for single movies, by file name, instead of `mode`.
  std::map<std::string, TMode> modeFor;
  int frames = 3;
  int releaseAfter = 1;
  std::string failure;
  // What a written PDF's movie held that could not be read.
  std::vector<std::string> warnings;

  gui::TMovieConverter Function();
  void Release() { FReleased = true; }

  int Calls() const;
  std::vector<TCall> CallList() const;
  // The last call; empty when there was none.
  TCall LastCall() const;
  bool SawCancel() const { return FSawCancel; }

  static constexpr const char* kWritten = "%PDF-1.4\n% written by the fake converter\n";

 private:
  app::ConversionResult Convert(const std::string& swfPath, const std::string& pdfPath,
                                const app::ConversionOptions& options, app::ConversionObserver* observer);
  // Waits up to ten seconds for `condition`.
  template <class Condition>
  static bool WaitFor(Condition condition);

  mutable std::mutex FMutex;
  std::vector<TCall> FCalls;
  std::atomic<bool> FReleased{false};
  std::atomic<bool> FSawCancel{false};
};

}  // namespace windowtest
