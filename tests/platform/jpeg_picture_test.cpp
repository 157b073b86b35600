#include "platform/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "tests/flash/jpeg_decode.h"

namespace platform {
namespace {

// Top half one colour, bottom half another, stored blue-green-red.
std::shared_ptr<Bitmap32> TwoColourPicture(int width, int height) {
  auto bitmap = std::make_shared<Bitmap32>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = bitmap->Row(y) + x * 4;
      const bool top = y < (height + 1) / 2;
      p[0] = top ? 30 : 200;   // blue
      p[1] = top ? 60 : 120;   // green
      p[2] = top ? 220 : 10;   // red
      p[3] = 77;               // the fourth byte is dropped
    }
  }
  return bitmap;
}

std::vector<std::uint8_t> Save(JpegPicture& picture) {
  MemoryStream stream;
  stream.Write("xy", 2);  // saving writes at the stream's position
  picture.SaveToStream(stream);
  const auto& bytes = stream.Bytes();
  return std::vector<std::uint8_t>(bytes.begin() + 2, bytes.end());
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

bool HasMarker(const std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return true;
  }
  return false;
}

TEST(JpegPictureTest, EncodesBaselineRgbWithExactColourOrderTopRowFirst) {
  for (auto [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{64, 64}, std::pair{1100, 8}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    JpegPicture picture;
    picture.SetPixelFormat(PixelFormat::k24Bit);
    picture.Assign(TwoColourPicture(width, height));
    const std::vector<std::uint8_t> bytes = Save(picture);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes.back(), 0xD9);
    EXPECT_TRUE(HasMarker(bytes, 0xC0)) << "baseline frame";
    EXPECT_FALSE(HasMarker(bytes, 0xC2)) << "no progressive frame";

    const flashtest::DecodedJpeg image = flashtest::DecodeJpeg(bytes);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.components, 3);
    EXPECT_EQ(image.colorSpace, JCS_YCbCr);
    EXPECT_FALSE(image.progressive);
    const std::uint8_t* top = image.At(width / 2, 0);
    EXPECT_NEAR(top[0], 220, 8);
    EXPECT_NEAR(top[1], 60, 8);
    EXPECT_NEAR(top[2], 30, 8);
    if (height > 1) {
      const std::uint8_t* bottom = image.At(width / 2, height - 1);
      EXPECT_NEAR(bottom[0], 10, 8);
      EXPECT_NEAR(bottom[1], 120, 8);
      EXPECT_NEAR(bottom[2], 200, 8);
    }
  }
}

// The first three entries (zigzag order) of the first quantisation table.
std::vector<int> FirstLuminanceEntries(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 7 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDB) {
      EXPECT_EQ(bytes[i + 4], 0) << "8-bit table 0";
      return {bytes[i + 5], bytes[i + 6], bytes[i + 7]};
    }
  }
  ADD_FAILURE() << "no quantisation table";
  return {};
}

// The standard luminance table starts 16, 11, 12 (zigzag order) and is
// scaled by the quality: 90 gives 3, 2, 2 (the default), 50 keeps it, 100
// makes every entry 1, 10 multiplies by five; baseline tables stop at 255.
TEST(JpegPictureTest, QuantisationTablesFollowTheQuality) {
  struct Case {
    int quality;  // 0: never set
    std::vector<int> entries;
  };
  const Case cases[] = {{0, {3, 2, 2}},     {90, {3, 2, 2}},     {50, {16, 11, 12}}, {100, {1, 1, 1}},
                        {10, {80, 55, 60}}, {1, {255, 255, 255}}, {-5, {255, 255, 255}}, {400, {1, 1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    JpegPicture picture;
    if (c.quality != 0) picture.SetQuality(c.quality);
    picture.Assign(TwoColourPicture(16, 16));
    EXPECT_EQ(FirstLuminanceEntries(Save(picture)), c.entries);
  }
}

TEST(JpegPictureTest, ChangingTheQualityEncodesAgain) {
  JpegPicture picture;
  picture.Assign(TwoColourPicture(16, 16));
  const std::string atNinety = picture.JpegData();
  picture.SetQuality(20);
  EXPECT_EQ(picture.Quality(), 20);
  EXPECT_EQ(FirstLuminanceEntries(Bytes(picture.JpegData())), (std::vector<int>{40, 28, 30}));
  picture.SetQuality(90);
  EXPECT_EQ(picture.JpegData(), atNinety);
}

TEST(JpegPictureTest, EncodesOnceAndKeepsTheBytes) {
  JpegPicture picture;
  picture.Assign(TwoColourPicture(8, 8));
  const std::vector<std::uint8_t> first = Bytes(picture.JpegData());
  EXPECT_EQ(Save(picture), first);
  picture.Assign(TwoColourPicture(9, 8));
  EXPECT_NE(Bytes(picture.JpegData()), first) << "a new image is encoded again";
}

TEST(JpegPictureTest, EmptySourcesAndPicturesAreErrors) {
  JpegPicture picture;
  EXPECT_TRUE(picture.Empty());
  EXPECT_THROW(picture.Assign(nullptr), PictureError);
  MemoryStream stream;
  EXPECT_THROW(picture.SaveToStream(stream), PictureError);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_THROW(Bitmap32(0, 5), PictureError);
  EXPECT_THROW(Bitmap32(5, -1), PictureError);
}

// Every pixel different, as in a photograph, at a width that is not a
// multiple of the encoder's blocks.
std::shared_ptr<Bitmap32> GrainyPicture(int width, int height, std::uint32_t seed) {
  auto bitmap = std::make_shared<Bitmap32>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 4; ++x) {
      seed = seed * 1103515245u + 12345u;
      bitmap->Row(y)[x] = static_cast<std::uint8_t>(seed >> 16);
    }
  }
  return bitmap;
}

