#pragma once

// The reference corpus (corpus/swf-reference) and its rule: a picture
// drawn from a movie matches the movie's reference picture when, pixel by
// pixel and channel by channel, each lies within the other's 3 × 3
// neighbourhood range widened by a tolerance, but for an allowed number of
// mismatching pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One movie of the corpus manifest.
struct CorpusRow {
  std::string name;
  int framesPlayed = 1, frameCount = 1, width = 0, height = 0, tolerance = 0, maxOutliers = 0;
  std::string source;
};

// The rows of `corpus`/manifest.tsv; empty when it cannot be read.
std::vector<CorpusRow> ReadCorpusManifest(const std::string& corpus);

// RGB planes composited over white.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// A PNG file over white; false when it cannot be read.
bool ReadPngPicture(const std::string& path, RgbPicture& picture);

struct CorpusComparison {
  long content = 0;     // pixels off the background in either picture
  long mismatches = 0;  // pixels outside the neighbourhood rule
  long allowed = 0;     // mismatches the row allows
  std::vector<bool> mismatch;  // per pixel of the reference
  bool Passes() const { return mismatches <= allowed; }
};

// `rendered` (of the reference's size) judged against `reference` by the
// corpus rule with the row's tolerance and allowance.
CorpusComparison CompareWithReference(const RgbPicture& rendered, const RgbPicture& reference, const CorpusRow& row);

}  // namespace testsupport
