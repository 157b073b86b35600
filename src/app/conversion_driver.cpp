#include "app/conversion_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/conversion_options.h"
#include "app/encoding_pool.h"
#include "app/repeated_pictures.h"
#include "app/vector_document.h"
#include "platform/utf16.h"
#include "swf/swf_header.h"

namespace app {

namespace {

// Origin corner 1: (0, 0) is the page's top left corner, y grows downwards.
constexpr std::int32_t kTopLeftCorner = 1;
constexpr std::int32_t kScaleModeFill = 1;
constexpr std::int32_t kImportOptions = 0;
constexpr std::int32_t kImportMode = 0;

// The facade and the player take UTF-16 paths. A name that is not UTF-8
// would reach them altered and name another file, so it is refused.
std::u16string PathToUtf16(const std::string& path) {
  std::u16string wide = platform::Utf8ToUtf16(path);
  if (platform::Utf16ToUtf8(wide) != path) {
    throw ConversionError(path + ": file name is not valid UTF-8");
  }
  return wide;
}

std::string FrameName(std::int32_t frame, const std::string& swfPath) {
  return "frame " + std::to_string(frame) + " of " + swfPath;
}

// Where a frame goes on its page.
struct FramePlacement {
  PageLayout layout;
  std::int32_t pictureWidth = 0, pictureHeight = 0;  // the player's pixels
  bool textLayer = true;
};

// The frame's text moved from the picture's pixels to where the picture
// lies on the page.
FrameText TextOnPage(FrameText text, const FramePlacement& placement) {
  if (placement.pictureWidth <= 0 || placement.pictureHeight <= 0) return {};
  const PageLayout& layout = placement.layout;
  pdf::StretchAndShift(text, layout.width / placement.pictureWidth, layout.height / placement.pictureHeight, layout.left,
                  layout.top);
  return text;
}

// The frame loop: the calling thread sets each frame and captures it, the
// encoding pool digests and saves the pictures, and the pages are filled
// strictly in frame order through the facade, as the one-thread loop fills
// them. A frame whose picture is one the document already holds shows
// that image instead of a new one: decided in frame order by the workers
// (RepeatedPictures) before they would encode it, or at once on the
// calling thread when the player says nothing changed since the last
// capture.
class FrameLoop {
 public:
  struct Settings {
    int workers = 0;
    bool deduplicate = true;
    std::int32_t pageCount = 0;
  };

  FrameLoop(const Settings& settings, const FramePlacement& placement, MoviePlayer& player, PdfFacade& library,
            const ConversionCollaborators& collaborators, ConversionObserver* observer, const std::string& swfPath)
      : settings_(settings),
        placement_(placement),
        player_(player),
        library_(library),
        collaborators_(collaborators),
        observer_(observer),
        swfPath_(swfPath),
        handles_(static_cast<std::size_t>(std::max(settings.pageCount, 0)), 0),
        inFlight_(settings.workers <= 0 ? 1 : kFramesInFlightPerWorker * static_cast<std::size_t>(settings.workers)),
        pool_(settings.workers) {}

  // Shows `frame` and queues its page (the next page in order); fills the
  // oldest queued pages once more than a few frames are in flight.
  void Capture(std::int32_t frame) {
    const std::size_t job = nextJob_++;
    player_.SetControlProperty(kDispIdFrameNum, frame);
    if (settings_.deduplicate && lastCapture_ && player_.ShowsLastCapture()) {
      Queue({frame, job, *lastCapture_, nullptr, {}, {}});
      return;
    }
    std::shared_ptr<const FramePicture> picture = player_.CaptureFrameJpeg();
    if (!picture) throw ConversionError(FrameName(frame, swfPath_) + ": the player gave no picture");
    lastCapture_ = job;
    std::future<EncodedFrame> encoded = Encode(picture, job);
    Queue({frame, job, job, std::move(picture), std::move(encoded), {}});
  }

  // Fills every page still queued; a cancellation asked for meanwhile
  // stops it between two pages.
  void Finish() {
    while (!queue_.empty()) {
      if (observer_ && observer_->CancelRequested()) throw ConversionCancelled();
      PlaceOldest();
    }
  }

 private:
  // Frames between capture and placement per encoding worker: enough to
  // keep every worker busy while the next frame is drawn, few enough that
  // memory does not grow with the movie.
  static constexpr std::size_t kFramesInFlightPerWorker = 2;

