// Expression evaluation by precedence climbing over seven levels:
//   0 ".."   1 OU   2 E   3 comparisons   4 + -   5 * / %   6 ^   7 primary
// Values are computed while parsing; nothing is built in between. In skip
// mode (the structure check) the same parse runs without applying operators
// or calling functions.
#include "engine/eval.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "engine/calls.h"
#include "engine/compiled.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "platform/stack.h"

namespace zentril {

namespace {

// evalLevel stops right after the primary when asked for this level or higher. It is also the
// first ceiling, so every operator level from 0 to 6 may follow the first operand.
constexpr int kPrimaryLevel = 7;
// Nesting deeper than the machine stack allows (parentheses, unary
// operators, literals, calls) is refused instead of crashing.
constexpr size_t kStackReserve = 256 * 1024;
// Bound for recursion over values that are not code (keys of keys).
constexpr int kMaxNesting = 1000;
// Values beyond these sizes count as memory exhaustion: the machine would
// otherwise be brought to its knees by one line such as [1..2000000000].
// A dictionary entry (key text, hash place, value) weighs about four list
// elements, so fewer of them fit in the same few gigabytes.
constexpr int64_t kMaxRangeElements = 64 * 1024 * 1024;
// A quarter of the element bound: 67,108,864 / 4 = 16,777,216 dictionary entries.
constexpr int64_t kMaxRangeEntries = kMaxRangeElements / 4;
// 512 MiB; addOp checks the joined size against this bound before it builds any text.
constexpr size_t kMaxTextBytes = size_t{512} * 1024 * 1024;
// State shared by evalPrimary and its Leave guard. nesting counts the primaries now open.
// nestingReported is set after the one "too deeply nested" message. reportBeforeNesting holds the
// reportErrors value to put back when the outermost primary unwinds.
int nesting = 0;
bool nestingReported = false;
bool reportBeforeNesting = true;

// The value cell of the variable the running statement assigns to, installed and restored by
// AssignTarget. addOp compares it with a string's holder to decide whether it may append in place.
const Operand* currentTarget = nullptr;


}  // namespace

// Maps each binary operator code to its precedence level. Any other code gives -1, which evalLevel
// treats as lying below every level, so the expression ends at that token.
int levelOf(uint8_t op) {
  switch (op) {
    case OpRange: return 0;
    case OpOr: return 1;
    case OpAnd: return 2;
    case OpEq: case OpNe: case OpGt: case OpGe: case OpLt: case OpLe:
    case OpContains: case OpStarts: case OpEnds: return 3;
    case OpAdd: case OpSub: return 4;
    case OpMul: case OpDiv: case OpMod: return 5;
    case OpPow: return 6;
    default: return -1;
  }
}

namespace {

// ".." (level 0) and the comparisons (level 3) do not chain. After "1 < 2", the ceiling drops to
// 3, so a second "<" is left unconsumed for the caller.
bool levelRepeats(int level) { return level != 0 && level != 3; }

// E and OU are plain identifiers to the lexer. They count as operators only while messages are off
// (skip walks) or when the left value is the integer 0 or 1. With messages on, "5 E 1" therefore
// ends the expression before E.
uint8_t currentOpCode(const Operand& left) {
  if (tok.kind == TokenKind::Operator) return tok.op;
  if (tok.kind == TokenKind::Ident && (tok.text == "E" || tok.text == "OU")) {
    if (!reportErrors || (left.type == ExprType::Integer && (left.num == 0 || left.num == 1)))
      return tok.text == "E" ? OpAnd : OpOr;
  }
  return OpNone;
}

// The arithmetic is done in unsigned types, so overflow wraps modulo 2^32 instead of being signed
// overflow. For example, wrapAdd(2147483647, 1) gives -2147483648.
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Negation wraps too: wrapNeg(-2147483648) is -2147483648 again.
int32_t wrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Integers as they are; a String through its whole-number reading.
bool numeric(const Operand& v, int32_t& out) {
  if (v.type == ExprType::Integer) {
    out = v.num;
    return true;
  }
  // A string that textToInt does not accept gives false. Callers then fall back to comparing text
  // or to a cleared result.
  if (v.type == ExprType::String) return textToInt(v.str(), out);
  return false;
}

// Normalises std::string::compare, a byte-wise comparison, to -1, 0 or 1 so that orderingResult
// can use it.
int compareText(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareInt(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Turns a three-way result into the truth of the operator. The default branch serves OpLe and any
// other code passed in.
bool orderingResult(uint8_t op, int c) {
  switch (op) {
    case OpEq: return c == 0;
    case OpNe: return c != 0;
    case OpGt: return c > 0;
    case OpGe: return c >= 0;
    case OpLt: return c < 0;
    default: return c <= 0;  // OpLe
  }
}

bool isValueType(ExprType t) {
  return t == ExprType::Integer || t == ExprType::String || t == ExprType::Dictionary ||
         t == ExprType::List;
}

// Comparison rules, in order: two undefined values are equal; undefined against a value is only
// "different"; two lists or two dictionaries support only equal and not-equal, compared by
// content; integers and strings compare as numbers when the string reads as a whole number,
// otherwise as text. Any other pairing clears e.
void compareOp(uint8_t op, Operand& e, const Operand& r) {
  const ExprType lt = e.type, rt = r.type;
  int c = 0;
  if (lt == ExprType::Undefined && rt == ExprType::Undefined) {
    // Both undefined count as equal, so =, >= and <= are true and the rest are false.
    intExpr(e, (op == OpEq || op == OpGe || op == OpLe) ? 1 : 0);
    return;
  }
  if ((lt == ExprType::Undefined && isValueType(rt)) || (rt == ExprType::Undefined && isValueType(lt))) {
    intExpr(e, op == OpNe ? 1 : 0);
    return;
  }
  if ((lt == ExprType::Dictionary && rt == ExprType::Dictionary) ||
      (lt == ExprType::List && rt == ExprType::List)) {
    if (op != OpEq && op != OpNe) {
      clearExpr(e);
      return;
    }
    const bool eq = lt == ExprType::List ? listEqual(e.pobj->list, r.pobj->list)
                                         : dictEqual(e.pobj->dict, r.pobj->dict);
    intExpr(e, (op == OpEq) == eq ? 1 : 0);
    return;
  }
  int32_t a = 0, b = 0;
  if (lt == ExprType::Integer && rt == ExprType::Integer) {
    c = compareInt(e.num, r.num);
  } else if (lt == ExprType::Integer && rt == ExprType::String) {
    // Example: 10 against "9" compares 10 with 9 as numbers. 10 against "9a" compares the texts
    // "10" and "9a", and '1' < '9' makes 10 the smaller.
    c = numeric(r, b) ? compareInt(e.num, b) : compareText(std::to_string(e.num), r.str());
  } else if (lt == ExprType::String && rt == ExprType::Integer) {
    c = numeric(e, a) ? compareInt(a, r.num) : compareText(e.str(), std::to_string(r.num));
  } else if (lt == ExprType::String && rt == ExprType::String) {
    // Two strings compare as numbers only when both read as whole numbers. "10" > "9" holds, but
    // "10" against "9x" is compared as text.
    c = (numeric(e, a) && numeric(r, b)) ? compareInt(a, b) : compareText(e.str(), r.str());
  } else {
    clearExpr(e);
    return;
  }
  intExpr(e, orderingResult(op, c) ? 1 : 0);
}

// Works on strings or on lists and clears e for any other pairing.
void containsOp(uint8_t op, Operand& e, const Operand& r) {
  bool result = false;
  if (e.type == ExprType::String && r.type == ExprType::String) {
    const std::string& l = e.str();
    const std::string& n = r.str();
    const size_t found = n.empty() ? std::string::npos : l.find(n);
    // p is the 1-based position of the first occurrence, or 0 when it is absent. An empty needle
    // is treated as absent, so it is never contained.
    const size_t p = found == std::string::npos ? 0 : found + 1;
    if (op == OpContains) result = p != 0;
    else if (op == OpStarts) result = p == 1;
    else result = p != 0 && p == l.size() - n.size() + 1;
  } else if (e.type == ExprType::List && r.type == ExprType::List) {
    // q is used as an index into the left list where the right list was found, negative when it
    // was not found. "Starts" requires index 0.
    const int32_t q = listFindSublist(r.pobj->list, e.pobj->list);
    const int32_t cl = listCount(e.pobj->list), cr = listCount(r.pobj->list);
    if (op == OpContains) result = q >= 0;
    else if (op == OpStarts) result = q == 0;
    else result = cl >= cr && q == cl - cr;
  } else {
    clearExpr(e);
    return;
  }
  intExpr(e, result ? 1 : 0);
}

// atLineEnd is true when the right operand ended the line. It allows the in-place append below.
void addOp(Operand& e, const Operand& r, bool atLineEnd) {
  const ExprType lt = e.type, rt = r.type;
  // Two integers add with wraparound and keep e's type.
  if (lt == ExprType::Integer && rt == ExprType::Integer) {
    e.num = wrapAdd(e.num, r.num);
    return;
  }
  const bool lText = lt == ExprType::Integer || lt == ExprType::String;
  const bool rText = rt == ExprType::Integer || rt == ExprType::String;
  if (lText && rText) {
    int32_t a = 0, b = 0;
    // Mixed or string operands add as numbers when both read as whole numbers: "1" + 2 gives 3.
    // Otherwise they join as text: "a" + 2 gives "a2".
    if (numeric(e, a) && numeric(r, b)) {
      intExpr(e, wrapAdd(a, b));
      return;
    }
    // An integer's size is estimated at 11 characters, the length of "-2147483648", the longest
    // int32 in decimal.
    const size_t leftSize = lt == ExprType::String ? e.str().size() : 11;
    const size_t rightSize = rt == ExprType::String ? r.str().size() : 11;
    if (leftSize + rightSize > kMaxTextBytes) {
      scriptError(W("Memória insuficiente"));
      clearExpr(e);
      return;
    }
    // Joining: append in place when this value is the only holder, or when
    // the other holder is the variable this statement overwrites with the
    // result (the add ends the statement, so nothing reads the old text).
    const bool sole = lt == ExprType::String &&
                      (e.pobj->nref == 1 || (currentTarget && e.pobj->nref == 2 &&
                                             currentTarget->pobj.get() == e.pobj.get() && atLineEnd));
    if (sole) {
      if (rt == ExprType::String)
        e.str() += r.str();
      else
        e.str() += std::to_string(r.num);
      return;
    }
    // Otherwise a new string is built, so other holders of the old text see no change.
    std::string text = lt == ExprType::String ? e.str() : std::to_string(e.num);
    text += rt == ExprType::String ? r.str() : std::to_string(r.num);
    strExpr(e, std::move(text));
    return;
  }
  // Two dictionaries give their union and two lists their concatenation; any other mix clears e.
  if (lt == ExprType::Dictionary && rt == ExprType::Dictionary) {
    dictExpr(e, dictUnion(e.pobj->dict, r.pobj->dict));
  } else if (lt == ExprType::List && rt == ExprType::List) {
    listExpr(e, listConcat(e.pobj->list, r.pobj->list));
  } else {
    clearExpr(e);
  }
}

// Between two dictionaries or two lists, - is the difference and * the intersection. Everything
// else is numeric, with strings read as whole numbers; an operand that is not numeric clears e.
void arithmeticOp(uint8_t op, Operand& e, const Operand& r) {
  const ExprType lt = e.type, rt = r.type;
  if (lt == ExprType::Dictionary && rt == ExprType::Dictionary && (op == OpSub || op == OpMul)) {
    dictExpr(e, op == OpSub ? dictDifference(e.pobj->dict, r.pobj->dict)
                            : dictIntersection(e.pobj->dict, r.pobj->dict));
    return;
  }
  if (lt == ExprType::List && rt == ExprType::List && (op == OpSub || op == OpMul)) {
    listExpr(e, op == OpSub ? listDifference(e.pobj->list, r.pobj->list)
                            : listIntersection(e.pobj->list, r.pobj->list));
    return;
  }
  int32_t a = 0, b = 0;
  if (!numeric(e, a) || !numeric(r, b)) {
    clearExpr(e);
    return;
  }
  switch (op) {
    case OpSub: intExpr(e, wrapSub(a, b)); return;
    case OpMul: intExpr(e, wrapMul(a, b)); return;
    case OpDiv:
    case OpMod:
      // After the message the divisor becomes 1, so 7 / 0 gives 7 and 7 % 0 gives 0, and
      // evaluation continues.
      if (b == 0) {
        scriptError(W("Divisão por ZERO evitada"));
        b = 1;
      }
      if (b == -1) {
        // -2147483648 / -1 wraps like the other operators; the remainder is 0.
        intExpr(e, op == OpDiv ? wrapNeg(a) : 0);
      } else {
        intExpr(e, op == OpDiv ? a / b : a % b);
      }
      return;
    case OpPow: {
      // Any non-positive exponent gives 1, so 2 ^ -1 and 0 ^ 0 are both 1. A base of 1 gives 1 at
      // once.
      if (b <= 0 || a == 1) {
        intExpr(e, 1);
        return;
      }
      // Bases 0 and -1 are settled without the loop: (-1) ^ 3 is -1 and (-1) ^ 4 is 1.
      if (a == 0 || a == -1) {
        intExpr(e, a == 0 ? 0 : (b % 2 ? -1 : 1));
        return;
      }
      // The product is kept in 64 bits and checked after every step. An int32 times an in-range
      // product always fits in int64, so the check is exact. For example, 2 ^ 30 passes, and 2 ^
      // 31 reaches 2147483648 and is refused.
      int64_t p = 1;
      for (int32_t i = 0; i < b; ++i) {
        p *= a;
        if (p > std::numeric_limits<int32_t>::max() || p < std::numeric_limits<int32_t>::min()) {
          scriptError(W("Estouro durante potenciação"));
          clearExpr(e);
          return;
        }
      }
      intExpr(e, static_cast<int32_t>(p));
      return;
    }
    default: clearExpr(e);
  }
}

// Unary >, <, + and * applied to a list give its largest element, smallest element, sum or joined
// text, and product. An empty list, a hole, or a mix of integers and strings clears e. For
// example, +[1,2,3] gives 6 and >["b","a"] gives "b".
void listReduce(Operand& e, uint8_t op) {
  const ListBody& list = e.pobj->list;
  if (list.empty()) {
    clearExpr(e);
    return;
  }
  bool allInt = true, allStr = true;
  for (const ListSlot& s : list) {
    if (s.isHole()) {
      clearExpr(e);
      return;
    }
    allInt = allInt && s.node->type == ExprType::Integer;
    allStr = allStr && s.node->type == ExprType::String;
  }
  if (!allInt && !allStr) {
    clearExpr(e);
    return;
  }
  Operand result;
  // Only a strictly better element replaces best, so on a tie the first of the equal elements
  // wins.
  if (op == OpGt || op == OpLt) {
    const Operand* best = list[0].node.get();
    for (const ListSlot& s : list) {
      const Operand& v = *s.node;
      const int c = allInt ? compareInt(v.num, best->num) : compareText(v.str(), best->str());
      if ((op == OpGt && c > 0) || (op == OpLt && c < 0)) best = &v;
    }
    result = *best;
  } else if (op == OpAdd) {
    if (allInt) {
      int32_t sum = 0;
      for (const ListSlot& s : list) sum = wrapAdd(sum, s.node->num);
      intExpr(result, sum);
    } else {
      std::string text;
      for (const ListSlot& s : list) text += s.node->str();
      strExpr(result, std::move(text));
    }
  } else if (op == OpMul && allInt) {
    int32_t prod = 1;
    for (const ListSlot& s : list) prod = wrapMul(prod, s.node->num);
    intExpr(result, prod);
  }
  e = std::move(result);
}

}  // namespace

// Unary minus: an integer is negated with wraparound, a string is reversed byte by byte ("abc"
// becomes "cba"), and a list is reversed on a clone made by cloneExpr rather than in place. Other
// types are cleared.
void negateValue(Operand& e) {
  switch (e.type) {
    case ExprType::Integer: e.num = wrapNeg(e.num); return;
    case ExprType::String: {
      std::string text(e.str().rbegin(), e.str().rend());
      strExpr(e, std::move(text));
      return;
    }
    case ExprType::List: {
      Operand copy;
      cloneExpr(copy, e);
      std::reverse(copy.pobj->list.begin(), copy.pobj->list.end());
      e = std::move(copy);
      return;
    }
    default: clearExpr(e);
  }
}

namespace {

// The value between bars: for an integer its absolute value, for a string its length in bytes, and
// for a dictionary or list its number of entries. Other types are cleared.
void sizeOf(Operand& e) {
  switch (e.type) {
    case ExprType::Integer:
      if (e.num < 0) e.num = wrapNeg(e.num);
      return;
    case ExprType::String: intExpr(e, static_cast<int32_t>(e.str().size())); return;
    case ExprType::Dictionary: intExpr(e, e.pobj->dict.count()); return;
    case ExprType::List: intExpr(e, listCount(e.pobj->list)); return;
    default: clearExpr(e);
  }
}

// Skips tokens up to the closer or the end of the line and consumes the closer.
void skipTo(TokenKind closer) {
  while (tok.kind != closer && tok.kind != TokenKind::End) nextToken();
  // The closer is consumed only when one was found before the end of the line.
  if (tok.kind == closer) nextToken();
}

// Elements are read from level 1, so ".." is not taken inside an element. It is handled here
// instead: [1..3] appends 1, 2, 3 and [3..1] appends 3, 2, 1.
void listLiteral(Operand& e) {
  newExpr(e, ExprType::List);
  if (nextToken() == TokenKind::RBracket) {
    nextToken();
    return;
  }
  for (;;) {
    Operand item;
    evalLevel(item, 1);
    if (tok.kind == TokenKind::Operator && tok.op == OpRange) {
      nextToken();
      Operand last;
      evalLevel(last, 1);
      if (item.isInt() && last.isInt()) {
        ListBody& list = e.pobj->list;
        // The bounds are widened to 64 bits, so neither the count nor the loop variable can
        // overflow at the int32 limits.
        const int64_t from = item.num, to = last.num;
        const int64_t step = from <= to ? 1 : -1;
        // A range that is too large clears the whole literal and skips to its closing bracket.
        if (!rangeFits(from, to, false)) {
          clearExpr(e);
          skipTo(TokenKind::RBracket);
          return;
        }
        // Reserves (to - from) * step + 1 slots, for example (1 - 3) * -1 + 1 = 3 for 3..1.
        list.reserve(list.size() + static_cast<size_t>((to - from) * step + 1));
        for (int64_t i = from;; i += step) {
          // The loop appends and then stops at i == to, so the last value is included and i never
          // steps past it.
          listAppend(list, makeInt(static_cast<int32_t>(i)));
          if (i == to) break;
        }
      } else {
        // When either end is not an integer, nothing is appended for the item and parsing goes on
        // with the next one.
        scriptError("Esperava uma faixa de inteiros como elementos da lista");
      }
    } else {
      listAppend(e.pobj->list, item);
    }
    if (tok.kind == TokenKind::RBracket) {
      nextToken();
      return;
    }
    if (tok.kind == TokenKind::Comma) {
      nextToken();
      continue;
    }
    scriptError(std::string(tok.raw()) + W(" não era esperado"));
    skipTo(TokenKind::RBracket);
    return;
  }
}

// Puts v into a dictionary under a key by the literal's key rules.
void putUnderKey(DicHead& head, const Operand& key, const Operand& v, int depth = 0) {
  // Key groups nested deeper than kMaxNesting are dropped without a message.
  if (depth > kMaxNesting) return;
  switch (key.type) {
    // Integer keys are stored as decimal text, so 1 and "1" name the same entry.
    case ExprType::Integer: dictPut(head, std::to_string(key.num), v); return;
    case ExprType::String: dictPut(head, key.str(), v); return;
    // A range key puts the same value under every number from one end to the other, subject to the
    // entry bound.
    case ExprType::Range: {
      if (!rangeFits(key.num, key.num2, true)) return;
      const int64_t step = key.num <= key.num2 ? 1 : -1;
      for (int64_t i = key.num;; i += step) {
        dictPut(head, std::to_string(i), v);
        if (i == key.num2) break;
      }
      return;
    }
    // A dictionary used as a key uses each of its values as a key, recursively.
    case ExprType::Dictionary: {
      Operand hold = key;  // v may be the same dictionary
      for (int32_t i = 0; i < hold.pobj->dict.count(); ++i)
        putUnderKey(head, hold.pobj->dict.at(i).value, v, depth + 1);
      return;
    }
    case ExprType::List: {
      Operand hold = key;
      for (size_t i = 0; i < hold.pobj->list.size(); ++i)
        if (!hold.pobj->list[i].isHole()) putUnderKey(head, *hold.pobj->list[i].node, v, depth + 1);
      return;
    }
    default: return;
  }
}

// Entries without a key get automatic integer keys from the counter n, which starts at 0. An
// explicit integer key moves the counter to one past that key, so {"a", 5: "b", "c"} gives 0: "a",
// 5: "b", 6: "c". Non-integer keys leave the counter alone.
void dictLiteral(Operand& e) {
  newExpr(e, ExprType::Dictionary);
  if (nextToken() == TokenKind::RBrace) {
    nextToken();
    return;
  }
  int32_t n = 0;
  for (;;) {
    Operand first;
    evalLevel(first, 1);
    Operand key, value;
    if (tok.kind == TokenKind::Colon) {
      key = std::move(first);
      if (key.isInt()) n = wrapAdd(key.num, 1);
      nextToken();
      evalLevel(value, 1);
    } else {
      intExpr(key, n);
      n = wrapAdd(n, 1);
      value = std::move(first);
    }
    putUnderKey(e.pobj->dict, key, value);
    if (tok.kind == TokenKind::RBrace) {
      nextToken();
      return;
    }
    if (tok.kind == TokenKind::Comma) {
      nextToken();
      continue;
    }
    scriptError(std::string(tok.raw()) + W(" é um token inválido neste contexto"));
    skipTo(TokenKind::RBrace);
    return;
  }
}

void evalPrimaryInner(Operand& e);

// Every primary passes here: nesting of parentheses, unary operators and
// literals is bounded so that no input can exhaust the machine stack.
void evalPrimary(Operand& e) {
  if (StackBelow(kStackReserve)) {
    // Refuse the rest of the line rather than overflow the machine stack;
    // the levels still open unwind quietly.
    if (!nestingReported) {
      // Reports once, then turns messages off until the outermost primary unwinds, so the
      // unwinding levels add nothing more.
      scriptError(W("Expressão aninhada demais"));
      nestingReported = true;
      reportBeforeNesting = reportErrors;
      reportErrors = false;
    }
    clearExpr(e);
    // Skipping the rest of the line makes every open level find the end and return.
    skipLine();
    return;
  }
  // Only primaries that passed the check are counted. The Leave guard undoes the count however
  // evalPrimaryInner exits, and the outermost exit puts reportErrors back.
  ++nesting;
  struct Leave {
    ~Leave() {
      if (--nesting == 0 && nestingReported) {
        nestingReported = false;
        reportErrors = reportBeforeNesting;
      }
    }
  } leave;
  evalPrimaryInner(e);
}

// A call of the function `name` (sym: its entry, or null when undefined)
// whose arguments follow; undefined when they do not parse.
void callNamed(const std::string& name, SymtbEntry* sym, Operand& e) {
  // When the arguments do not parse, the function is not called and the result is undefined.
  ArgBuffer buffer;
  if (parseCallArgs(name, sym, buffer.args))
    callFunction(name, sym, e, buffer.args);
  else
    e = makeUndefined();
}

// Dispatches on the current token, then applies any selectors that follow. A number, an unexpected
// operator and an unrecognised token return early, so no selectors are taken after them.
void evalPrimaryInner(Operand& e) {
  clearExpr(e);
  switch (tok.kind) {
    case TokenKind::Ident: {
      SymtbEntry* sym = resolveName(false);
      // Taken after resolveName has walked any module prefix, so it is the final name.
      const std::string_view member = tok.text;  // the name reached through modules
      nextToken();
      if (sym) {
        if (sym->kind == SymKind::Variable) {
          readVariable(*sym, e);
        } else if (sym->kind == SymKind::Native || sym->kind == SymKind::UserFunction) {
          callNamed(std::string(member), sym, e);
        } else {
          scriptError("\"" + std::string(member) + W("\" é um identificador de ") + kindName(sym->kind) +
                      W("; não pode ser nome de variável"));
        }
      } else if (tok.kind == TokenKind::LParen) {
        callNamed(std::string(member), nullptr, e);
      } else {
        // Otherwise e stays cleared after the message.
        scriptError(W("A variável \"") + std::string(member) + W("\" não foi inicializada"));
      }
      break;
    }
    case TokenKind::Number:
      intExpr(e, tok.num);
      nextToken();
      return;
    case TokenKind::String:
      strExpr(e, std::string(tok.text));
      nextToken();
      break;
    case TokenKind::Operator:
      switch (tok.op) {
        // Reductions apply only to lists. Any other operand passes through unchanged, so +5 is 5.
        // In skip mode nothing is applied.
        case OpGt:
        case OpLt:
        case OpAdd:
        case OpMul: {
          const uint8_t op = tok.op;
          nextToken();
          evalPrimary(e);
          if (e.isList() && !skipMode) listReduce(e, op);
          break;
        }
        case OpSub:
          nextToken();
          evalPrimary(e);
          if (!skipMode) negateValue(e);
          break;
        // OpBar has no level, so the inner expression stops at the closing bar. A missing bar is
        // reported, but the size is still taken.
        case OpBar:
          nextToken();
          evalLevel(e, 1);
          if (tok.kind == TokenKind::Operator && tok.op == OpBar)
            nextToken();
          else
            scriptError("Faltou a barra vertical");
          if (!skipMode) sizeOf(e);
          break;
        // The operator is reported and left unconsumed.
        default:
          scriptError("Operador " + std::string(tok.raw()) + " inesperado");
          return;
      }
      break;
    // Parenthesised content is read from level 1, just as list elements are.
    case TokenKind::LParen:
      nextToken();
      evalLevel(e, 1);
      if (tok.kind == TokenKind::RParen)
        nextToken();
      else
        scriptError(W("Faltou fechar parênteses"));
      break;
    case TokenKind::LBracket: listLiteral(e); break;
    case TokenKind::LBrace: dictLiteral(e); break;
    default: return;
  }
  // Selectors chain left to right, each narrowing e, as in a.b[1].c.
  while (tok.kind == TokenKind::Dot || tok.kind == TokenKind::LBracket) {
    Operand group;
    parseSelectorGroup(group);
    selectInPlace(e, group);
  }
}

// --- selection -------------------------------------------------------------

void selectStringKey(const std::string& s, const Operand& k, std::string& out, int depth) {
  // Appends the characters that key k selects to out. Positions are 1-based, and an integer
  // outside 1..len adds nothing.
  const int32_t len = static_cast<int32_t>(s.size());
  switch (k.type) {
    case ExprType::Integer:
      if (k.num >= 1 && k.num <= len) out += s[static_cast<size_t>(k.num - 1)];
      return;
    // Ranges are clipped to 1..len before the walk, so "abcde" with 2..10 gives "bcde" and with
    // 4..2 gives "dcb".
    case ExprType::Range: {
      const int64_t step = k.num <= k.num2 ? 1 : -1;
      // Only positions inside the string contribute: clip before walking.
      int64_t from = k.num, to = k.num2;
      if (step > 0) {
        from = std::max<int64_t>(from, 1);
        to = std::min<int64_t>(to, len);
        for (int64_t i = from; i <= to; ++i) out += s[static_cast<size_t>(i - 1)];
      } else {
        from = std::min<int64_t>(from, len);
        to = std::max<int64_t>(to, 1);
        for (int64_t i = from; i >= to; --i) out += s[static_cast<size_t>(i - 1)];
      }
      return;
    }
    // A string that reads as a position inside s selects that character. Otherwise the 1-based
    // position of its first occurrence is appended as digits, or "0" when it is absent or empty.
    // For example, "banana" with "nan" gives "3", and with "9" gives "0".
    case ExprType::String: {
      int32_t n = 0;
      if (textToInt(k.str(), n) && n >= 1 && n <= len) {
        out += s[static_cast<size_t>(n - 1)];
      } else {
        const size_t at = k.str().empty() ? std::string::npos : s.find(k.str());
        out += std::to_string(at == std::string::npos ? 0 : at + 1);
      }
      return;
    }
    // Each value of a dictionary key or each element of a list key contributes in turn, up to the
    // nesting bound.
    case ExprType::Dictionary:
      if (depth > kMaxNesting) return;
      for (int32_t i = 0; i < k.pobj->dict.count(); ++i)
        selectStringKey(s, k.pobj->dict.at(i).value, out, depth + 1);
      return;
    case ExprType::List:
      if (depth > kMaxNesting) return;
      for (const ListSlot& slot : k.pobj->list)
        if (!slot.isHole()) selectStringKey(s, *slot.node, out, depth + 1);
      return;
    default: return;
  }
}

void selectGroup(const Operand& c, const ListBody& keys, Operand& e, int depth);

// The values of a dictionary key or the elements of a list key, as a group.
ListBody keysOf(const Operand& k) {
  // Flattens one level of keys. Holes are skipped, and a dictionary contributes its values, not
  // its keys.
  ListBody keys;
  if (k.isList()) {
    for (const ListSlot& s : k.pobj->list)
      if (!s.isHole()) listAppend(keys, *s.node);
  } else {
    for (int32_t i = 0; i < k.pobj->dict.count(); ++i) listAppend(keys, k.pobj->dict.at(i).value);
  }
  return keys;
}

// Integer and string keys read one entry. A range with equal ends reads the single key written in
// decimal. A longer range builds a new dictionary with an entry for every number in it, each
// holding whatever dictGet gives, present or not.
void selectDictKey(const Operand& c, const Operand& k, Operand& e, int depth) {
  const DicHead& d = c.pobj->dict;
  switch (k.type) {
    case ExprType::Integer:
    case ExprType::String: dictGet(d, k, e); return;
    case ExprType::Range:
      if (k.num == k.num2) {
        dictGet(d, std::to_string(k.num), e);
      } else if (!rangeFits(k.num, k.num2, true)) {
        clearExpr(e);
      } else {
        DicHead out;
        const int64_t step = k.num <= k.num2 ? 1 : -1;
        for (int64_t i = k.num;; i += step) {
          Operand v;
          const std::string key = std::to_string(i);
          dictGet(d, key, v);
          dictPut(out, key, v);
          if (i == k.num2) break;
        }
        dictExpr(e, std::move(out));
      }
      return;
    case ExprType::Dictionary:
    case ExprType::List:
      if (depth > kMaxNesting) {
        clearExpr(e);
        return;
      }
      selectGroup(c, keysOf(k), e, depth + 1);
      return;
    default: clearExpr(e); return;
  }
}

// List positions run from 0: ranges are clipped to 0..count-1. For [10,20,30], 0..1 gives [10,20],
// 2..0 gives [30,20,10] and 1..99 gives [20,30].
void selectListKey(const Operand& c, const Operand& k, Operand& e, int depth) {
  const ListBody& list = c.pobj->list;
  switch (k.type) {
    case ExprType::Integer: listGet(list, k.num, e); return;
    case ExprType::String: listGet(list, std::string_view(k.str()), e); return;
    case ExprType::Range: {
      if (k.num == k.num2) {
        listGet(list, k.num, e);
        return;
      }
      const int64_t count = static_cast<int64_t>(list.size());
      ListBody out;
      if (k.num < k.num2) {
        const int64_t from = std::max<int64_t>(k.num, 0), to = std::min<int64_t>(k.num2, count - 1);
        for (int64_t i = from; i <= to; ++i) {
          Operand v;
          listGet(list, static_cast<int32_t>(i), v);
          listAppend(out, v);
        }
      } else {
        const int64_t from = std::min<int64_t>(k.num, count - 1), to = std::max<int64_t>(k.num2, 0);
        for (int64_t i = from; i >= to; --i) {
          Operand v;
          listGet(list, static_cast<int32_t>(i), v);
          listAppend(out, v);
        }
      }
      listExpr(e, std::move(out));
      return;
    }
    case ExprType::Dictionary:
    case ExprType::List: {
      if (depth > kMaxNesting) {
        clearExpr(e);
        return;
      }
selectGroup(c, keysOf(k), e, depth + 1);
      return;
    }
    default: clearExpr(e); return;
  }
}

// Holes among the keys are skipped. An empty group selects the last character of a string, the
// last element of a list, or undefined for a dictionary. One key selects directly. Several keys
// merge their selections into one container, and any Invalid selection leaves e cleared. Other
// containers leave e cleared.
void selectGroup(const Operand& c, const ListBody& keys, Operand& e, int depth) {
  clearExpr(e);
  std::vector<const Operand*> ks;
  ks.reserve(keys.size());
  for (const ListSlot& s : keys)
    if (!s.isHole()) ks.push_back(s.node.get());
  if (c.isStr()) {
    const std::string& s = c.str();
    std::string out;
    if (ks.empty()) {
      if (!s.empty()) out += s.back();
    } else {
      for (const Operand* k : ks) selectStringKey(s, *k, out, depth);
    }
    strExpr(e, std::move(out));
  } else if (c.isDict()) {
    if (ks.empty()) {
      e = makeUndefined();
    } else if (ks.size() == 1) {
      selectDictKey(c, *ks[0], e, depth);
    } else {
      DicHead out;
      bool invalid = false;
      for (const Operand* k : ks) {
        Operand sel;
        selectDictKey(c, *k, sel, depth);
        if (sel.isInvalid()) {
          invalid = true;
          break;
        }
        if (sel.isDict()) {
          for (int32_t i = 0; i < sel.pobj->dict.count(); ++i)
            dictPut(out, sel.pobj->dict.at(i).key, sel.pobj->dict.at(i).value);
        } else {
          // A non-dictionary selection is stored under the key that produced it, so selecting "a"
          // and "b" gives {a: …, b: …}.
          putUnderKey(out, *k, sel);
        }
      }
      if (!invalid) dictExpr(e, std::move(out));
    }
  } else if (c.isList()) {
    if (ks.empty()) {
      // listCount - 1 is the last position, given that list positions start at 0.
      listGet(c.pobj->list, listCount(c.pobj->list) - 1, e);
    } else if (ks.size() == 1) {
      selectListKey(c, *ks[0], e, depth);
    } else {
      ListBody out;
      for (const Operand* k : ks) {
        Operand sel;
        selectListKey(c, *k, sel, depth);
        if (sel.isInvalid()) {
          out.clear();
          clearExpr(e);
          return;
        }
        // List selections are flattened into the result, so [0..1] together with 2 gives three
        // elements.
        if (sel.isList()) {
          for (const ListSlot& s : sel.pobj->list)
            if (!s.isHole()) listAppend(out, *s.node);
        } else {
          listAppend(out, sel);
        }
      }
      listExpr(e, std::move(out));
    }
  }
}

}  // namespace

// Precedence climbing in one loop: the same result, messages and token
// consumption as descending one function per level, without the calls.
// After an operator of level lv only operators below it (or of lv itself,
// when lv repeats) may continue; a higher one was already taken by the
// right operand, and ".." and the comparisons do not repeat.
void evalLevel(Operand& e, int level) {
  evalPrimary(e);
  if (level >= kPrimaryLevel) return;
  int ceiling = kPrimaryLevel;
  // Trace of "1 + 2 * 3 - 4" from level 1: "+" (level 4) takes its right operand from level 5,
  // which takes "* 3" to make 6 and stops at "-". The sum is 7, and the ceiling becomes 5. Then
  // "-" (level 4) is taken, giving 3.
  for (;;) {
    const uint8_t code = currentOpCode(e);
    const int lv = code == OpNone ? -1 : levelOf(code);
    // An operator below the requested level is left for a caller that asked for a lower level.
    if (lv < level || lv >= ceiling) return;
    nextToken();
    Operand r;
    evalLevel(r, lv + 1);
    // In skip mode the right operand is still parsed, so the same tokens are consumed, but nothing
    // is applied.
    if (!skipMode) applyOperator(code, e, r);
    ceiling = levelRepeats(lv) ? lv + 1 : lv;
  }
}

// The right operand ended the line when the current token is End. addOp uses this to append in
// place.
void applyOperator(uint8_t op, Operand& e, Operand& r) { applyOperatorAt(op, e, r, tok.kind == TokenKind::End); }

void applyOperatorAt(uint8_t op, Operand& e, Operand& r, bool atLineEnd) {
  switch (op) {
    case OpEq: case OpNe: case OpGt: case OpGe: case OpLt: case OpLe: compareOp(op, e, r); break;
    case OpContains: case OpStarts: case OpEnds: containsOp(op, e, r); break;
    case OpAdd: addOp(e, r, atLineEnd); break;
    case OpSub: case OpMul: case OpDiv: case OpMod: case OpPow: arithmeticOp(op, e, r); break;
    // Both operands have already been evaluated, so nothing is short-circuited. An Invalid operand
    // on either side clears e.
    case OpOr:
    case OpAnd:
      if (e.isInvalid() || r.isInvalid()) {
        clearExpr(e);
      } else {
        const bool a = exprIsTrue(e), b = exprIsTrue(r);
        intExpr(e, (op == OpOr ? (a || b) : (a && b)) ? 1 : 0);
      }
      break;
    // A range is built only from two integers; anything else clears e.
    case OpRange:
      if (e.isInt() && r.isInt())
        rangeExpr(e, e.num, r.num);
      else
        clearExpr(e);
      break;
    default: clearExpr(e);
  }
  // The right operand is freed after every operator, so callers must not read r afterwards.
  freeExpr(r);
}

// evalCompiled leaves the tokens untouched when it has no tree, so the walk starts from the same
// place. Skip walks always use the tokens.
void evalExpr(Operand& e) {
  if (!skipMode && evalCompiled(e)) return;
  evalLevel(e, 1);
}

// The previous target is saved and put back by the destructor, so an assignment inside a call made
// during the expression does not disturb the outer one.
AssignTarget::AssignTarget(const Operand* cellValue) : saved_(currentTarget) { currentTarget = cellValue; }
AssignTarget::~AssignTarget() { currentTarget = saved_; }
const Operand* assignTarget() { return currentTarget; }

// A wanted Range parses from level 0 so that ".." is taken, and it always goes through the tokens.
// Other types are converted only when the result is valid and of a different type.
void evalExprAs(Operand& e, ExprType want) {
  if (want == ExprType::Range) {
    evalLevel(e, 0);
    return;
  }
  if (skipMode || !evalCompiled(e)) evalLevel(e, 1);
  if (e.isInvalid() || e.type == want) return;
  if (want == ExprType::Integer) toIntExpr(e);
  else if (want == ExprType::String) toStrExpr(e);
}

// Messages are off during the walk. The Restore guard puts the flag back however the walk ends.
void skipExpr() {
  const bool saved = reportErrors;
  reportErrors = false;
  struct Restore {
    bool v;
    ~Restore() { reportErrors = v; }
  } restore{saved};
  Operand e;
  evalLevel(e, 1);
}

// Locals (sym.owner set) live in the execution-stack entry at frameBase + aux, and only inside a
// call (frameBase > 0) with that entry in range. Globals get their cell on first use.
VarCell& varCell(SymtbEntry& sym) {
  if (sym.owner) {
    const int32_t n = frameBase + sym.aux;
    if (frameBase > 0 && n >= 1 && n <= execTop) return execEntry(n).cell;
    // A local named before its declaration ran in this call: it has no
    // entry yet. It reads as Invalid and stores go nowhere.
    static VarCell scratch;
    // The scratch cell is reset on every use, so a store into it is never seen by a later read.
    scratch = VarCell{};
    return scratch;
  }
  if (!sym.cell) sym.cell = std::make_unique<VarCell>();
  return *sym.cell;
}

// A cached lookup holds only for the same symbol generation, script and function. Bumping
// symGeneration invalidates every cached lookup.
SymtbEntry* resolveCached(LexToken& t) {
  if (t.cache.generation == symGeneration && t.cache.script == curScript && t.cache.owner == curFunc)
    return t.cache.sym;
  SymtbEntry* sym = symResolve(curScript, curFunc, t.text);
  t.cache = NameCache{symGeneration, curScript, curFunc, sym};
  return sym;
}

// Each module name switches the lookup to that module's slot (aux) and reads the next identifier
// after an optional dot; lookups inside a module are not tied to a function. Creation happens in
// the last slot reached, so m.x creates x in m. The final name is left as the current token.
SymtbEntry* resolveName(bool create) {
  LexToken* t = tok.curMutable();
  SymtbEntry* sym = t ? resolveCached(*t) : symResolve(curScript, curFunc, tok.text);
  int32_t slot = curScript;
  while (sym && sym->kind == SymKind::Module) {
    slot = sym->aux;
    nextToken();
    if (tok.kind == TokenKind::Dot) nextToken();
    if (tok.kind != TokenKind::Ident) {
      scriptError(W("Esperava um identificador após o ponto"));
      return nullptr;
    }
    sym = symResolve(slot, nullptr, tok.text);
  }
  if (!sym && create) sym = symLookup(slot, nullptr, tok.text, true);
  return sym;
}

void readVariable(SymtbEntry& sym, Operand& e) {
  VarCell& cell = varCell(sym);
  // A negative iter marks a plain variable. Otherwise the variable walks its domain, and the value
  // is element iter of it.
  if (cell.iter < 0) {
    e = cell.value;
    return;
  }
  const Operand& d = cell.value;
  const int32_t i = cell.iter;
  switch (d.type) {
    case ExprType::Range:
      // A range counts from num toward num2; for 5..1 with iter 2, the value is 3.
      intExpr(e, d.num2 >= d.num ? wrapAdd(d.num, i) : wrapSub(d.num, i));
      return;
    case ExprType::String:
      if (i < static_cast<int32_t>(d.str().size()))
        strExpr(e, std::string(1, d.str()[static_cast<size_t>(i)]));
      else
        e = makeUndefined();
      return;
    case ExprType::List: listGet(d.pobj->list, i, e); return;
    default: e = makeUndefined(); return;
  }
}

// ".name" becomes a one-element group holding the name's raw spelling as text. Items in brackets
// are read from level 0, so ranges are allowed, and Invalid items are dropped. "[]" gives an empty
// group, which selectGroup reads as the last element.
void parseSelectorGroup(Operand& group) {
  newExpr(group, ExprType::List);
  if (tok.kind == TokenKind::Dot) {
    if (nextToken() == TokenKind::Ident) {
      listAppend(group.pobj->list, makeStr(std::string(tok.raw())));
      nextToken();
    } else {
      scriptError(W("Esperava um identificador após o seletor \".\""));
    }
    return;
  }
  // "[" items "]"
  if (nextToken() == TokenKind::RBracket) {
    nextToken();
    return;
  }
  for (;;) {
    Operand item;
    evalLevel(item, 0);
    if (!item.isInvalid()) listAppend(group.pobj->list, item);
    if (tok.kind == TokenKind::RBracket) {
      nextToken();
      return;
    }
    if (tok.kind == TokenKind::Comma) {
      nextToken();
      continue;
    }
    scriptError(std::string(tok.raw()) + W(" não era esperado"));
    skipTo(TokenKind::RBracket);
    return;
  }
}

// Anything other than a string, dictionary or list is cleared. The selection goes into a separate
// value that replaces e only once it is complete.
void selectInPlace(Operand& e, const Operand& group) {
  if (!(e.isStr() || e.isDict() || e.isList())) {
    clearExpr(e);
    return;
  }
  Operand out;
  selectBy(e, group, out);
  e = std::move(out);
}

void selectBy(const Operand& container, const Operand& group, Operand& e) {
  if (!group.isList()) {
    clearExpr(e);
    return;
  }
  Operand hold = container;  // the container must outlive the selection
  selectGroup(hold, group.pobj->list, e, 0);
}

bool rangeFits(int64_t first, int64_t last, bool asEntries) {
  // The count is computed in 64 bits: 1..2000000000 gives 2,000,000,000, which is over 67,108,864,
  // so the range is refused with a message.
  const int64_t count = (last >= first ? last - first : first - last) + 1;
  if (count <= (asEntries ? kMaxRangeEntries : kMaxRangeElements)) return true;
  scriptError(W("Memória insuficiente"));
  return false;
}

// The number of steps a loop over d takes. A range's span is computed in 64 bits and clamped to
// INT32_MAX, since -2147483648..2147483647 would give 4294967296. Other types give 0.
int32_t domainLength(const Operand& d) {
  switch (d.type) {
    case ExprType::Range: {
      int64_t span = static_cast<int64_t>(d.num2) - d.num;
      if (span < 0) span = -span;
      return static_cast<int32_t>(std::min<int64_t>(span + 1, INT32_MAX));
    }
    case ExprType::String: return static_cast<int32_t>(d.str().size());
    case ExprType::List: return listCount(d.pobj->list);
    default: return 0;
  }
}

// A value is true when it is a nonzero integer, a non-empty string, or a dictionary or list with
// entries; anything else is false.
bool conditionTrue(const Operand& e) {
  switch (e.type) {
    case ExprType::Integer: return e.num != 0;
    case ExprType::String: return !e.str().empty();
    case ExprType::Dictionary: return e.pobj->dict.count() > 0;
    case ExprType::List: return listCount(e.pobj->list) > 0;
    default: return false;
  }
}

}  // namespace zentril
