// MSAA: the focus and window events of other programs and the accessible
// object at a point, read through services/access. MONITORA starts the
// queue and FIM ends it, CHECA and CAPTURA read an object, and NOME, TIPO,
// CODIGO, ESTADO, VALOR and AREA give what the last reading found.
//
// Every wait for the bus runs the event loop with the keyboard live (speech
// goes on, Ctrl+F12 interrupts the script) and is bounded; a session with
// no bus, or a bus that does not answer, fails the command with a message.
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/table.h"
#include "console/crt.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/values.h"
#include "engine/varref.h"
#include "platform/eventloop.h"
#include "services/access.h"

namespace zentril {

namespace {

void keyboardLiveWait(int sliceMs) {
  if (TakeInterruptKey())
    throw ScriptException(W("Execução interrompida na linha ") + std::to_string(script(curScript).curLine));
  RunEvents(sliceMs);
}

bool fail() {
  skipLine();
  return false;
}

// The message of a status that is not Done; true when there was none.
bool statusOk(AccStatus status) {
  switch (status) {
    case AccStatus::Done:
      return true;
    case AccStatus::NoBus:
      scriptError(W("Barramento de acessibilidade não disponível nesta sessão"));
      return false;
    case AccStatus::NoAnswer:
      scriptError(W("O barramento de acessibilidade não respondeu"));
      return false;
  }
  return false;
}

bool store(const Operand& value) {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  assignVarRef(ref, value);
  return true;
}

bool readInt(int32_t& out) {
  Operand v;
  evalExpr(v);
  if (toIntExpr(v) != ExprType::Integer) return false;
  out = v.num;
  return true;
}

}  // namespace

namespace cmd {

bool msaa() {
  if (tok.kind != TokenKind::Ident) {
    scriptError(W("Esperava um modificador"));
    return fail();
  }
  const std::string word(tok.text);
  const std::string raw(tok.raw());
  nextToken();
  SetAccessWaiter(keyboardLiveWait);
  const AccReading& last = AccLast();

  if (word == "MONITORA") return statusOk(AccMonitor(true)) || fail();
  if (word == "FIM") return statusOk(AccMonitor(false)) || fail();
  if (word == "CHECA") {
    bool found = false;
    if (!statusOk(AccNextEvent(found))) return fail();
    return store(makeInt(found ? 1 : 0));
  }
  if (word == "CAPTURA") {
    int32_t x = 0, y = 0;
    if (!readInt(x) || !readInt(y)) return fail();
    bool found = false;
    return statusOk(AccObjectAtPoint(x, y, found)) || fail();
  }
  if (word == "AREA") {
    for (int32_t v : {last.left, last.top, last.width, last.height}) {
      if (!store(makeInt(v))) return false;
    }
    return true;
  }
  if (word == "NOME") return store(makeStr(last.name));
  if (word == "TIPO") return store(makeStr(last.roleText));
  if (word == "CODIGO") return store(makeInt(last.roleCode));
  if (word == "ESTADO") return store(makeStr(last.state));
  if (word == "VALOR") return store(makeStr(last.value));
  scriptError(W("Modificador inválido: \"") + raw + W("\" para o comando MSAA"));
  return fail();
}

}  // namespace cmd

}  // namespace zentril
