#include "engine/parse/movie_parser.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <string>

#include "engine/parse/bitmap_decode.h"
#include "engine/parse/character_shapes.h"
#include "engine/parse/edit_text.h"
#include "engine/parse/filter_list.h"
#include "engine/parse/font.h"
#include "engine/parse/text.h"
#include "engine/parse/video.h"
#include "engine/player.h"
#include "engine/raster/device_font.h"

namespace engine {

namespace {

enum TagCode : int {
  kEnd = 0,
  kShowFrame = 1,
  kDoAction = 12,
  kDefineShape = 2,
  kPlaceObject = 4,
  kRemoveObject = 5,
  kDefineBits = 6,
  kDefineButton = 7,
  kDefineButtonCxform = 23,
  kJpegTables = 8,
  kSetBackgroundColor = 9,
  kDefineFont = 10,
  kDefineText = 11,
  kDefineFontInfo = 13,
  kDefineSound = 14,
  kDefineBitsLossless = 20,
  kDefineBitsJpeg2 = 21,
  kDefineShape2 = 22,
  kPlaceObject2 = 26,
  kRemoveObject2 = 28,
  kDefineShape3 = 32,
  kDefineText2 = 33,
  kDefineButton2 = 34,
  kDefineBitsJpeg3 = 35,
  kDefineBitsLossless2 = 36,
  kDefineScalingGrid = 78,
  kDefineEditText = 37,
  kDefineSprite = 39,
  kFrameLabel = 43,
  kDefineMorphShape = 46,
  kDefineFont2 = 48,
  kDefineVideoStream = 60,
  kVideoFrame = 61,
  kDefineFontInfo2 = 62,
  kPlaceObject3 = 70,
  kDefineFont3 = 75,
  kDefineShape4 = 83,
  kDefineMorphShape2 = 84,
  kDefineBinaryData = 87,
  kDefineBitsJpeg4 = 90,
  kDefineFont4 = 91,
  kDefineFontAlignZones = 73,
  kDefineFontName = 88,
};

// Characters this engine does not draw yet; they still take their id so
// that placing them works and draws nothing.
bool IsOtherDefinition(int code) {
  switch (code) {
    case kDefineSound:
    case kDefineBinaryData:
      return true;
    default:
      return false;
  }
}

std::vector<std::uint8_t> InflateMovie(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  if (!InflateBounded(data, size, kMaxMovieBytes, out)) {
    if (out.size() >= kMaxMovieBytes)
      throw MovieError("the compressed movie expands beyond " + std::to_string(kMaxMovieBytes >> 20) + " MiB");
    throw MovieError("the movie's zlib-compressed body is damaged");
  }
  return out;
}

// "ZWS": u32 compressed length, 5 bytes of LZMA properties, then the raw
// LZMA stream without an end marker.
std::vector<std::uint8_t> UnpackLzmaMovie(const std::vector<std::uint8_t>& bytes, std::uint32_t fileLength) {
  if (bytes.size() < 17) throw MovieError("the LZMA-compressed movie is too short for its header");
  const std::uint64_t expected = fileLength > 8 ? fileLength - 8u : 0u;
  if (expected > kMaxMovieBytes)
    throw MovieError("the movie declares " + std::to_string(fileLength) + " bytes, more than the " +
                     std::to_string(kMaxMovieBytes >> 20) + " MiB limit");
  // The .lzma ("alone") layout: properties, 64-bit size, stream.
  std::vector<std::uint8_t> alone(bytes.begin() + 12, bytes.begin() + 17);
  // A dictionary larger than the whole movie is never used; capping it
  // keeps a hostile header from making the decoder reserve gigabytes.
  std::uint32_t dictionary = static_cast<std::uint32_t>(alone[1]) | (static_cast<std::uint32_t>(alone[2]) << 8) |
                             (static_cast<std::uint32_t>(alone[3]) << 16) | (static_cast<std::uint32_t>(alone[4]) << 24);
  dictionary = std::min<std::uint32_t>(dictionary, std::max<std::uint32_t>(static_cast<std::uint32_t>(expected), 4096));
  for (int i = 0; i < 4; ++i) alone[1 + i] = static_cast<std::uint8_t>(dictionary >> (8 * i));
  for (int i = 0; i < 8; ++i) alone.push_back(static_cast<std::uint8_t>(expected >> (8 * i)));
  alone.insert(alone.end(), bytes.begin() + 17, bytes.end());

  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, kMaxMovieBytes + (64u << 20)) != LZMA_OK)
    throw MovieError("cannot start the LZMA decoder");
  // The output grows with what the stream really holds, not with what the
  // header claims.
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> chunk(256 * 1024);
  stream.next_in = alone.data();
  stream.avail_in = alone.size();
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK && out.size() < expected) {
    stream.next_out = chunk.data();
    stream.avail_out = std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(expected) - out.size());
    const std::size_t room = stream.avail_out;
    result = lzma_code(&stream, LZMA_FINISH);
    const std::size_t produced = room - stream.avail_out;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (produced == 0 && stream.avail_in == 0) break;
  }
  lzma_end(&stream);
  if (out.empty() && expected > 0) throw MovieError("the movie's LZMA-compressed body is damaged");
  return out;  // a stream cut short keeps what it held
}

