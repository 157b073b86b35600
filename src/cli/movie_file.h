#pragma once

// Movie files as the commands read them with the engine directly (render
// and info): each file is read from disk and decompressed once.

#include <memory>
#include <string>

#include "engine/player.h"
#include "swf/movie_file.h"

namespace cli {

// Reads a whole movie file and decompresses its body. Throws
// std::runtime_error naming the file when it is missing or unreadable.
swf::MovieFile ReadMovieFile(const std::string& path);

// Parses a movie read by ReadMovieFile, which it takes over (a movie with
// embedded video keeps its body). Throws std::runtime_error naming the
// file and what is wrong with it.
std::shared_ptr<const engine::Movie> ParseMovie(swf::MovieFile&& file, const std::string& path);

// The same reading only the tags, no bitmap decoded (engine::Movie::
// ParseTags): what `info` needs, at the cost of the file's size.
std::shared_ptr<const engine::Movie> ParseMovieTags(const swf::MovieFile& file, const std::string& path);

// Both in one.
std::shared_ptr<const engine::Movie> ParseMovieFile(const std::string& path);

}  // namespace cli
