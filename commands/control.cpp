// Control-flow commands. None of them searches for lines: the structure
// check linked every line to the lines it can reach, and a handler only
// chooses which link the executor follows next (by setting the script's
// next line). Loop state lives in the loop variables themselves.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/table.h"
#include "console/crt.h"
#include "console/echo.h"
#include "engine/calls.h"
#include "engine/checker.h"
#include "engine/compiled.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"

namespace zentril {

namespace {

ScriptRec& current() { return script(curScript); }

// The line whose handler is running (0 for a line executed once).
int32_t thisLine() { return tok.lineNo; }

void jumpTo(int32_t line) { current().nextLine = line; }

// The line after the FIM of the block opened on line `open`.
int32_t afterEnd(int32_t open) { return lineNext(curScript, lineJump(curScript, open)); }

void skipOptionalWord(std::string_view word) {
  if (isWord(word)) nextToken();
}

// Points the lexer at a loop's opening line, past its label, and returns
// its command word; the loop variable (if any) is the current token. The
// caller restores the lexer.
std::string readLoopWord(int32_t open) {
  if (!codeAt(curScript, open)) return {};
  pointLexerAt(curScript, open);
  if (nextToken() == TokenKind::Label && nextToken() == TokenKind::Colon) nextToken();
  std::string word(tok.text);
  nextToken();
  return word;
}

// Binds the parameter name at the current token to its frame offset. The
// token remembers the symbol, so a function called again (or recursively)
// does not look its parameters up every time.
SymtbEntry* declareParameter(SymtbEntry* function, int32_t offset) {
  LexToken* t = tok.curMutable();
  NameCache& c = t->cache;
  if (c.generation == symGeneration && c.script == curScript && c.owner == function && c.sym &&
      c.sym->kind == SymKind::Variable && c.sym->owner == function) {
    c.sym->aux = offset;
    return c.sym;
  }
  SymtbEntry* sym = symDeclareLocal(curScript, function, tok.text, offset);
  if (sym) c = NameCache{symGeneration, curScript, function, sym};
  return sym;
}

// Declares locals after the frame of the running call (FUNCAO's ":" list
// and LOCAL). Returns false when the execution stack is full. `plain`
// (when given) collects the symbols declared, and is emptied and set to
// null when a local is given a starting value or cannot be declared.
bool declareLocals(SymtbEntry* function, std::vector<SymtbEntry*>** plain = nullptr) {
  int32_t declared = 0;
  while (tok.kind == TokenKind::Ident) {
    const std::string name(tok.text);
    if (!pushExec()) {
      skipLine();
      return false;
    }
    const int32_t slot = execTop;
    execEntry(slot) = ExecEntry{};
    execEntry(slot).kind = ExecKind::Local;
    execEntry(slot).script = curScript;
    execEntry(slot).func = function;
    execEntry(slot).cell.value = makeUndefined();
    SymtbEntry* sym = symDeclareLocal(curScript, function, name, slot - frameBase);
    if (plain && *plain) {
      if (sym) (*plain)->push_back(sym);
      else *plain = nullptr;
    }
    ++declared;
    nextToken();
    if (tok.kind == TokenKind::Assign || (tok.kind == TokenKind::Operator && tok.op == OpEq)) {
      if (plain) *plain = nullptr;
      nextToken();
      Operand v;
      evalExpr(v);  // calls made here return the stack to this height
      execEntry(slot).cell.value = std::move(v);
    }
    if (tok.kind == TokenKind::Comma) nextToken();
  }
  function->localCount += declared;
  return true;
}

// FIM PARA: the next element of the loop of line `open`, or its end.
bool nextPass(SymtbEntry& var, int32_t open) {
  VarCell& cell = varCell(var);
  if (cell.iter < 0) {
    scriptError(W("A variável ") + var.name + W(" não é um iterador"));
    return false;
  }
  if (cell.iter < domainLength(cell.value) - 1) {
    ++cell.iter;
    jumpTo(lineNext(curScript, open));
  } else {
    cell.iter = -1;
    cell.value = makeUndefined();
  }
  return true;
}

}  // namespace

namespace cmd {

bool se() {
  // A line executed once (interactive, CMD) has no links: only the
  // one-line form makes sense there.
  if (curScript == 0 || thisLine() == 0) return oneLineIf();
  const int32_t line = thisLine();
  Operand c;
  evalExpr(c);
  skipOptionalWord("ENTAO");
  if (!conditionTrue(c)) jumpTo(lineJump(curScript, line));
  return true;
}

bool oneLineIf() {
  Operand c;
  evalExpr(c);
  skipOptionalWord("ENTAO");
  if (!conditionTrue(c)) {
    skipLine();
    return true;
  }
  if (tok.kind == TokenKind::Ident) {
    SymtbEntry* e = symLookup(curScript, nullptr, tok.text, false);
    if (!e || e->kind >= SymKind::Variable) {
      markCommand();
      return statement();
    }
    if (e->kind == SymKind::Command || e->kind == SymKind::Break || e->kind == SymKind::Continue) {
      markCommand();
      nextToken();
      return e->handler();
    }
  }
  scriptError("Esperava um comando simples na mesma linha do comando SE");
  return false;
}

bool senao() {
  const int32_t line = thisLine();
  if (!isWord("SE")) return true;
  nextToken();
  Operand c;
  evalExpr(c);
  skipOptionalWord("ENTAO");
  if (!conditionTrue(c)) jumpTo(lineJump(curScript, line));
  return true;
}

bool enquanto() {
  const int32_t line = thisLine();
  Operand c;
  evalExpr(c);
  skipOptionalWord("FACA");
  if (!conditionTrue(c)) jumpTo(afterEnd(line));
  return true;
}

bool repete() {
  const int32_t line = thisLine();
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  if (!assignVarRef(ref, makeInt(1))) return false;
  Operand limit;
  evalExprAs(limit, ExprType::Integer);
  if (!limit.isInt()) {
    scriptError("Limite superior para o comando REPETE deve ser inteiro");
    return false;
  }
  if (limit.num <= 0) jumpTo(afterEnd(line));
  return true;
}

bool para() {
  const int32_t line = thisLine();
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  if (!isSimpleVarRef(ref)) {
    scriptError(W("Um iterador deve ser uma váriável simples, sem índices"));
    return false;
  }
  Operand domain;
  int64_t count = 0;
  if (isWord("EM")) {
    nextToken();
    evalExprAs(domain, ExprType::Range);
    switch (domain.type) {
      case ExprType::Range: count = domainLength(domain); break;
      case ExprType::Integer:
        rangeExpr(domain, domain.num, domain.num);
        count = 1;
        break;
      case ExprType::String: count = static_cast<int64_t>(domain.str().size()); break;
      case ExprType::List: count = listCount(domain.pobj->list); break;
      case ExprType::Dictionary: {
        ListBody keys = dictKeys(domain.pobj->dict);
        listExpr(domain, std::move(keys));
        count = listCount(domain.pobj->list);
        break;
      }
      default: scriptError(W("Domínio inválido para um iterador")); break;
    }
  } else {
    skipOptionalWord("DE");
    Operand first, last;
    evalExprAs(first, ExprType::Integer);
    if ((tok.kind == TokenKind::Operator && tok.op == OpRange) || isWord("ATE") || isWord("A")) nextToken();
    evalExprAs(last, ExprType::Integer);
    if (!first.isInt() || !last.isInt()) {
      scriptError(W("Limites para a variável de controle devem ser INTEIROS"));
      return false;
    }
    bool down = false;
    if (isWord("DECRESCENDO")) {
      down = true;
      nextToken();
    } else {
      skipOptionalWord("CRESCENDO");
    }
    const int64_t a = first.num, b = last.num;
    if (!down)
      count = b >= a ? b - a + 1 : 0;
    else
      count = a >= b ? a - b + 1 : 0;
    rangeExpr(domain, first.num, last.num);
  }
  skipOptionalWord("FACA");
  VarCell& cell = varCell(*ref.sym);
  if (count > 0) {
    cell.value = domain;
    cell.iter = 0;
  } else {
    cell.iter = -1;
    cell.value = makeUndefined();
    jumpTo(afterEnd(line));
  }
  return true;
}

bool fim() {
  const int32_t line = thisLine();
  const std::string_view complement = tok.kind == TokenKind::Ident ? tok.text : std::string_view();
  skipLine();
  if (complement == "ENQUANTO") {
    jumpTo(lineJump(curScript, line));
    return true;
  }
  if (complement != "PARA" && complement != "REPETE") return true;  // FIM SE (and FIM FUNCAO)
  const int32_t open = lineJump(curScript, line);
  CodeRec* endRec = line > 0 ? codeAt(curScript, line) : nullptr;
  if (complement == "PARA" && endRec && !tokenPathOnly()) {
    // The PARA line's variable as read on an earlier pass: the line need not
    // be read again while the symbol table is unchanged.
    const NameCache& c = endRec->loopVar;
    if (c.sym && c.generation == symGeneration && c.script == curScript && c.owner == curFunc)
      return nextPass(*c.sym, open);
  }
  LexerSave lexerSave;
  VarRef ref;
  if (readLoopWord(open).empty()) return false;
  const int32_t varIndex = tok.index;
  if (!parseVarRef(ref, false)) return false;
  if (complement == "PARA") {
    if (!isSimpleVarRef(ref)) {
      scriptError(W("A variável ") + ref.sym->name + W(" não é um iterador"));
      return false;
    }
    bool plain = endRec != nullptr;
    if (plain)
      for (const TokView& v : tok.line->views) plain = plain && !v.hasMessages;
    // Only a name read directly (not through a module) is kept.
    if (plain && resolveCached(tok.line->toks[static_cast<size_t>(varIndex)]) == ref.sym)
      endRec->loopVar = NameCache{symGeneration, curScript, curFunc, ref.sym};
    return nextPass(*ref.sym, open);
  }
  // FIM REPETE: the limit is read again on every pass.
  Operand limit;
  evalExprAs(limit, ExprType::Integer);
  if (!limit.isInt()) {
    scriptError("Limite superior para o comando REPETE deve ser inteiro");
    return false;
  }
  Operand value;
  readVarRef(ref, value);
  if (!value.isInt()) {
    scriptError(W("A variável de controle do comando REPETE não contém um valor inteiro"));
    return false;
  }
  if (value.num < limit.num) {
    if (!assignVarRef(ref, makeInt(value.num + 1))) return false;
    jumpTo(lineNext(curScript, open));
  }
  return true;
}

bool quebra() {
  const int32_t open = lineJump(curScript, thisLine());
  {
    LexerSave lexerSave;
    VarRef ref;
    // Only a PARA loop has a variable to release (ENQUANTO 1 has none).
    if (readLoopWord(open) == "PARA" && parseVarRef(ref, false) && ref.sym) {
      VarCell& cell = varCell(*ref.sym);
      cell.iter = -1;
      cell.value = makeUndefined();
    }
  }
  skipLine();
  jumpTo(afterEnd(open));
  return true;
}

bool continua() {
  const int32_t open = lineJump(curScript, thisLine());
  skipLine();
  jumpTo(lineJump(curScript, open));
  return true;
}

bool funcao() {
  const int32_t line = thisLine();
  const CodeRec* code = codeAt(curScript, line);
  SymtbEntry* function = code ? code->func : nullptr;
  // Only the call of this very function enters its body; reached by the
  // ordinary flow of lines, the body is passed over.
  if (!function || curFunc != function || execTop == 0) {
    skipLine();
    jumpTo(afterEnd(line));
    return true;
  }
  const int32_t savedBase = frameBase;
  // What this run binds, kept for the calls after it when the line is plain
  // (no messages, no starting values): they bind without running the line.
  auto header = std::make_unique<FunctionHeader>();
  bool plain = true;
  for (const TokView& v : tok.line->views) plain = plain && !v.hasMessages;
  nextToken();  // past the name
  if (tok.kind == TokenKind::LParen) {
    int32_t offset = 0;
    while (nextToken() != TokenKind::RParen) {
      if (tok.kind == TokenKind::End || tok.kind == TokenKind::Colon) {
        scriptError(W("Já que abriu, favor fechar o parênteses"));
        skipLine();
        frameBase = savedBase;
        return false;
      }
      if (tok.kind == TokenKind::Ident) {
        --offset;
        SymtbEntry* sym = declareParameter(function, offset);
        if (sym) header->params.emplace_back(sym, offset);
        else plain = false;
      }
    }
    nextToken();
  }
  function->localCount = 0;
  if (tok.kind == TokenKind::Colon) {
    nextToken();
    std::vector<SymtbEntry*>* locals = &header->locals;
    const bool declared = declareLocals(function, &locals);
    plain = plain && locals;
    if (!declared) {
      frameBase = savedBase;
      return false;
    }
  }
  CodeRec* rec = codeAt(curScript, line);
  if (rec && line > 0) {
    if (plain && tok.kind == TokenKind::End) {
      header->generation = symGeneration;
      rec->header = std::move(header);
    } else {
      rec->header.reset();
    }
  }
  return true;
}

bool local() {
  if (!curFunc || curFunc->kind != SymKind::UserFunction) {
    EchoWriteLn(W("O comando LOCAL só é válido no corpo de uma função"));
    skipLine();
    return false;
  }
  return declareLocals(curFunc);
}

bool retorna() {
  Operand value = makeUndefined();
  if (isWord("FUNCAO")) {
    nextToken();
  } else if (tok.kind != TokenKind::End) {
    evalExpr(value);
  }
  if (curFunc && curFunc->kind == SymKind::UserFunction) {
    if (frameBase < 1 || frameBase > execTop || execEntry(frameBase).kind != ExecKind::Return) {
      scriptError(W("Pilha corrompida, RET não encontrado"));
      return false;
    }
    execEntry(frameBase).cell.value = std::move(value);
    current().returning = true;
    return true;
  }
  // Return from a subroutine entered by CHAMA.
  while (execTop > 0 && execEntry(execTop).kind != ExecKind::Return) popExec();
  if (execTop > 0) {
    const ExecEntry& rec = execEntry(execTop);
    curScript = rec.script;
    ScriptRec& s = current();
    s.curLine = rec.returnLine;
    s.nextLine = lineNext(curScript, rec.returnLine);
    popExec();
  } else {
    current().stop = true;
    current().endedByTermina = true;
  }
  return true;
}

}  // namespace cmd

namespace {

struct JumpTarget {
  int32_t slot = 0;
  int32_t line = 0;
  bool otherScript = false;
};

// [SCRIPT name] [label]
bool parseJumpTarget(JumpTarget& t) {
  t.slot = curScript;
  bool haveScript = false;
  if (isWord("SCRIPT")) {
    nextToken();
    Operand name;
    evalExpr(name);
    if (!name.isStr() || name.str().empty()) {
      scriptError("Esperava o nome de um script");
      return false;
    }
    const int32_t slot = loadScriptFile(name.str());
    if (slot < 0) {
      scriptError("Erro na leitura do script \"" + name.str() + "\"");
      return false;
    }
    if (!checkScript(slot)) {
      scriptError("O script \"" + name.str() + W("\" possui erros sintáticos"));
      if (slot != curScript) freeScript(slot);
      return false;
    }
    t.slot = slot;
    haveScript = true;
  }
  std::string label;
  if (tok.kind == TokenKind::Label) {
    label = std::string(tok.text);
    nextToken();
  } else if (tok.kind != TokenKind::End) {
    Operand l;
    evalExpr(l);
    if (!l.isStr() || l.str().empty()) {
      scriptError(W("Esperava um rótulo"));
      return false;
    }
    label = l.str();
    if (label[0] != '@') label.insert(label.begin(), '@');
    label = foldName(label);
  } else if (!haveScript) {
    scriptError(W("Esperava um rótulo"));
    return false;
  }
  t.otherScript = t.slot != curScript;
  if (!label.empty()) {
    const SymtbEntry* scope = t.otherScript ? nullptr : curFunc;
    t.line = symLabelLine(t.slot, scope, label);
    if (t.line < 0) {
      scriptError(W("Rótulo ") + label + W(" não foi definido ou não tem o escopo correto"));
      return false;
    }
  } else {
    t.line = 1;
    const CodeRec* first = codeAt(t.slot, 1);
    if (first && first->func) {
      scriptError(W("Não será possível desviar remotamente para a linha, devido ao escopo"));
      return false;
    }
  }
  return true;
}

// Runs another script from a line to its end, then comes back (interactive
// mode, where no run loop is going on).
bool runElsewhere(const JumpTarget& t) {
  const int32_t back = curScript;
  const bool ok = runScript(t.slot, t.line);
  curScript = back;
  return ok;
}

}  // namespace

namespace cmd {

bool chama() {
  if (isWord("REMOTO")) {
    nextToken();
    Operand text;
    evalExprAs(text, ExprType::String);
    std::string answer;
    const RemoteRoutine& routine = current().remoteRoutine;
    if (routine)
      answer = routine(text.isStr() ? text.str() : std::string());
    else
      scriptError("Rotina externa não foi definida");
    if (tok.kind == TokenKind::Ident) {
      VarRef ref;
      if (!parseVarRef(ref, false)) return false;
      return assignVarRef(ref, makeStr(answer));
    }
    return true;
  }
  JumpTarget t;
  if (!parseJumpTarget(t)) return false;
  if (curScript == 0 || thisLine() == 0) {
    if (!t.otherScript) {
      scriptError("O comando CHAMA no modo interativo deve especificar um novo script");
      return false;
    }
    return runElsewhere(t);
  }
  if (!pushExec()) return false;
  ExecEntry& rec = execEntry(execTop);
  rec = ExecEntry{};
  rec.kind = ExecKind::Return;
  rec.script = curScript;
  rec.func = curFunc;
  rec.savedBase = frameBase;
  rec.returnLine = current().curLine;
  curScript = t.slot;
  current().nextLine = t.line;
  return true;
}

bool desvia() {
  const bool interactive = curScript == 0 || thisLine() == 0;
  JumpTarget t;
  if (!parseJumpTarget(t)) return false;
  if (!t.otherScript) {
    if (interactive) {
      scriptError(W("O comando DESVIA NÃO é permitido no modo interativo"));
      skipLine();
      return false;
    }
    jumpTo(t.line);
    return true;
  }
  if (interactive) return runElsewhere(t);
  // The run goes on in the other script and ends with it.
  curScript = t.slot;
  current().nextLine = t.line;
  return true;
}

bool termina() {
  current().stop = true;
  current().endedByTermina = true;
  if (isWord("MUDO")) {
    nextToken();
  } else {
    const bool pause = isWord("PAUSA");
    if (pause) nextToken();
    if (tok.kind != TokenKind::End) {
      Operand message;
      evalExprAs(message, ExprType::String);
      if (message.isStr()) EchoWriteLn(message.str());
    }
    if (pause) {
      EchoWrite("Tecle ENTER para encerrar o script");
      ReadConsoleLine();
    }
  }
  if (curFunc && curFunc->kind == SymKind::UserFunction)
    throw ScriptException(W("Script encerrado na função ") + curFunc->name);
  return true;
}

bool importa() {
  skipLine();
  return true;
}

bool cmdLine() {
  Operand text;
  evalExpr(text);
  if (!text.isStr() || text.str().empty()) {
    scriptError("Esperava uma cadeia contendo o comando a executar");
    return false;
  }
  if (tok.kind != TokenKind::End) return false;
  // A text that runs CMD on itself would never end.
  static int depth = 0;
  if (depth >= 200) {
    scriptError(W("Estouro na pilha de execução"));
    return false;
  }
  ++depth;
  struct Leave {
    ~Leave() { --depth; }
  } leave;
  const int32_t slot = curScript;
  storeLine0(slot, text.str());
  return execLine(slot, 0);
}

}  // namespace cmd

}  // namespace zentril
