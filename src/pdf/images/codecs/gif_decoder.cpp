/*
 * Reads a GIF file into a list of image blocks, then paints them onto one 24-bit canvas. LoadGif
 * walks the blocks in file order with TCursor. For each image it keeps the joined LZW sub-blocks
 * and the graphic control data read before it. RenderGif needs LoadGif to have found a version and
 * at least one block. It decodes each block with DecodeGifLzw and places the rows on the canvas in
 * their interlaced or plain order.
 */
#include "pdf/images/codecs/gif_decoder.h"

#include <array>

namespace pdf {
namespace {

constexpr int kMaxLzwBits = 12;
constexpr std::size_t kLzwTableSize = std::size_t{1} << kMaxLzwBits;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;

class TCursor {
 public:
  explicit TCursor(std::string_view data) : FData(data) {}
  // Byte and Take do no bounds checks, so callers check Has before reading.
  bool Has(std::size_t count) const { return FData.size() - FAt >= count; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(FData[FAt++]); }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  std::string_view Take(std::size_t count) {
    const std::string_view part = FData.substr(FAt, count);
    FAt += count;
    return part;
  }

 private:
  std::string_view FData;
  std::size_t FAt = 0;
};

bool ReadColourTable(TCursor& in, std::uint32_t entries, std::vector<TPaletteEntry>& table) {
  if (!in.Has(entries * 3)) return false;
  table.resize(entries);
  for (auto& entry : table) {
    entry.Red = in.Byte();
    entry.Green = in.Byte();
    entry.Blue = in.Byte();
  }
  return true;
}

// Data sub-blocks up to the zero-length terminator; false when cut short.
bool ReadSubBlocks(TCursor& in, std::string* joined) {
  while (true) {
    if (!in.Has(1)) return false;
    const std::uint8_t length = in.Byte();
    if (length == 0) return true;
    if (!in.Has(length)) return false;
    const std::string_view block = in.Take(length);
    if (joined != nullptr) joined->append(block);
  }
}

// The rows of an interlaced block in the order its data stores them.
std::vector<std::uint32_t> RowOrder(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> order;
  order.reserve(height);
  if (!interlaced) {
    for (std::uint32_t row = 0; row < height; ++row) order.push_back(row);
    return order;
  }
  // The passes are given as (first row, step). For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5,
  // 7, 9.
  constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 4> kPasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [start, step] : kPasses) {
    for (std::uint32_t row = start; row < height; row += step) order.push_back(row);
  }
  return order;
}

}  // namespace

std::string DecodeGifLzw(std::string_view data, int minCodeSize, std::size_t count) {
  std::string out;
  // A code size outside 1..11 gives an empty result, which the renderer pads with zeros.
  if (minCodeSize < 1 || minCodeSize >= kMaxLzwBits) return out;
  // With minCodeSize 2, clear is 4 and end is 5. The first free code is 6, and codes start 3 bits
  // wide.
  const std::uint32_t clear = 1u << minCodeSize;
  const std::uint32_t end = clear + 1;
  std::vector<std::uint16_t> prefix(kLzwTableSize);
  std::vector<std::uint8_t> suffix(kLzwTableSize), first(kLzwTableSize);
  std::vector<std::uint8_t> stack;
  stack.reserve(kLzwTableSize);
  for (std::uint32_t i = 0; i < clear; ++i) {
    suffix[i] = first[i] = static_cast<std::uint8_t>(i);
  }
  int width = minCodeSize + 1;
  std::uint32_t next = clear + 2;
  std::int64_t previous = -1;
  std::uint32_t bits = 0, bitCount = 0;
  std::size_t at = 0;
  out.reserve(count);
  while (out.size() < count) {
    // Codes are packed least significant bit first. Running out of bytes stops decoding with what
    // was produced so far.
    while (bitCount < static_cast<std::uint32_t>(width) && at < data.size()) {
      bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at++])) << bitCount;
      bitCount += 8;
    }
    if (bitCount < static_cast<std::uint32_t>(width)) break;
    const std::uint32_t code = bits & ((1u << width) - 1);
    bits >>= width;
    bitCount -= width;
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) break;
    // The first code after a clear, or at the start, only outputs its literal. No entry is added
    // until a second code arrives.
    if (previous < 0) {
      if (code >= clear) break;  // the first code after a clear must be a literal
      out.push_back(static_cast<char>(code));
      previous = code;
      continue;
    }
    std::uint32_t walk = code;
    std::uint8_t head;
    if (code < next) {
      head = first[code];
    } else if (code == next) {
      head = first[previous];
      stack.push_back(head);
      walk = static_cast<std::uint32_t>(previous);
    } else {
      break;  // a code beyond the table: the data is damaged
    }
    while (walk >= clear) {
      stack.push_back(suffix[walk]);
      walk = prefix[walk];
    }
    stack.push_back(suffix[walk]);
    while (!stack.empty() && out.size() < count) {
      out.push_back(static_cast<char>(stack.back()));
      stack.pop_back();
    }
    stack.clear();
    // Once 4096 entries exist, none are added and the width stays 12 until a clear code.
    if (next < kLzwTableSize) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = head;
      first[next] = first[previous];
      ++next;
      // At width 3, adding code 7 makes next 8, so the width becomes 4.
      if (next == (1u << width) && width < kMaxLzwBits) ++width;
    }
    previous = code;
  }
  return out;
}

