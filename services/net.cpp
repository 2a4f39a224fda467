// Sockets are created non-blocking and close-on-exec; every wait goes
// through NetWaitFd. A TLS socket owns its SSL object and a context made
// for it, so settings read at connect time (the CA file) apply to that
// connection alone and closing one link never touches another.
#include "services/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace zentril {

namespace {

// An empty waiter means LoopWait. SetNetWaiter replaces it for every later wait.
NetWaiter waiter;

// Turns the event loop into a blocking wait: the fd watch marks ready, and RunEvents runs until
// then or until the time is used. It returns only Ready or TimedOut.
NetWait LoopWait(int fd, short events, int timeoutMs) {
  bool ready = false;
  const int id = WatchFd(fd, events, [&ready](short) { ready = true; });
  // Declared after ready, so it is destroyed first. The watch is gone before the flag its callback
  // writes, on every exit including an exception from RunEvents.
  struct Unwatch {
    int id;
    ~Unwatch() { UnwatchFd(id); }
  } unwatch{id};
  const int64_t start = MonotonicMs();
  while (!ready) {
    int left = -1;
    if (timeoutMs >= 0) {
      // Recomputed on each pass. Example: timeoutMs 1000 with 400 ms spent gives rest 600 for the
      // next RunEvents. timeoutMs -1 leaves left at -1, with no limit.
      const int64_t rest = timeoutMs - (MonotonicMs() - start);
      if (rest <= 0) return NetWait::TimedOut;
      left = static_cast<int>(rest);
    }
    RunEvents(left);
  }
  return NetWait::Ready;
}

// Any non-number, trailing text or overflow gives the fallback, and a number is clamped. For
// example "abc" gives the fallback, and "0" for TIMEOUT_CONEXAO becomes 1, so 1000 ms.
int SettingInt(const char* key, int fallback, int low, int high) {
  const std::string text = GetSetting("NAVORE", key);
  if (text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return fallback;
  return static_cast<int>(std::clamp<long>(v, low, high));
}

// Never negative, so a passed deadline reads as 0 and callers stop.
int64_t Remaining(int64_t deadline) { return std::max<int64_t>(deadline - MonotonicMs(), 0); }

// SIGPIPE held back while OpenSSL writes on the socket (it uses write(),
// which has no MSG_NOSIGNAL); a SIGPIPE raised meanwhile is taken away.
class QuietPipe {
 public:
  // Records whether a SIGPIPE was already pending before blocking it, so the destructor takes away
  // only signals raised while it was held.
  QuietPipe() {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old_);
  }
  ~QuietPipe() {
    if (!wasPending_) {
      sigset_t pipeSet;
      sigemptyset(&pipeSet);
      sigaddset(&pipeSet, SIGPIPE);
      const timespec zero{0, 0};
      // A zero timeout takes each pending SIGPIPE without waiting. The loop ends when none is
      // left.
      while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
      }
    }
    // The old mask comes back only after draining, so a drained SIGPIPE is never delivered.
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

std::string AddressText(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return {};
  } else if (a.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      if (!inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text)) return {};
    } else if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) {
      return {};
    }
  } else {
    // Any other family gives empty text, like a failed conversion.
    return {};
  }
  return text;
}

// One connection attempt within the time left; the fd, or -1.
int TryAddress(const addrinfo* ai, int64_t deadline) {
  const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return -1;
  // A non-blocking connect may finish at once. Otherwise EINPROGRESS means wait for writability,
  // and SO_ERROR then tells whether it succeeded.
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    const int64_t left = Remaining(deadline);
    if (left > 0 && NetWaitFd(fd, POLLOUT, static_cast<int>(left)) == NetWait::Ready) {
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return fd;
    }
  }
  // Every failure path closes the fd, so the caller sees only -1 or a connected socket.
  close(fd);
  return -1;
}

