#pragma once

// What the script runner of a movie asks of drawing: BitmapData.draw and
// applyFilter, and the size of a text field's laid-out text.

#include "engine/avm1/movie_scripts.h"
#include "engine/raster/display_renderer.h"

namespace engine {

class Movie;

// Services drawing `movie` (and the movies its scripts load) through the
// character caches `caches` finds; the movie must outlive them.
avm1::ScriptServices MakeScriptServices(const Movie& movie, MovieCaches caches);

}  // namespace engine
