#include <gtest/gtest.h>

#include "console/crt.h"
#include "engine_fixture.h"
#include "engine/cycles.h"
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

// A valid value whose store is refused (a missing index, a running loop's
// variable) is reported; the target stays as it was and the script goes on.
TEST_F(RunTest, RefusedStoresReportAndTheScriptGoesOn) {
  const struct {
    std::vector<std::string> lines;
    const char* name;
    const char* value;
  } cases[] = {
      {{"X := 'casa'", "X[9] := 'z'", "$V := X"}, "$V", "casa"},
      {{"X := 'casa'", "SEJA X[9] 'z'", "$V := X"}, "$V", "casa"},
      {{"D := {}", "D.a.b := 1", "$V := TAMANHO(D)"}, "$V", "0"},
      {{"Y.campo := 1", "$V := 7"}, "$V", "7"},
      {{"$V := 0", "PARA I EM [1, 2, 3]", "I := 5", "SOMA $V I", "FIM PARA"}, "$V", "6"},
      {{"$V := 0", "PARA I DE 1 A 3", "SEJA I 5", "SOMA $V I", "FIM PARA"}, "$V", "6"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_TRUE(run(c.lines)) << c.lines[1];
    EXPECT_EQ(var(c.name), c.value) << c.lines[1];
  }
}

// A range that would make tens of millions of list elements or dictionary
// entries is refused as memory exhaustion, whether read, written in a list
// literal or stored into; the target keeps its contents.
TEST_F(RunTest, HugeRangesAreRefusedAsMemoryExhaustion) {
  const struct {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"$V := $D[1..60000000]", "$V", "inválido"},
      {"$V := $D[60000000..1]", "$V", "inválido"},
      {"$V := $D[1..3, 1..60000000]", "$V", "inválido"},
      {"$V := [1..70000000]", "$V", "inválido"},
      {"$D[1..60000000] := 0", "$D", "{\"5\" : \"x\"}"},
      {"$D[1..60000000].x := 0", "$D", "{\"5\" : \"x\"}"},
      {"$L[0..100000000] := 0", "$L", "[1, 2]"},
  };
  for (const auto& c : cases) {
    SetUp();
    ClrScr();
    run({"$D := {5: 'x'}", "$L := [1, 2]", c.line});
    EXPECT_NE(ScreenDumpText().find("Memória insuficiente"), std::string::npos) << c.line;
    EXPECT_EQ(var(c.name), c.value) << c.line;
  }
  // Ranges of ordinary size still read, build and store.
  ASSERT_TRUE(run({"D := {2: 'b'}", "$A := D[3..1]", "D[4..5] := 0", "$B := D", "$C := [3..1]"}));
  EXPECT_EQ(var("$A"), "{\"3\" : indefinido, \"2\" : \"b\", \"1\" : indefinido}");
  EXPECT_EQ(var("$B"), "{\"2\" : \"b\", \"4\" : 0, \"5\" : 0}");
  EXPECT_EQ(var("$C"), "[3, 2, 1]");
}

// An invalid value is still refused with a failure: nothing sensible could
// be stored.
TEST_F(RunTest, InvalidValueEndsTheRun) {
  EXPECT_FALSE(run({"$X := 1", "$X := NADA + 1", "$X := 2"}));
  EXPECT_EQ(var("$X"), "1");
}

// The driver announces a failure again only when nothing has told it.
TEST_F(RunTest, FailuresKnowTheyWereReported) {
  const std::vector<std::vector<std::string>> failing = {
      {"ESCREVE 1", "ESCRVE 2"},       // an unknown command word
      {"ESCREVE 1", "5"},              // a line that is only an expression
      {"SE 1", "SENAO X", "FIM SE"},   // text after SENAO (structure check)
  };
  for (const auto& lines : failing) {
    const RunResult r = runScriptLines(lines);
    EXPECT_NE(r.outcome, 0) << lines[1];
    EXPECT_EQ(r.errorLine, 2) << lines[1];
    EXPECT_TRUE(r.reported) << lines[1];
  }
}

