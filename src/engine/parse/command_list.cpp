/*
 * Stores each pushed PlaceCommand in one of two forms. Compact keeps a command as a small Entry
 * when it has only kind, depth, move, a character id and a matrix whose parts convert exactly to
 * fixed point. Any other command goes into whole_, and its Entry carries kWhole and the index.
 * Read rebuilds compact commands into the caller's scratch and returns whole ones by reference; at
 * returns a copy either way.
 */
#include "engine/parse/command_list.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {

// Bits of Entry::flags. When kWhole is set, values[0] indexes whole_ and the other bits are
// unused.
enum EntryFlag : std::uint8_t {
  kWhole = 1 << 0,
  kRemove = 1 << 1,
  kMove = 1 << 2,
  kHasCharacter = 1 << 3,
  kHasMatrix = 1 << 4,
};

// `value` × `scale` when that is a 32-bit integer that gives `value`
// back exactly (what the tags' fixed-point fields always are).
std::optional<std::int32_t> Fixed(double value, double scale) {
  const double scaled = value * scale;
  // The test is negated so that NaN also fails it.
  if (!(scaled >= std::numeric_limits<std::int32_t>::min() && scaled <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  const auto fixed = static_cast<std::int32_t>(scaled);
  // Round-trip test. 1.5 × 65536 = 98304 reads back as 1.5. 0.1 × 65536 = 6553.6 truncates to
  // 6553, which reads back as about 0.09999, so it is rejected.
  if (fixed / scale != value) return std::nullopt;
  // -0 would store as 0 and read back as +0.
  if (fixed == 0 && std::signbit(value)) return std::nullopt;  // -0 is kept whole, sign and all
  return fixed;
}

constexpr double kUnit = 65536.0;  // 16.16 fixed point

}  // namespace

std::optional<CommandList::Entry> CommandList::Compact(const PlaceCommand& command) {
  // Any of these fields has no slot in Entry, so such a command is kept whole.
  if (command.colorTransform || command.ratio || command.name || command.clipDepth || command.className ||
      command.blendMode || command.cacheAsBitmap || command.visible || command.opaqueBackground || command.filters ||
      command.clipEvents)
    return std::nullopt;
  Entry entry;
  entry.depth = command.depth;
  if (command.kind == PlaceCommand::Kind::kRemove) entry.flags |= kRemove;
  if (command.move) entry.flags |= kMove;
  if (command.characterId) {
    entry.flags |= kHasCharacter;
    entry.characterId = *command.characterId;
  }
  if (command.matrix) {
    const Matrix& m = *command.matrix;
    // tx and ty take scale 1, so they must already be whole twips to compact.
    const double scales[6] = {kUnit, kUnit, kUnit, kUnit, 1, 1};
    const double parts[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i) {
      const std::optional<std::int32_t> fixed = Fixed(parts[i], scales[i]);
      if (!fixed) return std::nullopt;
      entry.values[i] = *fixed;
    }
    entry.flags |= kHasMatrix;
  }
  return entry;
}

void CommandList::push_back(PlaceCommand command) {
  if (std::optional<Entry> entry = Compact(command)) {
    entries_.push_back(*entry);
    return;
  }
  Entry entry;
  entry.flags = kWhole;
  // The position in whole_ is stored in values[0] as an int32.
  entry.values[0] = static_cast<std::int32_t>(whole_.size());
  whole_.push_back(std::move(command));
  entries_.push_back(entry);
}

const PlaceCommand& CommandList::Read(std::size_t i, PlaceCommand& scratch) const {
  const Entry& entry = entries_[i];
  if (entry.flags & kWhole) return whole_[static_cast<std::size_t>(entry.values[0])];
  // The scratch is reset so that fields left over from an earlier Read do not carry into this
  // command.
  scratch = PlaceCommand();
  scratch.kind = (entry.flags & kRemove) ? PlaceCommand::Kind::kRemove : PlaceCommand::Kind::kPlace;
  scratch.depth = entry.depth;
  scratch.move = (entry.flags & kMove) != 0;
  if (entry.flags & kHasCharacter) scratch.characterId = entry.characterId;
  if (entry.flags & kHasMatrix) {
    const std::int32_t* v = entry.values;
    scratch.matrix = Matrix{v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, v[3] / kUnit, double(v[4]), double(v[5])};
  }
  return scratch;
}

PlaceCommand CommandList::at(std::size_t i) const {
  if (i >= entries_.size()) throw std::out_of_range("CommandList::at");
  PlaceCommand scratch;
  return Read(i, scratch);
}

void CommandList::shrink_to_fit() {
  entries_.shrink_to_fit();
  whole_.shrink_to_fit();
}

}  // namespace engine
