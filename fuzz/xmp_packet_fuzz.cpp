// Loads arbitrary text as a metadata packet, changes it and saves it. The
// saved text must be well-formed: it loads again into a packet that saves.
// (Byte-for-byte stability is not required: a foreign instruction whose data
// holds the end marker's text receives the padding and keeps it.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf/document/xmp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto packet = pdf::TTolvarPDFLibraryXMP::FromText(text);
  packet->SetTitle(u"Title \xD800 <&>");
  packet->SetAuthor(u"Author");
  packet->SetDcSubject(size % 2 == 0 ? u"" : u"subject");
  packet->SetModifyDate(u"D:20240131235959+08'00'");
  const std::string saved = packet->SaveToText();
  const std::string again = pdf::TTolvarPDFLibraryXMP::FromText(saved)->SaveToText();
  if (saved.empty() != again.empty()) std::abort();
  return 0;
}
