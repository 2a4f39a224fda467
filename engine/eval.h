// The expression evaluator: precedence climbing directly over the token
// stream, producing Operand values with no syntax tree. Errors are reported
// with scriptError and yield the Invalid value; the surrounding command
// decides whether the line fails.
#pragma once

#include <cstdint>

#include "engine/lexer.h"
#include "engine/symtab.h"
#include "engine/values.h"

namespace zentril {

void evalExpr(Operand& e);
// want Range: evaluated from the widest level, so a..b is a Range.
// want Integer / String: converted when valid and of another type.
void evalExprAs(Operand& e, ExprType want);
void skipExpr();
void evalLevel(Operand& e, int level);
// The precedence level of a binary operator (0 "..", 1 OU, 2 E, 3
// comparisons, 4 + -, 5 * / %, 6 ^), or -1.
int levelOf(uint8_t op);

VarCell& varCell(SymtbEntry& sym);

struct LexToken;
// The symbol a name token stands for now (function scope, then script and
// global scope); remembered on the token until the symbol table changes.
SymtbEntry* resolveCached(LexToken& t);

// -x of the language: integers negated, strings and lists reversed.
void negateValue(Operand& e);

// Resolves the name at the current token (following module references).
// Returns the symbol or nullptr; with create, a missing name is created at
// script level of the slot reached.
SymtbEntry* resolveName(bool create);

// One "." or "[...]" selector at the current token, as a List of keys.
void parseSelectorGroup(Operand& group);
// Reads a String, Dictionary or List through one selector group.
void selectBy(const Operand& container, const Operand& group, Operand& e);
// `e` replaced by what one selector group picks out of it; anything but a
// String, Dictionary or List selects nothing (e is cleared).
void selectInPlace(Operand& e, const Operand& group);

// Reads a variable's value (the current element while it controls a loop).
void readVariable(SymtbEntry& sym, Operand& e);

// Whether a range first..last may be made into one list element or one
// dictionary entry per integer; reports "Memória insuficiente" when not.
bool rangeFits(int64_t first, int64_t last, bool asEntries);

// How many passes a PARA loop makes over its domain (a range, a text's
// characters, a list's elements).
int32_t domainLength(const Operand& d);

// The commands' truth test: unlike exprIsTrue a Range counts as false.
bool conditionTrue(const Operand& e);

// The value cell an assignment statement is about to overwrite (nullptr:
// none). "S := S + text" may then append to S's own string in place instead
// of copying it, since nothing else can see the old text.
class AssignTarget {
 public:
  explicit AssignTarget(const Operand* cellValue);
  ~AssignTarget();
  AssignTarget(const AssignTarget&) = delete;
  AssignTarget& operator=(const AssignTarget&) = delete;

 private:
  const Operand* saved_;
};

// The value cell the running assignment overwrites (nullptr: none).
const Operand* assignTarget();

// Applies a two-operand operator (e := e op r).
void applyOperator(uint8_t op, Operand& e, Operand& r);
// The same, told whether the operator's right operand ends the line (where
// the in-place append of "S := S + text" is allowed).
void applyOperatorAt(uint8_t op, Operand& e, Operand& r, bool atLineEnd);

// a := a op b for two integers, where the result needs nothing but them
// (wrapping arithmetic, comparisons giving 1 or 0): the quick path of the
// compiled expressions. False, with a unchanged, for everything else
// (division by 0 or -1, powers, ranges), which applyOperatorAt handles.
inline bool intOperator(uint8_t op, int32_t& a, int32_t b) {
  const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case OpAdd: a = static_cast<int32_t>(ua + ub); return true;
    case OpSub: a = static_cast<int32_t>(ua - ub); return true;
    case OpMul: a = static_cast<int32_t>(ua * ub); return true;
    case OpDiv:
      if (b == 0 || b == -1) return false;
      a /= b;
      return true;
    case OpMod:
      if (b == 0 || b == -1) return false;
      a %= b;
      return true;
    case OpEq: a = a == b; return true;
    case OpNe: a = a != b; return true;
    case OpGt: a = a > b; return true;
    case OpGe: a = a >= b; return true;
    case OpLt: a = a < b; return true;
    case OpLe: a = a <= b; return true;
    default: return false;
  }
}

}  // namespace zentril
