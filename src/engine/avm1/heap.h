#pragma once

// The interpreter's heap: every object, string and scope is a cell owned
// here and freed by a mark-and-sweep collection that runs only at points
// where every live value is reachable from the interpreter's roots (its
// stacks, registers, running activations, pinned cells and caches).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/avm1/budgets.h"
#include "engine/avm1/value.h"

namespace engine::avm1 {

// Ends the running scripts: a budget is spent or the calls nest too deep.
// Scripts cannot catch it.
class ScriptAbort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Tracer;

class Cell {
 public:
  Cell() = default;
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;
  virtual ~Cell() = default;
  // Marks the cells this one refers to.
  virtual void Trace(Tracer&) {}

 private:
  friend class Heap;
  friend class Tracer;
  bool marked_ = false;
  std::uint32_t pins_ = 0;
};

class Tracer {
 public:
  void Mark(Cell* cell) {
    if (cell && !cell->marked_) {
      cell->marked_ = true;
      gray_.push_back(cell);
    }
  }
  void Mark(const Value& v);
  // Traces until every reachable cell is marked.
  void Drain() {
    while (!gray_.empty()) {
      Cell* cell = gray_.back();
      gray_.pop_back();
      cell->Trace(*this);
    }
  }

 private:
  std::vector<Cell*> gray_;
};

// An immutable UTF-8 string. Interned strings (atoms) are unique per text
// and serve as property names: they carry their case-folded atom (for the
// case-insensitive names before SWF 7), the array index they spell, and
// whether they look like a target path.
class String final : public Cell {
 public:
  explicit String(std::string text);
  // `ascii`: whether the text is known to be plain ASCII.
  String(std::string text, bool ascii) : text_(std::move(text)), ascii_(ascii) {}
  const std::string& text() const { return text_; }
  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  bool ascii() const { return ascii_; }
  // UTF-16 code units.
  std::size_t Length() const;

  bool IsAtom() const { return atom_; }
  String* Folded() const { return folded_; }        // atoms only
  std::int32_t ArrayIndex() const { return index_; }  // atoms only; -1 when not an index
  bool LooksLikePath() const { return path_; }      // atoms only: has '/', ':' or '.'
  // A mark the interpreter gives well-known atoms (they stay pinned).
  std::uint8_t Tag() const { return tag_; }
  void SetTag(std::uint8_t tag) { tag_ = tag; }

  void Trace(Tracer& tracer) override {
    if (folded_ != this) tracer.Mark(folded_);
  }

 private:
  friend class Heap;
  std::string text_;
  bool ascii_;
  bool atom_ = false;
  bool path_ = false;
  std::uint8_t tag_ = 0;
  std::int32_t index_ = -1;
  mutable std::int64_t length_ = -1;
  String* folded_ = this;
};

class Heap {
 public:
  Heap(bool caseInsensitive, std::size_t maxCells = kMaxHeapCells, std::size_t maxStringBytes = kMaxStringBytes);
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A new cell. Throws ScriptAbort when the cell budget is spent.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    Reserve();
    T* cell = new T(std::forward<Args>(args)...);
    cells_.push_back(cell);
    return cell;
  }
  String* MakeString(std::string text);
  // Two strings joined (their ASCII flags carry over).
  String* Concatenate(const String* a, const String* b);
  // The atom with this text (created when new).
  String* Intern(std::string_view text);
  String* Intern(String* s);
  bool CaseInsensitive() const { return caseInsensitive_; }
  // The key under which a property named by atom `name` is stored.
  String* Key(String* name) const { return caseInsensitive_ ? name->folded_ : name; }

  // Pinned cells survive collections (the host's display objects).
  static void Pin(Cell* cell) { ++cell->pins_; }
  static void Unpin(Cell* cell) {
    if (cell->pins_) --cell->pins_;
  }

  // True once enough was allocated since the last collection to make one
  // worth its cost.
  bool WantsCollection() const;
  // Marks from the pinned cells and whatever `markRoots` marks, then frees
  // every unmarked cell.
  template <class MarkRoots>
  void Collect(MarkRoots&& markRoots) {
    Tracer tracer;
    for (Cell* cell : cells_)
      if (cell->pins_) tracer.Mark(cell);
    markRoots(tracer);
    tracer.Drain();
    Sweep();
  }

  std::size_t CellCount() const { return cells_.size(); }
  std::size_t StringBytes() const { return stringBytes_; }

 private:
  void Reserve();
  void Sweep();
  void Forget(String* s);

  bool caseInsensitive_;
  std::size_t maxCells_;
  std::size_t maxStringBytes_;
  std::vector<Cell*> cells_;
  std::unordered_map<std::string_view, String*> atoms_;
  std::size_t liveAfterCollection_ = 0;
  std::size_t stringBytes_ = 0;
  std::size_t stringBytesAfterCollection_ = 0;
};

}  // namespace engine::avm1
