#include "platform/picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>
#include <sys/mman.h>
#include <xxhash.h>

namespace platform {

namespace {

// Pictures lie in memory of whole huge pages (2 MiB on x86-64) that the
// kernel is asked to back with huge pages: a frame of millions of pixels
// then costs a few page faults where small pages cost one per 4 KiB, and
// reading it through misses the translation cache far less often.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// A last huge page that the pixels fill at least this far is asked for as
// well: the unused eighth costs less than the hundreds of small page faults
// it saves (an 800 x 600 frame fills 92 % of one huge page).
constexpr std::size_t kHugePageTailBytes = kHugePageBytes / 8 * 7;

// The bytes of `bytes` that are worth backing with huge pages: the huge
// pages the pixels fill, and the last one when they fill most of it.
std::size_t HugePageBytesFor(std::size_t bytes) {
  const std::size_t tail = bytes % kHugePageBytes;
  return bytes - tail + (tail >= kHugePageTailBytes ? kHugePageBytes : 0);
}

std::uint8_t* PixelMemory(int width, int height, bool zeroed) {
  if (width < 1 || height < 1) throw PictureError("a picture needs at least one pixel");
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  void* memory = nullptr;
  if (const std::size_t huge = HugePageBytesFor(bytes); huge > 0) {
    const std::size_t whole = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    memory = std::aligned_alloc(kHugePageBytes, whole);
    // Only advice: without huge pages the memory works as well.
    if (memory != nullptr) madvise(memory, huge, MADV_HUGEPAGE);
  } else {
    memory = std::malloc(bytes);
  }
  if (memory == nullptr) {
    throw PictureError("not enough memory for a picture of " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  }
  if (zeroed) std::memset(memory, 0, bytes);
  return static_cast<std::uint8_t*>(memory);
}

}  // namespace

void Bitmap32::FreePixels::operator()(std::uint8_t* pixels) const { std::free(pixels); }

Bitmap32::Bitmap32(int width, int height)
    : width_(width), height_(height), pixels_(PixelMemory(width, height, true)) {}

Bitmap32::Bitmap32(int width, int height, Uninitialised)
    : width_(width), height_(height), pixels_(PixelMemory(width, height, false)) {}

std::unique_ptr<Bitmap32> Bitmap32::ForOverwrite(int width, int height) {
  return std::unique_ptr<Bitmap32>(new Bitmap32(width, height, Uninitialised{}));
}

bool Bitmap32::SamePixels(const Bitmap32& other) const {
  return width_ == other.width_ && height_ == other.height_ &&
         std::memcmp(pixels_.get(), other.pixels_.get(), ByteCount()) == 0;
}

std::array<std::uint64_t, 2> Bitmap32::Digest() const {
  // The size is the seed, so that pictures of the same bytes in rows of
  // another length differ; one call over the pixels needs no state.
  const std::uint64_t size = std::uint64_t{static_cast<std::uint32_t>(width_)} << 32 | static_cast<std::uint32_t>(height_);
  const XXH128_hash_t hash = XXH3_128bits_withSeed(pixels_.get(), ByteCount(), size);
  return {hash.low64, hash.high64};
}

BitmapPool::BitmapPool() : shelf_(std::make_shared<Shelf>()) {}

std::shared_ptr<Bitmap32> BitmapPool::Acquire(int width, int height) {
  std::unique_ptr<Bitmap32> bitmap;
  {
    std::lock_guard<std::mutex> lock(shelf_->mutex);
    auto& idle = shelf_->idle;
    std::erase_if(idle, [&](const auto& kept) { return kept->Width() != width || kept->Height() != height; });
    if (!idle.empty()) {
      bitmap = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!bitmap) bitmap = Bitmap32::ForOverwrite(width, height);
  // The last owner puts the memory back on the shelf, when the shelf still
  // exists and has room.
  std::weak_ptr<Shelf> shelf = shelf_;
  return std::shared_ptr<Bitmap32>(bitmap.release(), [shelf](Bitmap32* returned) {
    std::unique_ptr<Bitmap32> owned(returned);
    if (const std::shared_ptr<Shelf> alive = shelf.lock()) {
      std::lock_guard<std::mutex> lock(alive->mutex);
      if (alive->idle.size() < kMaxIdle) alive->idle.push_back(std::move(owned));
    }
  });
}

std::size_t BitmapPool::IdleCount() const {
  std::lock_guard<std::mutex> lock(shelf_->mutex);
  return shelf_->idle.size();
}

int JpegPicture::Width() const { return image_ ? image_->Width() : 0; }
int JpegPicture::Height() const { return image_ ? image_->Height() : 0; }

void JpegPicture::Assign(std::shared_ptr<const Bitmap32> bitmap) {
  if (!bitmap) throw PictureError("Cannot assign an empty picture to a JPEG picture: there is no frame to show");
  image_ = std::move(bitmap);
  jpeg_.clear();
}

void JpegPicture::SetQuality(int quality) {
  const int clamped = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  if (clamped == quality_) return;
  quality_ = clamped;
  jpeg_.clear();
}

void JpegPicture::SetOptimizeCoding(bool optimize) {
  if (optimize == optimizeCoding_) return;
  optimizeCoding_ = optimize;
  jpeg_.clear();
}

const std::string& JpegPicture::JpegData() {
  if (!image_) throw PictureError("Cannot save an empty JPEG picture");
  // The encoder reads the stored blue, green, red order itself and drops
  // the fourth byte, so the colours in the file are the captured ones.
  if (jpeg_.empty()) jpeg_ = EncodeJpegBgrx(*image_, JpegSettings{quality_, optimizeCoding_});
  return jpeg_;
}

std::string JpegPicture::TakeJpegData() {
  JpegData();
  return std::move(jpeg_);
}

void JpegPicture::SaveToStream(Stream& stream) {
  const std::string& data = JpegData();
  stream.Write(data.data(), data.size());
}

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr, int) {}

// The encoder's output memory, kept by each thread from one picture to the
// next: a frame's file is written into memory that is already there (no
// allocation, zero fill or page faults once the first files are made),
// then copied once into a string of its exact size.
struct OutputBuffer {
  std::unique_ptr<JOCTET[]> bytes;
  std::size_t size = 0;
};

thread_local OutputBuffer threadOutput;

constexpr std::size_t kFirstOutputBytes = 64 * 1024;

struct BufferDestination {
  jpeg_destination_mgr base;
  OutputBuffer* out;
  std::size_t used = 0;  // bytes of the file, once finished
};

void StartOutput(j_compress_ptr info) {
  auto* destination = reinterpret_cast<BufferDestination*>(info->dest);
  OutputBuffer& out = *destination->out;
  if (!out.bytes) {
    try {
      out.bytes = std::make_unique_for_overwrite<JOCTET[]>(kFirstOutputBytes);
    } catch (const std::bad_alloc&) {
      ERREXIT(info, JERR_OUT_OF_MEMORY);
    }
    out.size = kFirstOutputBytes;
  }
  destination->base.next_output_byte = out.bytes.get();
  destination->base.free_in_buffer = out.size;
}

boolean GrowOutput(j_compress_ptr info) {
  auto* destination = reinterpret_cast<BufferDestination*>(info->dest);
  OutputBuffer& out = *destination->out;
  // libjpeg calls this only with the buffer full; a failed growth ends the
  // encoding through the error manager.
  std::unique_ptr<JOCTET[]> larger;
  try {
    larger = std::make_unique_for_overwrite<JOCTET[]>(out.size * 2);
  } catch (const std::bad_alloc&) {
    ERREXIT(info, JERR_OUT_OF_MEMORY);
  }
  std::memcpy(larger.get(), out.bytes.get(), out.size);
  out.bytes = std::move(larger);
  destination->base.next_output_byte = out.bytes.get() + out.size;
  destination->base.free_in_buffer = out.size;
  out.size *= 2;
  return TRUE;
}

void FinishOutput(j_compress_ptr info) {
  auto* destination = reinterpret_cast<BufferDestination*>(info->dest);
  destination->used = destination->out->size - destination->base.free_in_buffer;
}

// The pixels as libjpeg takes them: rows `stride` bytes apart, each pixel
// `components` bytes in `colourSpace`.
struct EncoderInput {
  const std::uint8_t* pixels;
  int width;
  int height;
  std::size_t stride;
  int components;
  J_COLOR_SPACE colourSpace;
};

// Kept apart from the callers so that no C++ object with a destructor
// lives in the frame longjmp returns to; `rows` has one entry per row.
bool Compress(jpeg_compress_struct& info, ErrorManager& errors, BufferDestination& destination,
              const EncoderInput& input, const JpegSettings& settings, JSAMPROW* rows) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.base.emit_message = IgnoreJpegMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  destination.base.init_destination = StartOutput;
  destination.base.empty_output_buffer = GrowOutput;
  destination.base.term_destination = FinishOutput;
  info.dest = &destination.base;
  info.image_width = static_cast<JDIMENSION>(input.width);
  info.image_height = static_cast<JDIMENSION>(input.height);
  info.input_components = input.components;
  info.in_color_space = input.colourSpace;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, settings.quality, TRUE);
  info.optimize_coding = settings.optimizeCoding ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  // Rows lie a whole number of 4-byte words apart or not; either way libjpeg
  // gets the whole picture's rows at once.
  for (int r = 0; r < input.height; ++r)
    rows[r] = const_cast<JSAMPROW>(input.pixels + static_cast<std::size_t>(r) * input.stride);
  while (info.next_scanline < info.image_height) {
    jpeg_write_scanlines(&info, rows + info.next_scanline, info.image_height - info.next_scanline);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

std::string Encode(const EncoderInput& input, const JpegSettings& settings) {
  if (input.width < 1 || input.height < 1 || input.width > JPEG_MAX_DIMENSION || input.height > JPEG_MAX_DIMENSION)
    throw PictureError("cannot encode a JPEG picture of " + std::to_string(input.width) + " x " +
                       std::to_string(input.height) + " pixels");
  std::vector<JSAMPROW> rows(static_cast<std::size_t>(input.height));
  jpeg_compress_struct info{};
  ErrorManager errors{};
  BufferDestination destination{};
  destination.out = &threadOutput;
  if (!Compress(info, errors, destination, input, settings, rows.data()))
    throw PictureError(std::string("JPEG encoding failed: ") + errors.message);
  return std::string(reinterpret_cast<const char*>(threadOutput.bytes.get()), destination.used);
}

}  // namespace

std::string EncodeJpegRgb(const std::uint8_t* rgb, int width, int height, int quality) {
  const EncoderInput input{rgb, width, height, static_cast<std::size_t>(width) * 3, 3, JCS_RGB};
  return Encode(input, JpegSettings{quality, false});
}

std::string EncodeJpegBgrx(const Bitmap32& bitmap, const JpegSettings& settings) {
  const EncoderInput input{bitmap.Row(0), bitmap.Width(), bitmap.Height(), static_cast<std::size_t>(bitmap.Stride()),
                           4, JCS_EXT_BGRX};
  return Encode(input, settings);
}

}  // namespace platform