void TPDFGIFDecoder::LoadGif(TStream& stream) {
  const std::string file = stream.ReadToEnd();
  TCursor in(file);
  if (!in.Has(13)) return;
  const std::string_view signature = in.Take(6);
  if (signature != "GIF87a" && signature != "GIF89a") return;
  Version = std::string(signature.substr(3));
  ScreenWidth = in.Word();
  ScreenHeight = in.Word();
  const std::uint8_t packed = in.Byte();
  in.Byte();  // background colour index
  in.Byte();  // pixel aspect ratio
  GlobalColourTable = (packed & 0x80) != 0;
  // A size field of 7 gives 2^8 = 256 entries.
  GlobalColourTableSize = 1u << ((packed & 0x07) + 1);
  if (GlobalColourTable && !ReadColourTable(in, GlobalColourTableSize, GlobalColours)) return;

  std::string graphicControl;
  while (in.Has(1)) {
    const std::uint8_t introducer = in.Byte();
    if (introducer == kTrailer) {
      TrailerSeen = true;
      return;
    }
    if (introducer == kExtensionIntroducer) {
      if (!in.Has(1)) return;
      const std::uint8_t label = in.Byte();
      if (label == kGraphicControlLabel) {
        // The size byte must be 4, followed by four bytes and a zero terminator. The data is held
        // until the next image block takes it.
        if (!in.Has(6) || in.Byte() != 4) return;
        graphicControl = std::string(in.Take(4));
        if (in.Byte() != 0) return;
        continue;
      }
      if (!ReadSubBlocks(in, nullptr)) return;
      continue;
    }
    // Any other introducer, or data cut short, ends the scan and keeps the blocks already read.
    if (introducer != kImageSeparator) return;
    if (!in.Has(9)) return;
    TGIFImageBlock block;
    block.Left = in.Word();
    block.Top = in.Word();
    block.Width = in.Word();
    block.Height = in.Word();
    const std::uint8_t flags = in.Byte();
    block.LocalColourTable = (flags & 0x80) != 0;
    block.Interlaced = (flags & 0x40) != 0;
    if (block.LocalColourTable && !ReadColourTable(in, 1u << ((flags & 0x07) + 1), block.LocalColours)) return;
    if (!in.Has(1)) return;
    block.MinCodeSize = in.Byte();
    if (!ReadSubBlocks(in, &block.Data)) return;
    block.GraphicControl = std::move(graphicControl);
    graphicControl.clear();
    Blocks.push_back(std::move(block));
  }
}

bool TPDFGIFDecoder::RenderGif(TDIBitmap& bitmap) const {
  if (Version.empty() || Blocks.empty()) return false;
  // Reset zeroes the canvas, so areas no block covers are black. Later blocks overwrite earlier
  // ones.
  if (!bitmap.Reset(ScreenWidth, ScreenHeight, 24)) return false;
  for (const TGIFImageBlock& block : Blocks) {
    const std::int64_t pixels = std::int64_t{block.Width} * block.Height;
    if (pixels == 0) continue;
    // One oversized block fails the whole render.
    if (pixels > kMaxBitmapPixels) return false;
    std::string indices = DecodeGifLzw(block.Data, block.MinCodeSize, static_cast<std::size_t>(pixels));
    indices.resize(static_cast<std::size_t>(pixels), '\0');  // missing indices count as 0
    const std::vector<TPaletteEntry>& colours = block.LocalColourTable ? block.LocalColours : GlobalColours;
    const std::vector<std::uint32_t> rows = RowOrder(block.Height, block.Interlaced);
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
      const std::int64_t y = std::int64_t{block.Top} + rows[i];
      if (y >= ScreenHeight) continue;
      std::uint8_t* out = bitmap.Row(static_cast<std::int32_t>(y));
      for (std::uint32_t x = 0; x < block.Width; ++x) {
        const std::int64_t sx = std::int64_t{block.Left} + x;
        if (sx >= ScreenWidth) break;
        // Decoded row i is the i-th row in storage order, and rows[i] gives its place on the
        // canvas.
        const auto index = static_cast<std::uint8_t>(indices[std::size_t{i} * block.Width + x]);
        // An index beyond the chosen palette paints black.
        const TPaletteEntry colour = index < colours.size() ? colours[index] : TPaletteEntry{};
        out[sx * 3] = colour.Blue;
        out[sx * 3 + 1] = colour.Green;
        out[sx * 3 + 2] = colour.Red;
      }
    }
  }
  return true;
}

}  // namespace pdf
