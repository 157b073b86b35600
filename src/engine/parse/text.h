#pragma once

// Static text: DefineText (11) and DefineText2 (33). Each record may change
// the font, colour, position and height; its glyph entries name glyphs of
// that font and how far each moves the pen.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/parse/bit_reader.h"
#include "engine/parse/records.h"
#include "engine/parse/scratch_file.h"

namespace engine {

// Bounds against hostile input: more records or glyphs than this in one
// text is a damaged tag (ParseError).
inline constexpr std::size_t kMaxTextRecords = 1 << 16;
inline constexpr std::size_t kMaxTextGlyphs = 1 << 20;

struct GlyphEntry {
  std::uint32_t index = 0;  // into the record's font
  std::int32_t advance = 0;  // twips, moves the pen along x
};

struct TextRecord {
  // Present when the record sets them; otherwise the previous record's
  // values hold (the pen's x continues after the previous record's glyphs).
  std::optional<std::uint16_t> fontId;
  std::optional<Rgba> color;        // DefineText: alpha is 255
  std::optional<std::int16_t> x;    // twips in text space
  std::optional<std::int16_t> y;
  std::uint16_t height = 0;         // twips; valid when fontId is set
  std::vector<GlyphEntry> glyphs;
};

struct StaticText {
  int tagCode = 11;
  RectTwips bounds;  // text space
  Matrix matrix;     // text space to the character's space
  std::vector<TextRecord> records;
};

// From just after the character id to the end of the tag. Throws
// ParseError for data that ends inside a record or passes the limits.
StaticText ParseDefineText(int tagCode, BitReader& in);

// A static text as a movie keeps it: bounds and matrix read, the records
// left in the tag's own bit-packed bytes (a few bits per glyph, where the
// parsed entries take eight bytes and a record's bookkeeping) and read
// again each time the text is drawn. A document movie's texts are most of
// the movie, so the bytes go to the movie's scratch file when it has one
// (read back by offset and checked against their checksum), and stay in
// memory when it has none or the write fails.
class StoredStaticText {
 public:
  // Reads the tag once, from just after the character id to its end, as
  // ParseDefineText does (and throws as it does), and keeps its bytes: in
  // `scratch` when given and writable, else in memory.
  static StoredStaticText Read(int tagCode, const std::uint8_t* data, std::size_t length,
                               const std::shared_ptr<ScratchFile>& scratch = nullptr);

  int TagCode() const { return tagCode_; }
  std::size_t GlyphCount() const { return glyphCount_; }
  // Whether the bytes lie in the scratch file (else in memory).
  bool InScratchFile() const { return scratch_ != nullptr; }
  // The text read again from the kept bytes: the same records Read found.
  // Bytes in the scratch file that cannot be read back as written throw
  // ScratchFileError (a frame fails rather than showing other text).
  StaticText Records() const;

  RectTwips bounds;  // text space
  Matrix matrix;     // text space to the character's space

 private:
  std::shared_ptr<const ScratchFile> scratch_;
  std::uint64_t offset_ = 0;                // in scratch_
  std::unique_ptr<std::uint8_t[]> bytes_;   // without scratch_
  std::uint32_t length_ = 0;
  std::uint32_t checksum_ = 0;              // of the bytes in scratch_
  std::uint32_t glyphCount_ = 0;
  std::uint8_t tagCode_ = 11;
};

}  // namespace engine
