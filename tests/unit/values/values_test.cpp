// Sharing, cloning, release and the node counters; conversions and equality.
#include <gtest/gtest.h>

#include "engine/cycles.h"
#include "engine/values.h"
#include "value_helpers.h"

namespace zentril {
namespace {

using testing::CountedTest;
using testing::D;
using testing::I;
using testing::L;
using testing::S;

using Values = CountedTest;

// `copyExpr` makes `b` a second holder of `a`'s body, so `nref` becomes 2. `cloneExpr` builds `c`
// a body of its own with `nref` 1, so later changes through `a` reach `b` but not `c`.
TEST_F(Values, AppendThroughOneHolderIsSeenByTheOtherButNotByAClone) {
  Operand a = L({I(1), S("x")});
  Operand b;
  copyExpr(b, a);
  listAppend(a.pobj->list, I(3));
  EXPECT_EQ(exprToText(b), "[1, x, 3]");
  EXPECT_EQ(b.pobj->nref, 2u);

  Operand c;
  cloneExpr(c, a);
  listAppend(a.pobj->list, I(4));
  // The string is edited in place through `a`'s body. `b` shares that body, so it sees `xy`, while
  // `c` keeps its own copy of `x`.
  a.pobj->list[1].node->str() += "y";  // strings are copied too
  EXPECT_EQ(exprToText(b), "[1, xy, 3, 4]");
  EXPECT_EQ(exprToText(c), "[1, x, 3]");
  EXPECT_EQ(c.pobj->nref, 1u);
}

// The clone is deep. Appending to `inner` afterwards changes the original in both of its places
// but neither copy in the clone.
TEST_F(Values, CloneCopiesNestedContainersDropsHolesAndInvalidEntries) {
  Operand inner = L({I(1)});
  Operand d = D({{"l", inner}, {"s", S("t")}});
  d.pobj->dict.find("bad", true);  // a cell left Invalid
  Operand outer = testing::withHole(L({d, inner}), 1);

  Operand c;
  cloneExpr(c, outer);
  EXPECT_EQ(exprToText(c), "[{\"l\" : [1], \"s\" : \"t\"}, [1]]");
  listAppend(inner.pobj->list, I(2));
  EXPECT_EQ(exprToText(c), "[{\"l\" : [1], \"s\" : \"t\"}, [1]]");
  // The original keeps its hole (`?`) and the cell found under `bad`; the clone printed above has
  // neither.
  EXPECT_EQ(exprToText(outer), "[{\"l\" : [1, 2], \"s\" : \"t\", \"bad\" : inv\xE1lido}, ?, [1, 2]]");

  // The clone is unchanged afterwards, so cloning a value onto itself keeps it whole.
  cloneExpr(c, c);  // source and target the same
  EXPECT_EQ(exprToText(c), "[{\"l\" : [1], \"s\" : \"t\"}, [1]]");
}

// Traced counts: `l` adds 3 list elements and 4 bodies (the list and its 3 strings), and `d` adds
// 2 dictionary entries and 1 body, so bodies rise by 5. Freeing `d` leaves 4 bodies, because `l`
// still holds the list.
TEST_F(Values, ReleasingAListOfThreeStringsDropsItsCounters) {
  const int32_t lists = listNodeCount, objs = objNodeCount, dicts = dictNodeCount;
  Operand l;
  stringsToListExpr(l, std::vector<std::string>{"a", "b", "c"});
  Operand d = D({{"k", l}, {"n", I(1)}});
  EXPECT_EQ(listNodeCount, lists + 3);
  EXPECT_EQ(objNodeCount, objs + 5);
  EXPECT_EQ(dictNodeCount, dicts + 2);
  freeExpr(d);
  EXPECT_TRUE(d.isInvalid());
  EXPECT_EQ(dictNodeCount, dicts);
  EXPECT_EQ(objNodeCount, objs + 4);
  freeExpr(l);
  EXPECT_EQ(listNodeCount, lists);
  EXPECT_EQ(objNodeCount, objs);
}

TEST_F(Values, ReplacingOrRemovingElementsKeepsCountersInStep) {
  Operand l = L({S("a"), S("b")});
  const int32_t lists = listNodeCount, objs = objNodeCount;
  // Replacing a value keeps the element and so leaves the element count as it was. Only the
  // dropped string body is released.
  listSet(l.pobj->list, 0, I(5));  // the string "a" dies, the element stays
  EXPECT_EQ(listNodeCount, lists);
  EXPECT_EQ(objNodeCount, objs - 1);
  Operand out;
  // Removing an element takes one from the element count. The body count stays at `objs - 1`
  // because the string body moves into `out` instead of being released.
  listRemoveAt(l.pobj->list, 1, out);  // the value moves out, the element dies
  EXPECT_EQ(listNodeCount, lists - 1);
  EXPECT_EQ(objNodeCount, objs - 1);
  EXPECT_EQ(exprToText(out), "b");
  ListSlot moved = std::move(l.pobj->list[0]);
  l.pobj->list[0] = std::move(moved);  // moving a slot around counts nothing
  EXPECT_EQ(listNodeCount, lists - 1);
}

// 300000 levels of lists, each holding the one below. Printing stops at a depth bound and writes
// `...`, which keeps the text under 4000 characters.
TEST_F(Values, VeryDeepNestingIsReleasedPrintedComparedAndClonedWithoutOverflow) {
  Operand deep = L({});
  // The new list takes a share of the old one before `deep` is reassigned, so every level stays
  // alive.
  for (int i = 0; i < 300000; ++i) deep = L({deep});
  const std::string text = exprToText(deep);
  EXPECT_EQ(text.substr(0, 3), "[[[");
  EXPECT_NE(text.find("..."), std::string::npos);
  EXPECT_LT(text.size(), 4000u);

  Operand copy;
  cloneExpr(copy, deep);  // shares beyond the depth bound
  EXPECT_FALSE(exprEqual(deep, copy));  // beyond the depth bound nothing is equal
  freeExpr(copy);
  freeExpr(deep);  // the fixture checks that all 300001 levels were freed
}

// At 900 levels the nesting stays inside the depth bound, so equal shapes compare equal and a
// clone equals its source.
TEST_F(Values, NestingWithinTheBoundComparesEqual) {
  Operand a = L({I(1)}), b = L({I(1)});
  for (int i = 0; i < 900; ++i) {
    a = L({a});
    b = L({b});
  }
  EXPECT_TRUE(exprEqual(a, b));
  Operand c;
  cloneExpr(c, a);
  EXPECT_TRUE(exprEqual(a, c));
}

// A value that reaches itself prints `...` where the back reference is. Such a value does not even
// compare equal to itself.
TEST_F(Values, AListHoldingItselfPrintsComparesAndClonesWithoutLooping) {
  Operand l = L({I(1)});
  listAppend(l.pobj->list, l);  // L[] := L
  listAppend(l.pobj->list, l);  // twice: would be exponential without cycle cuts
  EXPECT_EQ(exprToText(l), "[1, ..., ...]");
  EXPECT_FALSE(exprEqual(l, l));

  Operand d = D({{"me", I(0)}});
  dictPut(d.pobj->dict, "me", d);
  EXPECT_EQ(exprToText(d), "{\"me\" : ...}");

  Operand c;
  // The clone rebuilds the cycle on its new body: both back references point to `c`, not to `l`.
  cloneExpr(c, l);
  ASSERT_TRUE(c.isList());
  ASSERT_EQ(c.pobj->list.size(), 3u);
  EXPECT_NE(c.pobj.get(), l.pobj.get());
  EXPECT_EQ(c.pobj->list[1].node->pobj.get(), c.pobj.get());  // same shape, own cycle
  EXPECT_EQ(c.pobj->list[2].node->pobj.get(), c.pobj.get());

  // Cycles leak under plain counting; breaking them frees everything.
  l.pobj->list.clear();
  // The clone is a cycle of its own and has to be broken separately.
  c.pobj->list.clear();
  // Clearing the dictionary drops its self entry, so the fixture's counters balance.
  d.pobj->dict.clear();
}

TEST_F(Values, ReleasingTheLastHolderWhileReadingFromItIsSafe) {
  Operand e = D({{"a", L({S("x")})}});
  // `e` is both the holder of the dictionary and the target. The value read must survive the
  // dictionary being released as `e` is overwritten.
  dictGet(e.pobj->dict, "a", e);  // e held the only share of the dictionary
  EXPECT_EQ(exprToText(e), "[x]");
  listRemoveAt(e.pobj->list, 0, e);  // and of the list
  EXPECT_EQ(exprToText(e), "x");

  Operand d = D({{"k", S("v")}, {"v", I(7)}});
  Operand key = S("k");
  // The removed value `v` lands in `key`. That new content then serves as the key for the next
  // lookup, which finds 7.
  dictRemove(d.pobj->dict, key, key);  // key and target the same
  EXPECT_EQ(exprToText(key), "v");
  dictGet(d.pobj->dict, key, key);
  EXPECT_EQ(exprToText(key), "7");
}

// `newExpr` discards what `e` held before. An Undefined value has no body, a new String body
// starts empty, and `clearExpr` leaves an Invalid value with no body.
TEST_F(Values, ConstructorsSetTypeAndBody) {
  Operand e = S("old");
  newExpr(e, ExprType::List);
  EXPECT_TRUE(e.isList());
  EXPECT_TRUE(e.pobj->list.empty());
  newExpr(e, ExprType::Undefined);
  EXPECT_EQ(e.type, ExprType::Undefined);
  EXPECT_FALSE(e.pobj);
  rangeExpr(e, 5, -2);
  EXPECT_EQ(exprToText(e), "[5:-2]");
  newExpr(e, ExprType::String);
  EXPECT_EQ(e.str(), "");
  clearExpr(e);
  EXPECT_TRUE(e.isInvalid());
  EXPECT_FALSE(e.pobj);
}

// `toIntExpr` converts in place and returns the resulting type. A string that does not read as a
// whole number becomes Invalid, while ranges and Undefined values are left as they are.
TEST_F(Values, ConversionToIntegerAndString) {
  struct Case {
    Operand in;
    ExprType asInt;
    std::string intText;
  };
  const Case cases[] = {
      {S(" 42"), ExprType::Integer, "42"},
      {S("$ff"), ExprType::Integer, "255"},
      {S("4 2"), ExprType::Invalid, "inv\xE1lido"},
      {S(""), ExprType::Invalid, "inv\xE1lido"},
      {I(-7), ExprType::Integer, "-7"},
      {makeRange(1, 3), ExprType::Range, "[1:3]"},
      {makeUndefined(), ExprType::Undefined, "indefinido"},
  };
  for (const Case& c : cases) {
    Operand e = c.in;
    EXPECT_EQ(toIntExpr(e), c.asInt) << exprToText(c.in);
    EXPECT_EQ(exprToText(e), c.intText);
  }

  // A list converts to its printed text. An Invalid value stays Invalid and is not turned into
  // text.
  Operand e = L({I(1), S("a")});
  EXPECT_EQ(toStrExpr(e), ExprType::String);
  EXPECT_EQ(e.str(), "[1, a]");
  e = makeUndefined();
  EXPECT_EQ(toStrExpr(e), ExprType::String);
  EXPECT_EQ(e.str(), "indefinido");
  e = Operand{};
  EXPECT_EQ(toStrExpr(e), ExprType::Invalid);
}

// Zero is false but any range is true, even `[0:0]`. The empty string is false but `"0"` is true.
// A container is true when it has any slot, holes included.
TEST_F(Values, Truth) {
  EXPECT_FALSE(exprIsTrue(Operand{}));
  EXPECT_FALSE(exprIsTrue(makeUndefined()));
  EXPECT_FALSE(exprIsTrue(I(0)));
  EXPECT_TRUE(exprIsTrue(I(-1)));
  EXPECT_TRUE(exprIsTrue(makeRange(0, 0)));
  EXPECT_FALSE(exprIsTrue(S("")));
  EXPECT_TRUE(exprIsTrue(S("0")));
  EXPECT_FALSE(exprIsTrue(L({})));
  EXPECT_TRUE(exprIsTrue(testing::withHole(L({}), 0)));  // a hole still counts
  EXPECT_FALSE(exprIsTrue(D({})));
  EXPECT_TRUE(exprIsTrue(D({{"a", I(0)}})));
}

// Invalid never equals anything, not even another Invalid, and this also holds inside lists.
// Strings compare case by case, and a string never equals an integer. Holes must stand at the same
// positions.
TEST_F(Values, Equality) {
  EXPECT_FALSE(exprEqual(Operand{}, Operand{}));
  EXPECT_TRUE(exprEqual(makeUndefined(), makeUndefined()));
  EXPECT_TRUE(exprEqual(makeRange(1, 3), makeRange(1, 3)));
  EXPECT_FALSE(exprEqual(makeRange(1, 3), makeRange(3, 1)));
  EXPECT_FALSE(exprEqual(S("a"), S("A")));
  EXPECT_FALSE(exprEqual(S("1"), I(1)));
  EXPECT_TRUE(exprEqual(L({I(1), L({S("a")}), makeUndefined()}), L({I(1), L({S("a")}), makeUndefined()})));
  EXPECT_FALSE(exprEqual(L({I(1), Operand{}}), L({I(1), Operand{}})));
  EXPECT_TRUE(exprEqual(testing::withHole(L({I(1)}), 0), testing::withHole(L({I(1)}), 0)));
  EXPECT_FALSE(exprEqual(testing::withHole(L({I(1)}), 0), testing::withHole(L({I(1)}), 1)));
}

TEST(ValueText, TypeNames) {
  EXPECT_EQ(typeName(ExprType::Invalid), "inv\xE1lido");
  EXPECT_EQ(typeName(ExprType::Undefined), "indefinido");
  EXPECT_EQ(typeName(ExprType::Integer), "inteiro");
  EXPECT_EQ(typeName(ExprType::Range), "faixa");
  EXPECT_EQ(typeName(ExprType::String), "cadeia");
  EXPECT_EQ(typeName(ExprType::Dictionary), "dicion\xE1rio");
  EXPECT_EQ(typeName(ExprType::List), "lista");
}

// Leading spaces are allowed but tabs are not, and anything trailing refuses the text. A sign may
// come before `$`, `x`, `X`, `0x` or `0X` hex. Decimal text must fit in 32-bit signed form,
// whereas 32-bit hex wraps, so `$FFFFFFFF` reads as -1. Leading zeros never cause overflow.
TEST(ValueText, WholeNumberReading) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"123", true, 123},
      {"  -45", true, -45},
      {"+7", true, 7},
      {"007", true, 7},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"00000000000000000000012", true, 12},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"X10", true, 16},
      {"0x10", true, 16},
      {"0XaB", true, 171},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"-$10", true, -16},
      {"-$80000000", true, INT32_MIN},
      {"$000000001", true, 1},
      {"$100000000", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"- 1", false, 0},
      {"+-1", false, 0},
      {"\t1", false, 0},
      {"12a", false, 0},
      {"$1G", false, 0},
      {"1.5", false, 0},
      {"0x-1", false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel shows that a refused text leaves the output untouched.
    int32_t v = 12345;
    EXPECT_EQ(textToInt(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 12345) << '"' << c.text << '"';
  }
  int32_t v = 0;
  // The NUL after the digit counts as a trailing character, so the text is refused.
  EXPECT_FALSE(textToInt(std::string_view("1\0", 2), v));
}

