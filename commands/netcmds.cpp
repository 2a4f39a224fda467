// The network commands: CONECTA, SERVE, ACEITA, IP and INTERNET. They open
// SocketDescriptors on the descriptor table; LE, ESCREVE, OBSERVA, CHECA
// and FECHA then work on them as on every descriptor.
//
// Starting the network installs the socket layer's waiter: every wait for
// a socket runs the event loop with the keyboard live, so speech stops on
// a key, Esc gives the wait up and Ctrl+F12 interrupts the script.
#include <algorithm>
#include <string>

#include "commands/descriptors.h"
#include "commands/keywait.h"
#include "commands/netdescriptor.h"
#include "commands/table.h"
#include "console/crt.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/keycodes.h"
#include "services/net.h"

namespace zentril {

namespace {

bool netStarted = false;

void startNet() {
  SetNetWaiter(keyboardWait);
  netStarted = true;
}

void setStatus(int32_t status) { script(curScript).status = status; }

// Reads MUDO (and SSL when allowed) in any order.
void parseFlags(bool& mudo, bool* ssl) {
  for (;;) {
    if (isWord("MUDO")) mudo = true;
    else if (ssl && isWord("SSL")) *ssl = true;
    else break;
    nextToken();
  }
}

bool parsePort(uint16_t& port, const char* message) {
  Operand p;
  evalExpr(p);
  if (toIntExpr(p) != ExprType::Integer || p.num < 1 || p.num > 65535) {
    scriptError(W(message));
    return false;
  }
  port = static_cast<uint16_t>(p.num);
  return true;
}

bool alreadyOpen(int32_t n) {
  if (!descriptorInUse(n)) return false;
  scriptError(W("O descritor #") + std::to_string(n) + W(" já está aberto"));
  return true;
}

bool fail() {
  skipLine();
  return false;
}

// The end of an opening step: the descriptor on success; else status 1 and,
// without MUDO, the message.
bool finishOpen(int32_t n, std::unique_ptr<NetSocket> socket, bool mudo, const std::string& message) {
  if (socket && descriptorOpen(n, std::make_unique<SocketDescriptor>(std::move(socket)))) {
    setStatus(0);
    return true;
  }
  setStatus(1);
  if (mudo) return true;
  scriptError(message);
  return fail();
}

SocketDescriptor* socketAt(int32_t n) {
  Descriptor* d = descriptorAt(n);
  return d && d->Kind() == DescKind::Socket ? static_cast<SocketDescriptor*>(d) : nullptr;
}

}  // namespace

namespace cmd {

bool conecta() {
  bool mudo = false, ssl = false;
  parseFlags(mudo, &ssl);
  int32_t n = 0;
  if (!parseDescriptor(n)) return fail();
  Operand host;
  evalExpr(host);
  if (!host.isStr() || host.str().empty()) {
    scriptError(W("Esperava cadeia com endereço do servidor"));
    return fail();
  }
  uint16_t port = 0;
  if (!parsePort(port, "Esperava número da porta")) return fail();
  if (alreadyOpen(n)) return fail();
  if (!netStarted) startNet();
  const std::string name = host.str();
  return finishOpen(n, ssl ? NetSocket::ConnectTls(name, port) : NetSocket::Connect(name, port), mudo,
                    W("Erro ao tentar conexão TCP"));
}

bool serve() {
  bool mudo = false;
  parseFlags(mudo, nullptr);
  int32_t n = 0;
  if (!parseDescriptor(n)) return fail();
  uint16_t port = 0;
  if (!parsePort(port, "Esperava número da porta")) return fail();
  bool background = false;
  if (tok.kind == TokenKind::Amp) {
    background = true;
    nextToken();
  }
  if (alreadyOpen(n)) return fail();
  if (!netStarted) startNet();
  std::unique_ptr<NetSocket> socket = NetSocket::Listen(port);
  if (socket && !background) socket = socket->Accept();  // the listening socket closes here
  return finishOpen(n, std::move(socket), mudo, "Erro ao servir a porta " + std::to_string(port));
}

bool aceita() {
  bool mudo = false;
  parseFlags(mudo, nullptr);
  int32_t listening = 0, n = 0;
  if (!parseDescriptor(listening) || !parseDescriptor(n)) return fail();
  if (alreadyOpen(n)) return fail();
  if (!netStarted) startNet();
  SocketDescriptor* d = socketAt(listening);
  std::unique_ptr<NetSocket> socket = d && d->Listening() ? d->Socket()->Accept() : nullptr;
  return finishOpen(n, std::move(socket), mudo, W("Erro ao aceitar conexão"));
}

bool ip() {
  bool local = false;
  if (isWord("LOCAL")) local = true;
  else if (!isWord("REMOTO")) return fail();
  nextToken();
  int32_t n = 0;
  if (!parseDescriptor(n)) return fail();
  SocketDescriptor* d = socketAt(n);
  if (!d || !d->Socket()) return fail();
  const std::string address = local ? d->Socket()->LocalAddress() : d->Socket()->RemoteAddress();
  if (address.empty()) return fail();
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  assignVarRef(ref, makeStr(address));
  return true;
}

bool internet() {
  if (isWord("INICIA")) {
    startNet();
  } else if (isWord("TERMINA")) {
    // Open connections stay as they are (sockets need no start on this
    // system); the next connection starts the network again.
    netStarted = false;
  } else {
    return fail();
  }
  nextToken();
  return true;
}

}  // namespace cmd

}  // namespace zentril
