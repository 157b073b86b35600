#pragma once

// The parsed form of a movie: the dictionary of characters and the frame
// lists of the root timeline and of every sprite. Built once by the movie
// parser, then only read by players.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/decode/bitmap.h"
#include "engine/parse/action_code.h"
#include "engine/parse/command_list.h"
#include "engine/parse/filter_list.h"
#include "engine/parse/limits.h"
#include "engine/parse/records.h"

namespace engine {

struct Shape;        // shape.h
struct MorphShape;   // shape.h
struct Font;         // font.h
struct StoredStaticText;  // text.h
struct EditText;     // edit_text.h
struct VideoStream;  // video.h

// One DoAction of a frame, and how many of the frame's commands come
// before it in the tags (scripts and placements interleave in that order).
struct FrameScript {
  std::shared_ptr<const ActionCode> code;
  std::size_t position = 0;
};

// DoInitAction: runs once, before the first frame that holds it, for the
// sprite it names.
struct InitScript {
  std::uint16_t spriteId = 0;
  std::shared_ptr<const ActionCode> code;
};

struct Frame {
  CommandList commands;
  std::vector<std::string> labels;
  std::vector<FrameScript> scripts;
  std::vector<InitScript> initScripts;
};

struct Timeline {
  std::vector<Frame> frames;  // one per ShowFrame, plus trailing commands
  int declaredFrameCount = 0;  // the header's (root) or the DefineSprite's count

  // Frames a player steps through before looping: the declared count, or
  // the frames found when the count is missing. Frames beyond the recorded
  // ones show the last recorded state.
  int PlayLength() const {
    const int recorded = static_cast<int>(frames.size());
    return declaredFrameCount > 0 ? declaredFrameCount : (recorded > 0 ? recorded : 1);
  }
};

struct Character {
  enum class Kind : std::uint8_t { kShape, kMorphShape, kBitmap, kSprite, kFont, kText, kEditText, kVideo, kOther };
  Kind kind = Kind::kOther;
  int tagCode = 0;  // the defining tag
  std::shared_ptr<const Shape> shape;
  std::shared_ptr<const MorphShape> morph;
  std::shared_ptr<const Bitmap> bitmap;
  // A JPEG bitmap without an alpha plane: its data as one clean JPEG
  // stream (tables joined in), for targets that keep JPEG data as it is.
  std::shared_ptr<const std::vector<std::uint8_t>> jpeg;
  std::shared_ptr<const Timeline> sprite;
  std::shared_ptr<Font> font;  // DefineFontInfo completes it while parsing
  std::shared_ptr<const StoredStaticText> text;
  std::shared_ptr<const EditText> editText;
  std::shared_ptr<const VideoStream> video;
  // Sprites and buttons: the 9-slice grid (DefineScalingGrid) in the
  // character's twips; corners keep their size when the clip is scaled.
  std::optional<RectTwips> scalingGrid;
};

// The movie's characters by id, in the order they were defined: a flat
// list and an index by id (4 bytes per id up to the largest one), where a
// node-based map took about 60 bytes more per character.
class CharacterTable {
 public:
  using Entry = std::pair<std::uint16_t, Character>;

  const Character* Find(std::uint16_t id) const {
    const std::uint32_t slot = id < slots_.size() ? slots_[id] : 0;
    return slot == 0 ? nullptr : &entries_[slot - 1].second;
  }
  Character* Find(std::uint16_t id) {
    return const_cast<Character*>(static_cast<const CharacterTable&>(*this).Find(id));
  }
  // Defines `id`; false (and nothing changes) when it is defined already:
  // the first definition of an id wins, as in Flash.
  bool Define(std::uint16_t id, Character character) {
    if (Find(id)) return false;
    if (id >= slots_.size()) slots_.resize(std::size_t{id} + 1, 0);
    entries_.emplace_back(id, std::move(character));
    slots_[id] = static_cast<std::uint32_t>(entries_.size());
    return true;
  }
  // Frees the room kept for more characters (the movie is read).
  void shrink_to_fit() {
    entries_.shrink_to_fit();
    slots_.shrink_to_fit();
  }

  std::size_t size() const { return entries_.size(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // by id: 1 + the entry's index, 0 for none
};

class MovieData {
 public:
  int version = 0;
  RectTwips stage;
  double frameRate = 0;
  int frameCount = 0;  // header
  std::optional<Rgba> background;
  // The title its metadata (XMP) gives; empty when it gives none.
  std::string title;
  Timeline root;
  CharacterTable dictionary;
  // Class names given to characters (SymbolClass): a placement may create
  // its character by name instead of by id.
  std::map<std::string, std::uint16_t> symbolClasses;
  // ExportAssets: library names (attachMovie's linkage ids) of characters.
  std::map<std::string, std::uint16_t> exports;
  // The movie holds ActionScript 1/2 (DoAction, DoInitAction, clip
  // actions), or declares ActionScript 3 (FileAttributes), which is not run.
  bool hasScripts = false;
  bool actionScript3 = false;
  // Tags that were damaged and skipped, for diagnostics ("tag 20 at byte 1234: ...").
  std::vector<std::string> warnings;
  // The uncompressed movie after its header, kept when video streams hold
  // views of their frames in it; empty otherwise.
  std::vector<std::uint8_t> body;

  const Character* Find(std::uint16_t id) const {
    return dictionary.Find(id);
  }
  const Bitmap* FindBitmap(std::uint16_t id) const {
    const Character* c = Find(id);
    return c && c->bitmap ? c->bitmap.get() : nullptr;
  }
  std::optional<std::uint16_t> FindClass(const std::string& name) const {
    auto it = symbolClasses.find(name);
    return it == symbolClasses.end() ? std::nullopt : std::optional<std::uint16_t>(it->second);
  }
  const Font* FindFont(std::uint16_t id) const {
    const Character* c = Find(id);
    return c && c->font ? c->font.get() : nullptr;
  }
};

}  // namespace engine
