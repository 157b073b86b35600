// The driver with the real Flash player and a recording facade: the pictures
// it hands to the facade are real JPEG files of the player's size showing
// the right frame, as libjpeg decodes them.
#include "app/flash_player_adapter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/conversion_driver.h"
#include "tests/app/three_frame_movie.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"
#include "tests/flash/jpeg_decode.h"

namespace {

// A facade that keeps the imported pictures and answers success.
class KeepingFacade : public app::PdfFacade {
 public:
  explicit KeepingFacade(std::vector<std::string>& pictures) : pictures_(pictures) {}
  std::int32_t SetPageSize(double, double) override { return 1; }
  std::int32_t SetOriginCorner(std::int32_t) override { return 1; }
  std::int32_t SetImageImportMode(std::int32_t) override { return 1; }
  std::int32_t SetSpillTarget(const std::u16string&) override { return 1; }
  std::int32_t AddPages(std::int32_t) override { return 1; }
  std::int32_t SetCurrentPage(std::int32_t) override { return 1; }
  std::int32_t ImportImage(app::ByteStream&& stream, std::int32_t) override {
    pictures_.push_back(stream);
    return static_cast<std::int32_t>(pictures_.size());
  }
  std::int32_t SetCurrentImage(std::int32_t) override { return 1; }
  std::int32_t PlaceImage(double, double, double, double) override { return 1; }
  std::int32_t PlaceInvisibleText(const app::FrameText&) override { return 1; }
  std::int32_t WriteToFile(const std::u16string&) override { return 1; }
  void SetInfoEntry(const std::string&, const std::u16string&) override {}

 private:
  std::vector<std::string>& pictures_;
};

// The real player with a facade that keeps what it is given.
app::ConversionCollaborators KeepingCollaborators(std::vector<std::string>& pictures, int& workers) {
  app::ConversionCollaborators collaborators;
  collaborators.createFacade = [&pictures] { return std::make_unique<KeepingFacade>(pictures); };
  collaborators.createPlayer = app::CreateFlashPlayer;
  collaborators.startClearMemory = [&workers] { ++workers; };
  return collaborators;
}

bool Near(const std::uint8_t* pixel, int r, int g, int b) {
  const int tolerance = 24;  // JPEG at quality 90 on flat colour
  return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
         std::abs(pixel[2] - b) <= tolerance;
}

TEST(FlashPlayerAdapter, CapturesEveryFrameAsAJpegOfThePlayersSize) {
#ifndef SWF2PDF_FLASH_HAVE_ENGINE_PLAYER
  GTEST_SKIP() << "the Flash control is built without the movie engine";
#endif
  testsupport::TempDir dir;
  const std::string swf = dir.File("Two Halves.swf");
  testsupport::WriteFile(swf, apptest::ThreeFrameMovie());

  std::vector<std::string> pictures;
  int workers = 0;
  app::ConversionOptions options;
  options.deduplicate = false;  // frames 0 and 2 look the same
  app::RunConversion(swf, dir.File("Two Halves.pdf"), KeepingCollaborators(pictures, workers), nullptr, options);

  ASSERT_EQ(pictures.size(), 3u);
  // Between frames a trimming worker starts only when the heap holds much
  // free memory; after the conversion always.
  EXPECT_EQ(workers, 1);
  for (std::size_t frame = 0; frame < pictures.size(); ++frame) {
    SCOPED_TRACE(frame);
    const flashtest::DecodedJpeg jpeg =
        flashtest::DecodeJpeg(std::vector<std::uint8_t>(pictures[frame].begin(), pictures[frame].end()));
    EXPECT_EQ(jpeg.components, 3);
    ASSERT_EQ(jpeg.width, 200);  // twice the stage: 2000 twips / 10
    ASSERT_EQ(jpeg.height, 100);
    const bool redLeft = frame == 1;
    EXPECT_TRUE(redLeft ? Near(jpeg.At(50, 50), 255, 0, 0) : Near(jpeg.At(50, 50), 0, 0, 255));
    EXPECT_TRUE(Near(jpeg.At(150, 50), 0, 0, 255));
  }
}

// The quality the driver sets reaches the encoder: the quantisation
// tables of the captured JPEG are those of that quality.
TEST(FlashPlayerAdapter, CapturesAtTheQualitySet) {
#ifndef SWF2PDF_FLASH_HAVE_ENGINE_PLAYER
  GTEST_SKIP() << "the Flash control is built without the movie engine";
#endif
  testsupport::TempDir dir;
  const std::string swf = dir.File("movie.swf");
  testsupport::WriteFile(swf, apptest::ThreeFrameMovie());
  // The first entry of the luminance table (16 in the standard table)
  // scaled by each quality: 90 gives 3, 50 keeps 16, 25 doubles it.
  for (const auto& [quality, firstEntry] : {std::pair{90, 3}, std::pair{50, 16}, std::pair{25, 32}}) {
    SCOPED_TRACE(quality);
    std::vector<std::string> pictures;
    int workers = 0;
    app::ConversionOptions options;
    options.jpegQuality = quality;
    options.frames = {{2, 2}};
    app::RunConversion(swf, dir.File("movie.pdf"), KeepingCollaborators(pictures, workers), nullptr, options);
    ASSERT_EQ(pictures.size(), 1u);
    const std::string& jpeg = pictures[0];
    const std::size_t table = jpeg.find("\xff\xdb");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[table + 5]), firstEntry);
  }
}

}  // namespace
