#include "cli/movie_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/timeline/movie_data.h"

namespace cli {

namespace {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace

std::shared_ptr<const engine::Movie> ParseMovieFile(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  try {
    return engine::Movie::Parse(bytes);
  } catch (const engine::MovieError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

std::vector<std::string> MovieProblems(const engine::Movie& movie) { return movie.Data().warnings; }

}  // namespace cli
