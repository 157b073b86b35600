#pragma once
#include <cstdint>
#include "engine/raster/surface.h"