  struct Page {
    std::int32_t frame;
    std::size_t job;    // position in frame order, from 0
    std::size_t shows;  // the job whose image the page shows when it has no picture of its own
    // The page's own picture, released once the page is filled; null when
    // the frame was not captured.
    std::shared_ptr<const FramePicture> picture;
    std::future<EncodedFrame> encoded;  // of the picture
    FrameText text;  // shown invisibly over the picture; empty without the text layer
  };

  // The work on a captured picture: recognising it among earlier ones,
  // otherwise encoding it.
  std::future<EncodedFrame> Encode(std::shared_ptr<const FramePicture> picture, std::size_t job) {
    std::optional<std::size_t> order;  // among the pictures compared
    if (settings_.deduplicate) order = nextPicture_++;
    return pool_.Submit([this, picture = std::move(picture), order, job] {
      EncodedFrame encoded;
      if (order) encoded.repeats = repeated_.Match(*order, job, picture);
      if (!encoded.repeats) picture->SaveToStream(encoded.jpeg);
      return encoded;
    });
  }

  void Queue(Page page) {
    // A frame that was not drawn again shows what the last capture showed,
    // so the last capture's text is its text too.
    if (placement_.textLayer) page.text = TextOnPage(player_.CapturedFrameText(), placement_);
    queue_.push_back(std::move(page));
    while (queue_.size() >= inFlight_) PlaceOldest();
  }

  void PlaceOldest() {
    Page page = std::move(queue_.front());
    queue_.pop_front();
    const std::int32_t pageNumber = static_cast<std::int32_t>(page.job) + 1;
    std::int32_t& handle = handles_[page.job];
    std::optional<EncodedFrame> encoded;
    if (page.picture) encoded = page.encoded.get();  // an encoding error surfaces here, in frame order
    library_.SetCurrentPage(pageNumber);
    if (!encoded) {
      handle = handles_[page.shows];
    } else if (encoded->repeats) {
      handle = handles_[*encoded->repeats];
    } else {
      handle = library_.ImportImage(std::move(encoded->jpeg), kImportOptions);
      if (handle == 0) {
        throw ConversionError(FrameName(page.frame, swfPath_) +
                              ": the captured picture could not be imported into the PDF");
      }
    }
    library_.SetCurrentImage(handle);
    const PageLayout& layout = placement_.layout;
    if (library_.PlaceImage(layout.left, layout.top, layout.width, layout.height) == 0) {
      throw ConversionError(FrameName(page.frame, swfPath_) + ": the captured picture could not be placed on page " +
                            std::to_string(pageNumber));
    }
    if (!page.text.empty() && library_.PlaceInvisibleText(page.text) == 0) {
      throw ConversionError(FrameName(page.frame, swfPath_) + ": the frame's text could not be put on page " +
                            std::to_string(pageNumber));
    }
    page.picture.reset();
    if (collaborators_.trimWorthwhile && collaborators_.trimWorthwhile()) collaborators_.startClearMemory();
    if (observer_) observer_->FrameDone(pageNumber, settings_.pageCount);
  }

