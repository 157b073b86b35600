#pragma once

// The conversion of one movie into one PDF, as the window and the command
// line start it.

#include <stdexcept>
#include <string>

namespace app {

// Told about progress between frames, and asked whether to stop. Both are
// called on the converting thread.
class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;
  // `done` frames of `total` have been captured and placed.
  virtual void FrameDone(int done, int total) { (void)done, (void)total; }
  // True stops the conversion before the next frame; nothing is written.
  virtual bool CancelRequested() { return false; }
};

// Raised when the observer asked to stop; distinct from every failure.
class ConversionCancelled : public std::runtime_error {
 public:
  ConversionCancelled() : std::runtime_error("conversion cancelled") {}
};

// Turns the movie at swfPath into a PDF at pdfPath with one page per frame.
// Paths are UTF-8. Any failure raises an error (std::exception) whose text
// names the file and the reason; no file is written then.
void ConvertMovieToPdf(const std::string& swfPath, const std::string& pdfPath,
                       ConversionObserver* observer = nullptr);

}  // namespace app
