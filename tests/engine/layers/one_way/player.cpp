#include "engine/raster/surface.h"
#include "engine/player.h"
