#include "cli/movie_file.h"

#include <stdexcept>
#include <utility>

namespace cli {

swf::MovieFile ReadMovieFile(const std::string& path) { return swf::LoadMovieFile(path); }

std::shared_ptr<const engine::Movie> ParseMovie(swf::MovieFile&& file, const std::string& path) {
  try {
    return engine::Movie::Parse(std::move(file));
  } catch (const engine::MovieError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

std::shared_ptr<const engine::Movie> ParseMovieFile(const std::string& path) {
  return ParseMovie(ReadMovieFile(path), path);
}

}  // namespace cli