// The collector frees groups held only from inside themselves, however
// deep, keeps what is held from outside and what that reaches, and leaves
// every count right (the values stay usable afterwards).
TEST_F(Values, CollectorFreesOnlyUnreachableGroups) {
  // When the block ends, its values lose their outside holders but are kept alive by their cycles:
  // 1 self list, 2 dictionaries and 200001 ring lists make 200004. Adding `kept` and `inner` gives
  // 200006.
  const size_t before = liveContainers();
  {
    Operand self = L({I(1)});
    listAppend(self.pobj->list, self);
    Operand a = D({{"n", I(1)}}), b = D({{"n", I(2)}});
    dictPut(a.pobj->dict, "b", b);
    dictPut(b.pobj->dict, "a", a);
    // A ring of 200,000 lists, each holding the next: walked without recursion.
    Operand first = L({});
    Operand cur = first;
    for (int i = 0; i < 200000; ++i) {
      Operand next = L({I(i)});
      listAppend(cur.pobj->list, next);
      cur = next;
    }
    listAppend(cur.pobj->list, first);
  }
  Operand kept = L({S("x")});
  listAppend(kept.pobj->list, kept);
  Operand inner = D({{"v", I(7)}});
  listAppend(kept.pobj->list, inner);

  EXPECT_EQ(liveContainers(), before + 200006);
  EXPECT_EQ(collectCycles(), 200004u);
  EXPECT_EQ(liveContainers(), before + 2);
  EXPECT_EQ(exprToText(kept), "[x, ..., {\"v\" : 7}]");
  // After collection, `inner` is still held by its variable and by `kept`'s element, so its count
  // of 2 is unchanged.
  EXPECT_EQ(kept.pobj->nref, 2u);  // the variable and itself
  EXPECT_EQ(inner.pobj->nref, 2u);
  // A second run finds nothing left to free.
  EXPECT_EQ(collectCycles(), 0u);
  // This breaks `kept`'s self cycle so the fixture's counters balance.
  kept.pobj->list.clear();
}

}  // namespace
}  // namespace zentril
