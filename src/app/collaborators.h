#pragma once

// The operations the conversion driver calls on its collaborators: the PDF
// library facade, the Flash player component and the working-set trimming
// worker. The driver depends on these interfaces alone; adapters wrap the
// real facade and player, which know nothing of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include "pdf/pages/text_layer.h"

namespace app {

// A growable in-memory byte stream holding one picture file.
using ByteStream = std::string;

// The visible text of a frame, run by run (the PDF library's form of it):
// from the player, each run's matrix maps its text space (x along the
// baseline, y up from it) to the picture's pixels, from its top left
// corner with y down; given to the facade, to facade positions.
using FrameText = std::vector<pdf::TTextRun>;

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
  // The file the document will be written to: placed pictures leave
  // memory for a hidden spill file beside it, removed with the facade.
  virtual std::int32_t SetSpillTarget(const std::u16string& path) = 0;
  virtual std::int32_t AddPages(std::int32_t count) = 0;
  virtual std::int32_t SetCurrentPage(std::int32_t pageNumber) = 0;
  // Takes the bytes over: the stream is left empty on return.
  virtual std::int32_t ImportImage(ByteStream&& stream, std::int32_t options) = 0;
  virtual std::int32_t SetCurrentImage(std::int32_t handle) = 0;
  virtual std::int32_t PlaceImage(double left, double top, double width, double height) = 0;
  // Shows the text invisibly over the selected page, where its matrices
  // put it (facade positions).
  virtual std::int32_t PlaceInvisibleText(const FrameText& text) = 0;
  // Writes the whole document to the path, replacing any file there.
  virtual std::int32_t WriteToFile(const std::u16string& path) = 0;
  // Sets one entry of the document's information ("Title", "Author",
  // "Subject", "Keywords", ...), which its metadata packet repeats.
  virtual void SetInfoEntry(const std::string& key, const std::u16string& value) = 0;
};

// What identifies a picture's pixels well enough to look for it among
// earlier ones: equal pixels give equal digests; equal digests are checked
// with SamePicture.
struct PictureDigest {
  std::uint64_t low = 0, high = 0;
  bool operator==(const PictureDigest&) const = default;
};

// A captured frame; saving it writes one complete JPEG file into a stream.
// Saving may run on another thread than the capture (one thread at a time).
class FramePicture {
 public:
  virtual ~FramePicture() = default;
  virtual void SaveToStream(ByteStream& stream) const = 0;
  // The digest of the pixels, or none when the picture cannot tell (it is
  // then never taken for another).
  virtual std::optional<PictureDigest> Digest() const { return std::nullopt; }
  // True when `other` shows exactly the same pixels at the same size and
  // would be saved as the same bytes.
  virtual bool SamePicture(const FramePicture& other) const {
    (void)other;
    return false;
  }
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
  // The visible text of the frame last captured, where its picture shows
  // it (see FrameText); empty when it has none.
  virtual FrameText CapturedFrameText() const = 0;
  // Whether captures keep their frame's text for CapturedFrameText (they
  // do until told not to); without it they skip the work.
  virtual void SetFrameTextWanted(bool wanted) = 0;
  // Draws the current frame onto `cr` as graphics (paths, text, images)
  // instead of capturing its pixels: the player's rectangle (0, 0, Width(),
  // Height()) in cr's user space, with pictures only where pixels are
  // needed, of islandScale pixels per unit of that space. It counts as a
  // capture for ShowsLastCapture.
  virtual void DrawFrameVectors(cairo_t* cr, double islandScale) = 0;
  // True when a capture now would show exactly what the last capture
  // showed: nothing on the movie's display changed since (nor the size or
  // settings). False when the player cannot tell.
  virtual bool ShowsLastCapture() const { return false; }
  // What the player found damaged or left out in the movie it plays
  // (skipped tags, data missing at its end, and what drawing the frames so
  // far could not draw, such as video frames that do not decode); it shows
  // the rest.
  virtual std::vector<std::string> MovieWarnings() const = 0;
  // The title the movie's metadata gives (UTF-8), once the movie is set;
  // empty when it gives none.
  virtual std::string MovieTitle() const { return {}; }
  // What the movie's scripts reported while it played (budgets spent,
  // errors nothing caught, what they asked for and did not get), and what
  // they traced, in order.
  virtual std::vector<std::string> ScriptWarnings() const { return {}; }
  virtual std::vector<std::string> ScriptTraces() const { return {}; }
  // The JPEG quality (1..100) of the pictures captured from now on; 90
  // until set.
  virtual void SetJpegQuality(int quality) = 0;
  // Optimised Huffman tables for the pictures captured from now on (still
  // baseline JPEG); off until set.
  virtual void SetJpegOptimizeCoding(bool optimize) { (void)optimize; }
};

// How the driver obtains its collaborators, one set per conversion.
struct ConversionCollaborators {
  std::function<std::unique_ptr<PdfFacade>()> createFacade;
  std::function<std::unique_ptr<MoviePlayer>()> createPlayer;
  // Starts one working-set trimming worker that runs and ends by itself.
  std::function<void()> startClearMemory;
  // Whether a trimming worker is worth starting between frames: the heap
  // holds enough free memory to give back. Unset: never between frames
  // (the worker after the conversion always starts).
  std::function<bool()> trimWorthwhile;
};

}  // namespace app
