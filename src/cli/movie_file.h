#pragma once

// Movie files as the commands read them with the engine directly (render,
// info, and the damage check of a conversion).

#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"

namespace cli {

// Reads and parses a whole movie file. Throws std::runtime_error naming the
// file and what is wrong with it.
std::shared_ptr<const engine::Movie> ParseMovieFile(const std::string& path);

// What the engine found damaged while reading a movie that still plays:
// skipped tags, a body shorter than its header declares.
std::vector<std::string> MovieProblems(const engine::Movie& movie);

}  // namespace cli
