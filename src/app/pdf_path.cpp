/*
 * Builds the PDF path by dropping the movie path's last extension: C:\a.b\intro.swf becomes
 * C:\a.b\intro.pdf.
 */
#include "app/pdf_path.h"

namespace app {

std::string PdfPathFor(std::string_view moviePath) {
  const std::size_t cut = moviePath.find_last_of(".\\/:");
  std::string pdfPath(moviePath);
  if (cut != std::string_view::npos && moviePath[cut] == '.') {
    pdfPath.resize(cut);
  }
  return pdfPath + ".pdf";
}

}  // namespace app
