/*
 * Reads one shape character: it skips the id, then sends tag codes 46 and 84 to the morph-shape
 * parser and every other code to the plain shape parser, storing the result as a shared immutable
 * object.
 */
#include "engine/parse/character_shapes.h"

#include "engine/parse/shape.h"

namespace engine {

void ReadShapeCharacter(int tagCode, const std::uint8_t* body, std::size_t length, Character& character) {
  BitReader in(body, length);
  in.U16();  // character id
  if (tagCode == 46 || tagCode == 84) {
    character.kind = Character::Kind::kMorphShape;
    character.morph = std::make_shared<const MorphShape>(ParseDefineMorphShape(tagCode, in));
  } else {
    character.kind = Character::Kind::kShape;
    character.shape = std::make_shared<const Shape>(ParseDefineShape(tagCode, in));
  }
}

}  // namespace engine
