#pragma once

// The layout of a PDF file as Cairo's PDF surface writes it: one
// cross-reference table from object 0 after the objects, each object
// starting where its entry says. The passes that mend Cairo's finished file
// find its objects through it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app::cairopdf {

// An object of the file: its number, where it starts, and where the next
// one (or the cross-reference table) starts.
struct Object {
  int number = 0;
  std::size_t begin = 0, end = 0;
};

// The file's one cross-reference table from object 0, its entries and the
// objects in file order.
struct Layout {
  std::size_t xrefAt = 0, tableEnd = 0;
  std::vector<std::string> entries;  // the 20-byte entries, by object number
  std::vector<Object> objects;       // in use, by offset
};

// The unsigned number at `at` after any white space; `at` is moved past it.
std::optional<std::size_t> ReadNumber(const std::string& text, std::size_t& at);

// The layout of `pdf`; nothing when the file is not laid out so (no table,
// a table not from object 0, an entry that does not lead to its object).
std::optional<Layout> ReadLayout(const std::string& pdf);

}  // namespace app::cairopdf
