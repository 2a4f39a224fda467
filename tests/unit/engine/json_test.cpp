// The direct reader of plain JSON against the evaluator it stands in for:
// every text it takes must give the very value the evaluator gives, and
// every text it declines is left whole to the evaluator.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "engine/json.h"
#include "engine/jsonparse.h"
#include "tests/unit/engine/engine_fixture.h"

namespace zentril {
namespace {

class PlainJsonTest : public EngineTest {};

TEST_F(PlainJsonTest, GivesWhatTheEvaluatorGives) {
  const char* texts[] = {
      "[]",
      "{}",
      "  [1, -2, 007, 123456789]  ",
      "[\"a\", 'b', \"say \"\"hi\"\"\", 'it''s', \"\", '\"']",
      "{\"a\": 1, \"b\": [1, {\"c\": \"x\"}], \"a\": 3}",  // a repeated key keeps its place
      "{'1': 'one', \"01\": [], \"\": {}}",
      "\t[\r[ [ ] ] ,\r\n[{\"k\" :\"v\"} ] ]",
      "[\"\xE9t\xE9 [}\", \"{\"]",
  };
  for (const char* text : texts) {
    Operand fast;
    ASSERT_TRUE(parsePlainJson(text, fast)) << text;
    std::string line = text;
    for (char& c : line)
      if (c == '\n') c = ' ';  // as the reading collects it
    EXPECT_EQ(Cp1252ToUtf8(exprToText(fast)), eval(Cp1252ToUtf8(line))) << text;
    // The structure, not only the printed form: nested strings and numbers.
    Operand slow;
    setLineText(0, line);
    nextToken();
    evalExpr(slow);
    EXPECT_TRUE(exprEqual(fast, slow)) << text;
  }
}

// Texts strung together from JSON's pieces and a few foreign ones, most of
// them malformed: wherever the direct reader takes one, the evaluator must
// give the same value.
TEST_F(PlainJsonTest, AgreesWithTheEvaluatorOnRandomTexts) {
  const char* pieces[] = {"[", "]", "{", "}", ",", ":", " ", "\r", "1", "-2", "30", "'a'", "\"b\"",
                          "'it''s'", "\"\"", "x", ".", "+", "\"k\":", "'k' :"};
  std::mt19937 random(1234);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
    Operand fast;
    if (!parsePlainJson(text, fast)) continue;
    ++taken;
    setLineText(0, text);
    nextToken();
    Operand slow;
    evalExpr(slow);
    ASSERT_TRUE(exprEqual(fast, slow)) << text;
  }
  EXPECT_GT(taken, 100);  // the pieces do make readable texts
}

TEST_F(PlainJsonTest, LeavesEverythingElseToTheEvaluator) {
  const char* texts[] = {
      "true",           "[1, null]",      "[1.5]",          "[1..3]",     "[1] + [2]",   "{\"a\" 1}",
      "{1: 2}",         "[1, 2",          "['open]",        "[1,]",       "[,1]",        "-'a'",
      "1234567890",     "[1] x",          "* [1]",          "[1] // c",   "{'a': 1,}",   "[- 1]",
      "",               "   ",            "['a'[0]]",       "[1 2]",      "[\"a\" \"b\"]",
  };
  for (const char* text : texts) {
    Operand out = makeInt(7);
    EXPECT_FALSE(parsePlainJson(text, out)) << text;
    EXPECT_TRUE(out.isInt() && out.num == 7) << text;  // untouched
  }
  std::string deep(300, '[');
  deep += std::string(300, ']');
  Operand out;
  EXPECT_FALSE(parsePlainJson(deep, out));
}

TEST_F(PlainJsonTest, WholeTextReadingStopsAtAStrayCloserAndAtAZeroByte) {
  Operand e;
  readJsonText("[1, [2]]] [3]", e);  // the stray closer is reported and ends the text
  EXPECT_EQ(exprToText(e), "[1, [2]]");
  readJsonText(std::string("[4]\0[5]", 7), e);
  EXPECT_EQ(exprToText(e), "[4]");
  readJsonText("['a\nb']", e);  // a line feed is a blank, also inside a string
  EXPECT_EQ(exprToText(e), "[a b]");
  readJsonText("[1..3,\n'a\nb']", e);  // declined by the direct reader: evaluated
  EXPECT_EQ(exprToText(e), "[1, 2, 3, a b]");
}

}  // namespace
}  // namespace zentril
