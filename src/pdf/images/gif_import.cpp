// The GIF route of image import: every frame drawn over the others into one
// 24-bit picture, always Flate-compressed.

#include "pdf/images/codecs/gif_decoder.h"
#include "pdf/images/pdf_image.h"

namespace pdf {

bool TPDFImage::LoadGifPicture(TStream& stream) {
  stream.SetPosition(0);
  TPDFGIFDecoder decoder;
  decoder.LoadGif(stream);
  if (!decoder.Version.empty() && !DecodedSizeWithinLimits(decoder.ScreenWidth, decoder.ScreenHeight)) return false;
  TDIBitmap screen;
  if (!decoder.RenderGif(screen)) return false;
  if (!decoder.TrailerSeen) WarnIncomplete("the GIF data ends before its trailer");
  const std::int32_t saved = FCompressSamples;
  FCompressSamples = 1;
  const bool added = AddBitmapXObject(screen, nullptr, false, false);
  FCompressSamples = saved;
  return added;
}

}  // namespace pdf
