// The socket layer under CONECTA, SERVE, ACEITA and the socket descriptors:
// TCP over IPv4 and IPv6, and TLS over OpenSSL with one SSL object per
// socket, so two TLS connections (or a download beside one) never share a
// link.
//
// Every socket is non-blocking; a call that would block waits through the
// installed NetWaiter, which by default runs the program's one poll loop.
// The commands install a waiter that also keeps the keyboard live (Esc
// gives up a wait, Ctrl+F12 interrupts the script), so nothing here ever
// blocks the program in a system call. Writes use MSG_NOSIGNAL, and TLS
// writes hold SIGPIPE back, so a peer that went away is a failed write,
// never the end of the program.
//
// TLS always checks the peer: chain against the system's roots (plus the CA
// file of [NAVORE] CERTIFICADOS for private servers), the host name or
// address, SNI sent, TLS 1.2 at least. There is no switch to turn that off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zentril {

enum class NetWait : uint8_t { Ready, TimedOut, Cancelled };

// Waits until fd reports one of `events` (POLLIN, POLLOUT) or timeoutMs
// passes (-1: no limit). Cancelled when the user gave the wait up.
using NetWaiter = std::function<NetWait(int fd, short events, int timeoutMs)>;
// An empty waiter goes back to the default (the event loop alone).
void SetNetWaiter(NetWaiter waiter);
NetWait NetWaitFd(int fd, short events, int timeoutMs);

// [NAVORE] TIMEOUT_REDE: microseconds one look for input waits (20000).
int NetPollMicros();
// [NAVORE] TIMEOUT_CONEXAO: seconds a connection, a TLS handshake or a
// blocked write may take (15).
int NetConnectTimeoutMs();
// [NAVORE] TIMEOUT_LEITURA: seconds a line read waits (30).
int NetReadTimeoutMs();
// [NAVORE] CERTIFICADOS: a CA file trusted besides the system's roots
// (mapped as every path); empty for none.
std::string NetCaFile();

// Whether a host is written as an address (it begins with a digit, holds
// a ":" or is bracketed): such a host is never looked up by name.
bool NetIsLiteralHost(std::string_view host);

struct NetIo {
  enum Kind : uint8_t { Data, WouldBlock, Closed, Failed } kind;
  size_t count;
  int sslError;  // the library's code of an unexpected TLS failure, else 0
};

class NetSocket {
 public:
  ~NetSocket();
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  // Each address of the host in turn, each within what is left of the
  // connect time-out. Null when none answered.
  static std::unique_ptr<NetSocket> Connect(const std::string& host, uint16_t port);
  // Connect, then the TLS handshake with the checks above. Null when the
  // connection failed or the peer's certificate did not verify.
  static std::unique_ptr<NetSocket> ConnectTls(const std::string& host, uint16_t port);
  // Listens on every local address (IPv6 and IPv4) on the port.
  static std::unique_ptr<NetSocket> Listen(uint16_t port);

  // Waits for a connection (no time-out; the waiter may give up). Null
  // when the wait was given up or accepting failed.
  std::unique_ptr<NetSocket> Accept();

  // Reads what is there without waiting.
  NetIo Recv(char* buffer, size_t size);
  // Sends every byte, waiting while the peer is slow, at most the connect
  // time-out at a time. False when the connection failed.
  bool SendAll(std::string_view bytes);
  // Whether the socket turns readable within waitMs (a short look, not
  // through the waiter: OBSERVA must not take keys).
  bool Readable(int waitMs) const;
  // Bytes TLS has already decrypted and not yet given out.
  bool Pending() const;

  int Fd() const { return fd_; }
  bool IsTls() const { return ssl_ != nullptr; }
  bool IsListening() const { return listening_; }
  // The address of one end as text: dotted IPv4 (an IPv4 peer reached
  // over IPv6 shows as IPv4), else IPv6. Empty on failure.
  std::string LocalAddress() const;
  std::string RemoteAddress() const;

 private:
  struct SslDeleter {
    void operator()(void* ssl) const;
  };
  explicit NetSocket(int fd, bool listening = false) : fd_(fd), listening_(listening) {}
  bool Handshake(const std::string& host);

  int fd_;
  bool listening_;
  std::unique_ptr<void, SslDeleter> ssl_;  // SSL*, kept opaque to callers
};

}  // namespace zentril
