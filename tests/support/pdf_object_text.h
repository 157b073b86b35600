#pragma once

// A PDF object as the text it writes, for tests that compare it.

#include <string>

#include "pdf/objects/pdf_object.h"

namespace testsupport {

// The object's PDF text; empty for no object.
inline std::string PdfText(const pdf::TPDFObject* object) {
  std::string text;
  if (object != nullptr) object->ToPdfText(text);
  return text;
}

}  // namespace testsupport
