#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/parse/bit_reader.h"
#include "engine/timeline/movie_data.h"

namespace engine {

// Reads a whole "FWS", "CWS" or "ZWS" file into its dictionary and
// timelines. Throws MovieError (engine/player.h) when the file cannot be a
// movie; damaged tags are skipped and listed in MovieData::warnings. A
// shape, morph shape or font whose records would take the movie's shape
// records past `shapeRecordBudget` is left out with a warning.
std::unique_ptr<MovieData> ParseMovie(const std::vector<std::uint8_t>& bytes,
                                      std::size_t shapeRecordBudget = kMaxShapeRecordsPerMovie);

// The uncompressed bytes after the 8-byte file header, at most
// kMaxMovieBytes. Throws MovieError.
std::vector<std::uint8_t> DecompressMovieBody(const std::vector<std::uint8_t>& bytes);

// Reads one PlaceObject (code 4), PlaceObject2 (26) or PlaceObject3 (70)
// body. Throws ParseError.
PlaceCommand ReadPlaceObject(int code, BitReader& in);

// DefineButton (7) or DefineButton2 (34) from just after the id: the
// button's up state as a one-frame timeline (buttons are drawn as they
// look before any pointer reaches them). Throws ParseError.
std::shared_ptr<Timeline> ReadButtonUpState(int code, BitReader& in);

}  // namespace engine