class MovieParser {
 public:
  explicit MovieParser(MovieData& data) : data_(data) {}

  void ParseTags(BitReader& in, Timeline& timeline, bool inSprite) {
    Frame current;
    bool pending = false;  // commands since the last ShowFrame
    while (in.Remaining() >= 2) {
      const std::size_t tagStart = in.Position();
      const std::uint16_t header = in.U16();
      const int code = header >> 6;
      std::size_t length = header & 0x3F;
      if (length == 0x3F) {
        if (in.Remaining() < 4) break;
        length = in.U32();
      }
      if (length > in.Remaining()) {
        Warn(code, tagStart, "declares " + std::to_string(length) + " bytes but only " +
                                 std::to_string(in.Remaining()) + " remain");
        length = in.Remaining();
      }
      const std::uint8_t* body = in.Take(length);
      if (code == kEnd) break;
      if (code == kShowFrame) {
        if (static_cast<int>(timeline.frames.size()) < kMaxFramesPerTimeline) timeline.frames.push_back(std::move(current));
        current = Frame();
        pending = false;
        continue;
      }
      try {
        BitReader tag(body, length);
        if (HandleTimelineTag(code, tag, current)) {
          pending = true;
          continue;
        }
        if (inSprite && code == kDefineSprite) continue;  // sprites cannot nest definitions
        HandleDefinition(code, tag, body, length);
      } catch (const ParseError& e) {
        Warn(code, tagStart, e.what());
      }
    }
    if (pending && static_cast<int>(timeline.frames.size()) < kMaxFramesPerTimeline)
      timeline.frames.push_back(std::move(current));
  }

  // A body shorter than the header declares: the file was cut off (or its
  // compressed data breaks off). Flash plays what arrived; the warning lets
  // a caller say that the rest is missing.
  // Streams with more than one damaged frame: the totals.
  void WarnAboutDamagedVideo() {
    for (const auto& [id, stream] : videoStreams_)
      if (stream->damagedFrames > 1)
        data_.warnings.push_back("video stream " + std::to_string(id) + " has " +
                                 std::to_string(stream->damagedFrames) + " damaged frames");
  }
  bool HoldsVideoFrames() const {
    for (const auto& [id, stream] : videoStreams_)
      if (!stream->frames.Entries().empty()) return true;
    return false;
  }

  void WarnAboutTruncation(std::size_t bodyBytes, std::uint32_t fileLength) {
    const std::uint64_t declared = fileLength > 8 ? fileLength - 8u : 0u;
    if (bodyBytes < declared)
      data_.warnings.push_back("the movie data ends after " + std::to_string(bodyBytes + 8) + " of the " +
                               std::to_string(fileLength) + " bytes its header declares");
  }

 private:
  void Warn(int code, std::size_t at, const std::string& what) {
    if (data_.warnings.size() < 1000)
      data_.warnings.push_back("tag " + std::to_string(code) + " at byte " + std::to_string(at) + ": " + what);
  }

  // Counts a definition's shape records against the movie's budget; false
  // (with a warning) when they do not fit, and the definition is dropped.
  bool TakeShapeRecords(std::size_t records, int code, std::size_t at) {
    if (records > shapeRecordBudget_ - std::min(shapeRecords_, shapeRecordBudget_)) {
      Warn(code, at, "the movie's shapes exceed its limit of " + std::to_string(shapeRecordBudget_) + " shape records");
      return false;
    }
    shapeRecords_ += records;
    return true;
  }

