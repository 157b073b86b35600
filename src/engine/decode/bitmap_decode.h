#pragma once

// Decoding of the bitmap characters' pixel data into premultiplied ARGB
// pixels. Every function returns null for data it cannot decode
// (the caller records a warning and leaves the character out) and never
// produces a bitmap larger than kMaxBitmapPixels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/decode/bitmap.h"

namespace engine {

// Inflates zlib data, producing at most `limit` bytes. Returns false when
// the data is damaged before any output or larger than the limit; a stream
// cut short keeps what it produced.
bool InflateBounded(const std::uint8_t* data, std::size_t size, std::size_t limit,
                    std::vector<std::uint8_t>& out);

// Rewrites JPEG data as one clean stream: drops the erroneous FF D9 FF D8
// pair some tools put first and joins SOI/EOI sections back to back
// (tables then image), keeping one SOI and the final EOI.
std::vector<std::uint8_t> CleanJpegStream(const std::uint8_t* data, std::size_t size);

enum class ImageFormat { kJpeg, kPng, kGif, kUnknown };
ImageFormat DetectImageFormat(const std::uint8_t* data, std::size_t size);

// DefineBits: JPEG data whose tables may come from the JPEGTables tag.
std::shared_ptr<Bitmap> DecodeJpegWithTables(const std::uint8_t* tables, std::size_t tablesSize,
                                             const std::uint8_t* data, std::size_t size);
// DefineBitsJPEG2/3/4 image data: JPEG, PNG or GIF89a.
std::shared_ptr<Bitmap> DecodeImageData(const std::uint8_t* data, std::size_t size);
// DefineBitsJPEG3/4: multiplies in one zlib-compressed alpha byte per pixel.
// The JPEG's colour is treated as not premultiplied and multiplied here.
// Missing alpha bytes leave those pixels opaque.
void ApplyZlibAlpha(Bitmap& bitmap, const std::uint8_t* data, std::size_t size);

// DefineBitsLossless (withAlpha false) and DefineBitsLossless2 (true):
// format 3 colour-mapped, 4 15-bit (Lossless only), 5 32-bit.
// `payload` is the zlib data after the header fields.
std::shared_ptr<Bitmap> DecodeLossless(int format, int width, int height, int colorTableSize,
                                       bool withAlpha, const std::uint8_t* payload,
                                       std::size_t size);

}  // namespace engine
