// The printed form of values.
#include <gtest/gtest.h>

#include "engine/values.h"
#include "value_helpers.h"

namespace zentril {
namespace {

using testing::D;
using testing::I;
using testing::L;
using testing::S;
using testing::withHole;

using ValuePrinting = testing::CountedTest;

// Each case is printed on its own. Strings print bare at the top level and inside lists, but as
// dictionary values they are quoted with inner double quotes doubled: `say "hi"` becomes `"say
// ""hi"""`. Keys keep their quotes unchanged, and a hole prints as `?`.
TEST_F(ValuePrinting, EveryKindOfValue) {
  struct Case {
    Operand value;
    std::string text;
  };
  const Case cases[] = {
      {Operand{}, "inv\xE1lido"},
      {makeUndefined(), "indefinido"},
      {I(0), "0"},
      {I(INT32_MIN), "-2147483648"},
      {makeRange(1, 3), "[1:3]"},
      {makeRange(-2, -5), "[-2:-5]"},
      {S("a \"b\""), "a \"b\""},
      {L({}), "[]"},
      {D({}), "{}"},
      {L({I(1), S("x"), L({I(2)})}), "[1, x, [2]]"},
      {withHole(L({I(1), I(2)}), 1), "[1, ?, 2]"},
      {D({{"a", S("x")}, {"b", I(1)}}), "{\"a\" : \"x\", \"b\" : 1}"},
      {D({{"q", S("say \"hi\"")}}), "{\"q\" : \"say \"\"hi\"\"\"}"},
      {D({{"k\"ey", I(1)}}), "{\"k\"ey\" : 1}"},  // keys are written unchanged
      {D({{"d", D({{"e", L({S("s"), makeRange(0, 1)})}})}, {"u", makeUndefined()}}),
       "{\"d\" : {\"e\" : [s, [0:1]]}, \"u\" : indefinido}"},
      {L({D({{"n", S("v\"")}}), makeUndefined()}), "[{\"n\" : \"v\"\"\"}, indefinido]"},
  };
  for (const Case& c : cases) EXPECT_EQ(exprToText(c.value), c.text);
}

// The text goes after what the string already holds; it does not replace it.
TEST_F(ValuePrinting, AppendingAddsToWhatIsThere) {
  std::string out = "v=";
  appendExprText(out, L({I(1)}));
  EXPECT_EQ(out, "v=[1]");
}

// A plain TEST with no counter fixture. Three double quotes around an `x` become six, and a single
// quote is left as it is.
TEST(QuoteDoubling, DoublesEveryDoubleQuoteOnly) {
  EXPECT_EQ(quoteDoubled(""), "");
  EXPECT_EQ(quoteDoubled("a'b"), "a'b");
  EXPECT_EQ(quoteDoubled("\"\"x\""), "\"\"\"\"x\"\"");
}

TEST_F(ValuePrinting, ASharedButAcyclicValueIsPrintedInFull) {
  Operand x = L({I(1)});
  // Only a real cycle prints as `...`. Meeting the same body twice on one path is printed in full
  // both times.
  Operand pair = L({x, x});  // the same list twice is no cycle
  EXPECT_EQ(exprToText(pair), "[[1], [1]]");
}

}  // namespace
}  // namespace zentril