  const Settings settings_;
  const FramePlacement& placement_;
  MoviePlayer& player_;
  PdfFacade& library_;
  const ConversionCollaborators& collaborators_;
  ConversionObserver* observer_;
  const std::string& swfPath_;
  std::deque<Page> queue_;
  std::optional<std::size_t> lastCapture_;  // the job of the last frame captured
  std::size_t nextJob_ = 0;
  std::size_t nextPicture_ = 0;  // the capture order of the next picture submitted
  std::vector<std::int32_t> handles_;  // the image handle each page shows, by job
  const std::size_t inFlight_;
  RepeatedPictures repeated_;
  EncodingPool pool_;  // last: destroyed first, so no worker outlives what it uses
};

// The encoding workers a conversion of `threads` threads uses. By default
// (0) the calling thread, which draws the frames, takes one core and the
// workers the others: threads that outnumber the cores only take turns,
// and every turn costs wake-ups and cold caches (on two cores one worker
// keeps up as long as a frame takes longer to draw than to encode). One
// core does everything on the calling thread.
int EncodingWorkers(int threads) {
  if (threads == 0) return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1;
  return threads <= 1 ? 0 : threads;
}

// The movie's file name without its directories.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The document's information entries: the given ones, the title defaulting
// to `defaultTitle`. Empty entries are left out by their users.
std::vector<std::pair<const char*, std::string>> InfoEntries(const DocumentInfo& info,
                                                             const std::string& defaultTitle) {
  return {
      {"Title", info.title.empty() ? defaultTitle : info.title},
      {"Author", info.author},
      {"Subject", info.subject},
      {"Keywords", info.keywords},
  };
}

void SetDocumentInfo(PdfFacade& library, const DocumentInfo& info, const std::string& swfPath) {
  for (const auto& [key, value] : InfoEntries(info, FileNameOf(swfPath))) {
    if (!value.empty()) library.SetInfoEntry(key, platform::Utf8ToUtf16(value));
  }
}

// Starts the player on the movie at the player's size, the stage filling it.
std::unique_ptr<MoviePlayer> StartPlayer(const ConversionCollaborators& collaborators, const std::u16string& moviePath,
                                         const swf::TSWFHeader& header) {
  std::unique_ptr<MoviePlayer> player = collaborators.createPlayer();
  player->SetMovie(moviePath);
  player->SetWidth(PlayerLength(header.Xmin, header.Xmax));
  player->SetHeight(PlayerLength(header.Ymin, header.Ymax));
  player->SetControlProperty(kDispIdScaleMode, kScaleModeFill);
  return player;
}

// What the player and the movie's scripts reported, as the result lists it.
std::vector<std::string> ConversionWarnings(const MoviePlayer& player, const ConversionOptions& options,
                                            std::int32_t frameCount) {
  std::vector<std::string> warnings = player.MovieWarnings();
  for (const std::string& warning : player.ScriptWarnings())
    warnings.push_back(std::string(kScriptWarningPrefix) + warning);
  if (options.scriptTraces)
    for (const std::string& line : player.ScriptTraces()) warnings.push_back(std::string(kScriptTracePrefix) + line);
  if (frameCount == 0) warnings.push_back("the header claims no frames; the PDF has one blank page");
  return warnings;
}

// Words the document names as its maker, besides the dates.
constexpr const char* kVectorCreator = "swf2pdf " SWF2PDF_VERSION;

// The vector conversion: each selected frame drawn as graphics onto a
// recording, each recording shown on its page of the Cairo PDF. A frame
// that shows what the frame before it showed is not drawn again: its page
// shows the same recording, which the PDF holds once.
ConversionResult RunVectorConversion(const std::string& swfPath, const std::string& pdfPath,
                                     const std::u16string& moviePath, const swf::TSWFHeader& header,
                                     const std::vector<std::int32_t>& frames,
                                     const ConversionCollaborators& collaborators, ConversionObserver* observer,
                                     const ConversionOptions& options) {
  const double islandResolution = CheckedIslandResolution(options.islandResolution);
  const auto pageCount = static_cast<std::int32_t>(frames.size());
  VectorDocument document(pdfPath);
  std::unique_ptr<MoviePlayer> player = StartPlayer(collaborators, moviePath, header);
  player->SetFrameTextWanted(false);  // the pages' text is real text
  const double pictureWidth = player->Width(), pictureHeight = player->Height();
  const PageLayout layout = LayoutFor(options.pageSize, player->Width(), player->Height());
  // Island pixels per player pixel: a player pixel is layout.width /
  // pictureWidth points of the page.
  const double islandScale = pictureWidth > 0 ? islandResolution * layout.width / pictureWidth : islandResolution;

  // The movie's own title names the vector document before its file name.
  const std::string movieTitle = player->MovieTitle();
  auto entries = InfoEntries(options.info, movieTitle.empty() ? FileNameOf(swfPath) : movieTitle);
  entries.emplace_back("Creator", kVectorCreator);
  document.SetInfo(std::move(entries));
  FrameRecording last;
  for (std::int32_t index = 0; index < pageCount; ++index) {
    if (observer && observer->CancelRequested()) throw ConversionCancelled();
    const std::int32_t frame = frames[static_cast<std::size_t>(index)];
    player->SetControlProperty(kDispIdFrameNum, frame);
    if (!(options.deduplicate && last && player->ShowsLastCapture())) {
      last = NewFrameRecording(pictureWidth, pictureHeight);
      const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(last.get()), cairo_destroy);
      player->DrawFrameVectors(cr.get(), islandScale);
      const cairo_status_t status = cairo_status(cr.get());
      if (status != CAIRO_STATUS_SUCCESS)
        throw ConversionError(FrameName(frame, swfPath) + ": the frame could not be drawn: " +
                              cairo_status_to_string(status));
    }
    document.AddPage(layout, last, pictureWidth, pictureHeight);
    if (collaborators.trimWorthwhile && collaborators.trimWorthwhile()) collaborators.startClearMemory();
    if (observer) observer->FrameDone(index + 1, pageCount);
  }
  // A movie of no frames gives one blank page, as the default conversion's.
  if (pageCount == 0) document.AddPage(layout, nullptr, pictureWidth, pictureHeight);

