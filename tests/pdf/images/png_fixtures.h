#pragma once

// PNG pictures for the import tests: the committed fixtures (written by
// ImageMagick through libpng), chunk-level edits of them, and libpng's own
// decoding of a file as the reference the import is compared with.

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/pdf/images/jpeg_fixtures.h"

namespace pngtests {

inline std::string PngFixture(const std::string& name) { return imagetests::Fixture("png/" + name); }

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

inline std::string BigEndian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// One chunk with its length and a correct CRC.
inline std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

struct PngChunk {
  std::string type;
  std::string data;
};

inline const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);

// The chunks of a well-formed file, in order.
inline std::vector<PngChunk> SplitChunks(const std::string& png) {
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

inline std::string JoinChunks(const std::vector<PngChunk>& chunks) {
  std::string png = kPngSignature;
  for (const PngChunk& chunk : chunks) png += Chunk(chunk.type, chunk.data);
  return png;
}

inline std::string IdatData(const std::string& png) {
  std::string data;
  for (const PngChunk& chunk : SplitChunks(png)) {
    if (chunk.type == "IDAT") data += chunk.data;
  }
  return data;
}

// The picture as libpng decodes it without transformations (but
// de-interlaced): rows packed as in a non-interlaced file, 16-bit samples
// most significant byte first.
struct LibpngPicture {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0, channels = 0;
  std::size_t rowBytes = 0;
  std::string rows;
  std::string palette;  // RGB triples
  std::string trns;     // palette alpha values as stored
};

inline LibpngPicture DecodeWithLibpng(const std::string& file) {
  struct Reader {
    const std::string* bytes;
    std::size_t at;
  } reader{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  LibpngPicture picture;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("libpng could not decode the picture");
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t count) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    if (r->at + count > r->bytes->size()) png_error(p, "short file");
    std::copy_n(r->bytes->data() + r->at, count, out);
    r->at += count;
  });
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  picture.width = png_get_image_width(png, info);
  picture.height = png_get_image_height(png, info);
  picture.depth = png_get_bit_depth(png, info);
  picture.colourType = png_get_color_type(png, info);
  picture.channels = png_get_channels(png, info);
  picture.rowBytes = png_get_rowbytes(png, info);
  png_bytepp rows = png_get_rows(png, info);
  // libpng leaves the bits that pad a row to whole bytes undefined; the
  // PDF samples carry zeros there.
  const unsigned usedBits = picture.width * picture.channels * picture.depth % 8;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    picture.rows.append(reinterpret_cast<const char*>(rows[y]), picture.rowBytes);
    if (usedBits != 0) picture.rows.back() = static_cast<char>(picture.rows.back() & (0xFF << (8 - usedBits)));
  }
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) != 0) {
    for (int i = 0; i < entries; ++i) {
      picture.palette += {static_cast<char>(palette[i].red), static_cast<char>(palette[i].green),
                          static_cast<char>(palette[i].blue)};
    }
  }
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
    picture.trns.assign(reinterpret_cast<const char*>(alpha), alphaCount);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

// The colour and alpha planes of a libpng picture, as PDF image samples.
struct Planes {
  std::string colour;
  std::string alpha;
};

inline Planes SplitPlanes(const LibpngPicture& picture, bool colourTo8, bool alphaTo8) {
  Planes planes;
  const bool hasAlpha = picture.colourType == PNG_COLOR_TYPE_GRAY_ALPHA || picture.colourType == PNG_COLOR_TYPE_RGBA;
  if (!hasAlpha) {
    planes.colour = picture.rows;
  } else {
    const std::size_t sampleBytes = picture.depth / 8;
    const std::size_t pixelBytes = picture.channels * sampleBytes;
    const std::size_t colourBytes = pixelBytes - sampleBytes;
    for (std::size_t at = 0; at < picture.rows.size(); at += pixelBytes) {
      planes.colour.append(picture.rows, at, colourBytes);
      planes.alpha.append(picture.rows, at + colourBytes, sampleBytes);
    }
  }
  auto reduce = [](const std::string& samples) {
    std::string out;
    for (std::size_t i = 0; i < samples.size(); i += 2) out.push_back(samples[i]);
    return out;
  };
  if (colourTo8 && picture.depth == 16) planes.colour = reduce(planes.colour);
  if (alphaTo8 && picture.depth == 16) planes.alpha = reduce(planes.alpha);
  return planes;
}

}  // namespace pngtests
