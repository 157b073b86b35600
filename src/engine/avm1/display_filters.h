#pragma once

// A clip's `filters` between script objects (flash.filters) and the
// filters the engine draws: reading makes fresh objects, writing copies
// the values, as the player does.

#include <vector>

#include "engine/avm1/value.h"
#include "engine/parse/filter_list.h"

namespace engine::avm1 {

class Vm;

std::vector<Filter> FiltersFromScript(Vm& vm, const Value& array);
Value FiltersToScript(Vm& vm, const std::vector<Filter>& filters);

}  // namespace engine::avm1
