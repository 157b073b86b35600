#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/parse/movie_data.h"

namespace engine {

// Fills `character` from a DefineShape 1–4 or DefineMorphShape 1–2 body
// (character id included). Throws ParseError for a damaged shape.
void ReadShapeCharacter(int tagCode, const std::uint8_t* body, std::size_t length, Character& character);

}  // namespace engine
