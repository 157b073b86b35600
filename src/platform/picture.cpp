#include "platform/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace platform {

Bitmap32::Bitmap32(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1) throw PictureError("a picture needs at least one pixel");
  try {
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    throw PictureError("not enough memory for a picture of " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  }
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

const std::vector<std::uint8_t>& JpegPicture::JpegData() {
  if (!image_) throw PictureError("Cannot save an empty JPEG picture");
  if (jpeg_.empty()) {
    // Drop the fourth byte and turn blue, green, red into the red, green,
    // blue order the encoder takes.
    const int width = image_->Width();
    const int height = image_->Height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint8_t* out = rgb.data();
    for (int r = 0; r < height; ++r) {
      const std::uint8_t* in = image_->Row(r);
      for (int c = 0; c < width; ++c, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
    jpeg_ = EncodeJpegRgb(rgb.data(), width, height, quality_);
  }
  return jpeg_;
}

void JpegPicture::SaveToStream(Stream& stream) {
  const std::vector<std::uint8_t>& data = JpegData();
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

// Kept apart from EncodeJpegRgb so that no C++ object with a destructor
// lives in the frame longjmp returns to.
bool Compress(jpeg_compress_struct& info, ErrorManager& errors, const std::uint8_t* rgb, int width, int height,
              int quality, unsigned char** buffer, unsigned long* size) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.base.emit_message = IgnoreJpegMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpegRgb(const std::uint8_t* rgb, int width, int height, int quality) {
  if (width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    throw PictureError("cannot encode a JPEG picture of " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  jpeg_compress_struct info{};
  ErrorManager errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = Compress(info, errors, rgb, width, height, quality, &buffer, &size);
  std::vector<std::uint8_t> bytes;
  if (ok && buffer != nullptr) bytes.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) throw PictureError(std::string("JPEG encoding failed: ") + errors.message);
  return bytes;
}

}  // namespace platform
