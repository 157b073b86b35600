// Frames drawn onto vector targets: what the PDF Cairo writes from them
// keeps (paths, shadings, blend modes, fonts with their text, JPEG data)
// and what it holds as raster islands, read from the file itself; and the
// same frames drawn through the vector path onto pixels look as the pixel
// path draws them.

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/engine/vector_fixtures.h"

namespace {

using engine::DrawTarget;

// The PDF with every Flate stream inflated in place, so that page content
// and object dictionaries can be searched as text.
std::string Inflated(const std::string& pdf) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t start = pdf.find("stream\n", at);
    const std::size_t startCrLf = pdf.find("stream\r\n", at);
    if (startCrLf < start) start = startCrLf;
    if (start == std::string::npos) break;
    const std::size_t data = pdf.find('\n', start) + 1;
    const std::size_t end = pdf.find("endstream", data);
    if (end == std::string::npos) break;
    out.append(pdf, at, data - at);
    std::string inflated(1 << 20, '\0');
    uLongf size = inflated.size();
    if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                   reinterpret_cast<const Bytef*>(pdf.data() + data), end - data) == Z_OK)
      out.append(inflated, 0, size);
    else
      out.append(pdf, data, end - data);
    at = end;
  }
  out.append(pdf, at, std::string::npos);
  return out;
}

std::size_t Occurrences(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

TEST(VectorDraw, PagesKeepWhatTheirFeaturesNeedAndBitmapsOnce) {
  std::string skipped;
  const auto cases = vectortest::VectorCases(&skipped);
  if (!skipped.empty()) std::cout << "[ SKIPPED  ] " << skipped << "\n";
  for (const vectortest::VectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto player = vectortest::FirstFrame(c.movie, DrawTarget::Kind::kVectors);
    // Two pages of the same frame: bitmaps are written once for both.
    const std::string pdf = vectortest::DrawPdfPages({player.get(), player.get()});
    const std::string text = Inflated(pdf);
    for (const std::string& present : c.present) EXPECT_NE(text.find(present), std::string::npos) << present;
    for (const std::string& absent : c.absent) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    if (!c.jpeg.empty())
      EXPECT_EQ(Occurrences(pdf, std::string(c.jpeg.begin(), c.jpeg.end())), 1u) << "the movie's JPEG data, once";
  }
}

TEST(VectorDraw, VectorPathOnPixelsLooksLikeThePixelPath) {
  for (const vectortest::VectorCase& c : vectortest::VectorCases(nullptr)) {
    SCOPED_TRACE(c.name);
    const auto pixels = vectortest::DrawPicture(*vectortest::FirstFrame(c.movie, DrawTarget::Kind::kPixels), 200);
    const auto vectors = vectortest::DrawPicture(*vectortest::FirstFrame(c.movie, DrawTarget::Kind::kVectors), 200);
    const vectortest::Difference d = vectortest::Compare(pixels.get(), vectors.get());
    EXPECT_LT(d.meanError, 4.0);
    EXPECT_LT(d.farPixels, 0.02);
  }
}

TEST(VectorDraw, PixelTargetsAreTheDefault) {
  EXPECT_EQ(DrawTarget().kind, DrawTarget::Kind::kPixels);
  EXPECT_EQ(DrawTarget().islandScale, engine::kDefaultIslandScale);
}

}  // namespace
