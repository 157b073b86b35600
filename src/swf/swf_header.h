#pragma once

// Reads the fixed head of a SWF movie file: signature, version, stage
// rectangle, frame rate and frame count. Nothing else of the movie is parsed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "swf/movie_file.h"

namespace swf {

// A colour with a text; part of the header record but never filled.
struct TSWFColor {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  std::string Text;
};

// The movie head as read. Signature, Version and FileLength are the file's
// first 8 bytes, back to back without gaps.
struct TSWFHeader {
  char Signature[3] = {0, 0, 0};
  std::uint8_t Version = 0;
  std::uint32_t FileLength = 0;
  std::int32_t Xmin = 0;  // stage rectangle in twips (20 to a pixel)
  std::int32_t Xmax = 0;
  std::int32_t Ymin = 0;
  std::int32_t Ymax = 0;
  std::uint8_t FrameRate = 0;          // whole frames per second
  std::uint8_t FrameRateFraction = 0;  // in 256ths
  std::int32_t FrameCount = 0;         // the 16-bit count, zero-extended
  TSWFColor StageColor;

  std::string SignatureText() const { return std::string(Signature, sizeof Signature); }
};

// Why a header could not be decoded.
enum class SwfHeaderStatus {
  kOk,
  kFileNotFound,              // no such file (or not a regular file)
  kFileTooShort,              // 22 bytes or less
  kNotSwf,                    // neither "CWS"/"ZWS" in their versions nor "FW?"
  kCompressedVersionTooLow,   // "CWS" below version 6
  kLzmaVersionTooLow,         // "ZWS" below version 13
};

// The smallest file that can hold a movie head: anything of this size or
// less is refused.
inline constexpr std::size_t kMaxRefusedFileSize = 22;
// The movie head is decoded from this many bytes after the first eight.
inline constexpr std::size_t kHeaderWindowSize = 64;
// Compressed forms: the version each compression first appeared in.
inline constexpr std::uint8_t kMinZlibVersion = 6;
inline constexpr std::uint8_t kMinLzmaVersion = 13;

// The file exists but cannot be opened or read. Text: Cannot open file "PATH". REASON
class SwfFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The compressed body is not valid zlib or LZMA data. what() is the
// decompressor's own short text ("Error"); detail() says what it found.
class SwfInflateError : public std::runtime_error {
 public:
  explicit SwfInflateError(std::string detail)
      : std::runtime_error("Error"), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// Reads `count` bits of `data` from bit number `bitPosition`, bit n being
// bit 7 - (n mod 8) of byte n div 8; the first bit read becomes the most
// significant bit of the result. A count of 0 or less gives 0; counts up to
// 32 are meaningful. Bits outside `data` read as 0.
std::uint32_t ReadBits(std::span<const std::uint8_t> data, int bitPosition, int count);

// Fills `header` from the file. True when the stage rectangle, frame rate
// and frame count were decoded. On false, Signature, Version and FileLength
// may already have been written. Throws SwfFileError when the file exists
// but cannot be opened or read, SwfInflateError for a damaged compressed body.
bool ReadSwfHeader(const std::string& fileName, TSWFHeader& header);

// The same, telling why the header was refused.
SwfHeaderStatus ReadSwfHeaderStatus(const std::string& fileName, TSWFHeader& header);

// The same over the bytes of a whole file held in memory (no existence or
// open step). Throws SwfInflateError for a damaged compressed body.
SwfHeaderStatus ReadSwfHeaderFromBytes(std::span<const std::uint8_t> file, TSWFHeader& header);

// The same over a movie file read whole (LoadMovieFile): its head and the
// start of its already decompressed body. Throws SwfInflateError when the
// body is damaged within the bytes the head is decoded from.
SwfHeaderStatus ReadSwfHeaderFromMovie(const MovieFile& movie, TSWFHeader& header);

// A movie header, or a SwfHeaderError whose text names the file and says
// what is wrong ("PATH: file not found", "PATH: not a SWF movie", ...).
class SwfHeaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
TSWFHeader LoadSwfHeader(const std::string& fileName);
// The same for a movie file read whole; `fileName` names it in errors.
TSWFHeader MovieHeader(const MovieFile& movie, const std::string& fileName);

// A short English text for a refusal ("file not found", "not a SWF movie", ...).
const char* DescribeStatus(SwfHeaderStatus status);

}  // namespace swf
