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

// A valid value makes the assignment succeed even when the store itself is
// refused (a missing index, a running loop's variable): the store has said
// why, and the script goes on.
bool storeChecked(const VarRef& ref, const Operand& v) {
  if (v.isInvalid()) {
    scriptError(W("Expressão inválida; a variável \"") + varRefText(ref) + W("\" não foi modificada"));
    return false;
  }
  assignVarRef(ref, v);
  return true;
}

// The kind of the token after the current one (End at the end of the line).
TokenKind peekKind() {
  if (!tok.line) return TokenKind::End;
  const size_t next = static_cast<size_t>(tok.index + 1);
  return next < tok.line->toks.size() ? tok.line->toks[next].kind : TokenKind::End;
}

// " (talvez ESCREVE)" when the word is close to a command name.
std::string suggestion(std::string_view word) {
  const std::string near = nearestCommand(word);
  return near.empty() ? std::string() : " (talvez " + near + ")";
}

// A line that starts with a word which is neither a command nor an
// assignment: the word is named, with the command it may be a slip for.
bool notACommand(std::string_view raw, std::string_view folded) {
  scriptError("Esperava um comando: \"" + std::string(raw) + "\"" + suggestion(folded));
  skipLine();
  return false;
}

// Evaluates the line as one expression for the interactive slot. A value
// spoilt by an error already reported is not printed: the report said it.
bool printExpression(bool print) {
  const uint64_t before = errorReportCount();
  Operand v;
  evalExpr(v);
  if (errorReportCount() != before && (v.isInvalid() || v.type == ExprType::Undefined)) {
    skipLine();
    return false;
  }
  if (print) EchoWriteLn(exprToText(v));
  return true;
}

// An unknown name at the start of a line that is no assignment. Typed
// alone, a variable that was never given a value; followed by an operator
// or "(", an expression (the evaluator names what it did not know);
// otherwise a mistyped command. Nothing is created for the name.
bool unknownFirstName(bool& handled) {
  handled = false;
  if (tok.kind != TokenKind::Ident) return false;
  const TokenKind after = peekKind();
  if (after == TokenKind::Assign || after == TokenKind::Dot || after == TokenKind::LBracket) return false;
  if (after == TokenKind::Operator && tok.line->toks[static_cast<size_t>(tok.index + 1)].op == OpEq) return false;
  if (symResolve(curScript, curFunc, tok.text)) return false;
  handled = true;
  const std::string raw(tok.raw()), folded(tok.text);
  if (after == TokenKind::LParen) return printExpression(interactive());
  if (interactive() && after == TokenKind::Operator) return printExpression(true);
  if (interactive() && after == TokenKind::End) {
    scriptError(W("A variável \"") + folded + W("\" não foi inicializada") + suggestion(folded));
    skipLine();
    return false;
  }
  return notACommand(raw, folded);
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
    return true;  // the value was valid: the loop goes on unaffected
  }
  cell.value = std::move(v);
  return true;
}

bool statement() {
  bool handled = false;
  const bool quick = quickAssignment(handled);
  if (handled) return quick;
  rescanFromMark();
  const bool unknown = unknownFirstName(handled);
  if (handled) return unknown;
  const std::string firstRaw(tok.raw()), firstName(tok.text);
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
  return notACommand(firstRaw, firstName);
}

bool expression() {
  if (!interactive()) {
    // The first token stays unread: the executor names it.
    rescanFromMark();
    return false;
  }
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
