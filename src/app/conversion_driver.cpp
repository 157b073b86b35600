#include "app/conversion_driver.h"

#include <cerrno>
#include <cstring>
#include <memory>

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

// One pass of the frame loop: capture frame `frame`, put it on its page.
void ConvertFrame(std::int32_t frame, MoviePlayer& player, PdfFacade& library, const std::string& swfPath) {
  // Declared in this order so that on an error the stream goes first, then
  // the picture, as on the normal path.
  std::unique_ptr<FramePicture> picture;
  ByteStream stream;
  player.SetControlProperty(kDispIdFrameNum, frame);
  picture = player.CaptureFrameJpeg();
  if (!picture) throw ConversionError(FrameText(frame, swfPath) + ": the player gave no picture");
  picture->SaveToStream(stream);
  library.SetCurrentPage(frame + 1);
  const std::int32_t handle = library.ImportImage(stream, kImportOptions);
  if (handle == 0) {
    throw ConversionError(FrameText(frame, swfPath) + ": the captured picture could not be imported into the PDF");
  }
  library.SetCurrentImage(handle);
  if (library.PlaceImage(0, 0, player.Width(), player.Height()) == 0) {
    throw ConversionError(FrameText(frame, swfPath) + ": the captured picture could not be placed on page " +
                          std::to_string(frame + 1));
  }
  ByteStream().swap(stream);  // releases the bytes now, not at scope end
  picture.reset();
}

}  // namespace

std::int32_t PlayerLength(std::int32_t from, std::int32_t to) {
  // The difference wraps as a 32-bit subtraction would; C++ division
  // truncates toward zero.
  const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
  return difference / 10;
}

ConversionResult RunConversion(const std::string& swfPath, const std::string& pdfPath,
                               const ConversionCollaborators& collaborators, ConversionObserver* observer,
                               const ConversionOptions& options) {
  (void)options;  // honoured option by option as the conversion learns them
  const std::u16string moviePath = PathToUtf16(swfPath);
  const std::u16string documentPath = PathToUtf16(pdfPath);

  const swf::TSWFHeader header = swf::LoadSwfHeader(swfPath);
  const std::int32_t frameCount = header.FrameCount;

  std::unique_ptr<PdfFacade> library = collaborators.createFacade();
  std::unique_ptr<MoviePlayer> player = collaborators.createPlayer();
  player->SetMovie(moviePath);
  player->SetWidth(PlayerLength(header.Xmin, header.Xmax));
  player->SetHeight(PlayerLength(header.Ymin, header.Ymax));
  player->SetControlProperty(kDispIdScaleMode, kScaleModeFill);
  library->SetPageSize(player->Width(), player->Height());
  library->SetOriginCorner(kTopLeftCorner);
  library->SetImageImportMode(kImportMode);
  library->AddPages(frameCount - 1);

  for (std::int32_t frame = 0; frame < frameCount; ++frame) {
    if (observer && observer->CancelRequested()) throw ConversionCancelled();
    ConvertFrame(frame, *player, *library, swfPath);
    collaborators.startClearMemory();
    if (observer) observer->FrameDone(frame + 1, frameCount);
  }

  ConversionResult result;
  result.warnings = player->MovieWarnings();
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
  result.pages = frameCount > 0 ? frameCount : 1;  // the document starts with one page
  return result;
}

}  // namespace app
