/*
 * Wraps the movie loader and the engine's parsers so that a MovieError reaches the user prefixed
 * with the path they gave. ReadMovieFile loads the file. ParseMovie takes ownership of a loaded
 * file, ParseMovieTags reads the tags of a file that stays with the caller, and ParseMovieFile
 * loads and parses in one step.
 */
#include "cli/movie_file.h"

#include <stdexcept>
#include <utility>

namespace cli {

swf::MovieFile ReadMovieFile(const std::string& path) { return swf::LoadMovieFile(path); }

namespace {

// A file that is no movie, named as the user gave it.
template <typename Parse>
std::shared_ptr<const engine::Movie> NamingErrors(const Parse& parse, const std::string& path) {
  // Only engine::MovieError is rewritten, as a runtime_error carrying the path. Any other
  // exception passes through unchanged.
  try {
    return parse();
  } catch (const engine::MovieError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace

std::shared_ptr<const engine::Movie> ParseMovie(swf::MovieFile&& file, const std::string& path) {
  return NamingErrors([&file] { return engine::Movie::Parse(std::move(file)); }, path);
}

std::shared_ptr<const engine::Movie> ParseMovieTags(const swf::MovieFile& file, const std::string& path) {
  return NamingErrors([&file] { return engine::Movie::ParseTags(file); }, path);
}

std::shared_ptr<const engine::Movie> ParseMovieFile(const std::string& path) {
  return ParseMovie(ReadMovieFile(path), path);
}

}  // namespace cli
