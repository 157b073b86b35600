/*
 * Turns the image encodings a movie carries into Bitmap pixels: JPEG (optionally joined with
 * separate tables), PNG, the first image of a GIF, and the zlib lossless formats 3, 4 and 5, each
 * ending as premultiplied 0xAARRGGBB words. DecodeImageData picks a decoder from the leading
 * signature bytes and sends anything it does not recognise down the JPEG path, after
 * CleanJpegStream has rebuilt the marker sequence. Every decoder checks BitmapSizeAllowed before
 * large allocations and gets its pixels from NewBitmap, which returns null instead of throwing
 * when memory runs out. Zlib data is inflated through InflateBounded, so output never grows past
 * the size the image needs. ApplyZlibAlpha works on an already decoded bitmap, replacing its alpha
 * from a separate one-byte-per-pixel plane.
 */
#include "engine/decode/bitmap_decode.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace engine {

namespace {

// Colour is scaled by alpha with rounding to nearest, e.g. r=200, a=128 gives (25600+127)/255 =
// 100; opaque pixels skip the arithmetic because it would leave them unchanged.
inline std::uint32_t Premultiplied(int a, int r, int g, int b) {
  if (a != 255) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// Data that claims to be premultiplied may still hold colour above alpha;
// Cairo's compositing needs it clamped.
inline std::uint32_t AlreadyPremultiplied(int a, int r, int g, int b) {
  // For example a=100 with r=150 stores r=100, so no channel ever exceeds its alpha.
  r = std::min(r, a);
  g = std::min(g, a);
  b = std::min(b, a);
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// ---- JPEG ----

struct JpegError {
  // The libjpeg error manager must come first so that the `info->err` pointer can be cast back to
  // the whole JpegError, jump buffer included.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back to the setjmp in
// DecodeJpegInto.
void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Warnings and messages are dropped so that damaged input prints nothing.
void JpegSilence(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

// Decodes into `bitmap` (created once the size is known). Kept free of C++
// objects with destructors because libjpeg reports errors by longjmp.
bool DecodeJpegInto(const std::uint8_t* data, std::size_t size, std::shared_ptr<Bitmap>* bitmap,
                    std::vector<std::uint8_t>* rowBuffer) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegErrorExit;
  error.base.emit_message = JpegSilence;
  error.base.output_message = JpegNoOutput;
  // Any libjpeg error after this point lands here, including errors raised during header reading,
  // before the bitmap exists; in that case the result is false.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    // Keep whatever rows were decoded before the damage.
    return *bitmap != nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // Passing TRUE makes a stream holding only tables, with no image, an error, which takes the
  // setjmp branch.
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  // The output size is only final after jpeg_start_decompress, so the limit is checked here,
  // before NewBitmap allocates.
  if (!BitmapSizeAllowed(info.output_width, info.output_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  *bitmap = NewBitmap(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  if (!*bitmap) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Rows not reached because of damage stay opaque black, not transparent.
  for (int y = 0; y < (*bitmap)->height; ++y) std::fill_n((*bitmap)->Row(y), (*bitmap)->width, 0xFF000000u);
  const int components = info.output_components;
  // The row buffer belongs to the caller, so a longjmp out of this function leaves no C++ object
  // unfinished.
  rowBuffer->resize(static_cast<std::size_t>(info.output_width) * components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rowBuffer->data();
    const int y = static_cast<int>(info.output_scanline);
    // A read that returns no row ends the loop; rows not yet reached keep the opaque black fill.
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    std::uint32_t* out = (*bitmap)->Row(y);
    const std::uint8_t* in = rowBuffer->data();
    for (unsigned x = 0; x < info.output_width; ++x, in += components) {
      if (components == 4) {
        // Adobe writes CMYK JPEGs inverted.
        const int k = in[3];
        // Each channel is scaled by k/255; for example in=(255,0,0,255) gives pure red.
        out[x] = Premultiplied(255, in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
      } else if (components == 3) {
        out[x] = Premultiplied(255, in[0], in[1], in[2]);
      } else {
        out[x] = Premultiplied(255, in[0], in[0], in[0]);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::shared_ptr<Bitmap> DecodeJpeg(const std::vector<std::uint8_t>& stream) {
  // Streams under four bytes are refused before libjpeg sees them.
  if (stream.size() < 4) return nullptr;
  std::shared_ptr<Bitmap> bitmap;
  // Declared here rather than in DecodeJpegInto so that its destructor runs normally after a
  // longjmp.
  std::vector<std::uint8_t> rowBuffer;
  if (!DecodeJpegInto(stream.data(), stream.size(), &bitmap, &rowBuffer)) return nullptr;
  return bitmap;
}

// ---- PNG ----

std::shared_ptr<Bitmap> DecodePng(const std::uint8_t* data, std::size_t size) {
  // The simplified libpng API requires a zeroed image struct with its version set before reading.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  // The size comes from the header alone, so an oversized image is refused before the pixel buffer
  // below is allocated.
  if (!BitmapSizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  // Bytes arrive as B, G, R, A, so the loop below passes in[3], in[2], in[1] and in[0] as alpha,
  // red, green and blue.
  image.format = PNG_FORMAT_BGRA;
  // A row stride of 0 in finish_read means rows are packed tightly, matching PNG_IMAGE_SIZE.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  auto bitmap = NewBitmap(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!bitmap) return nullptr;
  const std::uint8_t* in = pixels.data();
  for (int y = 0; y < bitmap->height; ++y) {
    std::uint32_t* out = bitmap->Row(y);
    for (int x = 0; x < bitmap->width; ++x, in += 4) out[x] = Premultiplied(in[3], in[2], in[1], in[0]);
  }
  return bitmap;
}

// ---- GIF ----

struct GifSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// Hands giflib at most the bytes that remain: a read past the end returns a short count, and a
// negative length is read as 0.
int GifRead(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                               source->size - source->pos);
  std::memcpy(out, source->data + source->pos, n);
  source->pos += n;
  return static_cast<int>(n);
}

// The first image of a GIF. Reads record by record (not DGifSlurp) so that
// an image descriptor larger than the limits is refused before giflib
// allocates its pixels.
std::shared_ptr<Bitmap> DecodeGif(const std::uint8_t* data, std::size_t size) {
  GifSource source{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, GifRead, &error);
  if (!gif) return nullptr;
  // Closes the giflib handle on every return path below.
  std::shared_ptr<GifFileType> closer(gif, [](GifFileType* g) { DGifCloseFile(g, nullptr); });
  // The logical screen size sets the output bitmap size, so it is checked before any record is
  // read.
  if (!BitmapSizeAllowed(gif->SWidth, gif->SHeight)) return nullptr;
  int transparent = -1;
  // Caps the number of records so that a file made only of extensions cannot loop for long.
  for (int records = 0; records < 4096; ++records) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return nullptr;
    // A file that ends before any image gives no bitmap.
    if (type == TERMINATE_RECORD_TYPE) return nullptr;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return nullptr;
      while (block) {
        // In a graphics control block, block[0] is its length, bit 0 of block[1] flags
        // transparency, and block[4] is the transparent index; the last one seen before the image
        // applies.
        if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4 && (block[1] & 0x01)) transparent = block[4];
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return nullptr;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return nullptr;
    const GifImageDesc& desc = gif->Image;
    if (!BitmapSizeAllowed(desc.Width, desc.Height)) return nullptr;
    // A local colour map wins over the global one; with neither, the image cannot be coloured and
    // is refused.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return nullptr;
    // Zero-filled, so rows left unread after a failed DGifGetLine keep index 0.
    std::vector<GifPixelType> pixels(static_cast<std::size_t>(desc.Width) * desc.Height, 0);
    // Interlaced images store rows in four passes.
    std::vector<int> order;
    if (desc.Interlace) {
      // Row order for height 5 is 0, 4, 2, 1, 3: rows step by 8 from 0 and from 4, then by 4 from
      // 2, then by 2 from 1.
      const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < desc.Height; y += steps[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < desc.Height; ++y) order.push_back(y);
    }
    for (int y : order)
      if (DGifGetLine(gif, &pixels[static_cast<std::size_t>(y) * desc.Width], desc.Width) != GIF_OK) break;
    // The bitmap has the screen's size and the image sits at its Left/Top offset; pixels falling
    // outside the screen are skipped.
    auto bitmap = NewBitmap(gif->SWidth, gif->SHeight);
    if (!bitmap) return nullptr;
    for (int y = 0; y < desc.Height; ++y) {
      const int sy = desc.Top + y;
      if (sy < 0 || sy >= bitmap->height) continue;
      std::uint32_t* out = bitmap->Row(sy);
      for (int x = 0; x < desc.Width; ++x) {
        const int sx = desc.Left + x;
        if (sx < 0 || sx >= bitmap->width) continue;
        const int index = pixels[static_cast<std::size_t>(y) * desc.Width + x];
        // Transparent and out-of-range indices leave the pixel at 0, which is fully transparent.
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        out[sx] = Premultiplied(255, c.Red, c.Green, c.Blue);
      }
    }
    // Only the first image descriptor is decoded; later frames are never read.
    return bitmap;
  }
  return nullptr;
}

}  // namespace

// Both sides are bounded before multiplying, so the product cannot overflow; 16384×16384 passes
// the side test but exceeds the pixel limit, while 16384×4096 fits exactly.
bool BitmapSizeAllowed(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) <= kMaxBitmapPixels;
}

std::shared_ptr<Bitmap> NewBitmap(int width, int height) {
  if (!BitmapSizeAllowed(width, height)) return nullptr;
  // An allocation failure becomes a null result rather than an exception, as the header promises.
  try {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    return bitmap;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Fills `out` with at most `limit` bytes: if the next chunk would go past the limit, the result is
// false and `out` keeps only the earlier chunks.
bool InflateBounded(const std::uint8_t* data, std::size_t size, std::size_t limit,
                    std::vector<std::uint8_t>& out) {
  out.clear();
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  // uInt is 32 bits, so input past 4 GiB is never given to zlib.
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 0xFFFFFFFFu));
  std::vector<std::uint8_t> chunk(64 * 1024);
  bool ok = true;
  for (;;) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (out.size() + produced > limit) {
      ok = false;
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) {
      // A corrupt stream still counts as success once it has produced some output, so damaged data
      // keeps whatever decoded before the damage.
      ok = !out.empty();
      break;
    }
    // Input that runs out before the stream ends returns true with partial output.
    if (produced == 0 && stream.avail_in == 0) break;  // cut short
  }
  inflateEnd(&stream);
  return ok;
}

// Rebuilds a JPEG stream with a single start marker at the front and a single end marker at the
// back. Stray bytes, fill bytes and markers that carry no length are dropped along the way, which
// merges separate tables with the image data.
std::vector<std::uint8_t> CleanJpegStream(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size + 2);
  out.push_back(0xFF);
  out.push_back(0xD8);
  std::size_t pos = 0;
  while (pos + 1 < size) {
    if (data[pos] != 0xFF) {
      ++pos;  // stray byte between segments
      continue;
    }
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;  // SOI/EOI sections are joined; the single EOI is added at the end
      continue;
    }
    if (pos + 4 > size) break;
    // The big-endian segment length counts its own two bytes but not the marker, hence pos + 2 +
    // length; a length that runs past the data is clamped to the end.
    const std::size_t length = (static_cast<std::size_t>(data[pos + 2]) << 8) | data[pos + 3];
    std::size_t end = std::min(size, pos + 2 + length);
    if (marker == 0xDA) {
      // Entropy-coded data runs to the next marker other than a restart
      // marker or a stuffed zero.
      while (end + 1 < size) {
        // Stuffed zeros, restart markers and fill bytes stay inside the scan; any other FF xx pair
        // ends it.
        if (data[end] == 0xFF && data[end + 1] != 0x00 && !(data[end + 1] >= 0xD0 && data[end + 1] <= 0xD7) &&
            data[end + 1] != 0xFF)
          break;
        ++end;
      }
      // A scan that reaches the last byte takes all of it, so the final byte is not lost.
      if (end + 1 >= size) end = size;
    }
    out.insert(out.end(), data + pos, data + end);
    pos = end;
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

ImageFormat DetectImageFormat(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, png, 8) == 0) return ImageFormat::kPng;
  if (size >= 6 && (std::memcmp(data, "GIF89a", 6) == 0 || std::memcmp(data, "GIF87a", 6) == 0))
    return ImageFormat::kGif;
  // A stream that starts with an end marker is also taken as JPEG, since CleanJpegStream drops
  // that marker.
  if (size >= 2 && data[0] == 0xFF && (data[1] == 0xD8 || data[1] == 0xD9)) return ImageFormat::kJpeg;
  return ImageFormat::kUnknown;
}

std::shared_ptr<Bitmap> DecodeJpegWithTables(const std::uint8_t* tables, std::size_t tablesSize,
                                             const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> joined;
  joined.reserve(tablesSize + size);
  // Null tables mean the image data is decoded on its own.
  if (tables) joined.insert(joined.end(), tables, tables + tablesSize);
  joined.insert(joined.end(), data, data + size);
  return DecodeJpeg(CleanJpegStream(joined.data(), joined.size()));
}

std::shared_ptr<Bitmap> DecodeImageData(const std::uint8_t* data, std::size_t size) {
  switch (DetectImageFormat(data, size)) {
    case ImageFormat::kPng:
      return DecodePng(data, size);
    case ImageFormat::kGif:
      return DecodeGif(data, size);
    case ImageFormat::kJpeg:
    case ImageFormat::kUnknown:
      // Unknown data is tried as JPEG, and CleanJpegStream first skips any leading bytes that are
      // not markers.
      return DecodeJpeg(CleanJpegStream(data, size));
  }
  return nullptr;
}

void ApplyZlibAlpha(Bitmap& bitmap, const std::uint8_t* data, std::size_t size) {
  const std::size_t pixels = static_cast<std::size_t>(bitmap.width) * bitmap.height;
  std::vector<std::uint8_t> alpha;
  // The limit is the pixel count, so an alpha stream that inflates to more bytes than the bitmap
  // has pixels is ignored entirely, and the bitmap stays as it was.
  if (size == 0 || !InflateBounded(data, size, pixels, alpha)) return;
  std::size_t i = 0;
  for (int y = 0; y < bitmap.height && i < alpha.size(); ++y) {
    std::uint32_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.width && i < alpha.size(); ++x, ++i) {
      const std::uint32_t p = row[x];
      // The existing colour is taken as straight, which holds for opaque pixels: 0xFFC86432 with
      // alpha 128 becomes r=100, g=50, b=25.
      row[x] = Premultiplied(alpha[i], (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
  }
}

// Format 3 has colorTableSize palette entries (RGB, or RGBA with alpha) and then one index byte
// per pixel; format 4 has two bytes per pixel with no alpha variant; format 5 has four bytes per
// pixel, with alpha first.
std::shared_ptr<Bitmap> DecodeLossless(int format, int width, int height, int colorTableSize,
                                       bool withAlpha, const std::uint8_t* payload, std::size_t size) {
  if (!BitmapSizeAllowed(width, height)) return nullptr;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  std::size_t tableBytes = 0, stride = 0;
  switch (format) {
    case 3:
      tableBytes = static_cast<std::size_t>(colorTableSize) * (withAlpha ? 4 : 3);
      // Rows of formats 3 and 4 are padded to a multiple of 4 bytes: width 5 gives a stride of 8
      // in format 3 and 12 in format 4.
      stride = (w + 3) & ~std::size_t{3};
      break;
    case 4:
      if (withAlpha) return nullptr;
      stride = (w * 2 + 3) & ~std::size_t{3};
      break;
    case 5:
      stride = w * 4;
      break;
    default:
      return nullptr;
  }
  std::vector<std::uint8_t> raw;
  const std::size_t expected = tableBytes + stride * h;
  if (!InflateBounded(payload, size, expected, raw)) return nullptr;
  raw.resize(expected, 0);  // a short stream leaves the rest transparent/black
  auto bitmap = NewBitmap(width, height);
  if (!bitmap) return nullptr;
  const std::uint8_t* pixels = raw.data() + tableBytes;
  for (std::size_t y = 0; y < h; ++y) {
    std::uint32_t* out = bitmap->Row(static_cast<int>(y));
    const std::uint8_t* in = pixels + y * stride;
    for (std::size_t x = 0; x < w; ++x) {
      if (format == 3) {
        const std::size_t index = in[x];
        // An index past the table gives a transparent pixel, not a read outside the palette.
        if (index >= static_cast<std::size_t>(colorTableSize)) {
          out[x] = 0;
          continue;
        }
        const std::uint8_t* c = raw.data() + index * (withAlpha ? 4 : 3);
        out[x] = withAlpha ? AlreadyPremultiplied(c[3], c[0], c[1], c[2]) : Premultiplied(255, c[0], c[1], c[2]);
      } else if (format == 4) {
        const unsigned v = (static_cast<unsigned>(in[x * 2]) << 8) | in[x * 2 + 1];
        const int r = static_cast<int>((v >> 10) & 0x1F), g = static_cast<int>((v >> 5) & 0x1F),
                  b = static_cast<int>(v & 0x1F);
        // Copying the top bits into the bottom ones spreads 5-bit channels over 0–255: 31 becomes
        // 255 and 16 becomes 132.
        out[x] = Premultiplied(255, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
      } else {
        const std::uint8_t* p = in + x * 4;
        // Without alpha the first byte of each pixel is ignored and the pixel is opaque.
        out[x] = withAlpha ? AlreadyPremultiplied(p[0], p[1], p[2], p[3]) : Premultiplied(255, p[1], p[2], p[3]);
      }
    }
  }
  return bitmap;
}

}  // namespace engine
