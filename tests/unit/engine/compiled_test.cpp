// Expressions evaluated from their per-line tree must give exactly what the
// token walk gives: the value, the messages (in order) and the token where
// the expression stops.
#include <gtest/gtest.h>

#include "console/crt.h"
#include "engine/compiled.h"
#include "engine_fixture.h"

namespace zentril {
namespace {

struct Outcome {
  std::string value;
  std::string screen;
  int32_t stop;
};

class CompiledTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(run({"$N := 7", "$S := 'abc'", "$Z := 0", "$L := [1, 2]"}));
  }

  Outcome evaluate(const std::string& utf8, bool tree) {
    ClrScr();
    beginLineReports();  // each evaluation says its messages, as a typed line would
    curScript = 0;
    storeLine0(0, Utf8ToCp1252(utf8));
    pointLexerAt(0, 0);
    nextToken();
    Operand e;
    if (tree) {
      EXPECT_TRUE(evalCompiled(e)) << utf8 << " has no tree";
    } else {
      evalLevel(e, 1);
    }
    return {Cp1252ToUtf8(exprToText(e)), ScreenDumpText(), tok.index};
  }
};

TEST_F(CompiledTest, TreesAgreeWithTheTokenWalk) {
  const char* cases[] = {
      "1 + 2 * 3",         "$N * $N - $N / 2 % 3", "-$N ^ 2",           "2 ^ 3 ^ 2",
      "1 < 2 < 3",         "$S + 1 + 2",           "$S * 2",            "5 / $Z",
      "2 ^ 31",            "NADA + 1",             "ESCREVE + 1",       "$L + $L",
      "'ab' *=* 'b', 9",   "($N + 1) * 2 ]",       "1 .. 5",            "$S = 'abc' 'x'",
      "-(-(-$N))",         "$L - $L",         "'10' + 5 > 14",     "1 | 2",
      // selections and a call of an undefined function have trees too
      "$L[0]",             "$S.x",            "$L[0, 1] + 1",      "'abc'[1..2]",
      "($L)[5]",           "$N[0]",           "F(1)",              "F(1, $N + 1,) + 2",
  };
  for (const char* c : cases) {
    const Outcome walk = evaluate(c, false);
    const Outcome tree = evaluate(c, true);
    EXPECT_EQ(tree.value, walk.value) << c;
    EXPECT_EQ(tree.screen, walk.screen) << c;
    EXPECT_EQ(tree.stop, walk.stop) << c;
  }
}

TEST_F(CompiledTest, ShapesThatDependOnValuesAreWalked) {
  const char* cases[] = {"1 E 0", "TAMANHO($S)", "[1, 2]", "{}", "|$N|", "+$L", "$L[1 E 0]", "F(1 2)"};
  for (const char* c : cases) {
    curScript = 0;
    storeLine0(0, Utf8ToCp1252(c));
    pointLexerAt(0, 0);
    nextToken();
    const int32_t before = tok.index;
    Operand e;
    EXPECT_FALSE(evalCompiled(e)) << c;
    EXPECT_EQ(tok.index, before) << c;
  }
}

// A flat chain is as tall as it is long: one of a few hundred thousand terms
// must neither overflow the stack nor change what it computes (the terms
// associate to the left).
TEST_F(CompiledTest, LongChainsGiveTheirValueWithoutExhaustingTheStack) {
  const struct {
    const char* first;
    const char* next;
    const char* value;
  } cases[] = {
      {"1", " + 1", "300000"},
      {"1000000", " - 1", "700001"},
      {"$N", " * 1 + $N", "2100000"},
  };
  for (const auto& c : cases) {
    std::string line = "$V := " + std::string(c.first);
    for (int k = 1; k < 300000; ++k) line += c.next;
    ASSERT_TRUE(run({line})) << c.next;
    EXPECT_EQ(var("$V"), c.value) << c.next;
  }
}

TEST_F(CompiledTest, ANameThatBecomesAFunctionIsWalked) {
  // The tree of this line was made while X was a variable.
  ASSERT_TRUE(run({"X := 1", "Y := X + 1", "$Y := Y"}));
  EXPECT_EQ(var("$Y"), "2");
  ASSERT_TRUE(run({"FUNCAO X(A)", "RETORNA 40", "FIM FUNCAO", "Y := X (2) + 2", "$Y := Y"}));
  EXPECT_EQ(var("$Y"), "42");
}

}  // namespace
}  // namespace zentril
