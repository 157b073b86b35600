#include "engine/decode/video/video_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/decode/video/h263_deblocking.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/video_enc_params.h>
#include <libswscale/swscale.h>
}

namespace engine {
namespace {

AVCodecID LibavCodecFor(int codecId) {
  switch (codecId) {
    case static_cast<int>(VideoCodec::kH263): return AV_CODEC_ID_FLV1;
    case static_cast<int>(VideoCodec::kScreenVideo): return AV_CODEC_ID_FLASHSV;
    case static_cast<int>(VideoCodec::kVp6): return AV_CODEC_ID_VP6F;
    case static_cast<int>(VideoCodec::kVp6Alpha): return AV_CODEC_ID_VP6A;
    case static_cast<int>(VideoCodec::kScreenVideo2): return AV_CODEC_ID_FLASHSV2;
    default: return AV_CODEC_ID_NONE;
  }
}

std::string LibavError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Bytes past a row's end that libswscale may read or write.
constexpr std::size_t kScalerSlack = 256;

// Codecs pad pictures to whole macroblocks; the stream's size says how
// much of that is picture. A frame much larger than the stream keeps its
// size (the drawing scales it to the stream's size).
int ShownSide(int decoded, int declared) {
  constexpr int kMacroblock = 16;
  return decoded > declared && declared > 0 && decoded - declared < kMacroblock ? declared : decoded;
}

}  // namespace

struct VideoDecoder::Impl {
  VideoStreamInfo stream;
  VideoPixelFormat format;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> context;
  std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
  std::unique_ptr<AVFrame, FrameDeleter> received{av_frame_alloc()};
  std::unique_ptr<AVFrame, FrameDeleter> shown{av_frame_alloc()};  // the last good frame
  std::unique_ptr<SwsContext, ScalerDeleter> scaler;
  std::vector<std::uint8_t> packetBytes;  // payload plus the zero padding libavcodec reads past it
  bool deblockShown = false;              // H.263 deblocking on for `shown`
  int shownQuantizer = 0;                 // its picture header's quantizer
  std::vector<std::uint8_t> deblockedPlanes[3];
  std::vector<std::uint8_t> converted;    // libswscale's output, rows padded
  std::shared_ptr<VideoPicture> picture;
  bool havePicture = false;
  bool pictureStale = false;

  void Open();
  VideoDecodeResult Decode(std::span<const std::uint8_t> payload);
  VideoDecodeResult Damaged(const std::string& what) const {
    return {VideoDecodeStatus::kDamaged, std::string(VideoCodecName(stream.codecId)) + " frame: " + what};
  }
  bool DeblockingWanted(const H263PictureHeader& header) const;
  void BlockQuantizers(const AVFrame& frame, int plane, int blocksWide, int blocksHigh,
                       std::vector<std::uint8_t>& out) const;
  bool Convert();
  void FinishAlpha();
};

namespace {

// libavcodec reports damaged data on stderr by default; the decoder
// reports through its results instead.
void SilenceLibavLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback([](void*, int, const char*, va_list) {}); });
}

}  // namespace

void VideoDecoder::Impl::Open() {
  SilenceLibavLog();
  const AVCodec* codec = avcodec_find_decoder(LibavCodecFor(stream.codecId));
  if (!codec) return;
  context.reset(avcodec_alloc_context3(codec));
  if (!context) return;
  context->thread_count = 1;  // frames are decoded on the caller's thread, one at a time
  context->max_pixels = kMaxVideoPixels;
  // Per-macroblock quantizers, for the H.263 block-edge filter.
  context->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) context.reset();
}

bool VideoDecoder::Impl::DeblockingWanted(const H263PictureHeader& header) const {
  if (stream.deblocking == static_cast<int>(VideoDeblocking::kAsFrameSays) || stream.deblocking > 5)
    return header.deblocking;
  return stream.deblocking != static_cast<int>(VideoDeblocking::kOff);
}

