/*
 * Checks the evaluator case by case through EngineTest::eval, which reads a whole line as one
 * expression and returns its printed value. The tables cover arithmetic, comparisons, selectors,
 * literals and unary operators. The last tests check how errors and very deep nesting turn into
 * the printed value, which may be "inválido".
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace zentril {
namespace {

using EvalTest = EngineTest;

struct Case {
  const char* expr;
  const char* printed;
};

TEST_F(EvalTest, ArithmeticAndPrecedence) {
  // "2 ^ 3 ^ 2" giving 64 shows that ^ groups to the left, and "-2 ^ 2" giving 4 shows that unary
  // minus binds tighter. Division binds tighter than minus, so "-2147483647 - 1 / -1" is
  // -2147483647 - (-1) = -2147483646. Sums that overflow wrap around, but a power that overflows
  // is "inválido". A division by zero keeps the left operand. A string that reads as a number adds
  // as one, a leading blank included. Any other string, including one with a trailing blank, is
  // joined as text.
  const Case cases[] = {
      {"2 + 3 * 4 ^ 2", "50"},   {"2 ^ 3 ^ 2", "64"},     {"7 / 2", "3"},
      {"-7 % 2", "-1"},          {"5 / 0", "5"},          {"-2 ^ 2", "4"},
      {"2 ^ 30", "1073741824"},  {"2 ^ 31", "inválido"},  {"-2 ^ 31", "-2147483648"},
      {"1 ^ 2000000000", "1"},   {"5 ^ -1", "1"},         {"2147483647 + 1", "-2147483648"},
      {"-2147483647 - 1 / -1", "-2147483646"},            {"(-2147483647 - 1) / -1", "-2147483648"},
      {"(-2147483647 - 1) % -1", "0"},                    {"'10' + 5", "15"},
      {"'abc' + 5", "abc5"},     {"5 + 'abc'", "5abc"},   {"'abc' - 1", "inválido"},
      {"'$10' * 2", "32"},       {"' 7' + 1", "8"},       {"'7 ' + 1", "7 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.printed) << c.expr;
}

TEST_F(EvalTest, Comparisons) {
  // A number against a numeric string compares as numbers. Two strings that do not read as numbers
  // compare as text, so "a10" sorts before "a9". INDEFINIDO equals only itself and orders below
  // nothing. Lists compare for equality but not for order.
  const Case cases[] = {
      {"10 > '9'", "1"},          {"'abc' < 'abd'", "1"},      {"'10' < '9'", "0"},
      {"'a10' < 'a9'", "1"},      {"INDEFINIDO = INDEFINIDO", "1"},
      {"INDEFINIDO <> 1", "1"},   {"INDEFINIDO < 1", "0"},     {"[1, 2] = [1, 2]", "1"},
      {"[1, 2] < [1, 2]", "inválido"},                          {"{'a': 1} = {'a': 1}", "1"},
      {"1 = 1 E 2 = 2", "1"},     {"1 = 2 OU 1", "1"},        {"1 = 2 OU 0", "0"},
      {"'abab' *= 'ab'", "0"},    {"'abab' =* 'ab'", "1"},     {"'abab' *=* 'ba'", "1"},
      {"'abc' *=* ''", "0"},      {"[1, 2] =* []", "1"},       {"[1, 2, 3] *= [2, 3]", "1"},
      {"[1, 2] *= [1, 2, 3]", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.printed) << c.expr;
}

TEST_F(EvalTest, WordOperatorsOnlyAfterATruthValue) {
  // After a string, E is not an operator: the expression ends before it.
  EXPECT_EQ(eval("'a' E 1"), "a");
  // After a number, E is read as an operator, yet the printed result stays 1.
  EXPECT_EQ(eval("1 E 'x'"), "1");
}

TEST_F(EvalTest, SelectorsOnStringsListsAndDictionaries) {
  // Strings index from 1 and lists from 0. A reversed range reverses the result, and empty
  // brackets give the last element. A substring used as an index gives its position, or 0 when
  // absent. A list index past the end gives "indefinido". Keys after a dot are case-sensitive.
  const Case cases[] = {
      {"'hello'[1]", "h"},         {"'hello'[2..4]", "ell"},  {"'hello'[4..2]", "lle"},
      {"'hello'[]", "o"},          {"'hello'['lo']", "4"},   {"'hello'['xy']", "0"},
      {"'hello'[0, 9, 1]", "h"},   {"'hello'[-5..2]", "he"}, {"''[]", ""},
      {"[10, 20, 30][0]", "10"},   {"[10, 20, 30][5]", "indefinido"},
      {"[10, 20, 30][1..9]", "[20, 30]"},                    {"[10, 20, 30][2..0]", "[30, 20, 10]"},
      {"[10, 20, 30][]", "30"},    {"[10, 20, 30]['1']", "20"},
      {"[10, 20, 30][0, 2]", "[10, 30]"},                    {"[10, 20, 30][[0, 1]]", "[10, 20]"},
      {"{1: 'a', 2: 'b', 3: 'c'}[1..2]", "{\"1\" : \"a\", \"2\" : \"b\"}"},
      {"{'nome': 'Ana'}.nome", "Ana"},                       {"{'nome': 'Ana'}.Nome", "indefinido"},
      {"{'a': 1}[]", "indefinido"},
      {"{'a': {'b': 5}}.a.b", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.printed) << c.expr;
}

TEST_F(EvalTest, LiteralsAndUnaryOperators) {
  // An entry with no key takes the number after the previous key, or 0 at the start. A list used
  // as a key gives each of its elements the value. Unary - reverses, bars give length or absolute
  // value, and + and * fold a list into a sum or a product. > and < pick the largest and smallest.
  // "1..3" alone is a range, printed as "[1:3]", not a list.
  const Case cases[] = {
      {"[1..4]", "[1, 2, 3, 4]"},  {"[4..1]", "[4, 3, 2, 1]"},  {"[]", "[]"},
      {"[1, 'x', [2]]", "[1, x, [2]]"},
      {"{'a': 1, 2}", "{\"a\" : 1, \"0\" : 2}"},
      {"{5: 'x', 'y'}", "{\"5\" : \"x\", \"6\" : \"y\"}"},
      {"{[1, 2]: 0}", "{\"1\" : 0, \"2\" : 0}"},
      {"-[1, 2, 3, 4]", "[4, 3, 2, 1]"},                      {"-'abc'", "cba"},
      {"|-5|", "5"},               {"|[1, 2]|", "2"},          {"|'abc'|", "3"},
      {"+[1, 2, 3]", "6"},         {" *[2, 3, 4]", "24"},       {"+['a', 'b']", "ab"},
      {">['b', 'a']", "b"},        {"<[3, 1, 2]", "1"},        {"+[1, 'a']", "inválido"},
      {"1..3", "[1:3]"},           {"[1, 2] + [3]", "[1, 2, 3]"},
      {"[1, 2, 3] - [2]", "[1, 3]"},                           {"[1, 2, 3] * [2, 3, 4]", "[2, 3]"},
      {"{'a': 1} + {'b': 2}", "{\"a\" : 1, \"b\" : 2}"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.printed) << c.expr;
}

TEST_F(EvalTest, ErrorsYieldInvalid) {
  const Case cases[] = {
      {"(1", "1"},                 // reported, value kept
      {"NADA", "inválido"},        // not initialised
      {"NADA(1)", "indefinido"},   // undefined function
      {"ESCREVE", "inválido"},     // a command is not a variable
      {" * 3", "3"},              // a leading "*" would make the line a comment
      {"[1, 2", "[1, 2]"},
      {"|5", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.printed) << c.expr;
}

TEST_F(EvalTest, DeepNestingIsRefusedNotCrashed) {
  // Twenty thousand nested parentheses, or as many minus signs, must give "inválido" instead of
  // exhausting the stack.
  std::string deep(20000, '(');
  deep += "1";
  EXPECT_EQ(eval(deep), "inválido");
  std::string minus(20000, '-');
  EXPECT_EQ(eval(minus + "1"), "inválido");
  EXPECT_EQ(eval("1 + 1"), "2");  // and the evaluator is usable again
}

}  // namespace
}  // namespace zentril
