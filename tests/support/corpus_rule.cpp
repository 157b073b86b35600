/*
 * Reads the corpus manifest, loads reference PNGs composited over white, and judges a rendered
 * picture against its reference. The comparison first finds the reference's most common colour to
 * tell content from background, then checks each channel of each pixel against the other picture's
 * 3 × 3 range in both directions, counting and flagging mismatches. The allowance grows with the
 * amount of content.
 */
#include "tests/support/corpus_rule.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace testsupport {

std::vector<CorpusRow> ReadCorpusManifest(const std::string& corpus) {
  std::ifstream in(corpus + "/manifest.tsv");
  std::vector<CorpusRow> rows;
  std::string line;
  // The first line is skipped as a header; when the file cannot be opened every getline fails and
  // the result is empty.
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    CorpusRow row;
    // Fields are split on whitespace; a line with too few fields or a non-numeric value leaves the
    // stream failed and is dropped.
    fields >> row.name >> row.framesPlayed >> row.frameCount >> row.width >> row.height >> row.tolerance >>
        row.maxOutliers >> row.source;
    if (fields) rows.push_back(row);
  }
  return rows;
}

bool ReadPngPicture(const std::string& path, RgbPicture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  // The buffer is sized after the format is set to RGBA, so it holds four bytes per pixel.
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (std::size_t i = 0, n = static_cast<std::size_t>(picture.width) * picture.height; i < n; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c)
      picture.rgb[i * 3 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
  }
  return true;
}

namespace {

// True when `value` lies outside [min − t, max + t] of `other`'s 3 × 3
// neighbourhood of (x, y) in channel c.
bool OutsideNeighbourhood(const RgbPicture& other, int x, int y, int c, int value, int t) {
  // The range starts inverted; neighbours off the picture are skipped, and the centre pixel is
  // always inside, so lo ≤ hi afterwards.
  int lo = 255, hi = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= other.width || ny >= other.height) continue;
      const int v = other.At(nx, ny)[c];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return value < lo - t || value > hi + t;
}

}  // namespace

CorpusComparison CompareWithReference(const RgbPicture& rendered, const RgbPicture& reference, const CorpusRow& row) {
  // Tolerance is never below 16, whatever the row says.
  const int t = std::max(16, row.tolerance);
  // The background is the reference's most common colour.
  std::map<std::uint32_t, long> counts;
  for (std::size_t i = 0; i < reference.rgb.size(); i += 3)
    ++counts[(reference.rgb[i] << 16) | (reference.rgb[i + 1] << 8) | reference.rgb[i + 2]];
  std::uint32_t background = 0;
  long best = -1;
  // The map iterates in ascending key order and only a strictly larger count replaces the best, so
  // ties go to the smallest packed colour.
  for (const auto& [color, count] : counts)
    if (count > best) best = count, background = color;
  const int bg[3] = {static_cast<int>(background >> 16), static_cast<int>((background >> 8) & 0xFF),
                     static_cast<int>(background & 0xFF)};

  CorpusComparison result;
  result.mismatch.assign(static_cast<std::size_t>(reference.width) * reference.height, false);
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x) {
      // rendered is read at the reference's coordinates without bounds checks, so it must be at
      // least the reference's size.
      const std::uint8_t* r = rendered.At(x, y);
      const std::uint8_t* e = reference.At(x, y);
      bool content = false, bad = false;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(r[c] - bg[c]) > t || std::abs(e[c] - bg[c]) > t) content = true;
        // Checked both ways: the rendered value against the reference's neighbourhood, and the
        // reference value against the rendered neighbourhood.
        if (OutsideNeighbourhood(reference, x, y, c, r[c], t) || OutsideNeighbourhood(rendered, x, y, c, e[c], t))
          bad = true;
      }
      result.content += content;
      if (bad) {
        ++result.mismatches;
        result.mismatch[static_cast<std::size_t>(y) * reference.width + x] = true;
      }
    }
  // The largest of the row's allowance, 20 and one percent of content pixels; e.g. 5000 content
  // pixels and maxOutliers 10 allow 50.
  result.allowed = std::max<long>({row.maxOutliers, 20, result.content / 100});
  return result;
}

}  // namespace testsupport
