#pragma once

// The glyph procedures of the Type 3 fonts in a PDF written by Cairo's PDF
// surface, declared as setting their own colour (d0) instead of as
// uncoloured shapes (d1). The glyphs draw no colour of their own either
// way: they paint with the text's colour. But viewers keep d1 glyphs as
// pictures made once per font and size, and poppler lays such a picture
// down on whole device pixels, up to one pixel off where the glyph belongs
// (embedded movie fonts then read blurred and jittery at the movie's own
// size); a d0 glyph is drawn where it belongs.

#include <string>

namespace app {

// `pdf` with every Type 3 glyph procedure's d1 made d0 (its advance kept,
// its box dropped), its objects moved up or down as their streams changed
// size and its cross-reference table written again. A file of another
// layout than the one Cairo writes (one cross-reference table, objects in
// order, Flate streams), or without Type 3 glyphs, is returned unchanged.
std::string DeclareType3GlyphsColoured(const std::string& pdf);

}  // namespace app
