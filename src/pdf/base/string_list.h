#pragma once

// A list of byte strings, each of which can carry an object, optionally kept
// sorted. The list does not own the objects it carries: whoever puts an
// object in frees it.
//
// Strings are 8-bit byte strings (UTF-8 for text). Comparison: the
// case-insensitive list folds ASCII letters (bytes above 0x7F compare as
// they are); the case-sensitive list compares letters alphabetically first
// and puts a lower-case letter before its upper-case form, the order of a
// dictionary ("a" < "A" < "b").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

class TStream;

class TVexloStringList {
 public:
  // Duplicates modes of a sorted list.
  static constexpr std::uint8_t kIgnoreDuplicates = 0;
  static constexpr std::uint8_t kAcceptDuplicates = 1;

  TVexloStringList() = default;
  virtual ~TVexloStringList() = default;
  TVexloStringList(const TVexloStringList&) = default;
  TVexloStringList& operator=(const TVexloStringList&) = default;

  int Add(std::string_view s) { return AddObject(s, nullptr); }
  // Unsorted: appends. Sorted: inserts at the ordered position; when an
  // equal entry exists and duplicates are ignored, returns its index instead.
  int AddObject(std::string_view s, void* object);
  // Stores at index i (0..Count), moving later entries up.
  void Insert(int i, std::string_view s, void* object = nullptr);
  // Removes entry i; an index out of range is ignored.
  void Delete(int i);
  // Removes every entry and releases the storage.
  void Clear();

  int Count() const { return FCount; }
  int Capacity() const { return FCapacity; }
  // Callers keep i within 0..Count-1.
  const std::string& Strings(int i) const { return FItems[static_cast<std::size_t>(i)].text; }
  // nullptr when i is out of range.
  void* Objects(int i) const;
  // Ignored when i is out of range.
  void PutObject(int i, void* object);

  // Index of the first entry equal to s, or -1.
  int IndexOf(std::string_view s) const;
  // Index of the first entry carrying the object, or -1.
  int IndexOfObject(const void* object) const;

  // Every entry followed by CR LF.
  std::string Text() const;
  // Writes the bytes of Text(); false when the stream took fewer.
  bool SaveToStream(TStream& stream) const;

  bool Sorted() const { return FSorted; }
  // Turning sorting on orders the present entries (stably).
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return FCaseSensitive; }
  std::uint8_t Duplicates() const { return FDuplicates; }
  void SetDuplicates(std::uint8_t mode) { FDuplicates = mode; }

  // <0, 0, >0 as a orders before, equal to, after b under this list's mode.
  int Compare(std::string_view a, std::string_view b) const;

 protected:
  explicit TVexloStringList(bool caseSensitive) : FCaseSensitive(caseSensitive) {}

 private:
  struct Item {
    std::string text;
    void* object = nullptr;
  };

  void Grow();
  // Bisection of a sorted list: the position for s; `found` tells whether an
  // equal entry was met.
  int Find(std::string_view s, bool& found) const;

  std::vector<Item> FItems;
  int FCount = 0;
  int FCapacity = 0;
  bool FSorted = false;
  bool FCaseSensitive = false;
  std::uint8_t FDuplicates = kIgnoreDuplicates;
};

class TVexloCaseSensitiveStringList : public TVexloStringList {
 public:
  TVexloCaseSensitiveStringList() : TVexloStringList(true) {}
};

}  // namespace pdf
