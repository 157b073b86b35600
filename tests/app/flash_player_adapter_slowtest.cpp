// The driver with the real Flash player and a recording facade: the pictures
// it hands to the facade are real JPEG files of the player's size showing
// the right frame, as libjpeg decodes them.
#include "app/flash_player_adapter.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "app/conversion_driver.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

namespace {

struct DecodedJpeg {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* Pixel(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

struct ErrorExit {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

bool Decode(const std::string& bytes, DecodedJpeg& out) {
  jpeg_decompress_struct info{};
  ErrorExit error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<ErrorExit*>(common->err)->jump, 1);
  };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  out.components = info.num_components;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// A facade that keeps the imported pictures and answers success.
class KeepingFacade : public app::PdfFacade {
 public:
  explicit KeepingFacade(std::vector<std::string>& pictures) : pictures_(pictures) {}
  std::int32_t SetPageSize(double, double) override { return 1; }
  std::int32_t SetOriginCorner(std::int32_t) override { return 1; }
  std::int32_t SetImageImportMode(std::int32_t) override { return 1; }
  std::int32_t AddPages(std::int32_t) override { return 1; }
  std::int32_t SetCurrentPage(std::int32_t) override { return 1; }
  std::int32_t ImportImage(const app::ByteStream& stream, std::int32_t) override {
    pictures_.push_back(stream);
    return static_cast<std::int32_t>(pictures_.size());
  }
  std::int32_t SetCurrentImage(std::int32_t) override { return 1; }
  std::int32_t PlaceImage(double, double, double, double) override { return 1; }
  std::int32_t WriteToFile(const std::u16string&) override { return 1; }

 private:
  std::vector<std::string>& pictures_;
};

bool Near(const std::uint8_t* pixel, int r, int g, int b) {
  const int tolerance = 24;  // JPEG at quality 90 on flat colour
  return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
         std::abs(pixel[2] - b) <= tolerance;
}

TEST(FlashPlayerAdapter, CapturesEveryFrameAsAJpegOfThePlayersSize) {
#ifndef SWF2PDF_FLASH_HAVE_ENGINE_PLAYER
  GTEST_SKIP() << "the Flash control is built without the movie engine";
#endif
  // Stage 100 x 50 pixels, blue; frame 1 places a red rectangle over the
  // left half, frame 2 removes it again.
  testsupport::SwfWriter writer;
  writer.version = 8;
  writer.stage = {0, 2000, 0, 1000};
  writer.SetBackgroundColor(0, 0, 255);
  writer.ShowFrame();
  writer.AddTag(testsupport::kTagDefineShape3,
                testsupport::SolidRectangleShape(1, {0, 1000, 0, 1000}, {255, 0, 0, 255}));
  testsupport::Placement place;
  place.characterId = 1;
  writer.AddTag(testsupport::kTagPlaceObject2, testsupport::PlaceObjectBody(place));
  writer.ShowFrame();
  writer.AddTag(testsupport::kTagRemoveObject2, testsupport::RemoveObject2Body(1));
  writer.ShowFrame();
  writer.End();
  testsupport::TempDir dir;
  const std::string swf = dir.File("Two Halves.swf");
  testsupport::WriteFile(swf, writer.Build());

  std::vector<std::string> pictures;
  int workers = 0;
  app::ConversionCollaborators collaborators;
  collaborators.createFacade = [&pictures] { return std::make_unique<KeepingFacade>(pictures); };
  collaborators.createPlayer = app::CreateFlashPlayer;
  collaborators.startClearMemory = [&workers] { ++workers; };
  app::RunConversion(swf, dir.File("Two Halves.pdf"), collaborators);

  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(workers, 4);
  for (std::size_t frame = 0; frame < pictures.size(); ++frame) {
    SCOPED_TRACE(frame);
    DecodedJpeg jpeg;
    ASSERT_TRUE(Decode(pictures[frame], jpeg));
    EXPECT_EQ(jpeg.components, 3);
    ASSERT_EQ(jpeg.width, 200);  // twice the stage: 2000 twips / 10
    ASSERT_EQ(jpeg.height, 100);
    const bool redLeft = frame == 1;
    EXPECT_TRUE(redLeft ? Near(jpeg.Pixel(50, 50), 255, 0, 0) : Near(jpeg.Pixel(50, 50), 0, 0, 255));
    EXPECT_TRUE(Near(jpeg.Pixel(150, 50), 0, 0, 255));
  }
}

}  // namespace
