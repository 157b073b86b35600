/*
 * Exercises TsfBitmap, a pixel buffer paired with a Cairo device context. The tests cover how
 * SetSize reuses or replaces pixels and how a process-wide live list maps each device context back
 * to its bitmap. They also check that a failed allocation empties the bitmap and that fills clip
 * to the bitmap. Through DrawInto, the bitmap can draw straight into a shared platform::Bitmap32
 * picture; a fill then copies the pixels first if someone else still holds that picture. An
 * attached TsfCanvas is told each device context as it appears and goes.
 */
#include "flash/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace flash {
namespace {

// The four bytes are assembled little-endian, so the word equals Cairo's ARGB32 value: opaque blue
// reads 0xFF0000FF.
std::uint32_t Pixel(const TsfBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.Row(y) + x * 4;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

TEST(TsfBitmapTest, SetSizeRules) {
  struct Step {
    int width, height;
    int expectedWidth, expectedHeight;
    bool newPixels;
  };
  // All steps resize one bitmap in turn, and newPixels false means the buffer pointer must equal
  // the previous step's. Trace: -10 x -5 is taken as 10 x 5, which is the size already held, so
  // nothing changes. 0 x 7 and 7 x 0 are ignored. -3 x 4 gives a new 3 x 4 buffer.
  const Step steps[] = {
      {10, 5, 10, 5, true},
      {10, 5, 10, 5, false},   // the same size changes nothing
      {-10, -5, 10, 5, false}, // negative sizes count as their absolute values
      {0, 7, 10, 5, false},    // a zero side changes nothing
      {7, 0, 10, 5, false},
      {-3, 4, 3, 4, true},
  };
  TsfBitmap bitmap;
  EXPECT_EQ(bitmap.DC(), nullptr);
  std::uint8_t* pixels = nullptr;
  for (const Step& s : steps) {
    bitmap.SetSize(s.width, s.height);
    EXPECT_EQ(bitmap.Width(), s.expectedWidth) << s.width << " x " << s.height;
    EXPECT_EQ(bitmap.Height(), s.expectedHeight) << s.width << " x " << s.height;
    if (!s.newPixels) {
      EXPECT_EQ(bitmap.Pixels(), pixels) << s.width << " x " << s.height;
    }
    pixels = bitmap.Pixels();
    ASSERT_NE(bitmap.DC(), nullptr);
  }
}

// LiveCount counts only bitmaps that have a device context, and it is compared with its value at
// the start since other bitmaps may be live. Resizing keeps the entry while FromDC follows the new
// context, destruction removes the entry, and FromDC(nullptr) gives nullptr.
TEST(TsfBitmapTest, LiveListFollowsTheDeviceContext) {
  const std::size_t before = TsfBitmap::LiveCount();
  cairo_t* dc = nullptr;
  {
    TsfBitmap bitmap;
    EXPECT_EQ(TsfBitmap::LiveCount(), before) << "no device context yet";
    bitmap.SetSize(4, 4);
    dc = bitmap.DC();
    EXPECT_EQ(TsfBitmap::LiveCount(), before + 1);
    EXPECT_EQ(TsfBitmap::FromDC(dc), &bitmap);
    bitmap.SetSize(5, 5);
    EXPECT_EQ(TsfBitmap::LiveCount(), before + 1);
    EXPECT_EQ(TsfBitmap::FromDC(bitmap.DC()), &bitmap);
  }
  EXPECT_EQ(TsfBitmap::LiveCount(), before);
  EXPECT_EQ(TsfBitmap::FromDC(nullptr), nullptr);
}

// After the throw the bitmap has no pixels, no device context and width 0, and it has left the
// live list; a later SetSize still works.
TEST(TsfBitmapTest, FailedAllocationLeavesNoPixels) {
  TsfBitmap bitmap;
  bitmap.SetSize(8, 8);
  const std::size_t live = TsfBitmap::LiveCount();
  try {
    bitmap.SetSize(32768, 2);
    FAIL() << "32768 pixels wide is beyond Cairo";
  } catch (const BitmapError& error) {
    EXPECT_STREQ(error.what(), "Can't allocate the DIB handle (32768 x 2 pixels)");
  }
  EXPECT_EQ(bitmap.Pixels(), nullptr);
  EXPECT_EQ(bitmap.DC(), nullptr);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(TsfBitmap::LiveCount(), live - 1);
  bitmap.SetSize(8, 8);  // usable again
  EXPECT_NE(bitmap.DC(), nullptr);
}

// Rectangles are left, top, right, bottom with exclusive right and bottom edges. {-5, 2, 3, 100}
// clips to columns 0 to 2 and rows 2 to 3. Equal left and right edges give an empty rectangle, and
// a left edge at the width lies outside.
TEST(TsfBitmapTest, FillRectClipsToTheBitmap) {
  TsfBitmap bitmap;
  bitmap.SetSize(6, 4);
  bitmap.Fill(0x11223344);
  bitmap.FillRect({-5, 2, 3, 100}, 0xAABBCCDD);  // clipped to (0, 2)-(3, 4)
  bitmap.FillRect({4, 0, 4, 4}, 0);              // empty: nothing
  bitmap.FillRect({6, 0, 9, 4}, 0);              // outside: nothing
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const std::uint32_t expected = (y >= 2 && x < 3) ? 0xAABBCCDD : 0x11223344;
      EXPECT_EQ(Pixel(bitmap, x, y), expected) << x << "," << y;
    }
  }
}

