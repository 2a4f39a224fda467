#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine/varref.h"

namespace zentril {
namespace {

using RunTest = EngineTest;

TEST_F(RunTest, AssignmentsThroughSelectors) {
  ASSERT_TRUE(run({"X := 'casa'", "X[1] := 'C'", "$A := X", "X[2..3] := 'ooo'", "$B := X", "X[] := 33", "$C := X"}));
  EXPECT_EQ(var("$A"), "Casa");
  EXPECT_EQ(var("$B"), "Coooa");
  EXPECT_EQ(var("$C"), "Coooa!");
  ASSERT_TRUE(run({"L := [1, 2, 3]", "L[1] := 9", "L[7] := 4", "L[] := 5", "$L := L"}));
  EXPECT_EQ(var("$L"), "[1, 9, 3, 4, 5]");
  ASSERT_TRUE(run({"L := [0, 1, 2, 3]", "L[1..1] := ['a', 'b', 'c']", "$S1 := DUPLICA(L)",
                   "L := [0, 1, 2, 3]", "L[0..2] := []", "$S2 := L",
                   "L := [0, 1, 2, 3]", "L[3..1] := ['x', 'y', 'z']", "$S3 := L"}));
  EXPECT_EQ(var("$S1"), "[0, a, b, c, 2, 3]");
  EXPECT_EQ(var("$S2"), "[3]");
  EXPECT_EQ(var("$S3"), "[0, z, y, x]");
}

TEST_F(RunTest, StringsAreValuesListsAreShared) {
  ASSERT_TRUE(run({"X := 'abc'", "Y := X", "X[1] := 'z'", "$X := X", "$Y := Y",
                   "L := [1]", "M := L", "L[] := 2", "$M := M"}));
  EXPECT_EQ(var("$X"), "zbc");
  EXPECT_EQ(var("$Y"), "abc");
  EXPECT_EQ(var("$M"), "[1, 2]");
}

TEST_F(RunTest, FailedStoresReportAndStop) {
  EXPECT_FALSE(run({"X := 'casa'", "X[9] := 'z'"}));
  EXPECT_FALSE(run({"D := {}", "D.a.b := 1"}));
  EXPECT_FALSE(run({"Y.campo := 1"}));
  EXPECT_FALSE(run({"PARA I EM [1, 2, 3]", "I := 5", "FIM PARA"}));
}

TEST_F(RunTest, SelfContainingListDoesNotCrash) {
  ASSERT_TRUE(run({"L := [1]", "L[] := L", "$T := TAMANHO(L)", "$S := L = L"}));
  EXPECT_EQ(var("$T"), "2");
}

TEST_F(RunTest, RecursionAndLocalsPerActivation) {
  ASSERT_TRUE(run({"FUNCAO FAT(N)", "SE N <= 1 ENTAO RETORNA 1", "RETORNA N * FAT(N - 1)", "FIM FUNCAO",
                   "$F := FAT(10)"}));
  EXPECT_EQ(var("$F"), "3628800");
  ASSERT_TRUE(run({"FUNCAO F(A, B)", "RETORNA TIPO(B)", "FIM FUNCAO", "$T := F(1)"}));
  EXPECT_EQ(var("$T"), "indefinido");
}

TEST_F(RunTest, RunawayRecursionEndsWithStackOverflowNotACrash) {
  EXPECT_FALSE(run({"FUNCAO F(N)", "RETORNA F(N + 1) + 1", "FIM FUNCAO", "X := F(1)"}));
  EXPECT_EQ(execTop, 0);
}

TEST_F(RunTest, NodeCountersReturnAfterARun) {
  const int32_t objs = objNodeCount, lists = listNodeCount, dicts = dictNodeCount;
  ASSERT_TRUE(run({"FUNCAO F(X): L := [X, X]", "RETORNA {'a': L}", "FIM FUNCAO", "Y := F('z')", "Z := Y.a"}));
  EXPECT_EQ(objNodeCount, objs);
  EXPECT_EQ(listNodeCount, lists);
  EXPECT_EQ(dictNodeCount, dicts);
}

}  // namespace
}  // namespace zentril