  void AddCommand(Frame& frame, PlaceCommand command) {
    if (commands_ >= kMaxCommandsPerMovie) throw ParseError("too many display list commands");
    ++commands_;
    frame.commands.push_back(std::move(command));
  }

  // Display list and frame tags; true when `code` is one of them.
  bool HandleTimelineTag(int code, BitReader& tag, Frame& frame) {
    switch (code) {
      case kPlaceObject:
      case kPlaceObject2:
      case kPlaceObject3:
        AddCommand(frame, ReadPlaceObject(code, tag));
        return true;
      case kRemoveObject: {
        PlaceCommand remove;
        remove.kind = PlaceCommand::Kind::kRemove;
        remove.characterId = tag.U16();
        remove.depth = tag.U16();
        AddCommand(frame, std::move(remove));
        return true;
      }
      case kRemoveObject2: {
        PlaceCommand remove;
        remove.kind = PlaceCommand::Kind::kRemove;
        remove.depth = tag.U16();
        AddCommand(frame, std::move(remove));
        return true;
      }
      case kFrameLabel:
        if (frame.labels.size() < 16) frame.labels.push_back(tag.String());
        return true;
      case kDoAction: {
        std::vector<ClipAction> actions = ReadClipActions(tag.Current(), tag.Remaining());
        if (frame.actions.size() + actions.size() > kMaxClipActionsPerScript * 4) return true;
        frame.actions.insert(frame.actions.end(), actions.begin(), actions.end());
        return true;
      }
      default:
        return false;
    }
  }

  void Define(std::uint16_t id, Character character) {
    // The first definition of an id wins, as in Flash.
    data_.dictionary.emplace(id, std::move(character));
  }

  void AddBitmap(std::uint16_t id, int code, std::shared_ptr<Bitmap> bitmap, std::size_t at) {
    if (!bitmap) {
      Warn(code, at, "bitmap data cannot be decoded");
      return;
    }
    const std::size_t bytes = static_cast<std::size_t>(bitmap->width) * bitmap->height * 4;
    if (bitmapBytes_ + bytes > kMaxBitmapBytesTotal) {
      Warn(code, at, "bitmaps exceed the movie's memory limit");
      return;
    }
    bitmapBytes_ += bytes;
    Character c;
    c.kind = Character::Kind::kBitmap;
    c.tagCode = code;
    c.bitmap = std::move(bitmap);
    Define(id, std::move(c));
  }

