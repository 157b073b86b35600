// The BMP route of image import. Our reader always hands back the picture
// upright, whichever way the file stores its rows, so the encoder takes the
// rows as they are on both routes; the route below 0 (the picture drawn by
// the platform's picture decoder, which our reader stands in for) forces
// compression on, as the other drawn routes do.

#include <cstdlib>
#include <exception>
#include <string>

#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/codecs/bmp_reader.h"
#include "pdf/images/pdf_image.h"

namespace pdf {

bool TPDFImage::LoadBmp(TStream& stream, std::int32_t option) {
  stream.SetPosition(0);
  const std::string file = stream.ReadToEnd();
  TBmpInfoHeader header;
  if (!ReadBmpInfoHeader(file, header)) return false;
  TDIBitmap bitmap;
  TBmpProblem problem = TBmpProblem::None;
  if (!DecodedSizeWithinLimits(header.Width, std::abs(std::int64_t{header.Height}))) return false;
  if (!ReadBmp(file, bitmap, &problem)) {
    if (problem == TBmpProblem::RowsMissing) return Refuse("the BMP data ends before the picture's last row");
    return false;
  }
  if (problem == TBmpProblem::RunsEndEarly) WarnIncomplete("the BMP's run-length data ends before the last row");
  // The JPEG encoder may throw; the import then fails like any unreadable
  // picture.
  const std::int32_t saved = FCompressSamples;
  if (option < 0) FCompressSamples = 1;
  bool added = false;
  try {
    added = AddBitmapXObject(bitmap, nullptr, false, false);
  } catch (const std::exception&) {
    added = false;
  }
  FCompressSamples = saved;
  return added;
}

}  // namespace pdf
