#pragma once

// The conversion of one movie into one PDF, as the window and the command
// line start it.

#include <stdexcept>
#include <string>
#include <vector>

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

// How big each page is.
enum class PageSize {
  kDouble,  // the player's size in points: twice the stage (the default)
  kStage,   // the stage's own size in points, the same pixels on the page
  kA4,      // 595 x 842 points, the frame fitted and centred; landscape
            // (842 x 595) for a frame wider than high
  kLetter,  // 612 x 792 points, likewise (792 x 612 in landscape)
};

// Frames first..last of the movie, counted from 1 like page numbers; last
// below first (kToEnd) runs to the movie's last frame.
struct FrameRange {
  static constexpr int kToEnd = 0;
  int first = 1;
  int last = kToEnd;
};

// The document's information entries, UTF-8. Empty entries are left out,
// except the title, which defaults to the movie's file name.
struct DocumentInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
};

// Choices a user may make about one conversion. The defaults give the
// conversion the window has always made.
struct ConversionOptions {
  int jpegQuality = 90;  // 1..100
  PageSize pageSize = PageSize::kDouble;
  std::vector<FrameRange> frames;  // empty: every frame
  DocumentInfo info;
  bool textLayer = true;  // invisible, searchable text over each page
  bool vector = false;    // pages drawn as PDF graphics instead of pictures
};

// What a finished conversion reports besides its file.
struct ConversionResult {
  int pages = 0;
  // What the movie holds that could not be read or drawn (damaged or
  // skipped tags, data missing at its end, video frames that do not
  // decode): the PDF shows the rest.
  std::vector<std::string> warnings;
};

// Turns the movie at swfPath into a PDF at pdfPath with one page per frame.
// Paths are UTF-8. Any failure raises an error (std::exception) whose text
// names the file and the reason; no file is written then.
ConversionResult ConvertMovieToPdf(const std::string& swfPath, const std::string& pdfPath,
                                   const ConversionOptions& options, ConversionObserver* observer = nullptr);

// The conversion with every option at its default.
inline ConversionResult ConvertMovieToPdf(const std::string& swfPath, const std::string& pdfPath,
                                          ConversionObserver* observer = nullptr) {
  return ConvertMovieToPdf(swfPath, pdfPath, ConversionOptions{}, observer);
}

}  // namespace app