VideoDecodeResult VideoDecoder::Impl::Decode(std::span<const std::uint8_t> payload) {
  if (!context)
    return {VideoDecodeStatus::kUnsupportedCodec,
            "video codec " + std::to_string(stream.codecId) + " (" + VideoCodecName(stream.codecId) +
                ") cannot be decoded"};

  if (const char* problem = VideoFrameProblem(stream.codecId, payload)) return Damaged(problem);
  H263PictureHeader header;
  if (stream.codecId == static_cast<int>(VideoCodec::kH263)) ReadH263PictureHeader(payload, header);

  packetBytes.assign(payload.begin(), payload.end());
  packetBytes.resize(payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  av_packet_unref(packet.get());
  packet->data = packetBytes.data();
  packet->size = static_cast<int>(payload.size());
  // Screen Video 2 keeps key frames' blocks as references for later frames.
  if (IsVideoKeyFrame(stream.codecId, payload)) packet->flags |= AV_PKT_FLAG_KEY;

  int code = avcodec_send_packet(context.get(), packet.get());
  if (code < 0) return Damaged(LibavError(code));
  code = avcodec_receive_frame(context.get(), received.get());
  if (code == AVERROR(EAGAIN)) return Damaged("no picture in the data");
  if (code < 0) return Damaged(LibavError(code));
  if (received->decode_error_flags != 0 || (received->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    av_frame_unref(received.get());
    return Damaged("damaged picture data");
  }
  if (received->width <= 0 || received->height <= 0 || received->width > kMaxVideoSide ||
      received->height > kMaxVideoSide) {
    av_frame_unref(received.get());
    return Damaged("picture size out of range");
  }
  av_frame_unref(shown.get());
  av_frame_move_ref(shown.get(), received.get());
  deblockShown = stream.codecId == static_cast<int>(VideoCodec::kH263) && DeblockingWanted(header);
  shownQuantizer = header.quantizer;
  havePicture = true;
  pictureStale = true;
  return {};
}

// The quantizer of every 8 × 8 block of `plane` (0 luma; 1, 2 chroma at
// half size): from the decoder's per-macroblock figures when it gives them,
// else the picture header's.
void VideoDecoder::Impl::BlockQuantizers(const AVFrame& frame, int plane, int blocksWide, int blocksHigh,
                                         std::vector<std::uint8_t>& out) const {
  out.assign(static_cast<std::size_t>(blocksWide) * blocksHigh, static_cast<std::uint8_t>(shownQuantizer));
  const AVFrameSideData* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
  if (!side) return;
  const auto* params = reinterpret_cast<const AVVideoEncParams*>(side->data);
  // libavcodec gives H.263 figures on MPEG-2's scale: twice the quantizer.
  const int scale = params->type == AV_VIDEO_ENC_PARAMS_MPEG2 ? 2 : 1;
  const int lumaPerBlock = plane == 0 ? 8 : 16;
  for (unsigned i = 0; i < params->nb_blocks; ++i) {
    const AVVideoBlockParams* block = av_video_enc_params_block(const_cast<AVVideoEncParams*>(params), i);
    const int quantizer = std::clamp((params->qp + block->delta_qp) / scale, 1, 31);
    const int x0 = block->src_x / lumaPerBlock, y0 = block->src_y / lumaPerBlock;
    const int x1 = (block->src_x + block->w + lumaPerBlock - 1) / lumaPerBlock;
    const int y1 = (block->src_y + block->h + lumaPerBlock - 1) / lumaPerBlock;
    for (int y = std::max(0, y0); y < std::min(y1, blocksHigh); ++y)
      for (int x = std::max(0, x0); x < std::min(x1, blocksWide); ++x)
        out[static_cast<std::size_t>(y) * blocksWide + x] = static_cast<std::uint8_t>(quantizer);
  }
}

bool VideoDecoder::Impl::Convert() {
  const AVFrame& frame = *shown;
  const int width = ShownSide(frame.width, stream.width);
  const int height = ShownSide(frame.height, stream.height);
  const auto sourceFormat = static_cast<AVPixelFormat>(frame.format);
  const AVPixelFormat targetFormat = format.order == VideoPixelOrder::kRgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;

  const std::uint8_t* planes[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
  int strides[4] = {frame.linesize[0], frame.linesize[1], frame.linesize[2], frame.linesize[3]};
  if (deblockShown && (sourceFormat == AV_PIX_FMT_YUV420P || sourceFormat == AV_PIX_FMT_YUVJ420P)) {
    // Filter copies: the decoder predicts the next frames from the unfiltered picture.
    std::vector<std::uint8_t> quantizers;
    for (int p = 0; p < 3; ++p) {
      const int planeWidth = p == 0 ? frame.width : (frame.width + 1) / 2;
      const int planeHeight = p == 0 ? frame.height : (frame.height + 1) / 2;
      // Padded like libavcodec's planes: libswscale reads whole groups.
      const int stride = (planeWidth + 63) / 64 * 64;
      auto& copy = deblockedPlanes[p];
      copy.resize(static_cast<std::size_t>(stride) * (planeHeight + 1) + kScalerSlack);
      for (int y = 0; y < planeHeight; ++y)
        std::memcpy(copy.data() + static_cast<std::size_t>(y) * stride,
                    frame.data[p] + static_cast<std::ptrdiff_t>(y) * frame.linesize[p], planeWidth);
      BlockQuantizers(frame, p, (planeWidth + 7) / 8, (planeHeight + 7) / 8, quantizers);
      DeblockH263Plane({copy.data(), stride, planeWidth, planeHeight}, quantizers);
      planes[p] = copy.data();
      strides[p] = stride;
    }
  }

  scaler.reset(sws_getCachedContext(scaler.release(), width, height, sourceFormat, width, height, targetFormat,
                                    SWS_POINT, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  // BT.601, limited-range source; the picture is full-range RGB.
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(scaler.get(), coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);

  if (!picture || picture.use_count() > 1) picture = std::make_shared<VideoPicture>();
  picture->width = width;
  picture->height = height;
  picture->format = format;
  picture->hasAlpha = sourceFormat == AV_PIX_FMT_YUVA420P;
  // libswscale's vector code writes whole groups of pixels, past the end
  // of a row whose width is not a multiple of the group: convert into a
  // padded buffer, then copy the rows.
  const std::size_t rowBytes = picture->Stride();
  const std::size_t paddedStride = (rowBytes + kScalerSlack + 63) / 64 * 64;
  converted.resize(paddedStride * (height + 1));
  std::uint8_t* targets[4] = {converted.data(), nullptr, nullptr, nullptr};
  const int targetStrides[4] = {static_cast<int>(paddedStride), 0, 0, 0};
  if (sws_scale(scaler.get(), planes, strides, 0, height, targets, targetStrides) != height) return false;
  picture->pixels.resize(rowBytes * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(picture->pixels.data() + y * rowBytes, converted.data() + y * paddedStride, rowBytes);
  if (picture->hasAlpha) FinishAlpha();
  return true;
}

// The colour of VP6 alpha streams is coded already multiplied by the alpha
// plane: clamp it to alpha for premultiplied pictures, divide it out for
// straight ones.
void VideoDecoder::Impl::FinishAlpha() {
  const std::size_t count = static_cast<std::size_t>(picture->width) * picture->height;
  std::uint8_t* pixel = picture->pixels.data();
  const bool straight = format.alpha == VideoAlpha::kStraight;
  for (std::size_t i = 0; i < count; ++i, pixel += 4) {
    const unsigned alpha = pixel[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned premultiplied = std::min<unsigned>(pixel[c], alpha);
      pixel[c] = static_cast<std::uint8_t>(
          straight ? (alpha == 0 ? 0 : (premultiplied * 255 + alpha / 2) / alpha) : premultiplied);
    }
  }
}

VideoDecoder::VideoDecoder(const VideoStreamInfo& stream, VideoPixelFormat format) : impl_(std::make_unique<Impl>()) {
  impl_->stream = stream;
  impl_->format = format;
  impl_->Open();
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::Supported() const { return impl_->context != nullptr; }
const VideoStreamInfo& VideoDecoder::Stream() const { return impl_->stream; }

VideoDecodeResult VideoDecoder::Decode(std::span<const std::uint8_t> payload) { return impl_->Decode(payload); }

void VideoDecoder::Reset() {
  if (impl_->context) avcodec_flush_buffers(impl_->context.get());
}

std::shared_ptr<const VideoPicture> VideoDecoder::Picture() {
  if (!impl_->havePicture) return nullptr;
  if (impl_->pictureStale) {
    impl_->pictureStale = false;
    if (!impl_->Convert()) {
      impl_->havePicture = false;
      return nullptr;
    }
  }
  return impl_->picture;
}

}  // namespace engine
