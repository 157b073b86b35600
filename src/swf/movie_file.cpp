#include "swf/movie_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace swf {

namespace {

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// zlib's data expands at most about 1032 times (deflate's best ratio).
constexpr std::uint64_t kMaxZlibExpansion = 1032;

// Room for the body the head declares, taken before decompressing so that
// a big body is not copied from room to doubled room as it grows (which
// takes about twice its size at once). Never more than the data can
// expand to, nor than the limit: a head's claim alone reserves little.
std::size_t BodyReservation(const MovieFile& movie, std::size_t compressedBytes, std::size_t limit) {
  const std::uint64_t most = movie.compression == Compression::kNone ? compressedBytes
                                                                        : compressedBytes * kMaxZlibExpansion;
  // One byte more: room to find the end of the data.
  return static_cast<std::size_t>(std::min<std::uint64_t>({movie.DeclaredBodyLength(), most, limit}) + 1);
}

}  // namespace

MovieFile OpenMovieFile(std::span<const std::uint8_t> file, std::size_t limit) {
  MovieFile movie;
  movie.fileSize = file.size();
  movie.limit = limit;
  if (!movie.HasHead()) return movie;
  std::memcpy(movie.signature, file.data(), 3);
  movie.version = file[3];
  movie.fileLength = LittleEndian32(file.data() + 4);
  movie.compression = CompressionOfSignature(movie.signature[0]);

  MemorySource source(file.subspan(kFileHeadSize));
  if (movie.compression == Compression::kLzma) {
    // The stream's end is where the head says the body ends; a head that
    // declares more than the limit is refused without decoding that much.
    const std::uint64_t declared = movie.DeclaredBodyLength();
    movie.tooLarge = declared > limit;
    movie.end = DecompressBody(movie.compression, source, static_cast<std::size_t>(std::min<std::uint64_t>(declared, limit)),
                               movie.body);
    return movie;
  }
  movie.body.reserve(BodyReservation(movie, file.size() - kFileHeadSize, limit));
  // One byte past the limit tells a body of exactly the limit from a larger one.
  movie.end = DecompressBody(movie.compression, source, limit + 1, movie.body);
  if (movie.body.size() > limit) {
    movie.tooLarge = true;
    movie.body.resize(limit);
    movie.body.shrink_to_fit();
  }
  return movie;
}

void RequirePlayable(const MovieFile& movie) {
  if (!movie.HasHead())
    throw MovieFileError("the file is too short to be a SWF movie (" + std::to_string(movie.fileSize) + " bytes)");
  const std::string signature = movie.SignatureText();
  if (signature != "FWS" && signature != "CWS" && signature != "ZWS")
    throw MovieFileError("not a SWF movie: the file does not begin with \"FWS\", \"CWS\" or \"ZWS\"");
  switch (movie.compression) {
    case Compression::kNone:
      if (movie.tooLarge) throw MovieFileError("the movie is larger than the size limit");
      return;
    case Compression::kZlib:
      if (movie.tooLarge) throw MovieFileError("the compressed movie expands beyond " + MiB(movie.limit));
      if (movie.end.end == BodyEnd::kDamaged && movie.body.empty())
        throw MovieFileError("the movie's zlib-compressed body is damaged");
      return;
    case Compression::kLzma:
      if (movie.fileSize < kFileHeadSize + 9) throw MovieFileError("the LZMA-compressed movie is too short for its header");
      if (movie.tooLarge)
        throw MovieFileError("the movie declares " + std::to_string(movie.fileLength) + " bytes, more than the " +
                             MiB(movie.limit) + " limit");
      if (movie.body.empty() && movie.DeclaredBodyLength() > 0)
        throw MovieFileError("the movie's LZMA-compressed body is damaged");
      return;
  }
}

MovieFile LoadMovieFile(const std::string& fileName, std::size_t limit) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw MovieFileError(fileName + ": file not found");
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw MovieFileError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  // Read at its size in one piece (a file read by growing room takes
  // about twice its size while it is read); a file that grows meanwhile is
  // read to its end.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (!in.bad() && in.good()) bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw MovieFileError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  return OpenMovieFile(bytes, limit);
}

}  // namespace swf
