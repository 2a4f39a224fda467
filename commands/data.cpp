// Assignment and the two unnamed entries for lines that do not start with
// a command word.
#include "commands/table.h"
#include "console/echo.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"

namespace zentril {

namespace {

bool interactive() { return curScript == 0; }

bool isAssignToken() {
  return tok.kind == TokenKind::Assign || (tok.kind == TokenKind::Operator && tok.op == OpEq);
}

bool storeChecked(const VarRef& ref, const Operand& v) {
  if (v.isInvalid()) {
    scriptError(W("Expressão inválida; a variável \"") + varRefText(ref) + W("\" não foi modificada"));
    return false;
  }
  return assignVarRef(ref, v);
}

}  // namespace

namespace cmd {

// NAME := expression, NAME already a variable: the common line, taken
// without parsing a reference (the same checks and messages as below).
bool quickAssignment(bool& handled) {
  handled = false;
  if (!isAssignToken() || tok.mark < 0) return false;
  LexToken& first = tok.line->toks[static_cast<size_t>(tok.mark)];
  if (first.kind != TokenKind::Ident || tok.index != tok.mark + 1) return false;
  SymtbEntry* sym = resolveCached(first);
  if (!sym || sym->kind != SymKind::Variable) return false;
  handled = true;
  nextToken();
  Operand v;
  {
    const VarCell& cell = varCell(*sym);
    AssignTarget target(cell.iter < 0 ? &cell.value : nullptr);
    evalExpr(v);
  }
  if (v.isInvalid()) {
    scriptError(W("Expressão inválida; a variável \"") + sym->name + W("\" não foi modificada"));
    return false;
  }
  VarCell& cell = varCell(*sym);
  if (cell.iter >= 0) {
    scriptError("Tentativa de modificar o iterador " + sym->name);
    return false;
  }
  cell.value = std::move(v);
  return true;
}

bool statement() {
  bool handled = false;
  const bool quick = quickAssignment(handled);
  if (handled) return quick;
  rescanFromMark();
  VarRef ref;
  if (!parseVarRef(ref, true)) return false;
  if (ref.sym->kind == SymKind::Native || ref.sym->kind == SymKind::UserFunction) {
    const std::string name = ref.sym->name;
    const SymKind kind = ref.sym->kind;
    rescanFromMark();
    Operand v;
    evalExpr(v);
    if (tok.kind != TokenKind::End) {
      scriptError("\"" + name + W("\" é um identificador de ") + kindName(kind) +
                  W(", não pode ser usado como variável"));
      skipLine();
      return false;
    }
    if (v.isInvalid()) {
      scriptError(W("Chamada inválida da função ") + name);
      return false;
    }
    if (interactive() && v.type != ExprType::Undefined) EchoWriteLn(exprToText(v));
    return true;
  }
  if (isAssignToken()) {
    nextToken();
    Operand v;
    {
      const VarCell& cell = varCell(*ref.sym);
      AssignTarget target(isSimpleVarRef(ref) && cell.iter < 0 ? &cell.value : nullptr);
      evalExpr(v);
    }
    return storeChecked(ref, v);
  }
  if (interactive()) {
    rescanFromMark();
    Operand v;
    evalExpr(v);
    EchoWriteLn(exprToText(v));
    return true;
  }
  return false;
}

bool expression() {
  if (!interactive()) return false;
  rescanFromMark();
  Operand v;
  evalExpr(v);
  EchoWriteLn(exprToText(v));
  return true;
}

bool seja() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  Operand v;
  if (tok.kind != TokenKind::End) {
    if (isAssignToken()) nextToken();
    evalExpr(v);
  } else if (!ref.keys.empty()) {
    // SEJA L[1, 2, 3]: the bracket right after the name is the value.
    v = std::move(ref.keys.back());
    ref.keys.pop_back();
  } else {
    scriptError(W("Esperava uma expressão para atribuir a \"") + ref.sym->name + "\"");
    return false;
  }
  return storeChecked(ref, v);
}

}  // namespace cmd

}  // namespace zentril