// The stored blue-green-red pixels as red-green-blue rows.
std::vector<std::uint8_t> RgbOf(const Bitmap32& bitmap) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint8_t* p = bitmap.Row(y) + x * 4;
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  }
  return rgb;
}

TEST(JpegEncoding, StoredOrderGivesTheSameFileAsConvertedColours) {
  for (const int quality : {90, 35}) {
    SCOPED_TRACE(quality);
    const auto bitmap = GrainyPicture(37, 21, 7);
    const std::string direct = EncodeJpegBgrx(*bitmap, JpegSettings{quality, false});
    EXPECT_EQ(direct, EncodeJpegRgb(RgbOf(*bitmap).data(), 37, 21, quality));
    JpegPicture picture;
    picture.Assign(bitmap);
    picture.SetQuality(quality);
    EXPECT_EQ(picture.JpegData(), direct);
  }
}

TEST(JpegEncoding, OptimisedTablesShrinkTheFileAndKeepThePixels) {
  const auto bitmap = GrainyPicture(64, 48, 3);
  JpegPicture picture;
  picture.Assign(bitmap);
  const std::vector<std::uint8_t> plain = Bytes(picture.JpegData());
  picture.SetOptimizeCoding(true);
  const std::vector<std::uint8_t> optimised = Bytes(picture.JpegData());
  EXPECT_LT(optimised.size(), plain.size());
  EXPECT_TRUE(HasMarker(optimised, 0xC0)) << "still baseline";
  const flashtest::DecodedJpeg a = flashtest::DecodeJpeg(plain);
  const flashtest::DecodedJpeg b = flashtest::DecodeJpeg(optimised);
  EXPECT_FALSE(b.progressive);
  EXPECT_EQ(a.rgb, b.rgb);
  // Taking the bytes leaves the picture able to make them again.
  EXPECT_EQ(Bytes(picture.TakeJpegData()), optimised);
  EXPECT_EQ(Bytes(picture.JpegData()), optimised);
}

// Each thread keeps the encoder's output memory from one file to the
// next: a file larger than its first size, then a small one again, and
// the same pictures on another thread, give exactly the files of a first
// encoding.
TEST(JpegEncoding, EveryFileIsWholeWhateverWasEncodedBeforeOnTheThread) {
  const auto small = GrainyPicture(40, 30, 5);
  // Grey noise: well over 64 KiB of JPEG at quality 100, and no colour for
  // the encoder's halved colour resolution to lose.
  const auto large = GrainyPicture(480, 360, 6);
  for (int y = 0; y < 360; ++y) {
    for (std::uint8_t* p = large->Row(y); p < large->Row(y) + 480 * 4; p += 4) p[1] = p[2] = p[0];
  }
  const JpegSettings best{100, false};
  const std::string smallFirst = EncodeJpegBgrx(*small, best);
  const std::string largeFile = EncodeJpegBgrx(*large, best);
  ASSERT_GT(largeFile.size(), std::size_t{64 * 1024});
  EXPECT_EQ(EncodeJpegBgrx(*small, best), smallFirst);
  std::string smallElsewhere, largeElsewhere;
  std::thread([&] {
    largeElsewhere = EncodeJpegBgrx(*large, best);
    smallElsewhere = EncodeJpegBgrx(*small, best);
  }).join();
  EXPECT_EQ(largeElsewhere, largeFile);
  EXPECT_EQ(smallElsewhere, smallFirst);
  // The file that outgrew the first output memory shows the whole picture.
  const flashtest::DecodedJpeg decoded = flashtest::DecodeJpeg(Bytes(largeFile));
  ASSERT_EQ(decoded.width, 480);
  ASSERT_EQ(decoded.height, 360);
  const std::vector<std::uint8_t> source = RgbOf(*large);
  int largestDifference = 0;
  for (std::size_t i = 0; i < source.size(); ++i)
    largestDifference = std::max(largestDifference, std::abs(int{source[i]} - int{decoded.rgb[i]}));
  EXPECT_LE(largestDifference, 12);
}

