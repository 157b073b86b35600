// Fidelity against the reference corpus: every movie of
// corpus/swf-reference drawn at its picture's size and compared with the
// picture by the corpus rule (3 × 3 neighbourhood ranges with a tolerance,
// pass when the mismatches stay within the allowed count).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame_image.h"
#include "engine/player.h"
#include "tests/support/corpus_rule.h"
#include "tests/support/swf_writer.h"

namespace {

// Raise as the engine improves; never lower.
constexpr int kPassFloor = 45;

const std::string kCorpus = std::string(SWF2PDF_SHARED_DIR) + "/corpus/swf-reference";
const std::string kOutput = std::string(SWF2PDF_BINARY_DIR) + "/corpus-fidelity";

using Row = testsupport::CorpusRow;
using Picture = testsupport::RgbPicture;

Picture FromSurface(cairo_surface_t* surface) {
  Picture picture;
  picture.width = cairo_image_surface_get_width(surface);
  picture.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24;
      std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      // Premultiplied over white.
      out[0] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) + (255 - a));
      out[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) + (255 - a));
      out[2] = static_cast<std::uint8_t>((p & 0xFF) + (255 - a));
    }
  }
  return picture;
}

// Three panels side by side: ours, the reference, and the reference faded
// with mismatches in red.
void WriteDiffImage(const Picture& rendered, const Picture& reference, const testsupport::CorpusComparison& comparison,
                    const std::string& path) {
  const int w = reference.width, h = reference.height;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * 3, h);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      auto pack = [](int r, int g, int b) {
        return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
               static_cast<std::uint32_t>(b);
      };
      const std::uint8_t* a = rendered.At(x, y);
      const std::uint8_t* e = reference.At(x, y);
      row[x] = pack(a[0], a[1], a[2]);
      row[w + x] = pack(e[0], e[1], e[2]);
      if (comparison.mismatch[static_cast<std::size_t>(y) * w + x]) {
        row[2 * w + x] = pack(255, 0, 0);
      } else {
        const int grey = 192 + (e[0] + e[1] + e[2]) / 12;
        row[2 * w + x] = pack(grey, grey, grey);
      }
    }
  }
  cairo_surface_mark_dirty(surface);
  engine::WritePngFile(surface, path);
  cairo_surface_destroy(surface);
}

// The conversion draws at twice the picture's size, four times its pixels:
// the effects' work and offscreen pixels grow alike, and a real movie must
// still be drawn there exactly, within the frame's drawing budget.
void ExpectWithinBudgetAtConversionSize(const std::string& name, const engine::DrawReport& drawn) {
  constexpr int kConversionAreaFactor = 4;
  EXPECT_FALSE(drawn.OverBudget()) << name;
  EXPECT_LE(drawn.filterWork * kConversionAreaFactor, engine::kFrameFilterWorkBudget) << name;
  EXPECT_LE(drawn.offscreenPixels * kConversionAreaFactor, engine::kFrameOffscreenPixelBudget) << name;
}

TEST(CorpusFidelity, MoviesMatchTheirReferencePictures) {
  if (!std::filesystem::exists(kCorpus + "/manifest.tsv"))
    GTEST_SKIP() << "the reference corpus is not present at " << kCorpus;
  std::filesystem::create_directories(kOutput);
  std::ofstream report(kOutput + "/report.tsv");
  report << "movie\tcontent_pixels\tmismatches\tallowed\tpass\tnote\n";
  int passed = 0;
  const std::vector<Row> rows = testsupport::ReadCorpusManifest(kCorpus);
  ASSERT_FALSE(rows.empty());
  std::vector<std::string> passList;
  for (const Row& row : rows) {
    const std::string dir = kCorpus + "/" + row.name;
    Picture reference;
    if (!testsupport::ReadPngPicture(dir + "/expected.png", reference)) {
      report << row.name << "\t0\t0\t0\tno\tunreadable reference picture\n";
      continue;
    }
    std::string note;
    Picture rendered;
    try {
      auto movie = engine::Movie::Parse(testsupport::ReadFile(dir + "/movie.swf"));
      engine::DrawReport drawn;
      auto surface = engine::RenderFrameImage(movie, row.framesPlayed - 1, reference.width, reference.height,
                                              engine::ScaleMode::kNoBorder, &drawn);
      ExpectWithinBudgetAtConversionSize(row.name, drawn);
      rendered = FromSurface(surface.get());
      engine::WritePngFile(surface.get(), kOutput + "/" + row.name + ".png");
    } catch (const std::exception& e) {
      note = e.what();
    }
    if (rendered.width == 0) {
      report << row.name << "\t0\t0\t0\tno\t" << note << "\n";
      continue;
    }
    const testsupport::CorpusComparison comparison = testsupport::CompareWithReference(rendered, reference, row);
    const long allowed = comparison.allowed;
    const bool pass = comparison.Passes();
    passed += pass;
    if (pass) passList.push_back(row.name);
    report << row.name << "\t" << comparison.content << "\t" << comparison.mismatches << "\t" << allowed << "\t"
           << (pass ? "yes" : "no") << "\t" << note << "\n";
    WriteDiffImage(rendered, reference, comparison, kOutput + "/" + row.name + ".diff.png");
  }
  report << "# passed " << passed << " of " << rows.size() << "\n";
  std::cout << "corpus fidelity: " << passed << " of " << rows.size() << " movies pass; report in " << kOutput
            << "/report.tsv\n";
  EXPECT_GE(passed, kPassFloor) << "fewer corpus movies pass than the recorded floor";
}

}  // namespace
