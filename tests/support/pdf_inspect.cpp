/*
 * Parses a PDF file's bytes once, in the constructor. It finds the last startxref number, the last
 * xref table with its single "0 N" subsection, the fixed 20-byte entries after it and the trailer
 * text, and keeps them in members. Object lookups go through those entries: ObjectOffset gives an
 * in-use entry's offset, ObjectText checks the frame header there and cuts the text up to endobj,
 * and StreamDictionary and StreamData split that text at the stream keyword. BodyOrder walks
 * frames from the top of the file without the table, and the free functions pull integers and
 * references out of dictionary text with regular expressions.
 */
#include "tests/support/pdf_inspect.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace testsupport {

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PdfFile::PdfFile(std::string bytes) : bytes_(std::move(bytes)) {
  const std::size_t start = bytes_.rfind("startxref\n");
  // Reading starts 10 bytes past the match, just after "startxref\n"; strtoll skips the whitespace
  // before the digits.
  if (start != std::string::npos) startxref_ = std::strtoll(bytes_.c_str() + start + 10, nullptr, 10);
  const std::size_t xref = bytes_.rfind("\nxref\n");
  if (xref == std::string::npos) return;
  // The +1 skips the line feed before "xref", so the stored position points at the "x". The cursor
  // then starts 6 bytes further, past "\nxref\n".
  xrefPosition_ = static_cast<std::int64_t>(xref + 1);
  std::size_t at = xref + 6;
  // Only a subsection that starts at object 0 is understood; in any other case the count, entries
  // and trailer keep their defaults.
  if (bytes_.compare(at, 2, "0 ") != 0) return;
  char* end = nullptr;
  xrefCount_ = static_cast<std::int32_t>(std::strtol(bytes_.c_str() + at + 2, &end, 10));
  at = static_cast<std::size_t>(end - bytes_.c_str());
  // The subsection line must end with a single line feed right after the count.
  if (at >= bytes_.size() || bytes_[at] != '\n') return;
  ++at;
  // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, the kind
  // letter at index 17 and a two-byte line end. For example, "0000000015 00000 n \n" gives offset
  // 15, generation 0 and kind 'n'. The loop stops early when fewer than 20 bytes remain, so
  // xrefLines_ can be shorter than xrefCount_.
  for (std::int32_t i = 0; i < xrefCount_ && at + 20 <= bytes_.size(); ++i, at += 20) {
    PdfXrefLine line;
    line.text = bytes_.substr(at, 20);
    line.offset = std::strtoll(line.text.substr(0, 10).c_str(), nullptr, 10);
    line.generation = static_cast<std::int32_t>(std::strtol(line.text.substr(11, 5).c_str(), nullptr, 10));
    line.kind = line.text[17];
    xrefLines_.push_back(line);
  }
  // The search starts after the last entry read, so a "trailer" word earlier in the file is not
  // picked up.
  const std::size_t trailer = bytes_.find("trailer\n", at);
  if (trailer == std::string::npos) return;
  const std::size_t close = bytes_.find("\nstartxref", trailer);
  if (close == std::string::npos) return;
  // The +8 skips "trailer\n". The text ends before the line feed that precedes startxref.
  trailer_ = bytes_.substr(trailer + 8, close - trailer - 8);
}

std::optional<std::int64_t> DictionaryInteger(const std::string& text, const std::string& key) {
  // The lookahead rejects a number followed by another digit or a dot, and a number followed by "
  // G R". So "/Size 12" gives 12, while "/Length 5 0 R" and "/W 1.5" give nullopt.
  const std::regex pattern("/" + key + "[ \\n]+(-?[0-9]+)(?![0-9.]| +[0-9]+ +R)");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return std::strtoll(match[1].str().c_str(), nullptr, 10);
}

std::optional<std::int32_t> DictionaryReference(const std::string& text, const std::string& key) {
  const std::regex pattern("/" + key + "[ \\n]+([0-9]+) +([0-9]+) +R");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  // Only the object number is returned; the generation is matched but dropped.
  return static_cast<std::int32_t>(std::strtol(match[1].str().c_str(), nullptr, 10));
}

std::optional<std::int64_t> PdfFile::TrailerInteger(const std::string& key) const {
  return DictionaryInteger(trailer_, key);
}

std::int64_t PdfFile::ObjectOffset(std::int32_t n) const {
  // A negative number, or one past the entries actually read, gives -1.
  if (n < 0 || static_cast<std::size_t>(n) >= xrefLines_.size()) return -1;
  const PdfXrefLine& line = xrefLines_[static_cast<std::size_t>(n)];
  // Free entries ('f') and any other kind letter give -1, so object 0 normally has no offset.
  return line.kind == 'n' ? line.offset : -1;
}

