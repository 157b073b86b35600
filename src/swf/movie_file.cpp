#include "swf/movie_file.h"

#include <sys/stat.h>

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
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw MovieFileError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  return OpenMovieFile(bytes, limit);
}

}  // namespace swf
