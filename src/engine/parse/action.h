#pragma once

// Frame scripts reduced to what moves a clip's own timeline: stop, play,
// the gotos (frame numbers, labels, and the stack forms with pushed
// constants) and next/previous frame. A DoAction tag is read once into a
// list of these; everything else a script does is left out, and a script
// that branches is read only up to its first branch, so nothing is guessed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/parse/bit_reader.h"

namespace engine {

// Bounds against hostile input.
inline constexpr std::size_t kMaxActionsPerScript = 1 << 16;  // records read from one DoAction
inline constexpr std::size_t kMaxClipActionsPerScript = 256;  // timeline actions kept from one
inline constexpr std::size_t kMaxActionStack = 1024;

struct ClipAction {
  enum class Kind : std::uint8_t { kStop, kPlay, kGotoFrame, kGotoLabel, kNextFrame, kPrevFrame };
  Kind kind = Kind::kStop;
  int frame = 0;      // kGotoFrame: 0-based frame index
  std::string label;  // kGotoLabel
  // Gotos: play on from the target (true), stop there (false), or keep the
  // clip's current play state (unset, as the plain goto does).
  enum class Then : std::uint8_t { kKeep, kPlay, kStop };
  Then then = Then::kKeep;

  bool operator==(const ClipAction&) const = default;
};

// Reads an action record list (a DoAction tag's body) from the reader's
// position. Damaged or cut records end the list; never throws.
std::vector<ClipAction> ReadClipActions(BitReader& in);

}  // namespace engine
