#pragma once

// The place and remove commands of one frame, kept compactly: most
// commands of a movie only place a character at a depth with a matrix, or
// remove one, and those take 32 bytes here instead of a full PlaceCommand
// (about 250 bytes of optional fields). The others are kept whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/parse/action_code.h"
#include "engine/parse/filter_list.h"
#include "engine/parse/records.h"

namespace engine {

// One PlaceObject (1, 2 or 3) or RemoveObject (1 or 2) as the tag gave it.
struct PlaceCommand {
  enum class Kind : std::uint8_t { kPlace, kRemove };
  Kind kind = Kind::kPlace;
  std::uint16_t depth = 0;
  bool move = false;  // PlaceObject2/3: modify the object at `depth`

  std::optional<std::uint16_t> characterId;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<std::uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<std::uint16_t> clipDepth;

  // PlaceObject3 extras, kept for the effects stage. A placement without
  // a character id creates its character from the class name.
  std::optional<std::string> className;
  std::optional<std::uint8_t> blendMode;
  std::optional<bool> cacheAsBitmap;
  std::optional<bool> visible;
  std::optional<Rgba> opaqueBackground;
  std::optional<std::vector<Filter>> filters;

  // PlaceObject2/3 clip actions: the onClipEvent handlers of the placed clip.
  std::shared_ptr<const std::vector<ClipEventHandler>> clipEvents;
};

class CommandList {
 public:
  void push_back(PlaceCommand command);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Command `i` as it was added: the kept command itself, or `scratch`
  // filled from its compact form. Valid until `scratch` or this list
  // changes.
  const PlaceCommand& Read(std::size_t i, PlaceCommand& scratch) const;
  // Command `i` as a copy.
  PlaceCommand at(std::size_t i) const;

  // How many commands are kept whole (not in the compact form).
  std::size_t KeptWhole() const { return whole_.size(); }

  // Frees the room kept for more commands (the list is complete).
  void shrink_to_fit();

 private:
  // A compact command, or the index of a whole one in `whole_`.
  struct Entry {
    std::uint16_t depth = 0;
    std::uint16_t characterId = 0;
    std::uint8_t flags = 0;
    // Matrix in its tag's units: a, b, c, d as 16.16 fixed point, tx, ty
    // in twips. Or: the index into whole_.
    std::int32_t values[6] = {0, 0, 0, 0, 0, 0};
  };
  static std::optional<Entry> Compact(const PlaceCommand& command);

  std::vector<Entry> entries_;
  std::vector<PlaceCommand> whole_;
};

}  // namespace engine