// The host as getaddrinfo wants it: a bracketed IPv6 address unwrapped.
std::string BareHost(const std::string& host) {
  // Example: "[::1]" becomes "::1". A lone "[" or an unbracketed name passes through unchanged.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

// A waiter that throws ends any wait in progress with that exception.
void SetNetWaiter(NetWaiter w) { waiter = std::move(w); }

NetWait NetWaitFd(int fd, short events, int timeoutMs) {
  return waiter ? waiter(fd, events, timeoutMs) : LoopWait(fd, events, timeoutMs);
}

int NetPollMicros() { return SettingInt("TIMEOUT_REDE", 20000, 0, 10000000); }
// Setting seconds become milliseconds. The highest values, 3600 and 86400, give 3,600,000 and
// 86,400,000, which fit an int.
int NetConnectTimeoutMs() { return SettingInt("TIMEOUT_CONEXAO", 15, 1, 3600) * 1000; }
int NetReadTimeoutMs() { return SettingInt("TIMEOUT_LEITURA", 30, 1, 86400) * 1000; }

std::string NetCaFile() {
  const std::string file = GetSetting("NAVORE", "CERTIFICADOS");
  // An empty setting stays empty instead of being mapped, so Handshake loads no extra file.
  return file.empty() ? file : MapPath(file);
}

bool NetIsLiteralHost(std::string_view host) {
  if (host.empty()) return false;
  return (host.front() >= '0' && host.front() <= '9') || host.front() == '[' ||
         host.find(':') != std::string_view::npos;
}

// The SSL object is freed before the fd it was given is closed.
NetSocket::~NetSocket() {
  if (ssl_) {
    QuietPipe quiet;
    SSL_shutdown(static_cast<SSL*>(ssl_.get()));  // one try: never waits for the peer
  }
  ssl_.reset();
  if (fd_ >= 0) close(fd_);
}

void NetSocket::SslDeleter::operator()(void* ssl) const { SSL_free(static_cast<SSL*>(ssl)); }

std::unique_ptr<NetSocket> NetSocket::Connect(const std::string& host, uint16_t port) {
  if (host.empty()) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Every address is tried in turn, so no family is left out beforehand.
  if (NetIsLiteralHost(host)) hints.ai_flags = AI_NUMERICHOST;
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  // The unwrapped host is resolved. AI_NUMERICHOST makes a literal address skip name lookup.
  if (getaddrinfo(BareHost(host).c_str(), service.c_str(), &hints, &list) != 0 || !list) return nullptr;
  const int64_t deadline = MonotonicMs() + NetConnectTimeoutMs();
  int fd = -1;
  // One deadline covers all the addresses. An address tried late gets only what is left, and the
  // loop stops at the first connected fd.
  for (const addrinfo* ai = list; ai && fd < 0 && Remaining(deadline) > 0; ai = ai->ai_next) fd = TryAddress(ai, deadline);
  freeaddrinfo(list);
  if (fd < 0) return nullptr;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // lines go out at once
  return std::unique_ptr<NetSocket>(new NetSocket(fd));
}

std::unique_ptr<NetSocket> NetSocket::ConnectTls(const std::string& host, uint16_t port) {
  std::unique_ptr<NetSocket> s = Connect(host, port);
  // A failed handshake destroys the socket, which closes the connection.
  if (!s || !s->Handshake(BareHost(host))) return nullptr;
  return s;
}

bool NetSocket::Handshake(const std::string& host) {
  // The context is freed when this returns. The SSL object made from it keeps it alive through its
  // own reference.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) return false;
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(ctx.get());  // the system's roots, or SSL_CERT_FILE
  const std::string caFile = NetCaFile();
  if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx.get(), caFile.c_str(), nullptr) != 1) return false;
  SSL* ssl = SSL_new(ctx.get());
  if (!ssl) return false;
  // Owned from here on, so any later failure leaves it freed by the destructor or by ssl_.reset.
  ssl_.reset(ssl);
  SSL_set_fd(ssl, fd_);
  // An address is checked against the certificate's IP entries. A name is sent as SNI and checked
  // against its host names.
  if (NetIsLiteralHost(host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1) return false;
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    if (SSL_set1_host(ssl, host.c_str()) != 1) return false;
  }
  // The handshake gets its own full connect time-out, separate from the one Connect used.
  const int64_t deadline = MonotonicMs() + NetConnectTimeoutMs();
  for (;;) {
    ERR_clear_error();
    int r;
    {
      QuietPipe quiet;
      r = SSL_connect(ssl);
    }
    // SSL_VERIFY_PEER already fails the handshake on a bad chain. The result is checked again
    // before the connection is accepted.
    if (r == 1) return SSL_get_verify_result(ssl) == X509_V_OK;
    const int err = SSL_get_error(ssl, r);
    // Only WANT_READ and WANT_WRITE can be waited out. Any other error maps to 0 and ends the
    // handshake.
    const short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    const int64_t left = Remaining(deadline);
    if (events == 0 || left <= 0 || NetWaitFd(fd_, events, static_cast<int>(left)) != NetWait::Ready) {
      ssl_.reset();  // no shutdown: no link was made
      return false;
    }
  }
}

