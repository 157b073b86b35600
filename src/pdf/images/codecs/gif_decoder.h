#pragma once

// TPDFGIFDecoder: reads a GIF 87a/89a file and draws all its image blocks,
// one over the other, into a 24-bit bitmap of the logical screen's size.
// Graphic control extensions are kept with the next block but play no part:
// transparency and frame timing are not drawn.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/base/byte_stream.h"
#include "pdf/images/codecs/bitmap_dib.h"

namespace pdf {

struct TGIFImageBlock {
  std::uint16_t Left = 0;
  std::uint16_t Top = 0;
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  bool LocalColourTable = false;
  bool Interlaced = false;
  std::vector<TPaletteEntry> LocalColours;
  std::uint8_t MinCodeSize = 0;
  std::string Data;               // the data sub-blocks joined
  std::string GraphicControl;     // the 4 bytes of the preceding graphic control extension
};

class TPDFGIFDecoder {
 public:
  // Reads the file from the stream's position. Reading stops at the
  // trailer, the end of the data or the first damaged block; blocks read
  // before stay. A file without "GIF87a"/"GIF89a" reads nothing.
  void LoadGif(TStream& stream);

  // Draws every block into a 24-bit bitmap of the screen's size. False when
  // there is nothing to draw (no valid version, no image block, a screen
  // beyond the bitmap limits).
  bool RenderGif(TDIBitmap& bitmap) const;

  std::string Version;
  std::uint16_t ScreenWidth = 0;
  std::uint16_t ScreenHeight = 0;
  bool GlobalColourTable = false;
  std::uint32_t GlobalColourTableSize = 0;
  std::vector<TPaletteEntry> GlobalColours;
  std::vector<TGIFImageBlock> Blocks;
  // The reading ended at the trailer (";"), not at the end of the data or
  // at a damaged block.
  bool TrailerSeen = false;
};

// GIF's LZW: codes least significant bit first, starting one bit wider than
// the minimum code size and growing at the table boundary (no early change),
// up to 12 bits. Returns at most `count` indices; damaged data ends early.
std::string DecodeGifLzw(std::string_view data, int minCodeSize, std::size_t count);

}  // namespace pdf
