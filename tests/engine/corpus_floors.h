#pragma once

// The corpus runs' floors: how many movies of corpus/swf-reference must
// pass. Raise them as the engine improves; never lower them.

namespace corpustest {

// Frames drawn as pixels (corpus_slowtest.cpp).
inline constexpr int kPixelPassFloor = 45;

// Frames drawn on a vector target and rendered back by poppler
// (vector_corpus_slowtest.cpp), judged by pdftoppm.
inline constexpr int kVectorPassFloor = 42;

// Vector frames may pass at most this many movies fewer than pixel frames.
inline constexpr int kVectorMostBehindPixels = 3;

}  // namespace corpustest
