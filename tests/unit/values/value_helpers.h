// Small builders for value tests, and a fixture that fails a test whose
// values are not all released when it ends.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "engine/values.h"

namespace zentril::testing {

inline Operand L(std::initializer_list<Operand> items) {
  ListBody body;
  for (const Operand& v : items) body.emplace_back(v);
  return makeList(std::move(body));
}

inline Operand D(std::initializer_list<std::pair<std::string, Operand>> entries) {
  DicHead head;
  for (const auto& [k, v] : entries) dictPut(head, k, v);
  return makeDict(std::move(head));
}

inline Operand S(std::string text) { return makeStr(std::move(text)); }
inline Operand I(int32_t n) { return makeInt(n); }

// A list with a hole at position `hole`.
inline Operand withHole(Operand list, size_t hole) {
  list.pobj->list.insert(list.pobj->list.begin() + static_cast<std::ptrdiff_t>(hole), ListSlot());
  return list;
}

class CountedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dict0_ = dictNodeCount;
    list0_ = listNodeCount;
    obj0_ = objNodeCount;
  }
  void TearDown() override {
    EXPECT_EQ(dictNodeCount, dict0_) << "dictionary entries left alive";
    EXPECT_EQ(listNodeCount, list0_) << "list elements left alive";
    EXPECT_EQ(objNodeCount, obj0_) << "bodies left alive";
  }

 private:
  int32_t dict0_ = 0, list0_ = 0, obj0_ = 0;
};

}  // namespace zentril::testing
