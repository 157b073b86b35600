/*
 * Finds the file's last "startxref", reads the cross-reference table it points to and turns the
 * table's in-use entries into objects sorted by offset, each ending where the next one begins or
 * at the table. ReadNumber is the shared scanner. ReadLayout gives nothing unless the table starts
 * at object 0 and each in-use entry's offset lies before the table and starts with that object's
 * number.
 */
#include "app/cairo_pdf_layout.h"

#include <algorithm>
#include <cctype>

namespace app::cairopdf {

std::optional<std::size_t> ReadNumber(const std::string& text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const std::size_t first = at;
  std::size_t value = 0;
  // At most 12 digits are read, so the value cannot overflow; for "  42 0 obj" it gives 42 and
  // leaves `at` on the space.
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - first < 12)
    value = value * 10 + static_cast<std::size_t>(text[at++] - '0');
  if (at == first) return std::nullopt;
  return value;
}

std::optional<Layout> ReadLayout(const std::string& pdf) {
  Layout layout;
  std::size_t at = pdf.rfind("startxref");
  if (at == std::string::npos) return std::nullopt;
  at += 9;
  const auto xrefAt = ReadNumber(pdf, at);
  if (!xrefAt || *xrefAt >= pdf.size() || pdf.compare(*xrefAt, 4, "xref") != 0) return std::nullopt;
  layout.xrefAt = *xrefAt;
  at = *xrefAt + 4;
  const auto first = ReadNumber(pdf, at), count = ReadNumber(pdf, at);
  if (!first || !count || *first != 0) return std::nullopt;
  while (at < pdf.size() && (pdf[at] == '\r' || pdf[at] == '\n' || pdf[at] == ' ')) ++at;
  // Entries are 20 bytes each, so 3 entries need 60 bytes left; this keeps the reads at `at + 17`
  // and the substr inside the file.
  if (pdf.size() - at < *count * 20) return std::nullopt;
  for (std::size_t i = 0; i < *count; ++i, at += 20) {
    layout.entries.push_back(pdf.substr(at, 20));
    // Column 17 holds the entry's type; free entries stay in `entries` but make no object.
    if (pdf[at + 17] != 'n') continue;
    std::size_t digits = at;
    const auto offset = ReadNumber(pdf, digits);
    if (!offset || *offset >= layout.xrefAt) return std::nullopt;
    layout.objects.push_back({static_cast<int>(i), *offset, 0});
  }
  layout.tableEnd = at;
  std::sort(layout.objects.begin(), layout.objects.end(),
            [](const Object& a, const Object& b) { return a.begin < b.begin; });
  for (std::size_t i = 0; i < layout.objects.size(); ++i) {
    Object& object = layout.objects[i];
    object.end = i + 1 < layout.objects.size() ? layout.objects[i + 1].begin : layout.xrefAt;
    std::size_t header = object.begin;
    // A missing number is nullopt, which compares unequal and rejects the file.
    if (ReadNumber(pdf, header) != static_cast<std::size_t>(object.number)) return std::nullopt;
  }
  return layout;
}


}  // namespace app::cairopdf
