#include "engine/decode/pixels.h"
#include "swf/movie_file.h"
