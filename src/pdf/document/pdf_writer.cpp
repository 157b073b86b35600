// Writing a document as a classic PDF file: header, the indirect objects in
// creation order, one cross-reference subsection, trailer, startxref.

#include <unistd.h>

#include <cstdio>
#include <unordered_set>

#include "pdf/base/wide_file_stream.h"
#include "pdf/document/pdf_document.h"
#include "platform/sibling_temp_file.h"
#include "platform/utf16.h"

namespace pdf {
namespace {

// A table value: the low 32 bits, zero-padded to `width` digits; a value
// that is negative in those bits reads as zeros.
void AppendPadded(std::string& out, std::int64_t value, int width) {
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  char text[16];
  std::snprintf(text, sizeof text, "%0*ld", width, static_cast<long>(low < 0 ? 0 : low));
  out.append(text);
}

std::string LowDecimal(std::int64_t value) {
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  return std::to_string(low < 0 ? 0 : low);
}

// Collects the file's bytes and hands them to the stream in large writes,
// so that saving costs about what copying the bytes to the file costs. The
// position is the stream's position at the start plus what was collected.
class TBufferedOutput {
 public:
  static constexpr std::size_t kFlushBytes = 1 << 20;

  TBufferedOutput(TStream& stream, std::int64_t start) : FStream(stream), FBase(start) { FBuffer.reserve(kFlushBytes * 2); }

  std::int64_t Position() const { return FBase + static_cast<std::int64_t>(FBuffer.size()); }
  std::string& Buffer() { return FBuffer; }
  // Writes out what was collected once there is enough of it.
  bool FlushIfFull() { return FBuffer.size() < kFlushBytes || Flush(); }
  bool Flush() {
    if (FBuffer.empty()) return true;
    const bool complete = FStream.WriteBytes(FBuffer);
    FBase += static_cast<std::int64_t>(FBuffer.size());
    FBuffer.clear();
    return complete;
  }

 private:
  TStream& FStream;
  std::int64_t FBase;
  std::string FBuffer;
};

}  // namespace

bool TPDFDocument::SaveToFile(const std::u16string& path) { return SaveToFile(platform::Utf16ToUtf8(path)); }

bool TPDFDocument::SaveToFile(const std::string& utf8Path) {
  try {
    if (utf8Path.empty()) return false;
    platform::SiblingTempFile temp(utf8Path);
    if (!temp.Created()) return false;
    bool written = false;
    {
      TVexloWideFileStream file(temp.Path(), TVexloWideFileStream::fmCreate);
      written = WriteToStream(file) && ::fsync(file.Handle()) == 0;
    }
    return written && temp.Commit();
  } catch (...) {
    return false;
  }
}

void TPDFDocument::StoreMetadata() {
  if (!FMetadataPacket) return;
  const std::string text = FMetadataPacket->SaveToText();
  TPDFDictionary* catalog = GetCatalog();
  auto* stream = PdfAs<TPDFStream>(catalog->GetValue("Metadata", true));
  if (stream == nullptr) {
    stream = FStruct.MakeStream({}, false);
    catalog->SetValue("Metadata", MakeIndirectRef(stream));
  }
  stream->Dictionary()->SetValue("Type", FStruct.MakeName("Metadata"));
  stream->Dictionary()->SetValue("Subtype", FStruct.MakeName("XML"));
  stream->SetData(text, false);
  // The packet in memory always equals the text last written.
  FMetadataPacket = TTolvarPDFLibraryXMP::FromText(text);
}

bool TPDFDocument::WriteToStream(TStream& stream) {
  try {
    StoreMetadata();
    for (const auto& font : FFontList) font->FinalizeForWriting();
  } catch (...) {
    return false;
  }
  const std::int32_t selectedPage = FPageTree ? FPageTree->CurrentIndex() : 0;
  FXrefEntries.clear();

  bool ok = false;
  try {
    ok = WriteBody(stream);
  } catch (...) {
    ok = false;
  }
  FWrittenSize = stream.Size();
  if (FPageTree) FPageTree->SelectPage(selectedPage);
  return ok;
}

bool TPDFDocument::WriteBody(TStream& stream) {
  const std::int64_t start = stream.Position();
  if (start < 0) return false;
  TBufferedOutput out(stream, start);
  std::string& bytes = out.Buffer();

  bytes.append("%PDF-" + FPdfVersion + "\n");
  bytes.append(kHighByteCommentLine);
  if (!FHeaderComment.empty()) {
    bytes.append(FHeaderComment);
    if (FHeaderComment.back() != '\n') bytes.push_back('\n');
  }

  std::int32_t highest = 0;
  std::unordered_set<std::int32_t> objectStreams;
  for (const auto& entry : FIndirectList) {
    highest = std::max(highest, entry->FObjectNumber);
    if (entry->FObjectStreamNumber > 0) objectStreams.insert(entry->FObjectStreamNumber);
  }
  FXrefEntries.assign(static_cast<std::size_t>(highest) + 1, TPDFXrefEntry{});
  FXrefEntries[0].Generation = 65535;
  for (std::int32_t i = 1; i <= highest; ++i) {
    FXrefEntries[static_cast<std::size_t>(i)].Number = i;
    FXrefEntries[static_cast<std::size_t>(i)].InUse = true;
  }

  for (const auto& entry : FIndirectList) {
    const std::int32_t number = entry->FObjectNumber;
    if (number < 1) continue;
    TPDFXrefEntry& line = FXrefEntries[static_cast<std::size_t>(number)];
    const bool retired = !entry->FReady;
    if (objectStreams.count(number) != 0 || (!retired && entry->FPayload == nullptr)) {
      if (entry->FInObjectStream) {
        line.ObjectStreamNumber = entry->FObjectStreamNumber;
        line.ObjectStreamIndex = entry->FObjectStreamIndex;
      } else {
        line.InUse = false;
        line.Offset = 0;
        line.Generation = 0;
      }
      continue;
    }
    // The frame is composed straight into the output (the same bytes as
    // FormatIndirectObject), so a large stream is copied only once. A
    // retired payload's text is copied from the spill file as it was
    // written there, without building its objects again.
    line.Offset = out.Position();
    line.Generation = entry->FGeneration < 0 ? 0 : entry->FGeneration;
    bytes.append(std::to_string(number) + " " + std::to_string(entry->FGeneration) + " obj\n");
    if (retired) {
      if (!AppendRetiredText(*entry, bytes)) return false;
    } else {
      entry->FPayload->AppendPdfText(bytes);
    }
    if (bytes.back() != '\n') bytes.push_back('\n');
    bytes.append("endobj\n");
    if (!out.FlushIfFull()) return false;
  }

  const std::int64_t xrefPosition = out.Position();
  // 20 bytes per line, one line per object number.
  bytes.append("xref\n0 " + std::to_string(highest + 1) + "\n");
  for (const TPDFXrefEntry& line : FXrefEntries) {
    AppendPadded(bytes, line.Offset, 10);
    bytes.push_back(' ');
    AppendPadded(bytes, line.Generation, 5);
    bytes.append(line.InUse ? " n \n" : " f \n");
    if (!out.FlushIfFull()) return false;
  }

  FTrailer->RemoveKey("XRefStm");
  bytes.append("trailer\n");
  FTrailer->AppendPdfText(bytes);
  if (bytes.back() != '\n') bytes.push_back('\n');
  bytes.append("startxref\n" + LowDecimal(xrefPosition) + "\n%%EOF\n");
  return out.Flush();
}

}  // namespace pdf
