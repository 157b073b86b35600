#pragma once

// A whole SWF file in memory: its 8-byte head and its body, decompressed
// once. A command reads a movie from disk into this once and hands it to
// both the header reader and the engine.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "swf/movie_body.h"

namespace swf {

struct MovieFile {
  std::size_t fileSize = 0;      // bytes the file holds
  char signature[3] = {0, 0, 0};  // zero when the file is shorter than its head
  std::uint8_t version = 0;
  std::uint32_t fileLength = 0;  // as the head declares it
  Compression compression = Compression::kNone;

  // The decompressed body, at most the limit it was read with. An LZMA
  // body stops at the length the head declares.
  std::vector<std::uint8_t> body;
  BodyResult end;         // how decompression stopped
  std::size_t limit = kMaxMovieBytes;  // the limit it was read with
  bool tooLarge = false;  // the body is (or declares itself) larger than the limit

  bool HasHead() const { return fileSize >= kFileHeadSize; }
  std::string SignatureText() const { return std::string(signature, sizeof signature); }
  // The body length the head declares (the file length less the head).
  std::uint64_t DeclaredBodyLength() const { return fileLength > kFileHeadSize ? fileLength - kFileHeadSize : 0; }
};

// Splits a file's bytes into head and decompressed body. Never throws for
// what the bytes hold: a file too short, a damaged or cut body and a body
// beyond `limit` are recorded in the result for the reader to judge.
MovieFile OpenMovieFile(std::span<const std::uint8_t> file, std::size_t limit = kMaxMovieBytes);

// Why a movie cannot be played: its text says what is wrong with the file.
class MovieFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws MovieFileError unless the file is a movie that can be played: an
// "FWS", "CWS" or "ZWS" head, a body within the limit, and something
// decompressed from a compressed body.
void RequirePlayable(const MovieFile& movie);

// Reads the file at `fileName` and opens it. Throws MovieFileError naming
// the file when it does not exist or cannot be read.
MovieFile LoadMovieFile(const std::string& fileName, std::size_t limit = kMaxMovieBytes);

}  // namespace swf
