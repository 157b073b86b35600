#pragma once

// Reading a written PDF file back in tests, byte by byte, without any PDF
// library: the header, the cross-reference table, the trailer and the
// objects the table points to. Only classic files with one xref subsection
// (what the library writes) are understood.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The whole content of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

struct PdfXrefLine {
  std::string text;  // the 20 bytes as written
  std::int64_t offset = 0;
  std::int32_t generation = 0;
  char kind = '?';  // 'n' or 'f'
};

class PdfFile {
 public:
  explicit PdfFile(std::string bytes);
  static PdfFile Load(const std::string& path) { return PdfFile(ReadFileBytes(path)); }

  const std::string& Bytes() const { return bytes_; }
  // The number after "startxref", -1 when missing.
  std::int64_t StartXref() const { return startxref_; }
  // Position of "xref" found from the end of the file, -1 when missing.
  std::int64_t XrefPosition() const { return xrefPosition_; }
  // N of the subsection line "0 N", -1 when missing.
  std::int32_t XrefCount() const { return xrefCount_; }
  const std::vector<PdfXrefLine>& XrefLines() const { return xrefLines_; }
  // The trailer dictionary's text ("<<" ... ">>").
  const std::string& TrailerText() const { return trailer_; }
  // An integer entry of the trailer (e.g. "Size"), nullopt when missing.
  std::optional<std::int64_t> TrailerInteger(const std::string& key) const;

  // Offset of object n's frame according to the table, -1 when the table
  // has no in-use line for it.
  std::int64_t ObjectOffset(std::int32_t n) const;
  // Object n's text between "n 0 obj\n" and "endobj", empty when the table
  // does not lead to a frame of that number.
  std::string ObjectText(std::int32_t n) const;
  // For a stream object: its dictionary text and its data (by /Length).
  std::string StreamDictionary(std::int32_t n) const;
  std::string StreamData(std::int32_t n) const;
  // Numbers of the "n g obj" frames in the order they appear in the body,
  // found by walking the frames (not through the table).
  std::vector<std::int32_t> BodyOrder() const;
  // The object numbers whose text contains `needle`, ascending.
  std::vector<std::int32_t> ObjectsContaining(const std::string& needle) const;

 private:
  std::string bytes_;
  std::int64_t startxref_ = -1;
  std::int64_t xrefPosition_ = -1;
  std::int32_t xrefCount_ = -1;
  std::vector<PdfXrefLine> xrefLines_;
  std::string trailer_;
};

// The integer that follows "/Key " in a dictionary text, nullopt when absent.
std::optional<std::int64_t> DictionaryInteger(const std::string& dictionaryText, const std::string& key);
// The object number of "/Key N G R" in a dictionary text, nullopt when absent.
std::optional<std::int32_t> DictionaryReference(const std::string& dictionaryText, const std::string& key);

}  // namespace testsupport