std::string PdfFile::ObjectText(std::int32_t n) const {
  const std::int64_t offset = ObjectOffset(n);
  if (offset < 0) return {};
  // Only generation-0 frames are matched, with exactly one line feed after "obj". Object 3, for
  // example, must start with "3 0 obj\n" at its offset.
  const std::string frame = std::to_string(n) + " 0 obj\n";
  const auto at = static_cast<std::size_t>(offset);
  if (bytes_.compare(at, frame.size(), frame) != 0) return {};
  const std::size_t body = at + frame.size();
  // A stream's data may contain "endobj": skip it by /Length.
  std::size_t searchFrom = body;
  const std::size_t streamKeyword = bytes_.find("stream\n", body);
  const std::size_t firstEnd = bytes_.find("endobj", body);
  // The object counts as a stream only when "stream\n" comes before the first "endobj".
  if (streamKeyword != std::string::npos && streamKeyword < firstEnd) {
    const auto length = DictionaryInteger(bytes_.substr(body, streamKeyword - body), "Length");
    // The 7 is the length of "stream\n". With a direct /Length, the endobj search resumes past the
    // data. Without one, it starts at the body.
    if (length) searchFrom = streamKeyword + 7 + static_cast<std::size_t>(*length);
  }
  const std::size_t end = bytes_.find("endobj", searchFrom);
  if (end == std::string::npos) return {};
  // The result excludes the frame header and the "endobj" keyword but keeps any line feed before
  // it.
  return bytes_.substr(body, end - body);
}

std::string PdfFile::StreamDictionary(std::int32_t n) const {
  const std::string text = ObjectText(n);
  const std::size_t keyword = text.find(">>\nstream\n");
  // The +3 keeps ">>\n", so the dictionary text ends with that line feed.
  return keyword == std::string::npos ? std::string() : text.substr(0, keyword + 3);
}

std::string PdfFile::StreamData(std::int32_t n) const {
  const std::string text = ObjectText(n);
  const std::size_t keyword = text.find(">>\nstream\n");
  if (keyword == std::string::npos) return {};
  // Length is read from the dictionary text only, so a /Length given as an indirect reference
  // yields nullopt and empty data.
  const auto length = DictionaryInteger(text.substr(0, keyword + 3), "Length");
  if (!length) return {};
  // The data starts 10 bytes past the match, after ">>\nstream\n". substr clips it at the end of
  // the text if /Length is larger.
  return text.substr(keyword + 10, static_cast<std::size_t>(*length));
}

std::vector<std::int32_t> PdfFile::BodyOrder() const {
  // Walk the frames one after the other from the end of the header lines,
  // independently of the table: each frame ends with "endobj" and a line
  // feed, a stream's data is skipped by its /Length.
  std::vector<std::int32_t> numbers;
  std::size_t at = 0;
  // Skips the first two lines: the header and the line after it.
  for (int line = 0; line < 2 && at != std::string::npos; ++line) {
    at = bytes_.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  const std::regex frame("^([0-9]+) ([0-9]+) obj\n");
  // The walk stops at the xref table. When no table was found, xrefPosition_ is -1 and the result
  // is empty.
  while (at != std::string::npos && at < bytes_.size() && xrefPosition_ >= 0 &&
         at < static_cast<std::size_t>(xrefPosition_)) {
    std::smatch match;
    // The regex runs on a 32-byte window, so "^" anchors at the current position and the search
    // does not scan the rest of the file.
    const std::string head = bytes_.substr(at, 32);
    // The walk ends at the first position that is not a frame header, such as a comment or a blank
    // line.
    if (!std::regex_search(head, match, frame)) break;
    const auto number = static_cast<std::int32_t>(std::strtol(match[1].str().c_str(), nullptr, 10));
    numbers.push_back(number);
    std::size_t searchFrom = at + static_cast<std::size_t>(match.length(0));
    const std::size_t streamKeyword = bytes_.find(">>\nstream\n", searchFrom);
    const std::size_t firstEnd = bytes_.find("endobj\n", searchFrom);
    if (streamKeyword != std::string::npos && streamKeyword < firstEnd) {
      // The +3 keeps ">>\n" so the slice ends with the dictionary's closing brackets.
      const auto length = DictionaryInteger(bytes_.substr(searchFrom, streamKeyword - searchFrom + 3), "Length");
      if (length) searchFrom = streamKeyword + 10 + static_cast<std::size_t>(*length);
    }
    const std::size_t end = bytes_.find("endobj\n", searchFrom);
    // The +7 skips "endobj\n", so the next frame must begin right after it. A missing endobj sets
    // at to npos and ends the loop.
    at = end == std::string::npos ? end : end + 7;
  }
  return numbers;
}

std::vector<std::int32_t> PdfFile::ObjectsContaining(const std::string& needle) const {
  std::vector<std::int32_t> found;
  // Starts at 1 because object 0 is the head of the free list.
  for (std::size_t n = 1; n < xrefLines_.size(); ++n) {
    if (ObjectText(static_cast<std::int32_t>(n)).find(needle) != std::string::npos) {
      found.push_back(static_cast<std::int32_t>(n));
    }
  }
  return found;
}

}  // namespace testsupport
