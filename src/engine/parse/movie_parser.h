#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/parse/bit_reader.h"
#include "engine/parse/font.h"
#include "engine/parse/movie_data.h"
#include "engine/parse/scratch_file.h"
#include "swf/movie_file.h"

namespace engine {

// Bytes of static texts a movie keeps in memory before the rest go to its
// scratch file: a usual movie's texts are all read from memory.
inline constexpr std::size_t kTextBytesInMemory = 256u << 10;

// What the reader of a movie is given besides the file.
struct ParseOptions {
  // A shape, morph shape or font whose records would take the movie's
  // shape records past this is left out with a warning.
  std::size_t shapeRecordBudget = kMaxShapeRecordsPerMovie;
  // Opens a DefineFont4 font file for drawing: false when it cannot be
  // read (the movie then warns, and its text uses a device font). Called
  // in the movie's order for fonts that carry data, until
  // kMaxFontDataFaces of them opened. Without it the data is kept unopened.
  std::function<bool(std::uint16_t fontId, const Font& font)> openFontData;
  // False: bitmap tags define characters that draw nothing, their pixels
  // never decoded, for a reader of the tags that does not draw (a movie's
  // bitmaps can decode to far more memory and time than its file size).
  bool decodeBitmaps = true;
  // Static texts keep their bytes in memory until the movie's texts before
  // them hold this many bytes; the texts after that keep theirs in a scratch file that
  // `makeScratchFile` makes (on first need; null from it, or no function,
  // keeps them in memory), so that a long movie's texts stay off the heap.
  std::size_t textBytesInMemory = kTextBytesInMemory;
  std::function<std::shared_ptr<ScratchFile>()> makeScratchFile = ScratchFile::Create;
};

// Reads a whole "FWS", "CWS" or "ZWS" file into its dictionary and
// timelines. Throws MovieError (movie_error.h) when the file cannot be a
// movie; damaged tags are skipped and listed in MovieData::warnings.
// Video frames stay views of the movie body, which the movie keeps: taken
// from a file given up (&&), copied from one that is only lent.
std::unique_ptr<MovieData> ParseMovie(const swf::MovieFile& file, const ParseOptions& options = {});
std::unique_ptr<MovieData> ParseMovie(swf::MovieFile&& file, const ParseOptions& options = {});
std::unique_ptr<MovieData> ParseMovie(const std::vector<std::uint8_t>& bytes, const ParseOptions& options = {});

// Reads one PlaceObject (code 4), PlaceObject2 (26) or PlaceObject3 (70)
// body, with its clip actions when the movie's `version` has them.
// Throws ParseError.
PlaceCommand ReadPlaceObject(int code, BitReader& in, int version = 6,
                             std::size_t maxInstructions = kMaxActionInstructionsPerMovie);

// The clip actions of a PlaceObject2/3: onClipEvent handlers, each with
// its decoded records. Event flags take 16 bits before SWF 6, 32 from 6.
std::shared_ptr<const std::vector<ClipEventHandler>> ReadClipEvents(BitReader& in, int version,
                                                                    std::size_t maxInstructions);

// DefineButton (7) or DefineButton2 (34) from just after the id: the
// button's up state as a one-frame timeline (buttons are drawn as they
// look before any pointer reaches them). Throws ParseError.
std::shared_ptr<Timeline> ReadButtonUpState(int code, BitReader& in);

}  // namespace engine
