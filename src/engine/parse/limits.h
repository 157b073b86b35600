#pragma once

// The movie-wide budgets that keep a hostile movie from exhausting memory
// or time. Limits of single records live beside the records they bound;
// the size of a movie body is bounded by swf::kMaxMovieBytes.

#include <cstddef>

namespace engine {

constexpr std::size_t kMaxBitmapBytesTotal = 1024u << 20;  // all decoded bitmaps of a movie
constexpr int kMaxFramesPerTimeline = 1 << 20;            // frames recorded per timeline
constexpr std::size_t kMaxCommandsPerMovie = 4u << 20;    // place/remove commands of a movie
constexpr int kMaxSpriteNesting = 64;                      // sprites inside sprites on the stage
constexpr std::size_t kMaxDisplayObjects = 200000;         // objects alive in one player
constexpr std::size_t kMaxFontDataFaces = 64;              // DefineFont4 font files opened per movie
// Video objects decoding at once in one player's layer (each holds decoder
// state and reference pictures).
constexpr std::size_t kMaxLiveVideoDecoders = 64;
// Glyph entries of all static texts of a movie. Entries may take no bits
// at all in the tag, so the tag sizes alone do not bound them.
constexpr std::size_t kMaxTextGlyphsPerMovie = 8u << 20;
// Shape records of all shapes, morph shapes and font outlines of a movie
// (about 32 bytes each in memory). Records may take six bits of the tag,
// so the movie's size alone does not bound them.
constexpr std::size_t kMaxShapeRecordsPerMovie = 16u << 20;

}  // namespace engine
