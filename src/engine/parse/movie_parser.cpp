#include "engine/parse/movie_parser.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>

#include "engine/decode/bitmap_decode.h"
#include "engine/parse/character_shapes.h"
#include "engine/parse/edit_text.h"
#include "engine/parse/filter_list.h"
#include "engine/parse/font.h"
#include "engine/parse/font_unicode.h"
#include "engine/parse/metadata.h"
#include "engine/parse/movie_error.h"
#include "engine/parse/scratch_file.h"
#include "engine/parse/text.h"
#include "engine/parse/video.h"

namespace engine {

namespace {

enum TagCode : int {
  kEnd = 0,
  kShowFrame = 1,
  kDoAction = 12,
  kDoInitAction = 59,
  kExportAssets = 56,
  kFileAttributes = 69,
  kDoAbc = 72,
  kDoAbc2 = 82,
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
  kSymbolClass = 76,
  kMetadata = 77,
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

class MovieParser {
 public:
  MovieParser(MovieData& data, const std::uint8_t* body, const ParseOptions& options)
      : base_(body), options_(options), data_(data) {}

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
        HandleDefinition(code, tag, Span{body, length, static_cast<std::size_t>(body - base_)});
      } catch (const ParseError& e) {
        Warn(code, tagStart, e.what());
      }
    }
    if (pending && static_cast<int>(timeline.frames.size()) < kMaxFramesPerTimeline)
      timeline.frames.push_back(std::move(current));
    // The timeline is complete: no room kept for more frames or commands.
    timeline.frames.shrink_to_fit();
    for (Frame& frame : timeline.frames) frame.commands.shrink_to_fit();
  }

  // A body shorter than the header declares: the file was cut off (or its
  // compressed data breaks off). Flash plays what arrived; the warning lets
  // a caller say that the rest is missing.
  void WarnAboutTruncation(std::size_t bodyBytes, std::uint32_t fileLength) {
    const std::uint64_t declared = fileLength > 8 ? fileLength - 8u : 0u;
    if (bodyBytes < declared)
      data_.warnings.push_back("the movie data ends after " + std::to_string(bodyBytes + 8) + " of the " +
                               std::to_string(fileLength) + " bytes its header declares");
  }

  // A header that claims more frames than the body holds (a few bytes
  // can claim 65535): the player still steps through the claimed count,
  // but the frames past the body's own only repeat what its last one left.
  void WarnAboutMissingFrames(const Timeline& root, int declared) {
    const int held = static_cast<int>(root.frames.size());
    if (declared <= held || held >= kMaxFramesPerTimeline) return;
    data_.warnings.push_back("the header claims " + std::to_string(declared) + " frames but the movie holds " +
                             std::to_string(held) + "; frames " + std::to_string(held + 1) + " to " +
                             std::to_string(declared) + " show what its last frame leaves on the stage");
  }

  // Streams with more than one damaged frame: the totals (the first
  // damaged frame of each was named where it was found).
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

  // Video frames are views of the body the tags were read from; the movie
  // keeps that body. `body` is the same bytes as `readFrom`, moved (where
  // the views stay valid) or copied (where they are pointed at the copy).
  void KeepVideoFrames(const std::uint8_t* readFrom, std::vector<std::uint8_t> body) {
    data_.body = std::move(body);
    for (auto& [id, stream] : videoStreams_) stream->frames.MoveViews(readFrom, data_.body.data());
  }

 private:
  void Warn(int code, std::size_t at, const std::string& what) {
    if (data_.warnings.size() < 1000)
      data_.warnings.push_back("tag " + std::to_string(code) + " at byte " + std::to_string(at) + ": " + what);
  }