std::unique_ptr<NetSocket> NetSocket::Listen(uint16_t port) {
  const int one = 1;
  // A single IPv6 socket with IPV6_V6ONLY off also takes IPv4 clients.
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    const int zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
      // An address in use or a denied port would fail over IPv4 as well, so it returns at once.
      // Other bind errors fall through to IPv4.
      if (errno == EADDRINUSE || errno == EACCES) return nullptr;
    }
  }
  if (fd < 0) {  // a system without IPv6
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return nullptr;
    }
  }
  // Up to 8 connections may wait to be accepted.
  if (listen(fd, 8) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<NetSocket>(new NetSocket(fd, true));
}

std::unique_ptr<NetSocket> NetSocket::Accept() {
  if (!listening_) return nullptr;
  for (;;) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return std::unique_ptr<NetSocket>(new NetSocket(fd));
    }
    // A connection dropped before it was taken, or a signal, is simply retried.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return nullptr;
    // Waits with no limit. A waiter that gives up, Cancelled or TimedOut, makes Accept return
    // null.
    if (NetWaitFd(fd_, POLLIN, -1) != NetWait::Ready) return nullptr;
  }
}

NetIo NetSocket::Recv(char* buffer, size_t size) {
  // A listening socket has no data, and size 0 is refused instead of being read as an end of
  // stream.
  if (listening_ || size == 0) return {NetIo::Failed, 0, 0};
  if (ssl_) {
    SSL* ssl = static_cast<SSL*>(ssl_.get());
    // The error queue is cleared first so that SSL_get_error and ERR_peek_error describe this read
    // only.
    ERR_clear_error();
    size_t got = 0;
    int r;
    {
      QuietPipe quiet;  // a renegotiation may write
      r = SSL_read_ex(ssl, buffer, size, &got);
    }
    if (r == 1) return {NetIo::Data, got, 0};
    const int err = SSL_get_error(ssl, 0);
    switch (err) {
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        return {NetIo::WouldBlock, 0, 0};
      case SSL_ERROR_ZERO_RETURN:
        return {NetIo::Closed, 0, 0};
      case SSL_ERROR_SYSCALL:
        // SYSCALL with an empty error queue is the peer closing without a TLS close_notify,
        // counted as Closed. A queued error is a failure.
        return {ERR_peek_error() == 0 ? NetIo::Closed : NetIo::Failed, 0, 0};
      default:
        return {NetIo::Failed, 0, err};
    }
  }
  for (;;) {
    const ssize_t n = recv(fd_, buffer, size, 0);
    if (n > 0) return {NetIo::Data, static_cast<size_t>(n), 0};
    if (n == 0) return {NetIo::Closed, 0, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {NetIo::WouldBlock, 0, 0};
    // A reset from the peer counts as Closed, like an orderly end.
    return {errno == ECONNRESET ? NetIo::Closed : NetIo::Failed, 0, 0};
  }
}

bool NetSocket::SendAll(std::string_view bytes) {
  if (listening_) return false;
  while (!bytes.empty()) {
    short waitFor = POLLOUT;
    if (ssl_) {
      SSL* ssl = static_cast<SSL*>(ssl_.get());
      ERR_clear_error();
      size_t sent = 0;
      int r;
      {
        QuietPipe quiet;
        r = SSL_write_ex(ssl, bytes.data(), bytes.size(), &sent);
      }
      // Partial progress shrinks the view, and the loop resends the rest.
      if (r == 1) {
        bytes.remove_prefix(sent);
        continue;
      }
      const int err = SSL_get_error(ssl, 0);
      // TLS may need to read before it can write, so it waits for readability instead.
      if (err == SSL_ERROR_WANT_READ) waitFor = POLLIN;
      else if (err != SSL_ERROR_WANT_WRITE) return false;
    } else {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // send returning 0 for a non-empty buffer means no progress, which is treated as a failure.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    }
    // Each blocked step gets the full connect time-out. A slow but moving peer may take longer
    // overall.
    if (NetWaitFd(fd_, waitFor, NetConnectTimeoutMs()) != NetWait::Ready) return false;
  }
  return true;
}

bool NetSocket::Readable(int waitMs) const {
  pollfd p{fd_, POLLIN, 0};
  // Polls directly, not through the waiter, so no keys are consumed.
  return PollFds(&p, 1, waitMs) > 0;
}

// Bytes already decrypted sit inside OpenSSL, where polling the fd cannot see them. A reader
// checks this before waiting on Readable.
bool NetSocket::Pending() const { return ssl_ && SSL_pending(static_cast<SSL*>(ssl_.get())) > 0; }

std::string NetSocket::LocalAddress() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  // A socket not yet connected, or a failed call, gives empty text.
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  return AddressText(a);
}

std::string NetSocket::RemoteAddress() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  return AddressText(a);
}

}  // namespace zentril
