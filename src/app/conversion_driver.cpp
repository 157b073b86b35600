#include "app/conversion_driver.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/conversion_options.h"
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

std::string FrameText(std::int32_t frame, const std::string& swfPath) {
  return "frame " + std::to_string(frame) + " of " + swfPath;
}

// One pass of the frame loop: capture frame `frame`, put it on page `page`
// where the layout says.
void ConvertFrame(std::int32_t frame, std::int32_t page, const PageLayout& layout, MoviePlayer& player,
                  PdfFacade& library, const std::string& swfPath) {
  // Declared in this order so that on an error the stream goes first, then
  // the picture, as on the normal path.
  std::unique_ptr<FramePicture> picture;
  ByteStream stream;
  player.SetControlProperty(kDispIdFrameNum, frame);
  picture = player.CaptureFrameJpeg();
  if (!picture) throw ConversionError(FrameText(frame, swfPath) + ": the player gave no picture");
  picture->SaveToStream(stream);
  library.SetCurrentPage(page);
  const std::int32_t handle = library.ImportImage(stream, kImportOptions);
  if (handle == 0) {
    throw ConversionError(FrameText(frame, swfPath) + ": the captured picture could not be imported into the PDF");
  }
  library.SetCurrentImage(handle);
  if (library.PlaceImage(layout.left, layout.top, layout.width, layout.height) == 0) {
    throw ConversionError(FrameText(frame, swfPath) + ": the captured picture could not be placed on page " +
                          std::to_string(page));
  }
  ByteStream().swap(stream);  // releases the bytes now, not at scope end
  picture.reset();
}

// The movie's file name without its directories.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The document's information entries: the given ones, the title defaulting
// to the movie's file name. Empty entries are left out.
void SetDocumentInfo(PdfFacade& library, const DocumentInfo& info, const std::string& swfPath) {
  const std::pair<const char*, std::string> entries[] = {
      {"Title", info.title.empty() ? FileNameOf(swfPath) : info.title},
      {"Author", info.author},
      {"Subject", info.subject},
      {"Keywords", info.keywords},
  };
  for (const auto& [key, value] : entries) {
    if (!value.empty()) library.SetInfoEntry(key, platform::Utf8ToUtf16(value));
  }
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

  std::unique_ptr<PdfFacade> library = collaborators.createFacade();
  SetDocumentInfo(*library, options.info, swfPath);
  std::unique_ptr<MoviePlayer> player = collaborators.createPlayer();
  player->SetMovie(moviePath);
  player->SetWidth(PlayerLength(header.Xmin, header.Xmax));
  player->SetHeight(PlayerLength(header.Ymin, header.Ymax));
  player->SetControlProperty(kDispIdScaleMode, kScaleModeFill);
  if (jpegQuality != kDefaultJpegQuality) player->SetJpegQuality(jpegQuality);
  const PageLayout layout = LayoutFor(options.pageSize, player->Width(), player->Height());
  library->SetPageSize(layout.pageWidth, layout.pageHeight);
  library->SetOriginCorner(kTopLeftCorner);
  library->SetImageImportMode(kImportMode);
  library->AddPages(pageCount - 1);

  for (std::int32_t index = 0; index < pageCount; ++index) {
    if (observer && observer->CancelRequested()) throw ConversionCancelled();
    ConvertFrame(frames[static_cast<std::size_t>(index)], index + 1, layout, *player, *library, swfPath);
    collaborators.startClearMemory();
    if (observer) observer->FrameDone(index + 1, pageCount);
  }

  ConversionResult result;
  result.warnings = player->MovieWarnings();
  if (frameCount == 0) result.warnings.push_back("the header claims no frames; the PDF has one blank page");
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