  // Counts a definition's shape records against the movie's budget; false
  // (with a warning) when they do not fit, and the definition is dropped.
  bool TakeShapeRecords(std::size_t records, int code, std::size_t at) {
    const std::size_t budget = options_.shapeRecordBudget;
    if (records > budget - std::min(shapeRecords_, budget)) {
      Warn(code, at, "the movie's shapes exceed its limit of " + std::to_string(budget) + " shape records");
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
      case kPlaceObject3: {
        PlaceCommand command = ReadPlaceObject(code, tag, data_.version, ActionBudgetLeft());
        if (command.clipEvents) {
          data_.hasScripts = true;
          for (const ClipEventHandler& handler : *command.clipEvents) CountActions(*handler.code);
        }
        AddCommand(frame, std::move(command));
        return true;
      }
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
        FrameScript script;
        script.code = Actions(tag);
        script.position = frame.commands.size();
        frame.scripts.push_back(std::move(script));
        return true;
      }
      case kDoInitAction: {
        InitScript script;
        script.spriteId = tag.U16();
        script.code = Actions(tag);
        frame.initScripts.push_back(std::move(script));
        return true;
      }
      default:
        return false;
    }
  }

  // A script's records, decoded once; the movie now has scripts. Past the
  // movie's instruction budget the script is left out.
  std::shared_ptr<const ActionCode> Actions(BitReader& tag) {
    data_.hasScripts = true;
    const std::size_t length = tag.Remaining();
    auto code = DecodeActions(tag.Take(length), length, data_.version, ActionBudgetLeft());
    CountActions(*code);
    return code;
  }
  std::size_t ActionBudgetLeft() const {
    return kMaxActionInstructionsPerMovie - std::min(actionInstructions_, kMaxActionInstructionsPerMovie);
  }
  void CountActions(const ActionCode& code) {
    actionInstructions_ += code.instructions.size();
    if (ActionBudgetLeft() == 0 && !actionBudgetWarned_) {
      actionBudgetWarned_ = true;
      data_.warnings.push_back("the movie's scripts exceed its limit of " +
                               std::to_string(kMaxActionInstructionsPerMovie) + " instructions; later ones are cut");
    }
  }

  void Define(std::uint16_t id, Character character) {
    data_.dictionary.Define(id, std::move(character));
  }

  // Defines bitmap `id` with the pixels `decode` gives, or, when the
  // parse decodes no bitmaps, as a character that draws nothing.
  // `jpeg`: the clean JPEG stream of a bitmap that is exactly its JPEG
  // data (no alpha plane), kept beside the pixels; empty otherwise.
  void AddBitmap(std::uint16_t id, int code, std::size_t at, const std::function<std::shared_ptr<Bitmap>()>& decode,
                 std::vector<std::uint8_t> jpeg = {}) {
    if (!options_.decodeBitmaps) {
      Character undecoded;
      undecoded.tagCode = code;
      Define(id, std::move(undecoded));
      return;
    }
    std::shared_ptr<Bitmap> bitmap = decode();
    if (!bitmap) {
      Warn(code, at, "bitmap data cannot be decoded");
      return;
    }
    const std::size_t bytes = static_cast<std::size_t>(bitmap->width) * bitmap->height * 4 + jpeg.size();
    if (bitmapBytes_ + bytes > kMaxBitmapBytesTotal) {
      Warn(code, at, "bitmaps exceed the movie's memory limit");
      return;
    }
    bitmapBytes_ += bytes;
    Character c;
    c.kind = Character::Kind::kBitmap;
    c.tagCode = code;
    c.bitmap = std::move(bitmap);
    if (!jpeg.empty()) c.jpeg = std::make_shared<const std::vector<std::uint8_t>>(std::move(jpeg));
    Define(id, std::move(c));
  }

  // A definition tag's body and where it starts in the movie body.
  struct Span {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t at;
  };

  // Definition tags, by family; anything else is read past.
  void HandleDefinition(int code, BitReader& tag, const Span& body) {
    switch (code) {
      case kSetBackgroundColor:
        if (!data_.background) data_.background = ReadRgb(tag);
        return;
      case kFileAttributes:
        if (tag.U8() & 0x08) data_.actionScript3 = true;
        return;
      case kDoAbc:
      case kDoAbc2:
        data_.actionScript3 = true;
        return;
      case kMetadata:
        // A movie should have one; the first that names a title names it.
        if (data_.title.empty()) data_.title = MetadataTitle(body.data, body.length);
        return;
      case kExportAssets: {
        const std::uint16_t count = tag.U16();
        for (std::uint16_t i = 0; i < count && tag.Remaining() > 0; ++i) {
          const std::uint16_t id = tag.U16();
          if (data_.exports.size() < kMaxExports) data_.exports.emplace(tag.String(), id);
        }
        return;
      }
      case kDefineShape:
      case kDefineShape2:
      case kDefineShape3:
      case kDefineShape4:
      case kDefineMorphShape:
      case kDefineMorphShape2:
        return HandleShape(code, tag, body);
      case kJpegTables:
      case kDefineBits:
      case kDefineBitsJpeg2:
      case kDefineBitsJpeg3:
      case kDefineBitsJpeg4:
      case kDefineBitsLossless:
      case kDefineBitsLossless2:
        return HandleBitmap(code, tag, body);
      case kDefineButton:
      case kDefineButton2:
      case kDefineButtonCxform:
      case kDefineScalingGrid:
      case kDefineSprite:
        return HandleClip(code, tag);
      case kDefineFont:
      case kDefineFont2:
      case kDefineFont3:
      case kDefineFont4:
      case kDefineFontInfo:
      case kDefineFontInfo2:
      case kDefineFontName:
      case kDefineFontAlignZones:
        return HandleFont(code, tag, body.at);
      case kDefineText:
      case kDefineText2:
      case kDefineEditText:
        return HandleText(code, tag, body);
      case kSymbolClass:
        return ReadSymbolClasses(tag);
      case kDefineVideoStream:
      case kVideoFrame:
        return HandleVideo(code, tag, body.at);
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

  // SymbolClass: the class names placements may create characters by.
  // The first name given to a class wins.
  void ReadSymbolClasses(BitReader& tag) {
    const std::uint16_t count = tag.U16();
    for (std::uint16_t i = 0; i < count && data_.symbolClasses.size() < kMaxSymbolClasses; ++i) {
      const std::uint16_t id = tag.U16();
      data_.symbolClasses.emplace(tag.String(), id);
    }
  }

  void HandleShape(int code, BitReader& tag, const Span& body) {
    const std::uint16_t id = tag.U16();
    if (data_.Find(id)) return;
    Character c;
    c.tagCode = code;
    ReadShapeCharacter(code, body.data, body.length, c);
    if (!TakeShapeRecords(c.shape ? RecordCount(*c.shape) : RecordCount(*c.morph), code, body.at)) return;
    Define(id, std::move(c));
  }

  void HandleBitmap(int code, BitReader& tag, const Span& body) {
    if (code == kJpegTables) {
      jpegTables_.assign(body.data, body.data + body.length);
      return;
    }
    const std::uint16_t id = tag.U16();
    if (data_.Find(id)) return;
    switch (code) {
      case kDefineBits: {
        const std::size_t size = tag.Remaining();
        const std::uint8_t* data = tag.Take(size);
        std::vector<std::uint8_t> joined(jpegTables_);
        joined.insert(joined.end(), data, data + size);
        AddBitmap(id, code, body.at,
                  [&] { return DecodeJpegWithTables(jpegTables_.data(), jpegTables_.size(), data, size); },
                  CleanJpegStream(joined.data(), joined.size()));
        return;
      }
      case kDefineBitsJpeg2: {
        const std::size_t size = tag.Remaining();
        const std::uint8_t* data = tag.Current();
        std::vector<std::uint8_t> jpeg;
        if (DetectImageFormat(data, size) == ImageFormat::kJpeg) jpeg = CleanJpegStream(data, size);
        AddBitmap(id, code, body.at, [&] { return DecodeImageData(data, size); }, std::move(jpeg));
        return;
      }
      case kDefineBitsJpeg3:
      case kDefineBitsJpeg4: {
        const std::uint32_t imageSize = tag.U32();
        if (code == kDefineBitsJpeg4) tag.U16();  // deblocking strength: accepted, not applied
        const std::uint8_t* image = tag.Take(imageSize);
        // PNG and GIF data carry their own alpha; only JPEG takes the extra plane.
        const bool isJpeg = DetectImageFormat(image, imageSize) == ImageFormat::kJpeg;
        std::vector<std::uint8_t> jpeg;
        if (isJpeg && tag.Remaining() == 0) jpeg = CleanJpegStream(image, imageSize);
        AddBitmap(id, code, body.at, [&] {
          auto bitmap = DecodeImageData(image, imageSize);
          if (bitmap && isJpeg) ApplyZlibAlpha(*bitmap, tag.Current(), tag.Remaining());
          return bitmap;
        }, std::move(jpeg));
        return;
      }
      default: {  // DefineBitsLossless and DefineBitsLossless2
        const int format = tag.U8();
        const int width = tag.U16();
        const int height = tag.U16();
        const int tableSize = format == 3 ? tag.U8() + 1 : 0;
        AddBitmap(id, code, body.at, [&] {
          return DecodeLossless(format, width, height, tableSize, code == kDefineBitsLossless2, tag.Current(),
                                tag.Remaining());
        });
        return;
      }
    }
  }

  // Sprites, buttons (their up state as a one-frame sprite) and what
  // completes them.
  void HandleClip(int code, BitReader& tag) {
    const std::uint16_t id = tag.U16();
    if (code == kDefineButtonCxform) {
      // A colour transform for every state of a DefineButton (the later
      // button tag carries its own per record).
      const ColorTransform cx = ReadColorTransform(tag);
      Character* button = data_.dictionary.Find(id);
      if (!button || button->tagCode != kDefineButton || !button->sprite) return;
      auto tinted = std::make_shared<Timeline>(*button->sprite);
      for (Frame& frame : tinted->frames) {
        CommandList commands;
        for (std::size_t i = 0; i < frame.commands.size(); ++i) {
          PlaceCommand command = frame.commands.at(i);
          command.colorTransform = cx;
          commands.push_back(std::move(command));
        }
        frame.commands = std::move(commands);
      }
      button->sprite = std::move(tinted);
      return;
    }
    if (code == kDefineScalingGrid) {
      const RectTwips grid = ReadRect(tag);
      Character* clip = data_.dictionary.Find(id);
      if (clip && clip->kind == Character::Kind::kSprite && grid.xmin < grid.xmax && grid.ymin < grid.ymax)
        clip->scalingGrid = grid;
      return;
    }
    if (data_.Find(id)) return;
    Character c;
    c.kind = Character::Kind::kSprite;
    c.tagCode = code;
    if (code == kDefineSprite) {
      auto sprite = std::make_shared<Timeline>();
      sprite->declaredFrameCount = tag.U16();
      BitReader inner(tag.Current(), tag.Remaining());
      ParseTags(inner, *sprite, true);
      c.sprite = std::move(sprite);
    } else {
      c.sprite = ReadButtonUpState(code, tag);
    }
    Define(id, std::move(c));
  }

  void HandleFont(int code, BitReader& tag, std::size_t at) {
    const std::uint16_t id = tag.U16();
    if (code == kDefineFontInfo || code == kDefineFontInfo2 || code == kDefineFontName ||
        code == kDefineFontAlignZones) {
      Character* defined = data_.dictionary.Find(id);
      if (!defined || !defined->font) return;
      Font& font = *defined->font;
      if (code == kDefineFontName) ApplyDefineFontName(tag, font);
      else if (code == kDefineFontAlignZones) ApplyDefineFontAlignZones(tag, font);
      else {
        ApplyDefineFontInfo(code, tag, font);
        font.unicode = GlyphUnicode(font, data_.version);
      }
      return;
    }
    if (data_.Find(id)) return;
    Character c;
    c.kind = Character::Kind::kFont;
    c.tagCode = code;
    if (code == kDefineFont4) {
      c.font = std::make_shared<Font>(ParseDefineFont4(tag));
      OpenFontData(id, *c.font, at);
    } else {
      c.font = std::make_shared<Font>(code == kDefineFont ? ParseDefineFont(tag) : ParseDefineFont2(code, tag));
      c.font->unicode = GlyphUnicode(*c.font, data_.version);
      std::size_t records = 0;
      for (const auto& glyph : c.font->glyphs) records += RecordCount(*glyph);
      if (!TakeShapeRecords(records, code, at)) return;
    }
    Define(id, std::move(c));
    fontIds_.push_back(id);
  }

  // Hands a DefineFont4 font file to the drawing side, a bounded number of
  // times per movie (each opened file holds a font library of its own).
  void OpenFontData(std::uint16_t id, const Font& font, std::size_t at) {
    if (!font.fontData || !options_.openFontData) return;
    if (fontFilesOpened_ >= kMaxFontDataFaces) {
      Warn(kDefineFont4, at, "more embedded font files than the limit; text uses a device font");
    } else if (options_.openFontData(id, font)) {
      ++fontFilesOpened_;
    } else {
      Warn(kDefineFont4, at, "FreeType cannot read the font data; text uses a device font");
    }
  }

  void HandleText(int code, BitReader& tag, const Span& body) {
    const std::uint16_t id = tag.U16();
    if (data_.Find(id)) return;
    Character c;
    c.tagCode = code;
    if (code == kDefineEditText) {
      c.kind = Character::Kind::kEditText;
      EditText field = ParseDefineEditText(tag, data_.version);
      if (!fontsSnapshot_ || fontsSnapshot_->size() != fontIds_.size())
        fontsSnapshot_ = std::make_shared<const std::vector<std::uint16_t>>(fontIds_);
      field.embeddedFonts = fontsSnapshot_;
      c.editText = std::make_shared<const EditText>(std::move(field));
      Define(id, std::move(c));
      return;
    }
    c.kind = Character::Kind::kText;
    auto text = std::make_shared<const StoredStaticText>(
        StoredStaticText::Read(code, tag.Current(), tag.Remaining(), TextScratchFile(tag.Remaining())));
    const std::size_t glyphs = text->GlyphCount();
    if (textGlyphs_ + glyphs > kMaxTextGlyphsPerMovie) {
      Warn(code, body.at, "static texts exceed the movie's glyph limit");
      return;
    }
    textGlyphs_ += glyphs;
    c.text = std::move(text);
    Define(id, std::move(c));
  }

  // Where the next static text of `length` bytes keeps its bytes: the
  // movie's scratch file once the texts before it reached the bytes kept
  // in memory (made on first need; null, and memory, when it cannot be made).
  const std::shared_ptr<ScratchFile>& TextScratchFile(std::size_t length) {
    static const std::shared_ptr<ScratchFile> none;
    const std::size_t before = textBytes_;
    textBytes_ += length;
    if (before < options_.textBytesInMemory || !options_.makeScratchFile) return none;
    if (!scratchTried_) {
      scratchTried_ = true;
      scratch_ = options_.makeScratchFile();
    }
    return scratch_;
  }

  // Embedded video: stream definitions and the frames that fill them.
  void HandleVideo(int code, BitReader& tag, std::size_t at) {
    if (code == kDefineVideoStream) {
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
  }

  const std::uint8_t* base_;
  const ParseOptions& options_;
  MovieData& data_;
  std::vector<std::uint8_t> jpegTables_;
  std::size_t commands_ = 0;
  std::size_t bitmapBytes_ = 0;
  std::size_t fontFilesOpened_ = 0;
  std::size_t textGlyphs_ = 0;
  std::size_t textBytes_ = 0;
  std::shared_ptr<ScratchFile> scratch_;
  bool scratchTried_ = false;
  std::size_t shapeRecords_ = 0;
  std::size_t actionInstructions_ = 0;
  bool actionBudgetWarned_ = false;
  // Fonts defined so far, for text fields that name them.
  std::vector<std::uint16_t> fontIds_;
  std::shared_ptr<const std::vector<std::uint16_t>> fontsSnapshot_;
  // Video streams by id, filled by the VideoFrame tags that follow them.
  std::map<std::uint16_t, std::shared_ptr<VideoStream>> videoStreams_;
};

}  // namespace

std::shared_ptr<const std::vector<ClipEventHandler>> ReadClipEvents(BitReader& in, int version,
                                                                    std::size_t maxInstructions) {
  auto flags = [&]() -> std::uint32_t { return version >= 6 ? in.U32() : in.U16(); };
  in.U16();  // reserved
  flags();   // every event the handlers use
  auto handlers = std::make_shared<std::vector<ClipEventHandler>>();
  while (in.Remaining() > 0 && handlers->size() < kMaxClipEventHandlers) {
    const std::uint32_t events = flags();
    if (events == 0) break;
    std::uint32_t size = in.U32();
    ClipEventHandler handler;
    handler.events = events;
    if ((events & kEventKeyPress) && size > 0) {
      handler.keyCode = in.U8();
      --size;
    }
    const std::size_t length = std::min<std::size_t>(size, in.Remaining());
    handler.code = DecodeActions(in.Take(length), length, version, maxInstructions);
    maxInstructions -= std::min(maxInstructions, handler.code->instructions.size());
    handlers->push_back(std::move(handler));
  }
  return handlers;
}

PlaceCommand ReadPlaceObject(int code, BitReader& in, int version, std::size_t maxInstructions) {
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
  // The class name is there when its own flag says so. The image flag
  // only says that the object is a bitmap, made from the class name or,
  // with the character flag, from the id that follows; Flash reads no
  // name for it.
  if (code == kPlaceObject3 && (flags2 & 0x08)) p.className = in.String();
  if (flags & 0x02) p.characterId = in.U16();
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
  if ((flags & 0x80) && version >= 5) p.clipEvents = ReadClipEvents(in, version, maxInstructions);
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

// Reads `file`; a movie with video frames keeps `ownBody` when given (the
// body of `file`, which the caller gives up) or else a copy of the body.
std::unique_ptr<MovieData> ReadMovie(const swf::MovieFile& file, const ParseOptions& options,
                                     std::vector<std::uint8_t>* ownBody) {
  try {
    swf::RequirePlayable(file);
  } catch (const swf::MovieFileError& e) {
    throw MovieError(e.what());
  }
  const std::vector<std::uint8_t>& body = file.body;
  auto data = std::make_unique<MovieData>();
  data->version = file.version;
  BitReader in(body.data(), body.size());
  try {
    data->stage = ReadRect(in);
    data->frameRate = in.U16() / 256.0;
    data->frameCount = in.U16();
  } catch (const ParseError& e) {
    throw MovieError(std::string("the movie header is damaged: ") + e.what());
  }
  data->root.declaredFrameCount = data->frameCount;
  MovieParser parser(*data, body.data(), options);
  parser.ParseTags(in, data->root, false);
  parser.WarnAboutMissingFrames(data->root, data->frameCount);
  parser.WarnAboutTruncation(body.size(), file.fileLength);
  parser.WarnAboutDamagedVideo();
  data->dictionary.shrink_to_fit();
  if (parser.HoldsVideoFrames()) {
    const std::uint8_t* readFrom = body.data();
    if (ownBody)
      parser.KeepVideoFrames(readFrom, std::move(*ownBody));
    else
      parser.KeepVideoFrames(readFrom, body);
  }
  return data;
}

}  // namespace

std::unique_ptr<MovieData> ParseMovie(const swf::MovieFile& file, const ParseOptions& options) {
  return ReadMovie(file, options, nullptr);
}

std::unique_ptr<MovieData> ParseMovie(swf::MovieFile&& file, const ParseOptions& options) {
  return ReadMovie(file, options, &file.body);
}

std::unique_ptr<MovieData> ParseMovie(const std::vector<std::uint8_t>& bytes, const ParseOptions& options) {
  return ParseMovie(swf::OpenMovieFile(bytes), options);
}

}  // namespace engine