TEST_F(RunTest, QuebraLeavesEveryKindOfLoop) {
  ASSERT_TRUE(run({"N := 0", "ENQUANTO 1", "N := N + 1", "SE N > 2 ENTAO QUEBRA", "FIM ENQUANTO", "$N := N"}));
  EXPECT_EQ(var("$N"), "3");
  ASSERT_TRUE(run({"REPETE R 9", "SE R = 4 ENTAO QUEBRA", "FIM REPETE", "$R := R"}));
  EXPECT_EQ(var("$R"), "4");
  ASSERT_TRUE(run({"PARA I DE 1 A 9", "SE I = 2 ENTAO QUEBRA", "FIM PARA", "$I := TIPO(I)"}));
  EXPECT_EQ(var("$I"), "indefinido");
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

// A thousand unclosed parentheses are one fault, said once, in a typed
// line as in a script; the same fault typed again is said again.
TEST_F(RunTest, OneFaultIsOneMessageInATypedLineToo) {
  const std::string line = "X := " + std::string(1000, '(') + "1";
  ::testing::internal::CaptureStdout();
  execInteractiveSafe(line);
  execInteractiveSafe(line);
  run({line});
  const std::string out = ::testing::internal::GetCapturedStdout();
  size_t said = 0;
  for (size_t at = out.find("Faltou fechar par"); at != std::string::npos; at = out.find("Faltou fechar par", at + 1))
    ++said;
  EXPECT_EQ(said, 3u) << out.substr(0, 300);
}

// Containers that hold each other are given back while a loop makes them
// (memory stays flat) and when the run ends; those still reachable from a
// variable survive every collection unchanged.
TEST_F(RunTest, CyclesAreReclaimedAndReachableOnesKept) {
  const size_t before = liveContainers();
  const int32_t objs = objNodeCount;
  resetContainerPeak();
  ASSERT_TRUE(run({"KEEP := [7]", "KEEP[] := KEEP",
                   "PARA I DE 1 A 60000",
                   "  L := [I]", "  L[] := L",
                   "  D := {'n': I}", "  D.eu := D", "  D.l := L", "  E := {'d': D}", "  D.e := E",
                   "FIM PARA",
                   "$K := KEEP[1][1][1][0]", "$L := L[1][1][0]", "$D := D.e.d.l[0]"}));
  EXPECT_EQ(var("$K"), "7");
  EXPECT_EQ(var("$L"), "60000");
  EXPECT_EQ(var("$D"), "60000");
  EXPECT_LT(peakContainers(), before + 20000);  // 180,000 were made
  EXPECT_EQ(liveContainers(), before);
  EXPECT_EQ(objNodeCount, objs);
}

// Cycles made inside a function are reclaimed after it returns; a cycle
// returned to the caller lives on.
TEST_F(RunTest, CyclesMadeInAFunctionAndReturnedSurvive) {
  const size_t before = liveContainers();
  ASSERT_TRUE(run({"FUNCAO F(N)", "  PARA I DE 1 A N", "    T := [I]", "    T[] := T", "  FIM PARA", "  RETORNA T",
                   "FIM FUNCAO",
                   "PARA J DE 1 A 3", "  R := F(5000)", "FIM PARA", "$R := R[1][1][0]"}));
  EXPECT_EQ(var("$R"), "5000");
  EXPECT_EQ(liveContainers(), before);
}

// A function that runs long is collected between its own lines: what it
// made and let go is freed while it runs; what the caller's half-done line
// holds, and what the function returns, lives on. When the function leaves
// an older cycle unreachable, nothing is freed under the caller's line: it
// all goes when the run ends.
TEST_F(RunTest, CyclesAreReclaimedWhileALongFunctionRuns) {
  const std::vector<std::string> function = {"FUNCAO F(N, SOLTA)", "  SE SOLTA ENTAO VELHO := 0",
                                             "  PARA I DE 1 A N",  "    T := [I]",
                                             "    T[] := T",       "  FIM PARA",
                                             "  RETORNA T",        "FIM FUNCAO"};
  const struct {
    const char* call;
    bool flat;  // whether memory stays flat while F runs
  } cases[] = {
      {"R := [VELHO, F(60000, 0)]", true},
      {"R := [VELHO[1][0], F(60000, 1)]", false},
  };
  for (const auto& c : cases) {
    const size_t before = liveContainers();
    resetContainerPeak();
    std::vector<std::string> lines = function;
    for (const char* line : {"VELHO := [5]", "VELHO[] := VELHO", c.call, "$R := R[1][1][1][0]"}) lines.push_back(line);
    ASSERT_TRUE(run(lines)) << c.call;
    EXPECT_EQ(var("$R"), "60000") << c.call;
    if (c.flat) {
      EXPECT_LT(peakContainers(), before + 20000) << c.call;  // 60,000 were made
    }
    EXPECT_EQ(liveContainers(), before) << c.call;
  }
}

}  // namespace
}  // namespace zentril
