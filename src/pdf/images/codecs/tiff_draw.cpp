/*
 * Draws one page of an in-memory TIFF into a 24-bit bitmap through libtiff. TMemoryFile is the
 * client handle. The read, seek, size and map callbacks serve libtiff from the caller's bytes,
 * writes are refused, and errors and warnings are discarded. DrawTiffPage opens the file and
 * selects the page's directory. libtiff then converts the page to RGBA, and each pixel is laid
 * over white into the bitmap's rows in blue, green, red order.
 */
#include "pdf/images/codecs/tiff_draw.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

namespace pdf {
namespace {

struct TMemoryFile {
  std::string_view Data;
  toff_t At = 0;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  // At or past the end nothing is copied, so reads after a seek beyond the data return 0.
  if (size < 0 || file->At >= file->Data.size()) return 0;
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), file->Data.size() - file->At);
  std::memcpy(buffer, file->Data.data() + file->At, count);
  file->At += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TMemoryFile*>(handle);
  toff_t base = 0;
  // Any other whence, SEEK_SET included, keeps base 0.
  if (whence == SEEK_CUR) base = file->At;
  if (whence == SEEK_END) base = file->Data.size();
  file->At = base + offset;
  return file->At;
}
int CloseProc(thandle_t) { return 0; }
// The file is in memory already: libtiff reads it in place. Without this
// libtiff refuses uncompressed tiles that reach past the picture's edge.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  *base = const_cast<char*>(file->Data.data());
  *size = file->Data.size();
  // The mapping is the caller's bytes, so UnmapProc has nothing to release; the data must outlive
  // the TIFF handle.
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}
toff_t SizeProc(thandle_t handle) { return static_cast<TMemoryFile*>(handle)->Data.size(); }
// Returning 1 marks the message as handled, so libtiff prints nothing.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

bool DrawTiffPage(std::string_view file, std::size_t pageIndex, TDIBitmap& bitmap) {
  TMemoryFile memory{file, 0};
  // Both the options and the TIFF handle are released by their deleters on every return path.
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpenExt("picture", "r", &memory, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                        UnmapProc, options.get()),
      TIFFClose);
  // Page numbers above 65535 are refused before the cast to tdir_t.
  if (!tiff || pageIndex > 65535 || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(pageIndex))) return false;
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  // The size is checked before the pixel buffer is sized from the header's width and height.
  if (!TDIBitmap::SizeAllowed(width, height)) return false;
  std::vector<std::uint32_t> pixels(std::size_t{width} * height);
  // Top-left orientation puts row 0 of pixels at the top of the picture, whatever orientation the
  // file declares.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, pixels.data(), ORIENTATION_TOPLEFT, 0)) return false;
  if (!bitmap.Reset(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24)) return false;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = bitmap.Row(static_cast<std::int32_t>(y));
    for (std::uint32_t x = 0; x < width; ++x) {
      // libtiff hands out colours multiplied by their alpha: adding the
      // uncovered share of white lays the picture over a white page.
      const std::uint32_t p = pixels[std::size_t{y} * width + x];
      // A pixel with red 100 and alpha 128 gives 100 + 127 = 227; the min caps any sum above 255.
      const std::uint32_t white = 255 - TIFFGetA(p);
      out[x * 3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetB(p) + white));
      out[x * 3 + 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetG(p) + white));
      out[x * 3 + 2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetR(p) + white));
    }
  }
  return true;
}

}  // namespace pdf
