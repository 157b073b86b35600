// The reference corpus on a vector target: every movie's reference frame
// (played as the pixel run plays it, so movies whose reference frame lies
// past their last frame are judged too) drawn onto a PDF page of the
// reference picture's size in points, rendered back by poppler at 72 dpi
// (one pixel per point: the reference's pixels) and judged by the corpus
// rule. Poppler has two rasterizers, Splash (pdftoppm: okular and most
// tools) and Cairo (pdftocairo: evince); both are measured and reported,
// the floor judges by Splash. The pages, the rendered pictures and the
// diff pictures are kept in corpus-vector-engine/ of the build tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/player.h"
#include "tests/engine/corpus_floors.h"
#include "tests/engine/vector_fixtures.h"
#include "tests/support/corpus_pictures.h"
#include "tests/support/corpus_rule.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

const std::string kCorpus = std::string(SWF2PDF_SHARED_DIR) + "/corpus/swf-reference";
const std::string kOutput = std::string(SWF2PDF_BINARY_DIR) + "/corpus-vector-engine";

// A poppler rasterizer: its program and the name its pictures carry.
struct Rasterizer {
  std::string program, name;
};
const Rasterizer kSplash{"pdftoppm", "splash"};
const Rasterizer kCairo{"pdftocairo", "cairo"};

// The reference frame of `row` drawn on a vector target, as one PDF page
// of the reference's size in points, written to `pdf`.
void DrawVectorPage(const testsupport::CorpusRow& row, int width, int height, const std::string& pdf) {
  engine::Player player;
  player.SetDrawTarget({engine::DrawTarget::Kind::kVectors});
  player.LoadMovie(0, engine::Movie::Parse(testsupport::ReadFile(kCorpus + "/" + row.name + "/movie.swf")));
  player.GotoFrame(row.framesPlayed - 1);
  engine::DrawReport drawn;
  const std::string bytes = vectortest::DrawPdf(width, height, 1, [&](cairo_t* cr, int) {
    drawn = player.Draw(cr, 0, 0, width, height, engine::ScaleMode::kNoBorder);
  });
  // The islands (and the frame drawn again beneath them) fit in the
  // frame's drawing budget as the pixel run's frame does.
  EXPECT_FALSE(drawn.OverBudget()) << row.name << ": " << engine::DescribeOverBudget(row.framesPlayed, drawn);
  testsupport::WriteFile(pdf, testsupport::Bytes(bytes.begin(), bytes.end()));
}

struct Verdict {
  bool pass = false;
  std::string cell;  // mismatches/allowed, or why there is no picture
};

// The page rendered at 72 dpi by `rasterizer` and judged; the rendered and
// the diff pictures are kept beside the page.
Verdict RenderAndJudge(const Rasterizer& rasterizer, const std::string& pdf, const testsupport::RgbPicture& reference,
                       const testsupport::CorpusRow& row) {
  const std::string stem = kOutput + "/" + row.name + "." + rasterizer.name;
  const auto run = testsupport::RunProcess(rasterizer.program, {"-png", "-r", "72", "-singlefile", pdf, stem});
  if (run.exitCode != 0) return {false, rasterizer.program + " failed: " + run.err};
  testsupport::RgbPicture rendered;
  if (!testsupport::ReadPngPicture(stem + ".png", rendered)) return {false, "unreadable rendered picture"};
  if (rendered.width != reference.width || rendered.height != reference.height)
    return {false, "rendered at " + std::to_string(rendered.width) + " x " + std::to_string(rendered.height)};
  const testsupport::CorpusComparison comparison = testsupport::CompareWithReference(rendered, reference, row);
  testsupport::WriteDiffPicture(rendered, reference, comparison, stem + ".diff.png");
  return {comparison.Passes(), std::to_string(comparison.mismatches) + "/" + std::to_string(comparison.allowed)};
}

TEST(VectorCorpusFidelity, VectorPagesMatchTheReferencePicturesNearlyAsOftenAsPixels) {
  if (!std::filesystem::exists(kCorpus + "/manifest.tsv"))
    GTEST_SKIP() << "the reference corpus is not present at " << kCorpus;
  for (const Rasterizer& rasterizer : {kSplash, kCairo})
    if (!testsupport::HaveProgram(rasterizer.program)) GTEST_SKIP() << rasterizer.program << " is not installed";
  const std::vector<testsupport::CorpusRow> rows = testsupport::ReadCorpusManifest(kCorpus);
  ASSERT_FALSE(rows.empty());
  std::filesystem::create_directories(kOutput);
  std::ofstream report(kOutput + "/report.tsv");
  report << "movie\tsplash\tsplash_pass\tcairo\tcairo_pass\n";
  int splashPassed = 0, cairoPassed = 0;
  for (const testsupport::CorpusRow& row : rows) {
    testsupport::RgbPicture reference;
    if (!testsupport::ReadPngPicture(kCorpus + "/" + row.name + "/expected.png", reference)) {
      report << row.name << "\tunreadable reference\tno\tunreadable reference\tno\n";
      continue;
    }
    const std::string pdf = kOutput + "/" + row.name + ".pdf";
    try {
      DrawVectorPage(row, reference.width, reference.height, pdf);
    } catch (const std::exception& error) {
      report << row.name << "\t" << error.what() << "\tno\t" << error.what() << "\tno\n";
      continue;
    }
    const Verdict splash = RenderAndJudge(kSplash, pdf, reference, row);
    const Verdict cairo = RenderAndJudge(kCairo, pdf, reference, row);
    splashPassed += splash.pass;
    cairoPassed += cairo.pass;
    report << row.name << "\t" << splash.cell << "\t" << (splash.pass ? "yes" : "no") << "\t" << cairo.cell << "\t"
           << (cairo.pass ? "yes" : "no") << "\n";
  }
  report << "# passed by splash (pdftoppm) " << splashPassed << ", by cairo (pdftocairo) " << cairoPassed << " of "
         << rows.size() << "\n"
         << "# the floor judges by splash: the rasterizer of pdftoppm, okular and most poppler tools, and the one the\n"
         << "# conversion's own corpus run renders with\n";
  std::cout << "vector corpus: " << splashPassed << " of " << rows.size() << " pass by pdftoppm, " << cairoPassed
            << " by pdftocairo; report in " << kOutput << "/report.tsv\n";
  EXPECT_GE(splashPassed, corpustest::kVectorPassFloor) << "fewer corpus movies pass as vector pages than the floor";
  EXPECT_GE(splashPassed, corpustest::kPixelPassFloor - corpustest::kVectorMostBehindPixels)
      << "vector pages fall further behind pixel frames than allowed";
}

}  // namespace
