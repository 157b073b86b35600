#pragma once

// TPDFMetafile: writes a metafile's drawing as PDF content operators for a
// form XObject. The picture's frame fills the form's box, [0 0 w h], with y
// upwards; paths become m l c h, painted with f f* S B B* (or ended with n),
// their colours, widths, caps, joins and dashes set with rg RG w J j d only
// where they change. The converter uses no resources: the form has no
// images, graphics states, patterns or fonts.

#include <string>

#include "pdf/images/metafile_model.h"

namespace pdf {

class TPDFMetafile {
 public:
  // `boxWidth` × `boxHeight`: the form's box in form units.
  TPDFMetafile(const TMetafilePicture& picture, double boxWidth, double boxHeight);

  // The whole content stream text.
  std::string Content() const;

 private:
  const TMetafilePicture& FPicture;
  double FBoxWidth;
  double FBoxHeight;
};

}  // namespace pdf
