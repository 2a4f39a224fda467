// Lists: element access, search, comparison, set operations; splitting,
// joining and padding of texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/values.h"
#include "value_helpers.h"

namespace zentril {
namespace {

using testing::D;
using testing::I;
using testing::L;
using testing::S;
using testing::withHole;

using Lists = testing::CountedTest;

// Joins with "|" so that two lists compare as one string; holes drop out, as joinList does.
std::string text(const ListBody& l) { return joinList(l, "|"); }

// A hole, a negative index or an index past the end all read as Undefined. A numeric text index
// such as "2" or "$0" reads that position, and other text reads Undefined.
TEST_F(Lists, GetSetInsertRemoveAtTheEdges) {
  Operand l = withHole(L({I(0), I(1)}), 1);  // [0, ?, 1]
  ListBody& b = l.pobj->list;
  Operand v;
  listGet(b, 1, v);
  EXPECT_EQ(v.type, ExprType::Undefined);
  listGet(b, -1, v);
  EXPECT_EQ(v.type, ExprType::Undefined);
  listGet(b, 3, v);
  EXPECT_EQ(v.type, ExprType::Undefined);
  listGet(b, "2", v);
  EXPECT_EQ(v.num, 1);
  listGet(b, "$0", v);
  EXPECT_EQ(v.num, 0);
  listGet(b, "dois", v);
  EXPECT_EQ(v.type, ExprType::Undefined);

  listSet(b, -1, I(9));       // nothing
  listSet(b, 1, I(5));        // fills the hole
  listSet(b, 1000000, I(7));  // appends, whatever the distance
  EXPECT_EQ(exprToText(l), "[0, 5, 1, 7]");

  // Insertion clamps its index: -5 goes to the front and 99 to the end, and both report success.
  EXPECT_TRUE(listInsert(b, -5, S("first")));
  EXPECT_TRUE(listInsert(b, 99, S("last")));
  EXPECT_TRUE(listInsert(b, 2, S("mid")));
  EXPECT_EQ(exprToText(l), "[first, 0, mid, 5, 1, 7, last]");

  // The list has seven elements at this point, so index 7 is past the end.
  listRemoveAt(b, 7, v);
  EXPECT_TRUE(v.isInvalid());
  listRemoveAt(b, 2, v);
  EXPECT_EQ(exprToText(v), "mid");
  b.insert(b.begin(), ListSlot());
  listRemoveAt(b, 0, v);  // a hole hands out nothing
  EXPECT_TRUE(v.isInvalid());
  EXPECT_EQ(exprToText(l), "[first, 0, 5, 1, 7, last]");
  // The hole's slot was still removed, so the count is back to 6.
  EXPECT_EQ(listCount(b), 6);

  listAppend(b, l);   // the list inside itself: shares, no copy
  // b[6] is l itself, so after this set b[0] points to l's own object as well.
  listSet(b, 0, *b[6].node);  // an element's own value stored over another
  EXPECT_EQ(b[0].node->pobj.get(), l.pobj.get());
  b.clear();  // break the cycles
}

// The list is [?, 1, "1", 1, Undefined], and matching is by type and value. I(1) is at 1, S("1")
// is at 2 even from start -3, and I(1) from start 2 is at 3. Undefined finds Undefined at 4, while
// an invalid Operand or a start past the end gives -1.
TEST_F(Lists, IndexOfSkipsHolesAndHonoursStart) {
  Operand l = withHole(L({I(1), S("1"), I(1), makeUndefined()}), 0);
  const ListBody& b = l.pobj->list;
  EXPECT_EQ(listIndexOf(b, 0, I(1)), 1);
  EXPECT_EQ(listIndexOf(b, -3, S("1")), 2);
  EXPECT_EQ(listIndexOf(b, 2, I(1)), 3);
  EXPECT_EQ(listIndexOf(b, 4, I(1)), -1);
  EXPECT_EQ(listIndexOf(b, 0, makeUndefined()), 4);
  EXPECT_EQ(listIndexOf(b, 99, I(1)), -1);
  EXPECT_EQ(listIndexOf(b, 0, Operand{}), -1);
}

TEST_F(Lists, FindTextExactOrPartialWithOrWithoutCase) {
  Operand l = withHole(L({I(7), S("banana"), S("a"), S("Caf\xE9"), S("CAF\xC9 com"), S("A")}), 1);
  const ListBody& b = l.pobj->list;  // [7, ?, banana, a, Café, CAFÉ com, A]
  struct Case {
    int32_t start;
    const char* needle;
    bool ignoreCase, partial;
    int32_t found;
  };
  // Exact mode compares whole texts, and partial mode finds a contained text. An empty needle
  // matches the first text element only in partial mode. The number 7 never matches "7", and
  // ignoring case folds 0xC9 with 0xE9 as well as plain letters.
  const Case cases[] = {
      {0, "a", false, false, 3},       {0, "a", false, true, 2},
      {3, "a", false, true, 3},        {5, "a", false, true, -1},
      {4, "A", false, false, 6},       {0, "A", true, false, 3},
      {0, "caf\xC9", true, false, 4},  {0, "caf\xE9", false, false, -1},
      {5, "caf\xE9", true, true, 5},   {0, "caf\xE9 com", true, false, 5},
      {0, "7", false, false, -1},      {-9, "ban", false, true, 2},
      {0, "ban", false, false, -1},    {0, "", false, true, 2},
      {99, "a", true, true, -1},       {0, "bananb", false, false, -1},
      {0, "canana", false, false, -1}, {0, "", false, false, -1},
      {2, "banana", false, false, 2},  {3, "banana", false, false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listFindText(b, c.start, c.needle, c.ignoreCase, c.partial), c.found)
        << c.start << " " << c.needle << " " << c.ignoreCase << c.partial;
}

// A hole in either list matches only a hole: [2, ?, 3] is found at 1 and [2, 3] nowhere, while an
// empty needle is found at 0. The needle is the first argument, so the long list looked up inside
// the short one gives -1.
TEST_F(Lists, SublistAndEqualityTreatHolesAsMatchingOnlyHoles) {
  Operand hay = withHole(L({I(1), I(2), I(3), I(2)}), 2);  // [1, 2, ?, 3, 2]
  const ListBody& h = hay.pobj->list;
  Operand n1 = withHole(L({I(2), I(3)}), 1);  // [2, ?, 3]
  Operand n2 = L({I(3), I(2)});
  Operand n3 = L({I(2), I(3)});
  Operand empty = L({});
  EXPECT_EQ(listFindSublist(n1.pobj->list, h), 1);
  EXPECT_EQ(listFindSublist(n2.pobj->list, h), 3);
  EXPECT_EQ(listFindSublist(n3.pobj->list, h), -1);
  EXPECT_EQ(listFindSublist(empty.pobj->list, h), 0);
  EXPECT_EQ(listFindSublist(empty.pobj->list, empty.pobj->list), 0);
  EXPECT_EQ(listFindSublist(h, n1.pobj->list), -1);

  EXPECT_TRUE(listEqual(n1.pobj->list, withHole(L({I(2), I(3)}), 1).pobj->list));
  EXPECT_FALSE(listEqual(n1.pobj->list, L({I(2), I(3), I(3)}).pobj->list));
  EXPECT_FALSE(listEqual(n3.pobj->list, n2.pobj->list));
}

TEST_F(Lists, ConcatSkipsHolesAndShares) {
  Operand inner = L({I(1)});
  Operand a = withHole(L({S("x"), inner}), 0);
  Operand b = withHole(L({I(2)}), 1);
  // Holes of both lists are dropped, and the nested list is the same object, not a copy.
  Operand c = makeList(listConcat(a.pobj->list, b.pobj->list));
  EXPECT_EQ(exprToText(c), "[x, [1], 2]");
  EXPECT_EQ(c.pobj->list[1].node->pobj.get(), inner.pobj.get());
}

// Reference: the plain definition through listIndexOf.
ListBody naiveFilter(const ListBody& a, const ListBody& b, bool keep) {
  ListBody r;
  for (const ListSlot& s : a)
    if (s.node && (listIndexOf(b, 0, *s.node) >= 0) == keep) r.emplace_back(*s.node);
  return r;
}

TEST_F(Lists, DifferenceAndIntersectionMatchTheirDefinitionForShortAndLongLists) {
  std::mt19937 rng(7);
  auto randomValue = [&rng]() -> Operand {
    switch (rng() % 7) {
      case 0: return I(static_cast<int32_t>(rng() % 20));
      case 1: return S(std::to_string(rng() % 20));  // "3" is not 3
      case 2: return makeRange(static_cast<int32_t>(rng() % 3), static_cast<int32_t>(rng() % 3));
      case 3: return makeUndefined();
      case 4: return L({I(static_cast<int32_t>(rng() % 3))});
      case 5: return D({{"k", I(static_cast<int32_t>(rng() % 3))}});
      default: return Operand{};
    }
  };
  // Four sizes from 3 to 200 are tried, with holes added to b at every fifth i and to a at every
  // seventh. Both results must match the reference filter's joined text.
  for (size_t size : {3u, 15u, 16u, 200u}) {
    ListBody a, b;
    for (size_t i = 0; i < size; ++i) {
      a.emplace_back(randomValue());
      b.emplace_back(randomValue());
      if (i % 5 == 0) b.emplace_back();  // holes
      if (i % 7 == 0) a.emplace_back();
    }
    EXPECT_EQ(text(listDifference(a, b)), text(naiveFilter(a, b, false))) << size;
    EXPECT_EQ(text(listIntersection(a, b)), text(naiveFilter(a, b, true))) << size;
  }
  Operand x = L({I(1), S("1"), I(2)}), y = L({I(1)});
  // Only the integer 1 is in y, so the difference keeps the text "1" and the number 2.
  EXPECT_EQ(exprToText(makeList(listDifference(x.pobj->list, y.pobj->list))), "[1, 2]");
  EXPECT_EQ(exprToText(makeList(listIntersection(x.pobj->list, y.pobj->list))), "[1]");
}

TEST(TextPieces, SplitBy) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> pieces;
  };
  // Separators match left to right without overlap: "aaa" split by "aa" leaves "" and "a", and
  // "a--b---c" ends in "-c". An empty separator returns the whole text, and an empty text gives
  // one empty piece.
  const Case cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",a", ",", {"", "a"}},
      {"abc", "", {"abc"}},
      {"", ",", {""}},
      {"abc", ";", {"abc"}},
      {"a--b---c", "--", {"a", "b", "-c"}},
      {"aaa", "aa", {"", "a"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> got = splitBy(c.text, c.sep);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.pieces) << c.text << " / " << c.sep;
  }
}

