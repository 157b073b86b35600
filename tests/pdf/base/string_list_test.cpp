/*
 * Covers TVexloStringList and its case-sensitive variant. The tests look at the defaults, lookup
 * and Compare rules, text joined with CRLF, where a sorted list inserts under each duplicates
 * mode, and how an object pointer stays with its string through Insert, Delete and PutObject.
 * Other tests check that out-of-range indices change nothing and that capacity grows in fixed
 * steps. Entries copies a list into a vector, so the whole order can be compared in a single
 * assertion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/base/byte_stream.h"
#include "pdf/base/string_list.h"

namespace pdf {
namespace {

// Copies the strings in index order, so a test can compare the whole list with a vector.
std::vector<std::string> Entries(const TVexloStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

TEST(TVexloStringList, NewListIsUnsortedAndCaseInsensitive) {
  TVexloStringList list;
  EXPECT_FALSE(list.Sorted());
  EXPECT_FALSE(list.CaseSensitive());
  list.Add("Width");
  list.Add("flatedecode");
  // The case-insensitive match finds "flatedecode" at index 1, but a prefix such as "Flate" does
  // not match.
  EXPECT_EQ(1, list.IndexOf("FlateDecode"));
  EXPECT_EQ(-1, list.IndexOf("Flate"));
  // Unsorted lists keep the order of addition.
  list.Add("Alpha");
  EXPECT_EQ((std::vector<std::string>{"Width", "flatedecode", "Alpha"}), Entries(list));
}

TEST(TVexloStringList, CaseSensitiveVariantMatchesExactly) {
  TVexloCaseSensitiveStringList list;
  EXPECT_TRUE(list.CaseSensitive());
  list.Add("flatedecode");
  list.Add("FlateDecode");
  EXPECT_EQ(1, list.IndexOf("FlateDecode"));
  EXPECT_EQ(0, list.IndexOf("flatedecode"));
  EXPECT_EQ(-1, list.IndexOf("FLATEDECODE"));
  // An empty string is found only after it has been added.
  EXPECT_EQ(-1, list.IndexOf(""));
  list.Add("");
  EXPECT_EQ(2, list.IndexOf(""));
}

TEST(TVexloStringList, Comparison) {
  const TVexloStringList insensitive;
  const TVexloCaseSensitiveStringList sensitive;
  struct Case {
    const char* a;
    const char* b;
    int insensitive;
    int sensitive;
  };
  // The expected values are exactly -1, 0 or 1. The insensitive list compares letters
  // alphabetically, without case. The sensitive list then breaks ties by putting lower case first,
  // so "a" comes before "B" even though 'B' has the smaller byte value.
  const Case cases[] = {
      {"abc", "ABC", 0, -1},  // lower case first
      {"ABC", "abc", 0, 1},
      {"a", "B", -1, -1},     // letters alphabetically before case
      {"B", "a", 1, 1},
      {"ab", "abc", -1, -1},
      {"", "", 0, 0},
      {"Zeta", "alpha", 1, 1},
      {"x\xC3\xA9", "x\xC3\xA9", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(c.insensitive, insensitive.Compare(c.a, c.b));
    EXPECT_EQ(c.sensitive, sensitive.Compare(c.a, c.b));
  }
}

TEST(TVexloStringList, TextJoinsWithCarriageReturnLineFeed) {
  TVexloStringList list;
  EXPECT_EQ("", list.Text());
  list.Add("A");
  list.Add("B");
  // Every entry, the last one included, ends with CRLF, so an empty list gives empty text.
  // SaveToStream writes the same bytes.
  EXPECT_EQ("A\r\nB\r\n", list.Text());
  TMemoryStream stream;
  EXPECT_TRUE(list.SaveToStream(stream));
  EXPECT_EQ("A\r\nB\r\n", stream.Data());
}

TEST(TVexloStringList, SortedInsertionAndDuplicateModes) {
  struct Case {
    const char* name;
    std::uint8_t duplicates;
    std::vector<std::string> expected;
    std::vector<int> indices;  // what each Add returned
  };
  // Trace for the ignore mode: "m" goes in at 0, "c" at 0 and "x" at 2. "C" equals "c" without
  // case, so its Add returns 0 and adds nothing. Then "a" goes in at 0, and each later "m" returns
  // the existing index 2. In the accept mode, "C" is inserted before "c", and the two extra copies
  // of "m" both go to index 3.
  const std::vector<std::string> adds = {"m", "c", "x", "C", "a", "m", "m"};
  const Case cases[] = {
      {"ignore: an equal entry's index comes back, nothing added", TVexloStringList::kIgnoreDuplicates,
       {"a", "c", "m", "x"}, {0, 0, 2, 0, 0, 2, 2}},
      {"accept: inserted before all equal entries", TVexloStringList::kAcceptDuplicates,
       {"a", "C", "c", "m", "m", "m", "x"}, {0, 0, 2, 0, 0, 3, 3}},
      {"other values insert where the bisection met an equal entry", 2,
       {"a", "C", "c", "m", "m", "m", "x"}, {0, 0, 2, 0, 0, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVexloStringList list;
    list.SetSorted(true);
    list.SetDuplicates(c.duplicates);
    std::vector<int> indices;
    for (const std::string& s : adds) indices.push_back(list.Add(s));
    EXPECT_EQ(c.expected, Entries(list));
    EXPECT_EQ(c.indices, indices);
    // Lookups in a sorted list ignore case too, so "A" finds "a" and "X" finds "x".
    EXPECT_EQ(-1, list.IndexOf("b"));
    EXPECT_EQ(0, list.IndexOf("A"));
    EXPECT_NE(-1, list.IndexOf("X"));
  }
}

TEST(TVexloStringList, SortingAnExistingListOrdersIt) {
  TVexloStringList list;
  for (const char* s : {"delta", "Alpha", "charlie", "bravo"}) list.Add(s);
  // Turning on Sorted reorders the existing entries without case, so "Alpha" comes before "bravo".
  list.SetSorted(true);
  EXPECT_EQ((std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}), Entries(list));
  EXPECT_EQ(2, list.IndexOf("CHARLIE"));
}

TEST(TVexloStringList, ObjectsTravelWithTheirStrings) {
  int first = 1;
  int second = 2;
  TVexloStringList list;
  list.AddObject("one", &first);
  list.AddObject("two", &second);
  // Insert at 0 shifts the existing strings and their objects up by one, and the new string gets
  // no object.
  list.Insert(0, "zero");
  EXPECT_EQ(&first, list.Objects(1));
  EXPECT_EQ(nullptr, list.Objects(0));
  EXPECT_EQ(2, list.IndexOfObject(&second));
  EXPECT_EQ(-1, list.IndexOfObject(&list));
  list.PutObject(0, &second);
  EXPECT_EQ(0, list.IndexOfObject(&second));
  // Deleting index 0 removes that string together with the object it holds.
  list.Delete(0);
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), Entries(list));
  EXPECT_EQ(&second, list.Objects(1));
}

TEST(TVexloStringList, OutOfRangeIndicesAreIgnored) {
  int object = 0;
  TVexloStringList list;
  list.Add("only");
  for (const int i : {-1, 1, 100}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nullptr, list.Objects(i));
    list.PutObject(i, &object);
    list.Delete(i);
    // Inserting at Count appends, so the index 1 is replaced by 2 here to stay out of range.
    list.Insert(i == 1 ? 2 : i, "never");
  }
  EXPECT_EQ((std::vector<std::string>{"only"}), Entries(list));
  EXPECT_EQ(-1, list.IndexOfObject(&object));
}

TEST(TVexloStringList, CapacityGrowsInSteps) {
  // 4 while at most 8, 16 while at most 64, a quarter above.
  TVexloStringList list;
  std::vector<int> capacities;
  int last = -1;
  for (int i = 0; i < 200; ++i) {
    list.Add(std::to_string(i));
    if (list.Capacity() != last) capacities.push_back(last = list.Capacity());
  }
  // Trace of the growth: 4 and 8, then 12. From 12 it goes up by 16 to 28, 44, 60 and 76. From 76
  // a quarter is added: 76/4 = 19 gives 95, then 118, 147, 183 and 228.
  EXPECT_EQ((std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}), capacities);
  list.Clear();
  EXPECT_EQ(0, list.Count());
  // Clear releases the capacity as well as the entries.
  EXPECT_EQ(0, list.Capacity());
  EXPECT_EQ("", list.Text());
}

}  // namespace
}  // namespace pdf
