#pragma once

// A one-page PDF around the objects one image import published, for the
// tests that hand whole files to outside readers (qpdf, poppler, mupdf).
// The catalog, page tree, page and its content are objects 1 to 4; the
// published objects follow from 5 in their order, the last one being the
// image the page draws as /Im.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/objects/pdf_structure.h"
#include "pdf/objects/pdf_text.h"

namespace imagetests {

class SinglePagePdf {
 public:
  // Takes over the factory's indirect-object callback.
  explicit SinglePagePdf(pdf::TPDFStructure& factory) {
    factory.OnMakeIndirect = [this](pdf::TPDFObject& object) {
      FObjects.push_back(&object);
      return pdf::TPDFIndirectNumber{4 + static_cast<std::int32_t>(FObjects.size()), 0};
    };
  }

  // The file: a page of `width` × `height` points whose content is
  // "q <matrix> cm /Im Do Q".
  std::string File(const std::string& width, const std::string& height, const std::string& matrix,
                   const std::string& header = "%PDF-1.4") const {
    const std::string content = "q " + matrix + " cm /Im Do Q";
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + width + " " + height +
            " ] /Contents 4 0 R /Resources << /XObject << /Im " + std::to_string(4 + FObjects.size()) +
            " 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string file = header + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      offsets.push_back(file.size());
      file += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    for (std::size_t i = 0; i < FObjects.size(); ++i) {
      offsets.push_back(file.size());
      file += pdf::FormatIndirectObject(static_cast<std::int32_t>(5 + i), 0, *FObjects[i]);
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
      char line[21];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return file;
  }

 private:
  std::vector<pdf::TPDFObject*> FObjects;
};

}  // namespace imagetests