TEST(TextPieces, SplitWords) {
  // A run of blanks and tabs counts as one break, and leading or trailing runs make no empty word.
  EXPECT_EQ(splitWords("  ab\tcd"), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(splitWords(" \t  "), std::vector<std::string>{});
  EXPECT_EQ(splitWords("um  dois\t\ttr\xEAs "), (std::vector<std::string>{"um", "dois", "tr\xEAs"}));
}

TEST(TextPieces, NthWordIsSplitWordsAtThatPlace) {
  for (const char* text : {"  ab\tcd", " \t  ", "", "um  dois\t\ttr\xEAs ", "x", "a b c d e f"}) {
    const std::vector<std::string> words = splitWords(text);
    for (int32_t n = -1; n <= static_cast<int32_t>(words.size()) + 1; ++n) {
      // n counts from 1. Outside 1 to the word count, nthWord returns a view with null data, not
      // merely an empty one.
      const std::string_view w = nthWord(text, n);
      if (n >= 1 && n <= static_cast<int32_t>(words.size()))
        EXPECT_EQ(w, words[static_cast<size_t>(n - 1)]) << text << " #" << n;
      else
        EXPECT_EQ(w.data(), nullptr) << text << " #" << n;
    }
  }
}

TEST(TextPieces, JoinLeavesHolesOutWithTheirSeparator) {
  // Both holes vanish together with the separator that would have gone with them. The nested list,
  // dictionary and range print as exprToText writes them.
  Operand l = withHole(withHole(L({I(1), S("b"), L({I(2)})}), 0), 2);  // [?, 1, ?, b, [2]]
  EXPECT_EQ(joinList(l.pobj->list, ", "), "1, b, [2]");
  EXPECT_EQ(joinList(L({}).pobj->list, ","), "");
  Operand s = D({{"k", S("v")}});
  EXPECT_EQ(joinList(L({s, makeRange(2, 1)}).pobj->list, ""), "{\"k\" : \"v\"}[2:1]");
}

TEST(TextPieces, Pad) {
  // A positive width pads on the right and a negative one on the left. A width at or below the
  // length, or 0, leaves the text as it is.
  EXPECT_EQ(padText("abc", 5), "abc  ");
  EXPECT_EQ(padText("abc", -5), "  abc");
  EXPECT_EQ(padText("abc", 2), "abc");
  EXPECT_EQ(padText("abc", -2), "abc");
  EXPECT_EQ(padText("abc", 0), "abc");
  EXPECT_EQ(padText("", -1), " ");
}

}  // namespace
}  // namespace zentril
