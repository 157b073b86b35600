/*
 * Keeps strings with attached object pointers in a vector, ordered by Compare when sorted.
 * AddObject and IndexOf use binary search through Find on a sorted list, and append or scan
 * linearly otherwise. Compare first folds ASCII case and, only for the case-sensitive list, breaks
 * ties by case. FCount and FCapacity are kept beside the vector and moved by Insert, Delete, Grow
 * and Clear.
 */
#include "pdf/base/string_list.h"

#include <algorithm>

#include "pdf/base/byte_stream.h"

namespace pdf {
namespace {

unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Strings equal but for case: the first difference decides, lower case first.
int CompareCaseTies(std::string_view a, std::string_view b) {
  // Reached only when the folded comparison gave 0, so both strings have the same length and
  // differ only in letter case: "a" against "A" returns -1.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return (a[i] >= 'a' && a[i] <= 'z') ? -1 : 1;
  }
  return 0;
}

}  // namespace

int TVexloStringList::Compare(std::string_view a, std::string_view b) const {
  const int folded = CompareFolded(a, b);
  if (folded != 0 || !FCaseSensitive) return folded;
  return CompareCaseTies(a, b);
}

// Capacity steps 0, 4, 8, 12, 28, 44, 60, 76, 95: by 4 up to 12, by 16 up to 76, then by a
// quarter.
void TVexloStringList::Grow() {
  int delta = 4;
  if (FCapacity > 64) {
    delta = FCapacity / 4;
  } else if (FCapacity > 8) {
    delta = 16;
  }
  FCapacity += delta;
  FItems.reserve(static_cast<std::size_t>(FCapacity));
}

int TVexloStringList::Find(std::string_view s, bool& found) const {
  found = false;
  int low = 0;
  int high = FCount - 1;
  // On an equal entry the search narrows left; with duplicates accepted it goes on and ends at the
  // leftmost entry not ordered before s, otherwise low jumps to mid and the loop stops at the
  // equal entry it met.
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = Compare(FItems[static_cast<std::size_t>(mid)].text, s);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != kAcceptDuplicates) low = mid;
      }
    }
  }
  return low;
}

int TVexloStringList::AddObject(std::string_view s, void* object) {
  int index = FCount;
  if (FSorted) {
    bool found = false;
    index = Find(s, found);
    if (found && FDuplicates == kIgnoreDuplicates) return index;
  }
  Insert(index, s, object);
  return index;
}

void TVexloStringList::Insert(int i, std::string_view s, void* object) {
  if (i < 0 || i > FCount) return;
  if (FCount == FCapacity) Grow();
  FItems.insert(FItems.begin() + i, Item{std::string(s), object});
  ++FCount;
}

void TVexloStringList::Delete(int i) {
  if (i < 0 || i >= FCount) return;
  FItems.erase(FItems.begin() + i);
  --FCount;
}

void TVexloStringList::Clear() {
  std::vector<Item>().swap(FItems);
  FCount = 0;
  FCapacity = 0;
}

void* TVexloStringList::Objects(int i) const {
  if (i < 0 || i >= FCount) return nullptr;
  return FItems[static_cast<std::size_t>(i)].object;
}

void TVexloStringList::PutObject(int i, void* object) {
  if (i < 0 || i >= FCount) return;
  FItems[static_cast<std::size_t>(i)].object = object;
}

int TVexloStringList::IndexOf(std::string_view s) const {
  if (FSorted) {
    bool found = false;
    const int index = Find(s, found);
    return found ? index : -1;
  }
  for (int i = 0; i < FCount; ++i) {
    const std::string& entry = FItems[static_cast<std::size_t>(i)].text;
    // Exact comparison can only match when the first bytes agree.
    if (FCaseSensitive && !s.empty() && !entry.empty() && entry[0] != s[0]) continue;
    if (Compare(entry, s) == 0) return i;
  }
  return -1;
}

int TVexloStringList::IndexOfObject(const void* object) const {
  for (int i = 0; i < FCount; ++i) {
    if (FItems[static_cast<std::size_t>(i)].object == object) return i;
  }
  return -1;
}

std::string TVexloStringList::Text() const {
  std::string text;
  for (const Item& item : FItems) {
    text += item.text;
    // An empty list gives an empty string.
    text += "\r\n";
  }
  return text;
}

bool TVexloStringList::SaveToStream(TStream& stream) const { return stream.WriteBytes(Text()); }

void TVexloStringList::SetSorted(bool sorted) {
  if (sorted && !FSorted) {
    // A stable sort keeps equal entries in their present order and removes none of them, whatever
    // the duplicates mode.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
  }
  FSorted = sorted;
}

}  // namespace pdf
