#pragma once

// TPDFMetafile: writes a metafile's drawing as PDF content operators for a
// form XObject. The picture's frame fills the form's box, [0 0 w h], with y
// upwards; paths become m l c h, painted with f f* S B B*, their colours,
// widths, caps, joins, miter limits and dashes set with rg RG w J j M d only
// where they change; clips are paths ended by W n (or W* n) inside q Q.
// Text is drawn in the standard Type 1 fonts (Helvetica, Times, Courier
// and their bold and italic faces, WinAnsi encoding), one glyph at a time
// at the place the metafile gives it; the form names them /F0, /F1... in
// its own resources. Characters outside the encoding show as "?". Bitmaps
// are drawn as image XObjects made by the caller.

#include <string>
#include <vector>

#include "pdf/images/metafile/model.h"

namespace pdf {

class TPDFMetafile {
 public:
  // `boxWidth` × `boxHeight`: the form's box in form units.
  TPDFMetafile(const TMetafilePicture& picture, double boxWidth, double boxHeight);

  // The whole content stream text, and the base font names it uses,
  // /F0 first. The picture's images are drawn by the resource names given
  // (one per image; an empty name leaves the image out).
  std::string Content(const std::vector<std::string>& imageNames, std::vector<std::string>& baseFonts) const;

 private:
  const TMetafilePicture& FPicture;
  double FBoxWidth;
  double FBoxHeight;
};

}  // namespace pdf
