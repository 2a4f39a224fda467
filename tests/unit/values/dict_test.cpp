// Dictionaries: order, key identity, removal, equality and set operations,
// for small (linear) and large (indexed) dictionaries alike.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/values.h"
#include "value_helpers.h"

namespace zentril {
namespace {

using testing::D;
using testing::I;
using testing::L;
using testing::S;

using Dicts = testing::CountedTest;

// Lists keys by position through at(), joined by commas without blanks, so insertion order can be
// compared as one string.
std::string keysOf(const DicHead& d) {
  std::string out;
  for (int32_t i = 0; i < d.count(); ++i) out += (i ? "," : "") + d.at(i).key;
  return out;
}

// The same behaviour below and above the size at which the index appears.
class DictOrder : public testing::CountedTest, public ::testing::WithParamInterface<int> {};

// Overwriting k0 keeps its place, and a default Operand is not stored. Removal returns the value
// once and an invalid Operand after that. A re-added key goes last, and a pop takes that last
// entry.
TEST_P(DictOrder, ExistingKeyKeepsPlaceRemovalKeepsOrderInvalidIsNotStored) {
  const int n = GetParam();
  DicHead d;
  std::string expected;
  for (int i = 0; i < n; ++i) {
    dictPut(d, "k" + std::to_string(i), I(i));
    expected += (i ? ",k" : "k") + std::to_string(i);
  }
  dictPut(d, "k0", S("new"));
  dictPut(d, "absent", Operand{});
  EXPECT_EQ(keysOf(d), expected);
  EXPECT_EQ(d.count(), n);
  Operand v;
  dictGet(d, "k0", v);
  EXPECT_EQ(exprToText(v), "new");
  dictGet(d, "absent", v);
  EXPECT_EQ(v.type, ExprType::Undefined);

  dictRemove(d, S("k1"), v);
  EXPECT_EQ(exprToText(v), "1");
  dictRemove(d, S("k1"), v);
  EXPECT_TRUE(v.isInvalid());
  dictPut(d, "k1", I(100));  // comes back at the end
  std::string after = "k0";
  for (int i = 2; i < n; ++i) after += ",k" + std::to_string(i);
  after += ",k1";
  EXPECT_EQ(keysOf(d), after);

  dictPopLast(v, d);
  EXPECT_EQ(exprToText(v), "100");
  EXPECT_EQ(d.count(), n - 1);
  EXPECT_EQ(d.find("k1"), nullptr);
  dictClear(d);
  EXPECT_EQ(d.count(), 0);
  EXPECT_EQ(d.find("k0"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DictOrder, ::testing::Values(3, 9, 200));

// Random puts, removals and pops checked against a plain ordered model;
// crosses the linear/indexed boundary both ways and forces compaction.
TEST_F(Dicts, RandomOperationsMatchAnOrderedModel) {
  // A fixed seed makes all 20000 steps repeat identically, so a reported step number can be
  // reproduced.
  std::mt19937 rng(20240607);
  DicHead d;
  std::vector<std::pair<std::string, int32_t>> model;
  auto modelFind = [&model](const std::string& k) {
    for (size_t i = 0; i < model.size(); ++i)
      if (model[i].first == k) return static_cast<int>(i);
    return -1;
  };
  for (int step = 0; step < 20000; ++step) {
    // Phases switch every 2000 steps. In phase 0 keys come from 400 names and op < 7 puts. In
    // phase 1 keys come from 40 names, op < 3 puts and ops 3 to 8 remove, so the dictionary
    // shrinks. Op 9 pops in both phases.
    const int phase = (step / 2000) % 2;  // grow, then shrink
    const std::string key = "key" + std::to_string(rng() % (phase ? 40 : 400));
    const unsigned op = rng() % 10;
    if (op < (phase ? 3u : 7u)) {
      const auto val = static_cast<int32_t>(rng() % 1000);
      dictPut(d, key, I(val));
      // The model follows the put rule: an existing key changes its value in place, and a new key
      // goes to the end.
      int at = modelFind(key);
      if (at < 0)
        model.emplace_back(key, val);
      else
        model[static_cast<size_t>(at)].second = val;
    } else if (op < 9) {
      Operand out;
      dictRemove(d, S(key), out);
      int at = modelFind(key);
      if (at < 0) {
        EXPECT_TRUE(out.isInvalid());
      } else {
        EXPECT_EQ(out.num, model[static_cast<size_t>(at)].second);
        model.erase(model.begin() + at);
      }
    } else if (!model.empty()) {
      Operand out;
      dictPopLast(out, d);
      // The popped entry must be the last in order, which the model's back mirrors.
      EXPECT_EQ(out.num, model.back().second);
      model.pop_back();
    }
    ASSERT_EQ(d.count(), static_cast<int32_t>(model.size())) << "step " << step;
    if (step % 97 == 0) {  // positional access now and then (compacts)
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(d.at(static_cast<int32_t>(i)).key, model[i].first) << "step " << step;
        ASSERT_EQ(d.at(static_cast<int32_t>(i)).value.num, model[i].second);
      }
    }
    // key is the one just used, so find is checked right after each put, removal or pop.
    const Operand* found = d.find(key);
    int at = modelFind(key);
    ASSERT_EQ(found != nullptr, at >= 0) << key << " at step " << step;
    if (found) {
      EXPECT_EQ(found->num, model[static_cast<size_t>(at)].second);
    }
  }
}

// With true, dictFind creates the entry and returns its slot. String "1" and integer 1 reach the
// same entry, and -20 is stored as the text "-20", but "01" is a different text. operandKey writes
// INT32_MIN in full and refuses a range.
TEST_F(Dicts, StringAndIntegerKeysDesignateTheSameEntry) {
  DicHead d;
  *dictFind(d, S("1"), true) = S("one");
  Operand v;
  dictGet(d, I(1), v);
  EXPECT_EQ(exprToText(v), "one");
  *dictFind(d, I(-20), true) = I(5);
  EXPECT_NE(d.find("-20"), nullptr);
  EXPECT_EQ(d.count(), 2);
  dictRemove(d, I(1), v);
  EXPECT_EQ(exprToText(v), "one");
  EXPECT_EQ(d.find("01"), nullptr);  // keys are exact texts

  std::string k;
  EXPECT_TRUE(operandKey(I(INT32_MIN), k));
  EXPECT_EQ(k, "-2147483648");
  EXPECT_FALSE(operandKey(makeRange(1, 2), k));
}

// A list, undefined or range key finds nothing even when creation is asked for. Removal by range
// overwrites the preset 9 with an invalid Operand and keeps the one entry, and a get with an
// invalid key yields Undefined.
TEST_F(Dicts, KeysOfOtherTypesFindNothing) {
  DicHead d;
  dictPut(d, "a", I(1));
  EXPECT_EQ(dictFind(d, L({S("a")}), true), nullptr);
  EXPECT_EQ(dictFind(d, makeUndefined(), true), nullptr);
  Operand v = I(9);
  dictRemove(d, makeRange(0, 1), v);
  EXPECT_TRUE(v.isInvalid());
  EXPECT_EQ(d.count(), 1);
  dictGet(d, Operand{}, v);
  EXPECT_EQ(v.type, ExprType::Undefined);
}

// Pops run from the end of insertion order, "a" then "b", so v ends with 1.
TEST_F(Dicts, KeysInOrderAndPopOfTheOnlyEntry) {
  DicHead d;
  dictPut(d, "b", I(1));
  dictPut(d, "a", I(2));
  Operand keys = makeList(dictKeys(d));
  EXPECT_EQ(exprToText(keys), "[b, a]");
  Operand v;
  dictPopLast(v, d);
  dictPopLast(v, d);
  EXPECT_EQ(v.num, 1);
  EXPECT_EQ(d.count(), 0);
  dictPopLast(v, d);  // empty: nothing to hand out
  EXPECT_TRUE(v.isInvalid());
}

// Dictionaries are equal when each key maps to an equal value, in any order. An Undefined or range
// value never compares equal, not even a dictionary with itself. Nested dictionaries compare by
// content, and "1" differs from 1.
TEST_F(Dicts, Equality) {
  Operand a = D({{"x", I(1)}, {"y", S("s")}, {"z", L({I(1), S("b")})}});
  Operand b = D({{"z", L({I(1), S("b")})}, {"y", S("s")}, {"x", I(1)}});
  EXPECT_TRUE(dictEqual(a.pobj->dict, b.pobj->dict));  // order does not matter
  dictPut(b.pobj->dict, "w", I(0));
  EXPECT_FALSE(dictEqual(a.pobj->dict, b.pobj->dict));

  Operand u1 = D({{"x", makeUndefined()}}), u2 = D({{"x", makeUndefined()}});
  EXPECT_FALSE(dictEqual(u1.pobj->dict, u2.pobj->dict));
  EXPECT_FALSE(exprEqual(u1, u1));
  Operand r1 = D({{"x", makeRange(1, 2)}}), r2 = D({{"x", makeRange(1, 2)}});
  EXPECT_FALSE(dictEqual(r1.pobj->dict, r2.pobj->dict));
  Operand n1 = D({{"x", D({{"a", I(1)}})}}), n2 = D({{"x", D({{"a", I(1)}})}});
  EXPECT_TRUE(exprEqual(n1, n2));
  Operand m1 = D({{"x", I(1)}}), m2 = D({{"y", I(1)}});
  EXPECT_FALSE(exprEqual(m1, m2));
  Operand s1 = D({{"x", S("1")}}), s2 = D({{"x", I(1)}});
  EXPECT_FALSE(exprEqual(s1, s2));
}

// Order comes from the first dictionary, followed by the new keys of the second. A shared key
// takes the second value, so "a" keeps first place but reads 9.
TEST_F(Dicts, UnionKeepsFirstPlacesAndTakesSecondValues) {
  Operand a = D({{"a", I(1)}, {"b", I(2)}});
  Operand b = D({{"c", I(3)}, {"a", I(9)}});
  Operand u = makeDict(dictUnion(a.pobj->dict, b.pobj->dict));
  EXPECT_EQ(exprToText(u), "{\"a\" : 9, \"b\" : 2, \"c\" : 3}");
}

// An entry counts as shared only if b has the same key with an equal value. "c" is 3 in a and 30
// in b, so it lands in the difference, while "b" and "d" match.
TEST_F(Dicts, DifferenceAndIntersectionCompareEntryByKeyAndValue) {
  Operand a = D({{"a", I(1)}, {"b", I(2)}, {"c", I(3)}, {"d", S("x")}});
  Operand b = D({{"b", I(2)}, {"c", I(30)}, {"z", I(3)}, {"d", S("x")}});
  EXPECT_EQ(exprToText(makeDict(dictDifference(a.pobj->dict, b.pobj->dict))),
            "{\"a\" : 1, \"c\" : 3}");
  EXPECT_EQ(exprToText(makeDict(dictIntersection(a.pobj->dict, b.pobj->dict))),
            "{\"b\" : 2, \"d\" : \"x\"}");

  // The same value under another key earlier in b does not hide the match.
  Operand y = D({{"y", I(1)}});
  Operand xy = D({{"x", I(1)}, {"y", I(1)}});
  EXPECT_EQ(exprToText(makeDict(dictDifference(y.pobj->dict, xy.pobj->dict))), "{}");
  EXPECT_EQ(exprToText(makeDict(dictIntersection(y.pobj->dict, xy.pobj->dict))), "{\"y\" : 1}");
}

// Key "10" is removed before the moves, so positions shift and at(10) holds "11" at the end. The
// moved-from head must read empty and find nothing.
TEST_F(Dicts, MovingAHeadCarriesItsIndex) {
  DicHead a;
  for (int i = 0; i < 50; ++i) dictPut(a, std::to_string(i), I(i));
  Operand out;
  dictRemove(a, I(10), out);
  DicHead b = std::move(a);
  EXPECT_EQ(a.count(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(a.find("11"), nullptr);
  EXPECT_EQ(b.count(), 49);
  ASSERT_NE(b.find("11"), nullptr);
  EXPECT_EQ(b.find("11")->num, 11);
  a = std::move(b);
  EXPECT_EQ(a.count(), 49);
  EXPECT_EQ(a.at(10).key, "11");
}

}  // namespace
}  // namespace zentril
