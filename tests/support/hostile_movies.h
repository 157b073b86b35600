#pragma once

// Small movies made to cost a player as much as a small file can: the
// cases the engine's drawing budget, the frame-count warnings and the
// size limits have to hold against. Tests, benchmarks and fuzz seeds use
// the same builders, so that all of them talk about the same movies.

#include <string>
#include <vector>

#include "tests/support/swf_writer.h"

namespace testsupport {

// One BLURFILTER record (filter id included) and a FILTERLIST of records.
Bytes BlurFilterRecord(double blurX, double blurY, int passes);
Bytes FilterListOf(const std::vector<Bytes>& records);

enum class HostileKind {
  kFilterChain,          // one clip carrying 32 of the widest blurs at the highest quality
  kFilterFan,            // 1000 stage-sized clips side by side, each blurred
  kNestedFilteredClips,  // 60 clips inside each other, each blurred
  kMaskFan,              // 3000 stage-sized masks, each over one rectangle
  kBlendFan,             // 3000 stage-sized rectangles, each multiplied onto the stage
  kHugeStage,            // the largest stage the header can declare
  kLyingFrameCount,      // 65535 frames declared over a body of one
};

struct HostileMovie {
  HostileKind kind;
  std::string name;  // a file name stem: "filter_chain"
  Bytes bytes;       // a zlib-compressed movie
};

// The movie of one kind; its stage is 550 × 400 pixels unless the kind is
// about the stage.
HostileMovie MakeHostileMovie(HostileKind kind);
// Every kind, in the order above.
std::vector<HostileMovie> HostileMovies();

}  // namespace testsupport
