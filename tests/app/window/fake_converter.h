#pragma once

// A converter standing in for the real one: it records how it was called,
// reports frames, and writes, fails or waits as a test tells it.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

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

  TMode mode = TMode::Write;
  int frames = 3;
  int releaseAfter = 1;
  std::string failure;

  gui::TMovieConverter Function();
  void Release() { FReleased = true; }

  int Calls() const { return FCalls; }
  std::string SwfPath() const;
  std::string PdfPath() const;
  std::thread::id Thread() const;
  bool SawCancel() const { return FSawCancel; }

  static constexpr const char* kWritten = "%PDF-1.4\n% written by the fake converter\n";

 private:
  void Convert(const std::string& swfPath, const std::string& pdfPath,
               app::ConversionObserver* observer);
  // Waits up to ten seconds for `condition`.
  template <class Condition>
  static bool WaitFor(Condition condition);

  mutable std::mutex FMutex;
  std::string FSwfPath;
  std::string FPdfPath;
  std::thread::id FThread;
  std::atomic<int> FCalls{0};
  std::atomic<bool> FReleased{false};
  std::atomic<bool> FSawCancel{false};
};

}  // namespace windowtest
