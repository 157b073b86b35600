#pragma once

// The conversion of one movie into one PDF, as the window and the command
// line start it.

#include <stdexcept>
#include <string>
#include <string_view>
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
// except the title, which defaults to the movie's file name (for vector
// pages, to the title the movie's metadata gives, when it gives one).
struct DocumentInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
};

// Pixels per point of the pictures a vector page holds where only pixels
// will do: twice the page's points, as sharp as the default conversion's
// pages.
inline constexpr double kDefaultIslandResolution = 2.0;
inline constexpr double kMinIslandResolution = 0.25;
inline constexpr double kMaxIslandResolution = 16.0;

// Choices a user may make about one conversion. The defaults give the
// conversion the window has always made.
struct ConversionOptions {
  int jpegQuality = 90;  // 1..100
  PageSize pageSize = PageSize::kDouble;
  std::vector<FrameRange> frames;  // empty: every frame
  DocumentInfo info;
  bool textLayer = true;  // invisible, searchable text over each page
  bool vector = false;    // pages drawn as PDF graphics instead of pictures
  // With `vector`: the pixels per point of the page at which what only
  // pixels can show (filters, some blend modes) is drawn as pictures.
  double islandResolution = kDefaultIslandResolution;
  bool scriptTraces = false;  // the scripts' trace() lines among the warnings
  // Threads of one conversion: 1 does everything on the calling thread;
  // N > 1 encodes the pages' pictures on N worker threads while the
  // calling thread plays and draws the movie; 0 takes the number of cores,
  // the calling thread counting as one (cores − 1 workers).
  // The PDF is the same byte for byte whatever the number.
  int threads = 0;
  // Optimised Huffman tables in the pages' JPEG pictures: smaller files,
  // still baseline JPEG, the same pixels.
  bool optimizeJpeg = false;
  // A frame that shows exactly the picture of an earlier one reuses that
  // picture's image in the PDF instead of storing it again; pages look
  // the same either way.
  bool deduplicate = true;
};

// How ConversionResult::warnings marks what came from the movie's scripts.
inline constexpr std::string_view kScriptWarningPrefix = "script: ";
inline constexpr std::string_view kScriptTracePrefix = "trace: ";

// What a finished conversion reports besides its file.
struct ConversionResult {
  int pages = 0;
  // What the movie holds that could not be read or drawn (damaged or
  // skipped tags, data missing at its end, video frames that do not
  // decode): the PDF shows the rest. Then what its scripts reported
  // ("script: " and the warning: a budget spent, an error nothing caught,
  // a file or network not reached) and, with scriptTraces, their trace()
  // lines ("trace: " and the line).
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
