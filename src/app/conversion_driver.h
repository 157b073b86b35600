#pragma once

// The conversion procedure over any set of collaborators: the real ones
// (convert.h) or recording fakes in tests.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/collaborators.h"
#include "app/convert.h"

namespace app {

// A conversion that could not be completed for a reason other than the
// collaborators' own errors: a frame that could not be put into the PDF, a
// PDF that could not be written, a file name that is not UTF-8.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The player's size in pixels along one axis of the stage rectangle (twips):
// a 32-bit signed difference divided by 10, truncating toward zero. At 20
// twips to a pixel this is twice the stage size.
std::int32_t PlayerLength(std::int32_t from, std::int32_t to);

// The largest frame the conversion captures, in pixels: the largest stage
// the Flash authoring tool makes (2880 × 2880 pixels) at the player's twice
// its size. The capture holds a few pictures of this size at once, so
// that this bounds the conversion's memory (about half a gigabyte) for any
// stage a header can declare.
inline constexpr std::int64_t kMaxFramePixels = std::int64_t{1} << 25;

// Refuses, naming the movie and its stage, a player size the conversion
// cannot make pages of: empty or reversed (no page has a negative or zero
// size), or a frame above kMaxFramePixels. Raises ConversionError.
void CheckPlayerSize(std::int32_t width, std::int32_t height, const std::string& swfPath);

// Turns the movie at swfPath into a PDF at pdfPath (both UTF-8) with one page
// per frame, through `collaborators`. A header that cannot be read stops the
// conversion before anything is created (swf::SwfHeaderError). Errors from
// the collaborators pass through after everything held has been released;
// no file is written and no further worker is started then. `observer`, when
// given, hears of every page placed and is asked before every frame and
// every page whether to stop (ConversionCancelled). With more than one
// thread (options.threads) the pictures are encoded on workers while the
// next frames are drawn; the facade hears the same calls in the same order
// as with one, so the file is the same.
ConversionResult RunConversion(const std::string& swfPath, const std::string& pdfPath,
                               const ConversionCollaborators& collaborators, ConversionObserver* observer = nullptr,
                               const ConversionOptions& options = {});

}  // namespace app
