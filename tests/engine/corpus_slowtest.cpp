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
#include "tests/engine/corpus_floors.h"
#include "tests/support/corpus_pictures.h"
#include "tests/support/corpus_rule.h"
#include "tests/support/swf_writer.h"

namespace {

const std::string kCorpus = std::string(SWF2PDF_SHARED_DIR) + "/corpus/swf-reference";
const std::string kOutput = std::string(SWF2PDF_BINARY_DIR) + "/corpus-fidelity";

using Row = testsupport::CorpusRow;
using Picture = testsupport::RgbPicture;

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
      rendered = testsupport::PictureFromImage(surface.get());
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
    testsupport::WriteDiffPicture(rendered, reference, comparison, kOutput + "/" + row.name + ".diff.png");
  }
  report << "# passed " << passed << " of " << rows.size() << "\n";
  std::cout << "corpus fidelity: " << passed << " of " << rows.size() << " movies pass; report in " << kOutput
            << "/report.tsv\n";
  EXPECT_GE(passed, corpustest::kPixelPassFloor) << "fewer corpus movies pass than the recorded floor";
}

}  // namespace
