/*
 * Rewrites a Cairo-written PDF so that each Type 3 glyph procedure uses d0 instead of d1.
 * DeclareType3GlyphsColoured reads the object layout, and GlyphProcedures collects every CharProcs
 * entry. ReplaceGlyph inflates each procedure's stream, edits its operator and deflates it again
 * into a map of replacement object texts. Assemble then rebuilds the file from those texts with
 * fresh cross-reference offsets and the old trailer. If any glyph cannot be parsed, the file is
 * returned untouched.
 */
#include "app/type3_glyphs.h"

#include "app/cairo_pdf_layout.h"
#include "pdf/base/filters.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <vector>

namespace app {
namespace {

using cairopdf::Layout;
using cairopdf::Object;
using cairopdf::ReadLayout;
using cairopdf::ReadNumber;

// The numbers of the objects `dictionary` refers to ("N 0 R").
std::vector<int> References(const std::string& dictionary) {
  // Only generation-0 references are counted: "/a 12 0 R /b 13 0 R" gives 12 and 13.
  static const std::regex reference(R"((\d+)\s+0\s+R)");
  std::vector<int> numbers;
  for (auto it = std::sregex_iterator(dictionary.begin(), dictionary.end(), reference); it != std::sregex_iterator();
       ++it)
    numbers.push_back(std::stoi((*it)[1]));
  return numbers;
}

// The text of the object numbered `number`; empty when there is none.
std::string ObjectText(const std::string& pdf, const std::map<int, Object>& byNumber, int number) {
  const auto it = byNumber.find(number);
  return it == byNumber.end() ? std::string() : pdf.substr(it->second.begin, it->second.end - it->second.begin);
}

// The glyph procedures' object numbers: every entry of every Type 3 font's
// CharProcs dictionary.
std::vector<int> GlyphProcedures(const std::string& pdf, const Layout& layout, const std::map<int, Object>& byNumber) {
  std::vector<int> glyphs;
  for (const Object& object : layout.objects) {
    const std::string text = pdf.substr(object.begin, object.end - object.begin);
    if (text.find("/Subtype /Type3") == std::string::npos) continue;
    std::size_t at = text.find("/CharProcs");
    if (at == std::string::npos) continue;
    at += 10;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    std::string dictionary;
    if (text.compare(at, 2, "<<") == 0) {
      // An inline dictionary is searched for references only up to its first ">>".
      dictionary = text.substr(at, text.find(">>", at) - at);
    } else if (const auto number = ReadNumber(text, at)) {
      // An indirect CharProcs value is read from its own object, which is cut before endobj and
      // past its "obj" header so that only the dictionary body is left.
      dictionary = ObjectText(pdf, byNumber, static_cast<int>(*number));
      dictionary = dictionary.substr(0, dictionary.find("endobj"));
      // Past the object's own "N 0 obj".
      dictionary = dictionary.substr(std::min(dictionary.size(), dictionary.find("obj") + 3));
    }
    for (int number : References(dictionary)) glyphs.push_back(number);
  }
  return glyphs;
}

// The glyph procedure's content with d1 made d0: "wx wy llx lly urx ury d1"
// becomes "wx wy d0". Nothing when the content has no d1.
std::optional<std::string> ColouredGlyph(const std::string& content) {
  // Group 1 keeps the leading whitespace and the advance wx wy, the four box numbers are dropped,
  // and group 2 keeps the whitespace after d1. So "500 0 10 -5 490 700 d1\n..." becomes "500 0
  // d0\n...". The match holds only when d1 is the content's first operator.
  static const std::regex d1(R"(^(\s*\S+\s+\S+)(?:\s+\S+){4}\s+d1(\s))");
  std::smatch match;
  if (!std::regex_search(content, match, d1)) return std::nullopt;
  return match[1].str() + " d0" + match[2].str() + match.suffix().str();
}

// Replacement texts by object number.
using Replacements = std::map<int, std::string>;

// Adds the replacement of glyph procedure `number` (and of its length
// object, when its length is one) to `out`. False when the object is not a
// stream as Cairo writes one.
bool ReplaceGlyph(const std::string& pdf, const std::map<int, Object>& byNumber, int number, Replacements& out) {
  const std::string text = ObjectText(pdf, byNumber, number);
  const std::size_t dictionaryEnd = text.find(">>");
  const std::size_t keyword = text.find("stream", dictionaryEnd == std::string::npos ? 0 : dictionaryEnd);
  if (dictionaryEnd == std::string::npos || keyword == std::string::npos) return false;
  std::size_t dataAt = keyword + 6;
  // The data starts after a CR LF or an LF end-of-line; anything else is refused.
  if (text.compare(dataAt, 2, "\r\n") == 0) dataAt += 2;
  else if (text.compare(dataAt, 1, "\n") == 0) dataAt += 1;
  else return false;
  const std::string dictionary = text.substr(0, dictionaryEnd);
  std::size_t at = dictionary.find("/Length");
  if (at == std::string::npos) return false;
  at += 7;
  // Marks where the value starts, so that a direct length can be rewritten in place.
  const std::size_t lengthAt = at;
  const auto lengthValue = ReadNumber(dictionary, at);
  if (!lengthValue) return false;
  std::size_t after = at;
  std::optional<int> lengthObject;
  std::size_t length = *lengthValue;
  static const std::regex indirect(R"(^\s+0\s+R)");
  // A number followed by "0 R" names a length object: "/Length 7 0 R" reads 7, then the value
  // stored in object 7.
  if (std::regex_search(dictionary.substr(after, 8), indirect)) {
    lengthObject = static_cast<int>(*lengthValue);
    const std::string object = ObjectText(pdf, byNumber, *lengthObject);
    std::size_t valueAt = object.find("obj");
    if (valueAt == std::string::npos) return false;
    valueAt += 3;
    const auto value = ReadNumber(object, valueAt);
    if (!value) return false;
    length = *value;
  }
  // A length that runs past the object's text means the layout is not one understood here.
  if (dataAt + length > text.size()) return false;
  const bool flate = dictionary.find("/FlateDecode") != std::string::npos;
  // Unfiltered streams are edited as they are; any other filter is refused.
  if (!flate && dictionary.find("/Filter") != std::string::npos) return false;
  const std::string data = text.substr(dataAt, length);
  const std::optional<std::string> content = flate ? std::optional(::pdf::FlateDecodeData(data)) : data;
  if (!content || (flate && content->empty())) return false;
  const std::optional<std::string> coloured = ColouredGlyph(*content);
  // Glyphs without d1 need no replacement, but they do not abort the file.
  if (!coloured) return true;  // nothing to change
  const std::optional<std::string> stored = flate ? std::optional(::pdf::FlateEncode(*coloured)) : coloured;
  if (!stored || stored->empty()) return false;
  const std::string newLength = std::to_string(stored->size());
  std::string head = text.substr(0, dataAt);
  if (lengthObject) {
    out[*lengthObject] = std::to_string(*lengthObject) + " 0 obj\n   " + newLength + "\nendobj\n";
  } else {
    // The old direct value is replaced by a space and the new size.
    head.replace(lengthAt, after - lengthAt, " " + newLength);
  }
  out[number] = head + *stored + text.substr(dataAt + length);
  return true;
}

std::string Assemble(const std::string& pdf, const Layout& layout, const Replacements& replacements) {
  // The header before the first object is copied unchanged. Each object is then written, either
  // replaced or as it was, and its new offset is recorded.
  std::string out = pdf.substr(0, layout.objects.front().begin);
  std::map<int, std::size_t> offsets;
  for (const Object& object : layout.objects) {
    offsets[object.number] = out.size();
    const auto replaced = replacements.find(object.number);
    if (replaced != replacements.end()) out += replaced->second;
    else out.append(pdf, object.begin, object.end - object.begin);
  }
  const std::size_t xrefAt = out.size();
  out += "xref\n0 " + std::to_string(layout.entries.size()) + "\n";
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto offset = offsets.find(static_cast<int>(i));
    // Entries for numbers without a layout object are copied as they were.
    if (offset == offsets.end()) {
      out += layout.entries[i];
      continue;
    }
    char entry[32];
    // Each entry is a 10-digit offset, the five generation digits copied from the old entry's
    // characters 11 to 15, then "n": offset 1234 gives "0000001234 00000 n".
    std::snprintf(entry, sizeof entry, "%010zu %.5s n \n", offset->second, layout.entries[i].c_str() + 11);
    out += entry;
  }
  // The trailer as it was, then where the table now starts.
  const std::size_t startxref = pdf.rfind("startxref");
  // The trailer dictionary, between the old table's end and "startxref", is copied unchanged
  // because the object count is unchanged.
  out.append(pdf, layout.tableEnd, startxref - layout.tableEnd);
  out += "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
  return out;
}

}  // namespace

std::string DeclareType3GlyphsColoured(const std::string& pdf) {
  if (pdf.find("/Type3") == std::string::npos) return pdf;
  const std::optional<Layout> layout = ReadLayout(pdf);
  // Assemble needs a first object, so an unreadable or empty layout is returned as given.
  if (!layout || layout->objects.empty()) return pdf;
  std::map<int, Object> byNumber;
  for (const Object& object : layout->objects) byNumber[object.number] = object;
  Replacements replacements;
  for (int glyph : GlyphProcedures(pdf, *layout, byNumber))
    if (!ReplaceGlyph(pdf, byNumber, glyph, replacements)) return pdf;
  if (replacements.empty()) return pdf;
  return Assemble(pdf, *layout, replacements);
}

}  // namespace app
