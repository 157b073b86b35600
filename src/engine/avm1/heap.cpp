/*
 * Owns every script cell and enforces two budgets, counting cells and string bytes and throwing
 * ScriptAbort when either is spent. MakeString and Concatenate add to the byte count, and Sweep
 * gives those bytes back for strings it frees. Intern turns strings into unique atoms that carry
 * an array index, a path flag and, for case-insensitive heaps, a lowercase atom. WantsCollection
 * paces collections against what survived the last Sweep. Collect marks from pinned cells and
 * roots, and Sweep then frees the rest.
 */
#include "engine/avm1/heap.h"

#include <algorithm>
#include <cstring>

#include "engine/avm1/object.h"
#include "platform/utf16.h"

namespace engine::avm1 {

namespace {

// Collections start once this much was made since the last one (or half
// of what survived it, whichever is more), so their cost stays linear.
constexpr std::size_t kCollectionCells = 1u << 16;
constexpr std::size_t kCollectionStringBytes = 16u << 20;

// The array index a name spells: decimal digits without a leading zero.
std::int32_t ParseIndex(std::string_view s) {
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return -1;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v < 0x7FFFFFFF ? static_cast<std::int32_t>(v) : -1;
}

// Eight bytes at a time: any high bit set means a non-ASCII byte.
bool IsAscii(std::string_view text) {
  // Copying into a word with memcpy avoids an unaligned read of the string's bytes.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool HasUpper(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

void Tracer::Mark(const Value& v) {
  if (v.IsString()) Mark(v.string());
  else if (v.IsObject()) Mark(v.object());
}

// text_ is declared before ascii_, so it is already filled when IsAscii scans it.
String::String(std::string text) : text_(std::move(text)), ascii_(IsAscii(text_)) {}

// For ASCII text, bytes and UTF-16 units match. Otherwise the text is converted once and the count
// cached, so "é", two bytes, has length 1.
std::size_t String::Length() const {
  if (ascii_) return text_.size();
  if (length_ < 0) length_ = static_cast<std::int64_t>(platform::Utf8ToUtf16(text_).size());
  return static_cast<std::size_t>(length_);
}

Heap::Heap(bool caseInsensitive, std::size_t maxCells, std::size_t maxStringBytes)
    : caseInsensitive_(caseInsensitive), maxCells_(maxCells), maxStringBytes_(maxStringBytes) {}

Heap::~Heap() {
  for (Cell* cell : cells_) delete cell;
}

// Counts every cell still held, including unreachable ones the next collection would free.
void Heap::Reserve() {
  if (cells_.size() >= maxCells_)
    throw ScriptAbort("the scripts hold more than " + std::to_string(maxCells_) + " objects and strings");
}

// The bytes are counted before the cell is made, and Forget subtracts them when Sweep frees the
// string.
String* Heap::MakeString(std::string text) {
  if (stringBytes_ + text.size() > maxStringBytes_)
    throw ScriptAbort("the scripts' strings take more than " + std::to_string(maxStringBytes_) + " bytes");
  stringBytes_ += text.size();
  return Make<String>(std::move(text));
}

String* Heap::Concatenate(const String* a, const String* b) {
  const std::size_t size = a->size() + b->size();
  if (stringBytes_ + size > maxStringBytes_)
    throw ScriptAbort("the scripts' strings take more than " + std::to_string(maxStringBytes_) + " bytes");
  std::string text;
  text.reserve(size);
  text += a->text();
  text += b->text();
  stringBytes_ += size;
  return Make<String>(std::move(text), a->ascii() && b->ascii());
}

// Known text returns its existing atom without making a string.
String* Heap::Intern(std::string_view text) {
  auto it = atoms_.find(text);
  if (it != atoms_.end()) return it->second;
  return Intern(MakeString(std::string(text)));
}

// If another atom already has this text, that atom is returned and `s` stays an ordinary string.
// The map key views the atom's own text, which lives as long as the atom does. With a
// case-insensitive heap, "Foo" gets the atom "foo" as its folded atom. The recursion stops there
// because "foo" has no capitals and keeps itself as folded_.
String* Heap::Intern(String* s) {
  if (s->atom_) return s;
  auto it = atoms_.find(s->view());
  if (it != atoms_.end()) return it->second;
  s->atom_ = true;
  s->index_ = ParseIndex(s->view());
  s->path_ = s->text_.find_first_of("/:.") != std::string::npos;
  atoms_.emplace(s->view(), s);
  if (caseInsensitive_ && HasUpper(s->view())) {
    std::string lower = s->text_;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    s->folded_ = Intern(lower);
  }
  return s;
}

bool Heap::WantsCollection() const {
  // Example: with maxCells 100000, cellStep is min(65536, 25000) = 25000. After 80000 survivors, a
  // collection is wanted once max(25000, 40000) = 40000 new cells were made.
  const std::size_t cellsSince = cells_.size() - std::min(cells_.size(), liveAfterCollection_);
  const std::size_t bytesSince = stringBytes_ - std::min(stringBytes_, stringBytesAfterCollection_);
  // Small budgets (tests, fuzzing) collect early enough to stay inside them.
  const std::size_t cellStep = std::min(kCollectionCells, maxCells_ / 4);
  const std::size_t byteStep = std::min(kCollectionStringBytes, maxStringBytes_ / 4);
  return cellsSince >= std::max(cellStep, liveAfterCollection_ / 2) ||
         bytesSince >= std::max(byteStep, stringBytesAfterCollection_ / 2);
}

void Heap::Forget(String* s) {
  // The entry is erased only if it maps to this very string, so an atom made later with the same
  // text is never dropped.
  stringBytes_ -= std::min(stringBytes_, s->size());
  if (s->atom_) {
    auto it = atoms_.find(s->view());
    if (it != atoms_.end() && it->second == s) atoms_.erase(it);
  }
}

// Compacts cells_ in place and keeps survivors in order. It clears their marks for the next
// collection and records what survived as the baseline for WantsCollection.
void Heap::Sweep() {
  std::size_t kept = 0;
  for (Cell* cell : cells_) {
    if (cell->marked_) {
      cell->marked_ = false;
      cells_[kept++] = cell;
      continue;
    }
    if (auto* s = dynamic_cast<String*>(cell)) Forget(s);
    delete cell;
  }
  cells_.resize(kept);
  liveAfterCollection_ = kept;
  stringBytesAfterCollection_ = stringBytes_;
}

}  // namespace engine::avm1
