#pragma once

// What the script runner of a movie asks of drawing: BitmapData.draw and
// applyFilter, and the size of a text field's laid-out text.

#include "engine/avm1/movie_scripts.h"

namespace engine {

class Movie;

// Services drawing through `movie`'s character cache; the movie must
// outlive them.
avm1::ScriptServices MakeScriptServices(const Movie& movie);

}  // namespace engine
