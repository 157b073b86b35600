#pragma once

// Byte-level stream filters of the PDF library: the Flate encoders used when
// stream data is stored compressed, and the decoders that undo a stream's
// /Filter chain.
//
// Conventions:
// - Bytes travel as std::string (PDF syntax is 8-bit byte strings throughout
//   the library); a std::string here holds raw bytes, not text.
// - Nothing here throws or prints. Failure is an empty result, except that
//   damaged Flate data yields the bytes decoded before the damage.
// - Every decoder takes an output limit from its caller. Input that would
//   decode to more than `limit` bytes counts as a failure (empty result), so
//   hostile input can never make a decoder allocate beyond it.

#include <cstddef>
#include <string>
#include <string_view>

namespace pdf {

// Default output limit of the decoders: 1 GiB.
inline constexpr std::size_t kDefaultDecodeLimit = std::size_t{1} << 30;

// Decode parameters of one filter, as read from its /DecodeParms dictionary.
// The defaults apply when the dictionary or the entry is missing or is not
// a number.
struct DecodeParams {
  int Predictor = 1;         // 1 none, 2 TIFF, 10..15 PNG
  int Colors = 1;            // samples per pixel
  int BitsPerComponent = 8;  // bits per sample
  int Columns = 1;           // pixels per row
  int EarlyChange = 1;       // LZW only
};

// zlib-format compression at zlib's default level. Empty input, or a zlib
// failure, gives empty output.
std::string FlateEncode(std::string_view data);

// zlib framing around uncompressed data (stored deflate blocks). Empty input
// or a failure gives empty output.
std::string FlateStore(std::string_view data);

// zlib-format decompression, tolerant of damage: a stream that is cut short
// or corrupted yields the bytes produced before the damage. Data that is not
// zlib at all, or a result above `limit`, gives empty output.
std::string FlateDecodeData(std::string_view data, std::size_t limit = kDefaultDecodeLimit);

// The first `count` bytes of the data's decompression (fewer when the stream
// ends or breaks before): for readers that know how much they need and keep
// what they need of a stream that holds more.
std::string FlateDecodePrefix(std::string_view data, std::size_t count);

// LZW decoding as defined for the PDF LZWDecode filter: 9- to 12-bit codes,
// most significant bit first, clear-table code 256, end code 257. The code
// width grows one code early when `earlyChange` is 1 (the PDF default); any
// other value, as /EarlyChange of the decode parameters, means at the table
// boundary. A code that names no table entry is a failure.
std::string LZWDecodeData(std::string_view data, int earlyChange = 1,
                          std::size_t limit = kDefaultDecodeLimit);

// Reverses a TIFF (Predictor 2) or PNG (Predictor 10..15) predictor applied
// before Flate or LZW encoding. Other predictors return the rows unchanged.
// The result holds each row's data bytes, without PNG filter-type bytes; a
// short last row is padded with zeros.
std::string UndoPredictor(std::string_view data, const DecodeParams& params,
                          std::size_t limit = kDefaultDecodeLimit);

// RunLengthDecode: a length byte 0..127 copies the next n + 1 bytes, 129..255
// repeats the next byte 257 - n times, 128 ends the data.
std::string RunLengthDecodeData(std::string_view data, std::size_t limit = kDefaultDecodeLimit);

// ASCII85Decode. The data must carry the end marker "~>"; without it the
// result is empty.
std::string ASCII85DecodeData(std::string_view data, std::size_t limit = kDefaultDecodeLimit);

// ASCIIHexDecode: letters and digits in pairs, up to the end marker ">"; an
// odd count is completed with "0" and a pair that is not hexadecimal gives 0.
std::string ASCIIHexDecodeData(std::string_view data, std::size_t limit = kDefaultDecodeLimit);

}  // namespace pdf
