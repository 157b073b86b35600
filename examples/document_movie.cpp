/*
 * Produces the text document movie and the DefineText and DefineEditText tag bodies it is made of.
 * DocumentMovie opens an OutlineFont and embeds the printable ASCII range as DefineFont3 font 1.
 * For each page it uses LineSetter to break a heading and up to five paragraphs of generated words
 * into lines that fit the column. Those lines go to DefineTextBody, and the two resulting tags are
 * placed at depths 1 and 2; an optional device-font page number goes at depth 3. Geometry comes
 * from DocumentLayout in stage pixels and is turned into twips by multiplying by 20.
 */
#include "examples/document_movie.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/support/swf_movie.h"

namespace document {

using testsupport::BitWriter;
using testsupport::Placement;
using testsupport::Rect;

// Tries the paths in order and returns the first that exists; DocumentMovie throws FontFileError
// on the empty result.
std::string FindTextFontFile() {
  static const char* const kCandidates[] = {
      "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  for (const char* path : kCandidates)
    if (std::filesystem::exists(path)) return path;
  return "";
}

Bytes DefineTextBody(std::uint16_t id, const Rect& bounds, std::uint16_t fontId, std::uint16_t height, std::uint8_t r,
                     std::uint8_t g, std::uint8_t b, const std::vector<TextLine>& lines) {
  // Finds the largest glyph index and absolute advance so that every glyph entry can share one bit
  // width for each; the floors of 1 and 2 keep both widths nonzero even when all values are 0 or
  // there are no glyphs.
  std::uint32_t maxIndex = 0;
  std::int32_t maxAdvance = 0;
  for (const TextLine& line : lines)
    for (const auto& [index, advance] : line.glyphs) {
      maxIndex = std::max(maxIndex, index);
      maxAdvance = std::max(maxAdvance, std::abs(advance));
    }
  const int glyphBits = std::max(1, BitWriter::UnsignedBits(maxIndex));
  const int advanceBits = std::max(2, BitWriter::SignedBits(maxAdvance));
  BitWriter out;
  out.WriteU16(id);
  testsupport::WriteRect(out, bounds);
  testsupport::WriteMatrix(out, testsupport::TestMatrix{});
  // These two widths go into the header, and every glyph entry below is packed with exactly these
  // widths.
  out.WriteU8(static_cast<std::uint8_t>(glyphBits));
  out.WriteU8(static_cast<std::uint8_t>(advanceBits));
  for (const TextLine& line : lines) {
    // A record holds at most 255 glyphs; longer lines continue in records
    // that keep the pen where the previous one left it.
    for (std::size_t start = 0; start < line.glyphs.size() || start == 0; start += 255) {
      const std::size_t end = std::min(line.glyphs.size(), start + 255);
      if (start == 0) {
        // The text-record flag plus has-font, has-colour, has-y and has-x; the fields follow in
        // the order the format reads them: font id, RGB, x, y, height.
        out.WriteU8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
        out.WriteU16(fontId);
        out.WriteU8(r);
        out.WriteU8(g);
        out.WriteU8(b);
        // The int16 position is written as its 16-bit two's-complement pattern.
        out.WriteU16(static_cast<std::uint16_t>(line.x));
        out.WriteU16(static_cast<std::uint16_t>(line.y));
        out.WriteU16(height);
      } else {
        // A continuation record sets no style or position, so its glyphs go on from where the
        // previous record's advances left the pen.
        out.WriteU8(0x80);
      }
      // The glyph count fits in one byte, which is why lines are cut into chunks of 255.
      out.WriteU8(static_cast<std::uint8_t>(end - start));
      for (std::size_t i = start; i < end; ++i) {
        out.WriteUnsigned(line.glyphs[i].first, glyphBits);
        out.WriteSigned(line.glyphs[i].second, advanceBits);
      }
      // Glyph entries are bit-packed, so each record is padded to a byte boundary before the next
      // record or the end byte.
      out.Align();
      if (line.glyphs.empty()) break;
    }
  }
  // A zero byte ends the list of text records.
  out.WriteU8(0);
  return out.Data();
}

Bytes DeviceEditTextBody(std::uint16_t id, const Rect& bounds, const std::string& fontClass, std::uint16_t height,
                         const std::string& text) {
  BitWriter out;
  out.WriteU16(id);
  testsupport::WriteRect(out, bounds);
  out.WriteU8(0x80 | 0x08 | 0x04);  // text, read-only, colour
  out.WriteU8(0x80 | 0x10);         // font class, not selectable
  for (char c : fontClass) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU8(0);
  out.WriteU16(height);
  // Text colour as RGBA: dark grey, fully opaque.
  for (std::uint8_t c : {0x40, 0x40, 0x40, 0xFF}) out.WriteU8(c);
  out.WriteU8(0);  // no variable
  for (char c : text) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU8(0);
  return out.Data();
}

// Margins are in stage pixels; DocumentMovie multiplies them by 20 to get twips.
DocumentGeometry DocumentLayout() { return DocumentGeometry{}; }

namespace {

// Character ids: font 1, then per page a title at 100 + 2p and a body at 101 + 2p, and page-number
// fields at 5000 + p.
constexpr std::uint16_t kBodyFont = 1;
constexpr std::uint16_t kFirstPage = 100;
constexpr std::uint16_t kFirstNumber = 5000;

const char* const kWords[] = {
    "the",     "movie",   "converts", "each",    "frame",    "into",    "a",        "page",     "of",
    "its",     "own",     "document", "text",    "glyphs",   "remain",  "sharp",    "when",     "drawn",
    "at",      "twice",   "stage",    "size",    "outline",  "fonts",   "embedded", "curves",   "quadratic",
    "and",     "every",   "line",     "records", "advance",  "with",    "height",   "measured", "in",
    "twips",   "player",  "shows",    "rules",   "kerning",  "optional", "readers", "expect",   "clean",
    "edges",   "paragraph", "margin", "column",  "letters",  "Quick",   "brown",    "fox",      "jumps",
    "over",    "lazy",    "dog",      "Flash",   "vector",   "engine",  "Cairo",    "renders",  "pixels",
};

// A deterministic stream of words: page p, paragraph q, word i.
std::string Word(int page, int paragraph, int i) {
  // The 63 words are mixed by page, paragraph and index; page 0, paragraph 0 gives "the" for i = 0
  // and index 48, "column", for i = 1.
  const std::size_t n = sizeof(kWords) / sizeof(kWords[0]);
  const std::size_t k = (static_cast<std::size_t>(page) * 7919 + static_cast<std::size_t>(paragraph) * 104729 +
                         static_cast<std::size_t>(i) * 31 + static_cast<std::size_t>(i * i) * 17) % n;
  return kWords[k];
}

std::u32string Alphabet() {
  std::u32string chars;
  // There are 95 characters, and a character's glyph index is its position in this string, so 'A'
  // (0x41) is glyph 33.
  for (char32_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
  return chars;
}

// Sets words into lines no wider than `width` twips.
class LineSetter {
 public:
  LineSetter(const OutlineFont& font, const std::u32string& alphabet, int height)
      : font_(font), alphabet_(alphabet), height_(height) {}

  // This scales font units (kFont3Em per em) to the text height in twips: an advance of 10240 at
  // height 220 gives 110 twips.
  std::int32_t Advance(char32_t c) const { return static_cast<std::int32_t>(std::lround(font_.Advance(c) * height_ / static_cast<double>(kFont3Em))); }

  TextLine Line(const std::string& text, std::int16_t x, std::int16_t y) const {
    TextLine line{x, y, {}};
    for (char c : text) {
      // Characters outside the alphabet are left out of the glyphs, while Width below still adds
      // their advance.
      const std::size_t index = alphabet_.find(static_cast<char32_t>(static_cast<unsigned char>(c)));
      if (index == std::u32string::npos) continue;
      line.glyphs.emplace_back(static_cast<std::uint32_t>(index), Advance(static_cast<unsigned char>(c)));
    }
    return line;
  }

  std::int32_t Width(const std::string& text) const {
    std::int32_t w = 0;
    for (char c : text) w += Advance(static_cast<unsigned char>(c));
    return w;
  }

 private:
  // These are references, so the font and the alphabet must outlive the setter; in DocumentMovie
  // both are locals that do.
  const OutlineFont& font_;
  const std::u32string& alphabet_;
  int height_;
};

}  // namespace

Bytes DocumentMovie(const DocumentOptions& options) { return DocumentMovie(options, nullptr); }

Bytes DocumentMovie(const DocumentOptions& options, std::vector<std::vector<std::string>>* pageLines) {
  // The vector gets one empty entry per page (a negative count gives none), which the page loop
  // then fills by index.
  if (pageLines) pageLines->assign(static_cast<std::size_t>(std::max(options.pages, 0)), {});
  const std::string fontFile = options.fontFile.empty() ? FindTextFontFile() : options.fontFile;
  if (fontFile.empty()) throw FontFileError("no text font is installed to take glyph outlines from");
  const OutlineFont font(fontFile);
  const std::u32string alphabet = Alphabet();
  const DocumentGeometry g = DocumentLayout();

  testsupport::SwfWriter swf;
  swf.compression = testsupport::Compression::kZlib;
  swf.stage = {0, 8000, 0, 6000};
  swf.frameRate = 2;
  swf.SetBackgroundColor(255, 255, 255);
  // Tag 75 is DefineFont3; its glyphs follow the alphabet's order, so the indices LineSetter
  // produces match them.
  swf.AddTag(75, font.DefineFont3Body(kBodyFont, "Document Serif", alphabet));

  // With the default 11 px this gives a body height of 220 twips, a title of 360, a line step of
  // 286, a column from 400 to 7600 and a last baseline at 5700.
  const int bodyHeight = static_cast<int>(g.textHeight * 20);
  const int titleHeight = bodyHeight * 18 / 11;
  const LineSetter body(font, alphabet, bodyHeight);
  const LineSetter title(font, alphabet, titleHeight);
  const std::int32_t left = static_cast<std::int32_t>(g.left * 20), right = static_cast<std::int32_t>(g.right * 20);
  const std::int32_t lineStep = bodyHeight * 13 / 10;
  const std::int32_t bottom = static_cast<std::int32_t>(g.bottom * 20);

  for (int page = 0; page < options.pages; ++page) {
    std::vector<TextLine> titleLines, lines;
    const std::string heading = "Chapter " + std::to_string(page + 1) + ": Vector text on every page";
    // The title baseline is 400 + 360 = 760, and the first paragraph then starts from 760 + 270 =
    // 1030.
    std::int32_t y = static_cast<std::int32_t>(g.top * 20) + titleHeight;
    titleLines.push_back(title.Line(heading, static_cast<std::int16_t>(left), static_cast<std::int16_t>(y)));
    std::vector<std::string> shown{heading};
    y += titleHeight * 3 / 4;
    // Paragraphs stop after five or as soon as another line would pass the bottom baseline; words
    // that no longer fit are dropped, so `shown` lists only what is drawn.
    for (int paragraph = 0; paragraph < 5 && y + lineStep <= bottom; ++paragraph) {
      y += lineStep / 2;  // space between paragraphs
      std::string current;
      // Each paragraph has between 40 and 64 words.
      int words = 40 + (page * 3 + paragraph * 5) % 25;
      for (int i = 0; i < words && y + lineStep <= bottom; ++i) {
        std::string word = Word(page, paragraph, i);
        if (i == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (i == words - 1) word += ".";
        const std::string candidate = current.empty() ? word : current + " " + word;
        // A line is emitted when the next word would make it wider than the column; a single word
        // wider than the column still gets a line of its own, because an empty `current` always
        // takes the candidate.
        if (body.Width(candidate) > right - left && !current.empty()) {
          y += lineStep;
          lines.push_back(body.Line(current, static_cast<std::int16_t>(left), static_cast<std::int16_t>(y)));
          shown.push_back(current);
          current = word;
        } else {
          current = candidate;
        }
      }
      if (!current.empty() && y + lineStep <= bottom) {
        y += lineStep;
        lines.push_back(body.Line(current, static_cast<std::int16_t>(left), static_cast<std::int16_t>(y)));
        shown.push_back(current);
      }
    }
    // Both DefineText tags use the whole 8000 × 6000 twip stage as their bounds.
    const Rect bounds{0, 8000, 0, 6000};
    const auto titleId = static_cast<std::uint16_t>(kFirstPage + 2 * page);
    const auto bodyId = static_cast<std::uint16_t>(titleId + 1);
    swf.AddTag(11, DefineTextBody(titleId, bounds, kBodyFont, static_cast<std::uint16_t>(titleHeight), 0x10, 0x20,
                                  0x60, titleLines));
    swf.AddTag(11, DefineTextBody(bodyId, bounds, kBodyFont, static_cast<std::uint16_t>(bodyHeight), 0, 0, 0, lines));
    for (std::uint16_t depth : {1, 2}) {
      Placement place;
      place.depth = depth;
      // Page 0 places the characters; later pages set move, so depths 1 and 2 take the new page's
      // characters.
      place.move = page > 0;
      place.characterId = depth == 1 ? titleId : bodyId;
      swf.AddTag(testsupport::PlaceObjectCode(place), testsupport::PlaceObjectBody(place));
    }
    if (options.pageNumbers) {
      const auto numberId = static_cast<std::uint16_t>(kFirstNumber + page);
      const std::string number = "Page " + std::to_string(page + 1) + " of " + std::to_string(options.pages);
      // Tag 37 is DefineEditText: a 2400 × 400 twip field whose matrix moves it to (5400, 5600)
      // twips, near the bottom right of the stage.
      swf.AddTag(37, DeviceEditTextBody(numberId, {0, 2400, 0, 400}, "_sans", 200, number));
      shown.push_back(number);
      Placement place;
      place.depth = 3;
      place.move = page > 0;
      place.characterId = numberId;
      place.matrix = testsupport::TestMatrix{1, 0, 0, 1, 5400, 5600};
      swf.AddTag(testsupport::PlaceObjectCode(place), testsupport::PlaceObjectBody(place));
    }
    if (pageLines) (*pageLines)[static_cast<std::size_t>(page)] = std::move(shown);
    swf.ShowFrame();
  }
  swf.End();
  return swf.Build();
}

}  // namespace document
