// The reference corpus through the whole conversion, vector pages against
// picture pages: each movie's reference frame converted once with vector
// pages and once as the default conversion makes it, each page rendered
// back by poppler at the reference picture's size and judged by the corpus
// rule. The rendered pages and a report are kept in corpus-vector/ of the
// build tree, to look at where the two runs differ.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/convert.h"
#include "tests/support/corpus_rule.h"
#include "tests/support/process.h"

namespace {

// Raise as the vector pages improve; never lower.
constexpr int kVectorPassFloor = 34;
// The vector pages may fall behind the picture pages, judged the same way,
// by this many movies at most.
constexpr int kMostBehindRaster = 3;

const std::string kCorpus = std::string(SWF2PDF_SHARED_DIR) + "/corpus/swf-reference";
const std::string kOutput = std::string(SWF2PDF_BINARY_DIR) + "/corpus-vector";

// The page of one conversion rendered at the reference's size, or a note
// saying why there is none.
struct Rendered {
  testsupport::RgbPicture picture;
  std::string note;
};

Rendered ConvertAndRender(const testsupport::CorpusRow& row, bool vector) {
  const std::string kind = vector ? "vector" : "raster";
  const std::string pdf = kOutput + "/" + row.name + "." + kind + ".pdf";
  const std::string png = kOutput + "/" + row.name + "." + kind;
  Rendered result;
  app::ConversionOptions options;
  options.vector = vector;
  options.frames = {{row.framesPlayed, row.framesPlayed}};
  try {
    app::ConvertMovieToPdf(kCorpus + "/" + row.name + "/movie.swf", pdf, options);
  } catch (const std::exception& error) {
    result.note = error.what();
    return result;
  }
  const auto drawn = testsupport::RunProcess(
      "pdftoppm", {"-png", "-singlefile", "-scale-to-x", std::to_string(row.width), "-scale-to-y",
                   std::to_string(row.height), pdf, png});
  std::filesystem::remove(pdf);
  if (drawn.exitCode != 0) {
    result.note = "pdftoppm: " + drawn.err;
  } else if (!testsupport::ReadPngPicture(png + ".png", result.picture)) {
    result.note = "pdftoppm's picture cannot be read";
  }
  return result;
}

struct Verdict {
  bool pass = false;
  std::string cell;  // mismatches/allowed, or the note
};

Verdict Judge(const Rendered& rendered, const testsupport::RgbPicture& reference, const testsupport::CorpusRow& row) {
  if (rendered.picture.width != reference.width || rendered.picture.height != reference.height)
    return {false, rendered.note.empty() ? "another size" : rendered.note};
  const testsupport::CorpusComparison comparison = testsupport::CompareWithReference(rendered.picture, reference, row);
  return {comparison.Passes(), std::to_string(comparison.mismatches) + "/" + std::to_string(comparison.allowed)};
}

TEST(VectorCorpus, VectorPagesMatchTheReferencePicturesNearlyAsOftenAsPicturePages) {
  if (!std::filesystem::exists(kCorpus + "/manifest.tsv"))
    GTEST_SKIP() << "the reference corpus is not present at " << kCorpus;
  if (!testsupport::HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const std::vector<testsupport::CorpusRow> rows = testsupport::ReadCorpusManifest(kCorpus);
  ASSERT_FALSE(rows.empty());
  std::filesystem::create_directories(kOutput);
  std::ofstream report(kOutput + "/report.tsv");
  report << "movie\tvector\traster\tvector_pass\traster_pass\n";
  int vectorPassed = 0, rasterPassed = 0;
  for (const testsupport::CorpusRow& row : rows) {
    testsupport::RgbPicture reference;
    if (!testsupport::ReadPngPicture(kCorpus + "/" + row.name + "/expected.png", reference)) {
      report << row.name << "\tunreadable reference\t\tno\tno\n";
      continue;
    }
    const Verdict vector = Judge(ConvertAndRender(row, true), reference, row);
    const Verdict raster = Judge(ConvertAndRender(row, false), reference, row);
    vectorPassed += vector.pass;
    rasterPassed += raster.pass;
    report << row.name << "\t" << vector.cell << "\t" << raster.cell << "\t" << (vector.pass ? "yes" : "no") << "\t"
           << (raster.pass ? "yes" : "no") << "\n";
  }
  report << "# vector pages pass " << vectorPassed << ", picture pages " << rasterPassed << " of " << rows.size()
         << "\n";
  std::cout << "corpus through the conversion: vector pages pass " << vectorPassed << ", picture pages "
            << rasterPassed << " of " << rows.size() << "; report in " << kOutput << "/report.tsv\n";
  EXPECT_GE(vectorPassed, kVectorPassFloor) << "fewer corpus movies pass as vector pages than the recorded floor";
  EXPECT_GE(vectorPassed, rasterPassed - kMostBehindRaster);
}

}  // namespace
