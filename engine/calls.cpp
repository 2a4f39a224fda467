// Function calls. User and built-in functions share one protocol over the
// execution stack; see engine/calls.h.
#include "engine/calls.h"

#include <optional>

#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "platform/stack.h"

namespace zentril {

namespace {

// Every script call nests a few C++ frames; it is refused while this much
// machine stack is left, more than expressions keep for themselves, so that
// a runaway recursion ends in the execution stack's own message.
constexpr size_t kCallStackReserve = 1024 * 1024;

// The limit is computed once per thread. The call is refused when this frame's address lies below
// that limit.
bool machineStackLow() {
  thread_local uintptr_t limit = 0;
  if (limit == 0) limit = StackLimitFor(kCallStackReserve);
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit;
}

// User functions take their arity from argInfo, natives from aux, and an unknown symbol gets
// MaxCallArgs. The result is clamped to 0 .. MaxCallArgs; for example, aux -1 gives 0.
int32_t arityOf(const SymtbEntry* sym) {
  int32_t n = MaxCallArgs;
  if (sym && sym->kind == SymKind::UserFunction) n = sym->argInfo;
  else if (sym && sym->kind == SymKind::Native) n = sym->aux;
  return n > MaxCallArgs ? MaxCallArgs : (n < 0 ? 0 : n);
}

// Unknown symbols and user functions always need parentheses. A native needs them only when bit 2
// of argInfo is set.
bool parensRequired(const SymtbEntry* sym) {
  if (!sym || sym->kind == SymKind::UserFunction) return true;
  return sym->kind == SymKind::Native && (sym->argInfo & 2);
}

// In skip mode the argument is only skipped. Past MaxCallArgs it is evaluated and thrown away.
// `count` rises in every case, so finishCallArgs sees how many arguments were written.
void readArgument(std::vector<Operand>& args, int32_t& count) {
  if (skipMode) {
    skipExpr();
  } else if (count >= MaxCallArgs) {
    Operand dropped;
    evalExpr(dropped);
  } else {
    Operand v;
    evalExpr(v);
    if (v.isInvalid()) v = makeUndefined();
    args.push_back(std::move(v));
  }
  ++count;
}

}  // namespace

bool parseCallArgs(const std::string& name, SymtbEntry* sym, std::vector<Operand>& args) {
  args.clear();
  const int32_t n = arityOf(sym);
  bool parenthesised = false;
  if (tok.kind == TokenKind::LParen) {
    nextToken();
    parenthesised = true;
  } else if (parensRequired(sym)) {
    scriptError(W("A função \"") + name + W("\" deve ser invocada com ()"));
    return false;
  }
  // A native with bit 1 of argInfo accepts a leading "#", which is skipped.
  if (tok.kind == TokenKind::Hash && sym && sym->kind == SymKind::Native && (sym->argInfo & 1)) nextToken();
  int32_t count = 0;
  if (parenthesised) {
    while (tok.kind != TokenKind::RParen && tok.kind != TokenKind::End) {
      const int32_t before = tok.index;
      readArgument(args, count);
      if (tok.index == before) break;  // an argument that reads nothing ends the list
      if (tok.kind == TokenKind::Comma) nextToken();
    }
    if (tok.kind == TokenKind::RParen)
      nextToken();
    else
      scriptError(W("Faltou fechar parênteses na chamada da função \"") + name + "\"");
  } else {
    // Without parentheses, at most `n` arguments are read. Anything after them is left for the
    // caller's statement.
    while (count < n && tok.kind != TokenKind::End && tok.kind != TokenKind::RParen) {
      readArgument(args, count);
      if (tok.kind == TokenKind::Comma) nextToken();
    }
  }
  // In skip mode only an excess of arguments is reported; otherwise the arguments are checked and
  // padded.
  if (!skipMode || count > n) finishCallArgs(name, sym, count, args);
  return true;
}

// Too many arguments is an error, with the arity spelled out. Too few are padded with undefined
// values. For example, n = 2 with one argument gives [v, undefined].
void finishCallArgs(const std::string& name, const SymtbEntry* sym, int32_t count, std::vector<Operand>& args) {
  const int32_t n = arityOf(sym);
  if (count > n) {
    std::string text;
    if (n == 0) text = W("não requer parâmetros");
    else if (n == 1) text = W("requer um parâmetro apenas");
    else text = "requer " + std::to_string(n) + W(" parâmetros apenas");
    scriptError(W("A função \"") + name + "\" " + text);
  } else {
    while (static_cast<int32_t>(args.size()) < n) args.push_back(makeUndefined());
  }
}

bool callFunction(const std::string& name, SymtbEntry* sym, Operand& result, std::vector<Operand>& args,
                  bool keepLexer) {
  result = makeUndefined();
  if (skipMode) return true;
  if (!sym) {
    scriptError(W("A função \"") + name + W("\" não foi definida"));
    return false;
  }
  if (machineStackLow()) execStackOverflow();
  // `h` is the execution stack height that every failure unwinds back to.
  const int32_t h = execTop;
  const int32_t callerScript = curScript;
  SymtbEntry* const callerFunc = curFunc;
  const int32_t callerBase = frameBase;
  const int32_t callerLine = script(curScript).curLine;
  const int32_t callerNext = script(curScript).nextLine;

  // Arguments are pushed last first. With arguments a and b, b goes at h+1, a at h+2 and the
  // Return record at h+3, so argument 1 lies directly below the record.
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    if (!pushExec()) {
      popExecTo(h);
      return false;
    }
    ExecEntry& a = execEntry(execTop);
    a.kind = ExecKind::Argument;
    a.script = curScript;
    a.func = nullptr;
    a.cell.iter = -1;
    a.cell.value = std::move(*it);
  }
  if (!pushExec()) {
    popExecTo(h);
    return false;
  }
  {
    ExecEntry& rec = execEntry(execTop);
    rec.kind = ExecKind::Return;
    rec.script = curScript;
    rec.func = curFunc;
    rec.returnLine = callerLine;
    rec.savedBase = frameBase;
    rec.cell = VarCell{};
  }
  // From here, frameBase points at the Return record. nativeArg and nativeResult count from it.
  frameBase = execTop;
  bool ok = false;
  {
    std::optional<LexerSave> lexerSave;
    if (keepLexer) lexerSave.emplace();
    AssignTarget noTarget(nullptr);  // the callee's statements are not the caller's assignment
    if (sym->script >= 0) curScript = sym->script;
    curFunc = sym;
    // A native without a handler counts as a failed call.
    ok = sym->kind == SymKind::UserFunction ? runFunctionBody(sym) : (sym->handler && sym->handler());
    if (ok) {
      // Locals of the call lie above its return record.
      popExecTo(frameBase);
      // After the locals are popped, the Return record must be on top. Anything else means the
      // callee left the stack unbalanced.
      if (execTop < 1 || execEntry(execTop).kind != ExecKind::Return) {
        scriptError(W("Pilha Corrompida, RET não achado"));
        ok = false;
      }
    }
    if (ok) {
      ExecEntry& rec = execEntry(execTop);
      curScript = rec.script;
      curFunc = rec.func;
      frameBase = rec.savedBase;
      ScriptRec& caller = script(curScript);
      caller.curLine = rec.returnLine;
      // The caller continues at the line after returnLine. If there is none, it continues at the
      // nextLine it had before the call.
      const int32_t next = lineNext(curScript, rec.returnLine);
      caller.nextLine = next >= 0 ? next : callerNext;
      // The result is whatever the callee stored in the record's cell; for natives, that is
      // through nativeResult.
      result = std::move(rec.cell.value);
      popExec();
      // Only the argument entries should remain down to `h`.
      while (execTop > h) {
        if (execEntry(execTop).kind != ExecKind::Argument) scriptError("Pilha corrompida");
        popExec();
      }
    }
  }
  // On failure the caller's script, function, frame and lines come back from the locals taken
  // before the call, and the stack is cut to `h`.
  if (!ok) {
    curScript = callerScript;
    curFunc = callerFunc;
    frameBase = callerBase;
    script(curScript).curLine = callerLine;
    script(curScript).nextLine = callerNext;
    popExecTo(h);
    result = makeUndefined();
  }
  return ok;
}

// `k` is 1-based: argument k sits k entries below the Return record, whose own cell holds the
// result.
Operand& nativeArg(int32_t k) { return execEntry(frameBase - k).cell.value; }
Operand& nativeResult() { return execEntry(frameBase).cell.value; }

}  // namespace zentril