  void HandleDefinition(int code, BitReader& tag, const std::uint8_t* body, std::size_t length) {
    const std::size_t at = static_cast<std::size_t>(body - base_);
    switch (code) {
      case kSetBackgroundColor:
        if (!data_.background) data_.background = ReadRgb(tag);
        return;
      case kJpegTables:
        jpegTables_.assign(body, body + length);
        return;
      case kDefineShape:
      case kDefineShape2:
      case kDefineShape3:
      case kDefineShape4:
      case kDefineMorphShape:
      case kDefineMorphShape2: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        Character c;
        c.tagCode = code;
        ReadShapeCharacter(code, body, length, c);
        if (!TakeShapeRecords(c.shape ? RecordCount(*c.shape) : RecordCount(*c.morph), code, at)) return;
        Define(id, std::move(c));
        return;
      }
      case kDefineBits: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        const std::uint8_t* jpeg = tag.Take(tag.Remaining());
        AddBitmap(id, code,
                  DecodeJpegWithTables(jpegTables_.data(), jpegTables_.size(), jpeg, length - 2), at);
        return;
      }
      case kDefineBitsJpeg2: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        AddBitmap(id, code, DecodeImageData(tag.Current(), tag.Remaining()), at);
        return;
      }
      case kDefineBitsJpeg3:
      case kDefineBitsJpeg4: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        const std::uint32_t imageSize = tag.U32();
        if (code == kDefineBitsJpeg4) tag.U16();  // deblocking strength: accepted, not applied
        const std::uint8_t* image = tag.Take(imageSize);
        auto bitmap = DecodeImageData(image, imageSize);
        // PNG and GIF data carry their own alpha; only JPEG takes the extra plane.
        if (bitmap && DetectImageFormat(image, imageSize) != ImageFormat::kPng &&
            DetectImageFormat(image, imageSize) != ImageFormat::kGif)
          ApplyZlibAlpha(*bitmap, tag.Current(), tag.Remaining());
        AddBitmap(id, code, std::move(bitmap), at);
        return;
      }
      case kDefineBitsLossless:
      case kDefineBitsLossless2: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        const int format = tag.U8();
        const int width = tag.U16();
        const int height = tag.U16();
        const int tableSize = format == 3 ? tag.U8() + 1 : 0;
        AddBitmap(id, code,
                  DecodeLossless(format, width, height, tableSize, code == kDefineBitsLossless2, tag.Current(),
                                 tag.Remaining()),
                  at);
        return;
      }
      case kDefineButton:
      case kDefineButton2: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        Character c;
        c.kind = Character::Kind::kSprite;
        c.tagCode = code;
        c.sprite = ReadButtonUpState(code, tag);
        Define(id, std::move(c));
        return;
      }
      case kDefineButtonCxform: {
        // A colour transform for every state of a DefineButton (the later
        // button tag carries its own per record).
        const std::uint16_t id = tag.U16();
        const ColorTransform cx = ReadColorTransform(tag);
        auto it = data_.dictionary.find(id);
        if (it == data_.dictionary.end() || it->second.tagCode != kDefineButton || !it->second.sprite) return;
        auto tinted = std::make_shared<Timeline>(*it->second.sprite);
        for (Frame& frame : tinted->frames)
          for (PlaceCommand& command : frame.commands) command.colorTransform = cx;
        it->second.sprite = std::move(tinted);
        return;
      }
      case kDefineScalingGrid: {
        const std::uint16_t id = tag.U16();
        const RectTwips grid = ReadRect(tag);
        auto it = data_.dictionary.find(id);
        if (it != data_.dictionary.end() && it->second.kind == Character::Kind::kSprite && grid.xmin < grid.xmax &&
            grid.ymin < grid.ymax)
          it->second.scalingGrid = grid;
        return;
      }
      case kDefineSprite: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        auto sprite = std::make_shared<Timeline>();
        sprite->declaredFrameCount = tag.U16();
        BitReader inner(tag.Current(), tag.Remaining());
        ParseTags(inner, *sprite, true);
        Character c;
        c.kind = Character::Kind::kSprite;
        c.tagCode = code;
        c.sprite = std::move(sprite);
        Define(id, std::move(c));
        return;
      }
      case kDefineFont:
      case kDefineFont2:
      case kDefineFont3: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        Character c;
        c.kind = Character::Kind::kFont;
        c.tagCode = code;
        c.font = std::make_shared<Font>(code == kDefineFont ? ParseDefineFont(tag) : ParseDefineFont2(code, tag));
        std::size_t records = 0;
        for (const auto& glyph : c.font->glyphs) records += RecordCount(*glyph);
        if (!TakeShapeRecords(records, code, at)) return;
        Define(id, std::move(c));
        fontIds_.push_back(id);
        return;
      }
      case kDefineFont4: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        Character c;
        c.kind = Character::Kind::kFont;
        c.tagCode = code;
        c.font = std::make_shared<Font>(ParseDefineFont4(tag));
        // Each opened face holds a FreeType library and face of its own: a
        // movie gets a bounded number of them.
        if (c.font->fontData && fontDataFaces_ >= kMaxFontDataFaces) {
          Warn(code, at, "more embedded font files than the limit; text uses a device font");
        } else if (c.font->fontData) {
          c.font->fontDataFace = DeviceFontSet::FromFontData(c.font->fontData);
          if (c.font->fontDataFace) ++fontDataFaces_;
          else Warn(code, at, "FreeType cannot read the font data; text uses a device font");
        }
        Define(id, std::move(c));
        fontIds_.push_back(id);
        return;
      }
      case kDefineFontInfo:
      case kDefineFontInfo2:
      case kDefineFontName:
      case kDefineFontAlignZones: {
        const std::uint16_t id = tag.U16();
        auto it = data_.dictionary.find(id);
        if (it == data_.dictionary.end() || !it->second.font) return;
        Font& font = *it->second.font;
        if (code == kDefineFontName) ApplyDefineFontName(tag, font);
        else if (code == kDefineFontAlignZones) ApplyDefineFontAlignZones(tag, font);
        else ApplyDefineFontInfo(code, tag, font);
        return;
      }
      case kDefineText:
      case kDefineText2: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        Character c;
        c.kind = Character::Kind::kText;
        c.tagCode = code;
        auto text = std::make_shared<const StaticText>(ParseDefineText(code, tag));
        std::size_t glyphs = 0;
        for (const TextRecord& record : text->records) glyphs += record.glyphs.size();
        if (textGlyphs_ + glyphs > kMaxTextGlyphsPerMovie) {
          Warn(code, at, "static texts exceed the movie's glyph limit");
          return;
        }
        textGlyphs_ += glyphs;
        c.text = std::move(text);
        Define(id, std::move(c));
        return;
      }
      case kDefineEditText: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        Character c;
        c.kind = Character::Kind::kEditText;
        c.tagCode = code;
        EditText field = ParseDefineEditText(tag, data_.version);
        if (!fontsSnapshot_ || fontsSnapshot_->size() != fontIds_.size())
          fontsSnapshot_ = std::make_shared<const std::vector<std::uint16_t>>(fontIds_);
        field.embeddedFonts = fontsSnapshot_;
        c.editText = std::make_shared<const EditText>(std::move(field));
        Define(id, std::move(c));
        return;
      }
      case kDefineVideoStream: {
        const std::uint16_t id = tag.U16();
        if (data_.Find(id)) return;
        auto stream = std::make_shared<VideoStream>();
        stream->info = ReadDefineVideoStream(tag);
        if (!IsKnownVideoCodec(stream->info.codecId))
          Warn(code, at, "video stream " + std::to_string(id) + " uses codec " + std::to_string(stream->info.codecId) +
                             ", which cannot be decoded: its frames are not drawn");
        videoStreams_[id] = stream;
        Character c;
        c.kind = Character::Kind::kVideo;
        c.tagCode = code;
        c.video = std::move(stream);
        Define(id, std::move(c));
        return;
      }
      case kVideoFrame: {
        const std::uint16_t streamId = tag.U16();
        const int number = tag.U16();
        auto it = videoStreams_.find(streamId);
        if (it == videoStreams_.end()) {
          Warn(code, at, "a frame of video stream " + std::to_string(streamId) + ", which the movie does not define");
          return;
        }
        VideoStream& stream = *it->second;
        const std::span<const std::uint8_t> payload(tag.Current(), tag.Remaining());
        if (IsKnownVideoCodec(stream.info.codecId)) {
          if (const char* problem = VideoFrameProblem(stream.info.codecId, payload)) {
            // One warning a stream; the count says how many more there are.
            if (stream.damagedFrames++ == 0)
              Warn(code, at, "frame " + std::to_string(number) + " of video stream " + std::to_string(streamId) +
                                 " is damaged (" + problem + ")");
          }
        }
        stream.frames.Add(stream.info.codecId, number, payload);
        return;
      }
      default:
        if (IsOtherDefinition(code)) {
          const std::uint16_t id = tag.U16();
          Character c;
          c.tagCode = code;
          Define(id, std::move(c));
        }
        return;  // scripts, sound, metadata and the like are read past
    }
  }

 public:
  const std::uint8_t* base_ = nullptr;
  std::size_t shapeRecordBudget_ = kMaxShapeRecordsPerMovie;

 private:
  MovieData& data_;
  std::vector<std::uint8_t> jpegTables_;
  std::size_t commands_ = 0;
  std::size_t bitmapBytes_ = 0;
  std::size_t fontDataFaces_ = 0;
  std::size_t textGlyphs_ = 0;
  std::size_t shapeRecords_ = 0;
  // Fonts defined so far, for text fields that name them.
  std::vector<std::uint16_t> fontIds_;
  // Video streams by id, filled by the VideoFrame tags that follow them.
  std::map<std::uint16_t, std::shared_ptr<VideoStream>> videoStreams_;
  std::shared_ptr<const std::vector<std::uint16_t>> fontsSnapshot_;
};

}  // namespace

