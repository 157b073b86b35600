#include "engine/parse/reader.h"
#include <cairo.h>