  ConversionResult result;
  result.warnings = ConversionWarnings(*player, options, header.FrameCount);
  last.reset();
  player.reset();
  document.Commit();
  collaborators.startClearMemory();
  result.pages = pageCount > 0 ? pageCount : 1;
  return result;
}

}  // namespace

std::int32_t PlayerLength(std::int32_t from, std::int32_t to) {
  // The difference wraps as a 32-bit subtraction would; C++ division
  // truncates toward zero.
  const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
  return difference / 10;
}

void CheckPlayerSize(std::int32_t width, std::int32_t height, const std::string& swfPath) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0) {
    throw ConversionError(swfPath + ": the stage is empty or reversed (frames of " + size +
                          " pixels); a page needs a stage of at least 1 x 1 pixels");
  }
  if (std::int64_t{width} * height > kMaxFramePixels) {
    throw ConversionError(swfPath + ": the stage is too large: its frames would be " + size + " pixels, more than the " +
                          std::to_string(kMaxFramePixels) + " pixels a frame may have (a stage of 2880 x 2880 pixels)");
  }
}

ConversionResult RunConversion(const std::string& swfPath, const std::string& pdfPath,
                               const ConversionCollaborators& collaborators, ConversionObserver* observer,
                               const ConversionOptions& options) {
  const std::u16string moviePath = PathToUtf16(swfPath);
  const std::u16string documentPath = PathToUtf16(pdfPath);
  const int jpegQuality = CheckedJpegQuality(options.jpegQuality);

  const swf::TSWFHeader header = swf::LoadSwfHeader(swfPath);
  const std::int32_t frameCount = header.FrameCount;
  std::vector<std::int32_t> frames;
  try {
    frames = SelectedFrames(options.frames, frameCount);
  } catch (const OptionError& error) {
    throw ConversionError(swfPath + ": " + error.what());
  }
  const auto pageCount = static_cast<std::int32_t>(frames.size());

  CheckPlayerSize(PlayerLength(header.Xmin, header.Xmax), PlayerLength(header.Ymin, header.Ymax), swfPath);
  if (options.vector)
    return RunVectorConversion(swfPath, pdfPath, moviePath, header, frames, collaborators, observer, options);

  std::unique_ptr<PdfFacade> library = collaborators.createFacade();
  SetDocumentInfo(*library, options.info, swfPath);
  std::unique_ptr<MoviePlayer> player = StartPlayer(collaborators, moviePath, header);
  if (jpegQuality != kDefaultJpegQuality) player->SetJpegQuality(jpegQuality);
  player->SetFrameTextWanted(options.textLayer);
  FramePlacement placement;
  placement.layout = LayoutFor(options.pageSize, player->Width(), player->Height());
  placement.pictureWidth = player->Width();
  placement.pictureHeight = player->Height();
  placement.textLayer = options.textLayer;
  const PageLayout& layout = placement.layout;
  library->SetPageSize(layout.pageWidth, layout.pageHeight);
  library->SetOriginCorner(kTopLeftCorner);
  library->SetImageImportMode(kImportMode);
  library->SetSpillTarget(documentPath);
  library->AddPages(pageCount - 1);

  if (options.optimizeJpeg) player->SetJpegOptimizeCoding(true);
  {
    FrameLoop loop({EncodingWorkers(options.threads), options.deduplicate, pageCount}, placement, *player, *library,
                   collaborators, observer, swfPath);
    for (std::int32_t index = 0; index < pageCount; ++index) {
      if (observer && observer->CancelRequested()) throw ConversionCancelled();
      loop.Capture(frames[static_cast<std::size_t>(index)]);
    }
    loop.Finish();
  }

  ConversionResult result;
  result.warnings = ConversionWarnings(*player, options, frameCount);
  player.reset();
  errno = 0;
  const std::int32_t written = library->WriteToFile(documentPath);
  const int writeErrno = errno;
  library.reset();
  if (written == 0) {
    const std::string reason = writeErrno != 0 ? std::strerror(writeErrno) : "the file could not be written";
    throw ConversionError("cannot write PDF " + pdfPath + ": " + reason);
  }
  collaborators.startClearMemory();
  result.pages = pageCount > 0 ? pageCount : 1;  // the document starts with one page
  return result;
}

}  // namespace app
