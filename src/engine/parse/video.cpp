/*
 * Reads the fixed DefineVideoStream header that follows the character id, in stream order.
 */
#include "engine/parse/video.h"

namespace engine {

VideoStreamInfo ReadDefineVideoStream(BitReader& in) {
  VideoStreamInfo info;
  info.frameCount = in.U16();
  info.width = in.U16();
  info.height = in.U16();
  in.UBits(4);  // reserved
  // Three bits, so deblocking is 0..7.
  info.deblocking = static_cast<int>(in.UBits(3));
  info.smoothing = in.Flag();
  info.codecId = in.U8();
  return info;
}

}  // namespace engine
