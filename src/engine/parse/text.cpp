#include "engine/parse/text.h"

#include <algorithm>
#include <string>

namespace engine {

StaticText ParseDefineText(int tagCode, BitReader& in) {
  StaticText text;
  text.tagCode = tagCode;
  text.bounds = ReadRect(in);
  text.matrix = ReadMatrix(in);
  int glyphBits = in.U8();
  int advanceBits = in.U8();
  if (glyphBits > 32 || advanceBits > 32) throw ParseError("text glyph field widths exceed 32 bits");
  bool withAlpha = tagCode == 33;
  std::size_t totalGlyphs = 0;

  // Records until the end flag (a zero byte). Movies that end the tag
  // without it are read up to the end of the data.
  while (in.Remaining() > 0) {
    std::uint8_t flags = in.U8();
    if (flags == 0) break;
    if (text.records.size() >= kMaxTextRecords) throw ParseError("text has more records than the limit");
    TextRecord record;
    if (flags & 0x08) record.fontId = in.U16();
    if (flags & 0x04) record.color = withAlpha ? ReadRgba(in) : ReadRgb(in);
    if (flags & 0x01) record.x = in.S16();
    if (flags & 0x02) record.y = in.S16();
    if (flags & 0x08) record.height = in.U16();
    std::size_t count = in.U8();
    totalGlyphs += count;
    if (totalGlyphs > kMaxTextGlyphs) throw ParseError("text has more glyphs than the limit");
    record.glyphs.resize(count);
    for (auto& glyph : record.glyphs) {
      glyph.index = in.UBits(glyphBits);
      glyph.advance = in.SBits(advanceBits);
    }
    in.Align();
    text.records.push_back(std::move(record));
  }
  return text;
}

StoredStaticText StoredStaticText::Read(int tagCode, const std::uint8_t* data, std::size_t length,
                                        const std::shared_ptr<ScratchFile>& scratch) {
  BitReader in(data, length);
  const StaticText text = ParseDefineText(tagCode, in);
  StoredStaticText stored;
  stored.tagCode_ = static_cast<std::uint8_t>(tagCode);
  stored.bounds = text.bounds;
  stored.matrix = text.matrix;
  std::size_t glyphs = 0;
  for (const TextRecord& record : text.records) glyphs += record.glyphs.size();
  stored.glyphCount_ = static_cast<std::uint32_t>(glyphs);  // at most kMaxTextGlyphs
  // Only what the records were read from: a tail after the end flag is
  // never read again.
  const std::size_t used = std::min(length, in.Position());
  stored.length_ = static_cast<std::uint32_t>(used);  // a tag's length fits 32 bits
  if (scratch) {
    if (const std::optional<std::uint64_t> offset = scratch->Append(data, used)) {
      stored.scratch_ = scratch;
      stored.offset_ = *offset;
      stored.checksum_ = ScratchFile::Checksum(data, used);
      return stored;
    }
  }
  stored.bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(used);
  std::copy(data, data + used, stored.bytes_.get());
  return stored;
}

StaticText StoredStaticText::Records() const {
  if (!scratch_) {
    BitReader in(bytes_.get(), length_);
    return ParseDefineText(tagCode_, in);
  }
  // One buffer per drawing thread: texts are read one at a time there.
  thread_local std::vector<std::uint8_t> buffer;
  try {
    scratch_->Read(offset_, length_, checksum_, buffer);
  } catch (const ScratchFileError& e) {
    throw ScratchFileError(std::string("a static text cannot be drawn: ") + e.what());
  }
  BitReader in(buffer.data(), buffer.size());
  return ParseDefineText(tagCode_, in);
}

}  // namespace engine