// Flush pushes Cairo's pending drawing into memory before pixels are read. Fill replaces earlier
// Cairo drawing, and Cairo drawing done after the Fill lands on top of it.
TEST(TsfBitmapTest, FillAfterDrawingReplacesTheDrawing) {
  TsfBitmap bitmap;
  bitmap.SetSize(4, 4);
  cairo_set_source_rgb(bitmap.DC(), 0, 1, 0);
  cairo_paint(bitmap.DC());
  bitmap.Fill(0);
  bitmap.Flush();
  EXPECT_EQ(Pixel(bitmap, 1, 1), 0u);
  cairo_set_source_rgb(bitmap.DC(), 0, 0, 1);
  cairo_rectangle(bitmap.DC(), 0, 0, 1, 1);
  cairo_fill(bitmap.DC());
  bitmap.Flush();
  EXPECT_EQ(Pixel(bitmap, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel(bitmap, 1, 1), 0u);
}

// DC and Flush are callable through a const reference. The flush lets later pixel reads see the
// paint.
void PaintBlue(const TsfBitmap& bitmap) {
  cairo_set_source_rgb(bitmap.DC(), 0, 0, 1);
  cairo_paint(bitmap.DC());
  bitmap.Flush();
}

// memcpy reads the native 32-bit word at any address.
std::uint32_t PicturePixel(const platform::Bitmap32& picture, int x, int y) {
  std::uint32_t value = 0;
  std::memcpy(&value, picture.Row(y) + x * 4, 4);
  return value;
}

// After DrawInto, the bitmap's pixels are the picture's first row and FromDC still maps its
// context. A second DrawInto releases the first picture, leaving the test as its only holder.
TEST(TsfBitmapTest, DrawingLandsInThePictureDrawnInto) {
  TsfBitmap bitmap;
  bitmap.SetSize(3, 2);
  auto picture = std::make_shared<platform::Bitmap32>(3, 2);
  bitmap.DrawInto(picture);
  EXPECT_EQ(bitmap.Picture(), picture);
  EXPECT_EQ(bitmap.Pixels(), picture->Row(0));
  EXPECT_EQ(TsfBitmap::FromDC(bitmap.DC()), &bitmap);
  PaintBlue(bitmap);
  EXPECT_EQ(PicturePixel(*picture, 2, 1), 0xFF0000FFu);

  // Another picture: the first keeps its drawing and the bitmap no longer
  // holds it.
  bitmap.DrawInto(std::make_shared<platform::Bitmap32>(3, 2));
  EXPECT_EQ(picture.use_count(), 1);
  const platform::Bitmap32* second = bitmap.Picture().get();
  bitmap.Fill(0x11223344);  // nobody else holds the second picture: filled in place
  ASSERT_EQ(bitmap.Picture().get(), second);
  EXPECT_EQ(PicturePixel(*second, 0, 0), 0x11223344u);
  EXPECT_EQ(PicturePixel(*picture, 0, 0), 0xFF0000FFu);

  // Another size: memory of its own again.
  bitmap.SetSize(4, 4);
  EXPECT_EQ(bitmap.Picture(), nullptr);
}

// While the test also holds the picture, FillRect moves the drawing into the bitmap's own copy and
// drops the picture. The held picture keeps the blue, and later Cairo drawing goes to the copy.
TEST(TsfBitmapTest, AFillNeverChangesAPictureSomeoneElseHolds) {
  TsfBitmap bitmap;
  bitmap.SetSize(3, 2);
  auto held = std::make_shared<platform::Bitmap32>(3, 2);
  bitmap.DrawInto(held);
  PaintBlue(bitmap);
  bitmap.FillRect({0, 0, 1, 1}, 0x11223344);
  EXPECT_EQ(bitmap.Picture(), nullptr);
  EXPECT_EQ(Pixel(bitmap, 0, 0), 0x11223344u);
  EXPECT_EQ(Pixel(bitmap, 2, 1), 0xFF0000FFu) << "the rest of the drawing stays in the bitmap's copy";
  EXPECT_EQ(PicturePixel(*held, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(held.use_count(), 1);
  cairo_set_source_rgb(bitmap.DC(), 0, 1, 0);
  cairo_paint(bitmap.DC());
  bitmap.Flush();
  EXPECT_EQ(PicturePixel(*held, 2, 1), 0xFF0000FFu) << "later drawing goes to the copy";
}

// A 2 x 3 picture, with the same pixel count as the 3 x 2 bitmap, and a null pointer are both
// refused with BitmapError. The bitmap's own pixels and device context stay.
TEST(TsfBitmapTest, APictureOfAnotherSizeIsRefused) {
  TsfBitmap bitmap;
  bitmap.SetSize(3, 2);
  std::uint8_t* own = bitmap.Pixels();
  for (auto picture : {std::make_shared<platform::Bitmap32>(2, 3), std::shared_ptr<platform::Bitmap32>()}) {
    EXPECT_THROW(bitmap.DrawInto(picture), BitmapError);
    EXPECT_EQ(bitmap.Pixels(), own);
    EXPECT_NE(bitmap.DC(), nullptr);
  }
}

// Records every handle passed to SetHandle, in order, including nullptr.
class RecordingCanvas : public TsfCanvas {
 public:
  void SetHandle(cairo_t* dc) override { handles.push_back(dc); }
  std::vector<cairo_t*> handles;
};

// Attaching the canvas first hands it nullptr, then SetSize hands it the new device context, and
// destruction hands it nullptr again. The canvas outlives the bitmap so that last call can be
// observed.
TEST(TsfBitmapTest, CanvasFollowsTheDeviceContext) {
  RecordingCanvas canvas;
  {
    TsfBitmap bitmap;
    bitmap.SetCanvas(&canvas);
    bitmap.SetSize(2, 2);
    ASSERT_EQ(canvas.handles.size(), 2u);
    EXPECT_EQ(canvas.handles[0], nullptr);
    EXPECT_EQ(canvas.handles[1], bitmap.DC());
  }
  EXPECT_EQ(canvas.handles.back(), nullptr);
}

}  // namespace
}  // namespace flash