PlaceCommand ReadPlaceObject(int code, BitReader& in) {
  PlaceCommand p;
  if (code == kPlaceObject) {
    p.characterId = in.U16();
    p.depth = in.U16();
    p.matrix = ReadMatrix(in);
    if (in.Remaining() > 0) p.colorTransform = ReadColorTransform(in);
    return p;
  }
  const std::uint8_t flags = in.U8();
  const std::uint8_t flags2 = code == kPlaceObject3 ? in.U8() : 0;
  p.depth = in.U16();
  p.move = flags & 0x01;
  const bool hasCharacter = flags & 0x02;
  if (code == kPlaceObject3 && ((flags2 & 0x08) || ((flags2 & 0x10) && hasCharacter))) p.className = in.String();
  if (hasCharacter) p.characterId = in.U16();
  if (flags & 0x04) p.matrix = ReadMatrix(in);
  if (flags & 0x08) p.colorTransform = ReadColorTransformWithAlpha(in);
  if (flags & 0x10) p.ratio = in.U16();
  if (flags & 0x20) p.name = in.String();
  if (flags & 0x40) p.clipDepth = in.U16();
  if (code == kPlaceObject3) {
    if (flags2 & 0x01) p.filters = ReadFilterList(in);
    if (flags2 & 0x02) p.blendMode = in.U8();
    if (flags2 & 0x04) p.cacheAsBitmap = in.U8() != 0;
    if (flags2 & 0x20) p.visible = in.U8() != 0;
    if (flags2 & 0x40) p.opaqueBackground = ReadRgba(in);
  }
  // Clip actions (scripts) follow; they are not run.
  return p;
}

