// The device context's pixels: stretched bitmaps, block transfers without
// a source, and single pixels.

#include <algorithm>
#include <utility>

#include "pdf/images/metafile/player.h"

namespace pdf {

bool TMetafilePlayer::TakeImagePixels(std::int64_t pixels) {
  // Written against the remaining budget so the sum cannot overflow; a negative count is refused
  // too, and a refusal records which limit was passed.
  if (pixels < 0 || pixels > kMaxMetafileImagePixels - FImagePixels) {
    FOverflowed = true;
    FPicture.LimitPassed = "bitmaps of more than " + std::to_string(kMaxMetafileImagePixels) + " pixels in all";
    return false;
  }
  FImagePixels += pixels;
  return true;
}

void TMetafilePlayer::StretchBitmap(TDIBitmap bitmap, double x, double y, double width, double height,
                                    std::int64_t sourceX, std::int64_t sourceY, std::int64_t sourceWidth,
                                    std::int64_t sourceHeight) {
  // Paths take no pixels, and an empty bitmap or a zero-sized destination draws nothing.
  if (FInPath || bitmap.Empty() || width == 0 || height == 0) return;
  bitmap.ConvertTo24();
  // The source rectangle within the bitmap.
  const std::int64_t left = std::clamp<std::int64_t>(sourceX, 0, bitmap.Width());
  const std::int64_t top = std::clamp<std::int64_t>(sourceY, 0, bitmap.Height());
  const std::int64_t right = std::clamp<std::int64_t>(sourceX + std::max<std::int64_t>(sourceWidth, 0), left, bitmap.Width());
  const std::int64_t bottom =
      std::clamp<std::int64_t>(sourceY + std::max<std::int64_t>(sourceHeight, 0), top, bitmap.Height());
  if (right <= left || bottom <= top) return;
  TMetaImage image;
  // A part of the bitmap is copied out row by row, 3 bytes a pixel after ConvertTo24; the whole
  // bitmap is moved in instead.
  if (left != 0 || top != 0 || right != bitmap.Width() || bottom != bitmap.Height()) {
    if (!image.Bitmap.Reset(static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top), 24)) {
      return;
    }
    for (std::int64_t row = top; row < bottom; ++row) {
      const std::uint8_t* in = bitmap.Row(static_cast<std::int32_t>(row)) + left * 3;
      std::copy(in, in + (right - left) * 3, image.Bitmap.Row(static_cast<std::int32_t>(row - top)));
    }
  } else {
    image.Bitmap = std::move(bitmap);
  }
  // Corner, Right and Down span a parallelogram, so rotation, shear and flips of the transform
  // carry over to the image.
  const TMetaPoint corner = ToDevice({x, y});
  const TMetaPoint topRight = ToDevice({x + width, y}), bottomLeft = ToDevice({x, y + height});
  image.Corner = corner;
  image.Right = {topRight.X - corner.X, topRight.Y - corner.Y};
  image.Down = {bottomLeft.X - corner.X, bottomLeft.Y - corner.Y};
  if (!FinitePoint(image.Corner) || !FinitePoint(image.Right) || !FinitePoint(image.Down)) return;
  // ShapesBefore and Sequence place the image among the shapes and texts; Clip keeps the clip
  // index in force now.
  image.ShapesBefore = FPicture.Shapes.size();
  image.Sequence = FSequence++;
  image.Clip = FState.Clip;
  FPicture.Images.push_back(std::move(image));
}

void TMetafilePlayer::PatternBlit(double x, double y, double width, double height, std::uint32_t rasterOperation) {
  // Only these three raster operations paint; any other returns without drawing.
  constexpr std::uint32_t kPatternCopy = 0x00F00021, kBlackness = 0x00000042, kWhiteness = 0x00FF0062;
  std::optional<TMetaColour> colour;
  if (rasterOperation == kPatternCopy) colour = CurrentFill();
  if (rasterOperation == kBlackness) colour = TMetaColour{0, 0, 0};
  if (rasterOperation == kWhiteness) colour = TMetaColour{255, 255, 255};
  if (!colour || FInPath || !Count(4)) return;
  const TMetaPoint corners[] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
  TMetaPath path;
  AddPolyline(path, corners, true);
  Paint(std::move(path), colour, std::nullopt);
}

void TMetafilePlayer::SetPixel(TMetaPoint p, TMetaColour colour) {
  if (FInPath || !Count(4)) return;
  // One device pixel of the 96 dpi screen, from the point's corner.
  const TMetaPoint corner = ToDevice(p);
  // With 1440 device units per inch a pixel is 15 units square; the square lies right of and below
  // the point's device corner, unrotated.
  const double pixel = FPicture.DeviceUnitsPerInch / kScreenDpi;
  TMetaPath path;
  path.MoveTo(corner);
  path.LineTo({corner.X + pixel, corner.Y});
  path.LineTo({corner.X + pixel, corner.Y + pixel});
  path.LineTo({corner.X, corner.Y + pixel});
  path.Close();
  Paint(std::move(path), colour, std::nullopt);
}

}  // namespace pdf
