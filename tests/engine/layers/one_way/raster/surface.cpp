#include <cairo.h>
#include "engine/parse/reader.h"
#include "engine/decode/pixels.h"
