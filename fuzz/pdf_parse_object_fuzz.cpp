// Parses arbitrary bytes as PDF object text, from the start and from an
// offset the input chooses. The parser must return an object and a consumed
// count within the text, and what it built must write out and read back to
// the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf/objects/pdf_structure.h"

namespace {

std::string Text(const pdf::TPDFObject* object) {
  std::string text;
  object->ToPdfText(text);
  return text;
}

// A top-level empty name is written "/" alone, which is not a name when it
// ends the text; everything else must survive a second trip unchanged.
bool RoundTrips(const pdf::TPDFObject* object) {
  const auto* name = pdf::PdfAs<pdf::TPDFName>(object);
  return name == nullptr || !name->Text().empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pdf::TPDFStructure structure;
  std::size_t consumed = 0;
  const pdf::TPDFObject* object = structure.ParseObjectAt(text, 0, consumed);
  if (object == nullptr || consumed > size) std::abort();

  const std::string first = Text(object);
  if (RoundTrips(object)) {
    pdf::TPDFStructure again;
    if (Text(again.ParseObject(first)) != first) std::abort();
  }

  if (size > 0) {
    const std::size_t start = data[0] % (size + 1);
    object = structure.ParseObjectAt(text, start, consumed);
    if (object == nullptr || start + consumed > size) std::abort();
  }
  return 0;
}