std::shared_ptr<Timeline> ReadButtonUpState(int code, BitReader& in) {
  if (code == kDefineButton2) {
    in.U8();   // track as menu
    in.U16();  // offset of the actions
  }
  auto timeline = std::make_shared<Timeline>();
  timeline->declaredFrameCount = 1;
  Frame frame;
  for (int records = 0; records < 65536 && in.Remaining() > 0; ++records) {
    const std::uint8_t flags = in.U8();
    if (flags == 0) break;  // end of the records
    PlaceCommand place;
    place.characterId = in.U16();
    place.depth = in.U16();
    place.matrix = ReadMatrix(in);
    if (code == kDefineButton2) {
      place.colorTransform = ReadColorTransformWithAlpha(in);
      if (flags & 0x10) place.filters = ReadFilterList(in);
      if (flags & 0x20) place.blendMode = in.U8();
    }
    if (flags & 0x01) frame.commands.push_back(std::move(place));  // the up state
  }
  timeline->frames.push_back(std::move(frame));
  return timeline;
}

namespace {

// The file length of the 8-byte file header (little-endian, bytes 4..7).
std::uint32_t DeclaredFileLength(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
         (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
}

}  // namespace

std::vector<std::uint8_t> DecompressMovieBody(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 8) throw MovieError("the file is too short to be a SWF movie (" + std::to_string(bytes.size()) + " bytes)");
  const std::uint32_t fileLength = DeclaredFileLength(bytes);
  const std::string signature(bytes.begin(), bytes.begin() + 3);
  if (signature == "FWS") {
    if (bytes.size() - 8 > kMaxMovieBytes) throw MovieError("the movie is larger than the size limit");
    return std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end());
  }
  if (signature == "CWS") return InflateMovie(bytes.data() + 8, bytes.size() - 8);
  if (signature == "ZWS") return UnpackLzmaMovie(bytes, fileLength);
  throw MovieError("not a SWF movie: the file does not begin with \"FWS\", \"CWS\" or \"ZWS\"");
}

std::unique_ptr<MovieData> ParseMovie(const std::vector<std::uint8_t>& bytes, std::size_t shapeRecordBudget) {
  std::vector<std::uint8_t> body = DecompressMovieBody(bytes);
  auto data = std::make_unique<MovieData>();
  data->version = bytes[3];
  BitReader in(body.data(), body.size());
  try {
    data->stage = ReadRect(in);
    data->frameRate = in.U16() / 256.0;
    data->frameCount = in.U16();
  } catch (const ParseError& e) {
    throw MovieError(std::string("the movie header is damaged: ") + e.what());
  }
  data->root.declaredFrameCount = data->frameCount;
  MovieParser parser(*data);
  parser.base_ = body.data();
  parser.shapeRecordBudget_ = shapeRecordBudget;
  parser.ParseTags(in, data->root, false);
  parser.WarnAboutTruncation(body.size(), DeclaredFileLength(bytes));
  parser.WarnAboutDamagedVideo();
  // Video frames are views of the body: it moves into the movie (its
  // bytes stay where they are).
  if (parser.HoldsVideoFrames()) data->body = std::move(body);
  return data;
}

}  // namespace engine