// Pictures of a few bytes, of most of one huge page (given a whole one) and
// of many megabytes (laid out in huge pages) alike: zeroed when asked, equal
// pixels compare and digest equal.
TEST(Bitmap32Test, SmallAndLargePicturesStartZeroedAndCompareByTheirPixels) {
  for (const auto& [width, height] : {std::pair{3, 2}, std::pair{800, 600}, std::pair{1100, 800}, std::pair{2048, 1537}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const Bitmap32 zeroed(width, height);
    const std::span<const std::uint8_t> pixels = zeroed.Pixels();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<std::ptrdiff_t>(pixels.size()));
    const std::unique_ptr<Bitmap32> copy = Bitmap32::ForOverwrite(width, height);
    std::copy(pixels.begin(), pixels.end(), copy->Row(0));
    EXPECT_TRUE(copy->SamePixels(zeroed));
    EXPECT_EQ(copy->Digest(), zeroed.Digest());
    copy->Row(height - 1)[width * 4 - 1] = 1;  // the very last byte
    EXPECT_FALSE(copy->SamePixels(zeroed));
    EXPECT_NE(copy->Digest(), zeroed.Digest());
  }
}

TEST(Bitmap32Test, DigestsAndComparisonsTellPicturesApart) {
  const auto a = GrainyPicture(16, 8, 1);
  const auto same = GrainyPicture(16, 8, 1);
  const auto other = GrainyPicture(16, 8, 2);
  auto oneByte = GrainyPicture(16, 8, 1);
  oneByte->Row(7)[63] ^= 1;
  const auto turned = GrainyPicture(8, 16, 1);  // the same bytes, another shape
  EXPECT_EQ(a->Digest(), same->Digest());
  EXPECT_TRUE(a->SamePixels(*same));
  for (const auto& different : {other, oneByte, turned}) {
    EXPECT_NE(a->Digest(), different->Digest());
    EXPECT_FALSE(a->SamePixels(*different));
  }
}

TEST(BitmapPoolTest, GivesMemoryBackForPicturesOfTheSameSize) {
  BitmapPool pool;
  const std::uint8_t* first = nullptr;
  {
    auto picture = pool.Acquire(10, 4);
    first = picture->Row(0);
    EXPECT_EQ(pool.IdleCount(), 0u);
  }
  EXPECT_EQ(pool.IdleCount(), 1u);
  auto again = pool.Acquire(10, 4);
  EXPECT_EQ(again->Row(0), first) << "the idle picture is given out again";
  EXPECT_EQ(pool.IdleCount(), 0u);
  again.reset();
  auto wider = pool.Acquire(11, 4);
  EXPECT_EQ(wider->Width(), 11);
  EXPECT_EQ(pool.IdleCount(), 0u) << "pictures of another size are freed";
  std::vector<std::shared_ptr<Bitmap32>> many;
  for (std::size_t i = 0; i < BitmapPool::kMaxIdle + 3; ++i) many.push_back(pool.Acquire(11, 4));
  many.clear();
  EXPECT_EQ(pool.IdleCount(), BitmapPool::kMaxIdle);
  EXPECT_THROW(pool.Acquire(0, 4), PictureError);

  std::shared_ptr<Bitmap32> outliving;
  {
    BitmapPool gone;
    outliving = gone.Acquire(3, 3);
  }
  outliving->Row(2)[11] = 1;
  outliving.reset();  // freed as usual, the pool being gone
}

}  // namespace
}  // namespace platform
