#pragma once

// Device fonts: the system faces a text field without embedded outlines is
// drawn in. Flash's generic names (_sans, _serif, _typewriter) and the
// common Windows faces map to installed metric-compatible families through
// fontconfig; characters the chosen face lacks come from the next installed
// face that has them (CJK included).

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// The fontconfig family to ask for in place of a movie's font name.
std::string DeviceFamilyFor(const std::string& movieFontName);

// One face of a fallback chain, shared and immutable once made.
struct DeviceFace {
  cairo_font_face_t* face = nullptr;  // owned
  std::string family;                 // as fontconfig names it
  // Made from a movie's own font data (DefineFont4): drawn antialiased like
  // embedded outlines, where system faces are drawn without.
  bool embedded = false;
  ~DeviceFace();
};

// A run of text in one face: glyph ids with pen positions in units of the
// requested size (x from the run's start, y 0 on the baseline).
struct ShapedRun {
  std::shared_ptr<const DeviceFace> face;
  std::vector<cairo_glyph_t> glyphs;
  // The characters each glyph shows (one per glyph; a glyph that stands for
  // several characters holds them all, the glyphs after it in the same
  // cluster none).
  std::vector<std::u32string> glyphText;
  double advance = 0;
};

struct DeviceMetrics {
  double ascent = 0, descent = 0;  // in units of the requested size
};

// The faces for one (family, bold, italic) request, best first. Thread
// safe; results are cached for the life of the process.
class DeviceFontSet {
 public:
  static std::shared_ptr<const DeviceFontSet> Get(const std::string& movieFontName, bool bold, bool italic);
  // The one face of a font file a movie embeds (DefineFont4); characters
  // it lacks are left out. Null when FreeType cannot read the data.
  static std::shared_ptr<const DeviceFontSet> FromFontData(std::shared_ptr<const std::vector<std::uint8_t>> data);

  // Splits `text` into runs, each in the first face that has its
  // characters, and lays them out at `size` units per em.
  std::vector<ShapedRun> Shape(const std::u32string& text, double size) const;
  // The primary face's ascent and descent at `size`.
  DeviceMetrics Metrics(double size) const;
  bool Empty() const { return faces_.empty(); }

  ~DeviceFontSet();

 private:
  struct Entry;
  DeviceFontSet() = default;
  int FaceFor(char32_t c) const;

  std::vector<std::unique_ptr<Entry>> faces_;
};

}  // namespace engine
