#pragma once

// The operations the conversion driver calls on its collaborators: the PDF
// library facade, the Flash player component and the working-set trimming
// worker. The driver depends on these interfaces alone; adapters wrap the
// real facade and player, which know nothing of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// A growable in-memory byte stream holding one picture file.
using ByteStream = std::string;

// Dispatch ids of the player's control properties the driver sets.
inline constexpr std::int32_t kDispIdFrameNum = 107;
inline constexpr std::int32_t kDispIdScaleMode = 120;

// The PDF library facade holding one new document of one page, page 1
// selected. Results are the facade's: 1 (or a handle, or a page count) for
// success, 0 for failure. Destroying it releases the facade and its documents.
class PdfFacade {
 public:
  virtual ~PdfFacade() = default;
  virtual std::int32_t SetPageSize(double width, double height) = 0;
  virtual std::int32_t SetOriginCorner(std::int32_t corner) = 0;
  virtual std::int32_t SetImageImportMode(std::int32_t mode) = 0;
  virtual std::int32_t AddPages(std::int32_t count) = 0;
  virtual std::int32_t SetCurrentPage(std::int32_t pageNumber) = 0;
  // Takes its own copy of the bytes: the stream may be emptied on return.
  virtual std::int32_t ImportImage(const ByteStream& stream, std::int32_t options) = 0;
  virtual std::int32_t SetCurrentImage(std::int32_t handle) = 0;
  virtual std::int32_t PlaceImage(double left, double top, double width, double height) = 0;
  // Writes the whole document to the path, replacing any file there.
  virtual std::int32_t WriteToFile(const std::u16string& path) = 0;
  // Sets one entry of the document's information ("Title", "Author",
  // "Subject", "Keywords", ...), which its metadata packet repeats.
  virtual void SetInfoEntry(const std::string& key, const std::u16string& value) = 0;
};

// A captured frame; saving it writes one complete JPEG file into a stream.
class FramePicture {
 public:
  virtual ~FramePicture() = default;
  virtual void SaveToStream(ByteStream& stream) const = 0;
};

// The Flash player component: no window, draws only when asked. Any
// operation may raise an error, which ends the conversion. Destroying it
// releases the player, its control and its bitmaps.
class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  virtual void SetMovie(const std::u16string& path) = 0;
  virtual void SetWidth(std::int32_t width) = 0;
  virtual std::int32_t Width() const = 0;
  virtual void SetHeight(std::int32_t height) = 0;
  virtual std::int32_t Height() const = 0;
  virtual void SetControlProperty(std::int32_t dispId, std::int32_t value) = 0;
  // A new picture of the player's size showing the current frame.
  virtual std::unique_ptr<FramePicture> CaptureFrameJpeg() = 0;
  // What the player found damaged or left out in the movie it plays
  // (skipped tags, data missing at its end, and what drawing the frames so
  // far could not draw, such as video frames that do not decode); it shows
  // the rest.
  virtual std::vector<std::string> MovieWarnings() const = 0;
  // The JPEG quality (1..100) of the pictures captured from now on; 90
  // until set.
  virtual void SetJpegQuality(int quality) = 0;
};

// How the driver obtains its collaborators, one set per conversion.
struct ConversionCollaborators {
  std::function<std::unique_ptr<PdfFacade>()> createFacade;
  std::function<std::unique_ptr<MoviePlayer>()> createPlayer;
  // Starts one working-set trimming worker that runs and ends by itself.
  std::function<void()> startClearMemory;
};

}  // namespace app
