// The socket layer against peers on 127.0.0.1 run in a thread of the test.
#include "services/net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "services/netreader.h"

namespace zentril {
namespace {

// A listening socket on a free loopback port; the peer function runs in a
// thread on the first connection accepted.
class Peer {
 public:
  // Binds port 0 so the kernel picks a free loopback port, read back with getsockname; the calls'
  // results go unchecked.
  explicit Peer(std::function<void(int fd)> serve) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listen_, 1);
    thread_ = std::thread([this, serve] {
      const int fd = accept(listen_, nullptr, nullptr);
      // accept fails when the destructor shuts the listener before anyone connects, and the thread
      // ends without serving.
      if (fd < 0) return;
      serve(fd);
      close(fd);
    });
  }
  ~Peer() {
    // Shutting the listener wakes a blocked accept so join cannot hang; serve must still return on
    // its own, as the peers below arrange.
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  uint16_t port() const { return port_; }

 private:
  int listen_;
  uint16_t port_ = 0;
  std::thread thread_;
};

// MSG_NOSIGNAL makes a write to a closed peer an error instead of SIGPIPE; the result is dropped.
void sendText(int fd, const std::string& s) { (void)send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

// Waits until the other side closes (so that the test decides when).
void drain(int fd) {
  char b[256];
  while (recv(fd, b, sizeof b, 0) > 0) {
  }
}

TEST(NetReader, LineEndsAndALastLineWithoutOne) {
  // CRLF, LF and a lone CR: the blank line between the LF and the CRLF comes back empty, the lone
  // CR stays inside its line, and abc ends without any newline.
  Peer peer([](int fd) { sendText(fd, "um\r\ndois\n\r\ntr\rês\nabc"); });
  auto s = NetSocket::Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(s);
  NetReader r(*s);
  std::string line;
  for (const char* want : {"um", "dois", "", "tr\rês", "abc"}) {
    ASSERT_EQ(r.ReadLine(line, 5000), NetReader::Result::Ok);
    EXPECT_EQ(line, want);
  }
  // After the last line the reader reports Closed and leaves the output empty.
  EXPECT_EQ(r.ReadLine(line, 5000), NetReader::Result::Closed);
  EXPECT_EQ(line, "");
}

TEST(NetReader, ALineCutByTheTimeOutIsKeptForTheNextRead) {
  int peerFd = -1;
  bool go = false;
  Peer peer([&](int fd) {
    sendText(fd, "ab");
    while (!__atomic_load_n(&go, __ATOMIC_ACQUIRE)) usleep(1000);
    sendText(fd, "c\nd");
    (void)peerFd;
    drain(fd);
  });
  auto s = NetSocket::Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(s);
  NetReader r(*s);
  std::string line;
  // The first read gets ab but no newline within 100 ms; those bytes stay buffered and begin the
  // next line.
  EXPECT_EQ(r.ReadLine(line, 100), NetReader::Result::TimedOut);
  __atomic_store_n(&go, true, __ATOMIC_RELEASE);
  ASSERT_EQ(r.ReadLine(line, 5000), NetReader::Result::Ok);
  EXPECT_EQ(line, "abc");
  uint8_t b = 0;
  ASSERT_EQ(r.ReadByte(b, 5000), NetReader::Result::Ok);
  EXPECT_EQ(b, 'd');
  // Closing the client ends the peer's drain so the Peer destructor's join returns.
  s.reset();
}

TEST(NetReader, ATrickleDoesNotHoldALineReadPastItsTime) {
  bool stop = false;
  Peer peer([&](int fd) {
    while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
      sendText(fd, "x");
      usleep(20000);
    }
  });
  auto s = NetSocket::Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(s);
  NetReader r(*s);
  std::string line;
  // A byte every 20 ms never completes a line; the 300 ms limit covers the whole read, not each
  // gap between bytes.
  EXPECT_EQ(r.ReadLine(line, 300), NetReader::Result::TimedOut);
  __atomic_store_n(&stop, true, __ATOMIC_RELEASE);
}

TEST(NetReader, ALineWithoutEndComesInBoundedPieces) {
  const size_t extra = 10;
  Peer peer([&](int fd) {
    // kMaxLine plus 10 bytes before the newline: the first read returns exactly kMaxLine, the next
    // the 10 left, then fim.
    sendText(fd, std::string(NetReader::kMaxLine + extra, 'a') + "\nfim\n");
    drain(fd);
  });
  auto s = NetSocket::Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(s);
  NetReader r(*s);
  std::string line;
  ASSERT_EQ(r.ReadLine(line, 5000), NetReader::Result::Ok);
  EXPECT_EQ(line.size(), NetReader::kMaxLine);
  ASSERT_EQ(r.ReadLine(line, 5000), NetReader::Result::Ok);
  EXPECT_EQ(line, std::string(extra, 'a'));
  ASSERT_EQ(r.ReadLine(line, 5000), NetReader::Result::Ok);
  EXPECT_EQ(line, "fim");
}

TEST(NetSocket, LiteralHostsAreNeverLookedUp) {
  struct Case {
    const char* host;
    bool literal;
  };
  for (const Case& c : {Case{"127.0.0.1", true}, Case{"1.example", true}, Case{"[::1]", true}, Case{"::1", true},
                        Case{"localhost", false}, Case{"", false}})
    EXPECT_EQ(NetIsLiteralHost(c.host), c.literal) << c.host;
  // A name that begins with a digit is read as an address, and is none.
  EXPECT_FALSE(NetSocket::Connect("1.example", 80));
}

TEST(NetSocket, ListensAcceptsAndTellsBothEnds) {
  uint16_t port = 0;
  std::unique_ptr<NetSocket> server;
  {
    // A free port: the kernel's choice, released for Listen to take.
    Peer probe([](int) {});
    port = probe.port();
    // This connection lets the probe's accept return so its thread ends; the destructor then frees
    // the port for Listen.
    auto c = NetSocket::Connect("127.0.0.1", port);
  }
  server = NetSocket::Listen(port);
  ASSERT_TRUE(server);
  EXPECT_TRUE(server->IsListening());
  // No client yet, so a zero wait finds nothing pending.
  EXPECT_FALSE(server->Readable(0));
  for (const char* host : {"127.0.0.1", "[::1]"}) {
    auto client = NetSocket::Connect(host, port);
    if (!client && std::string(host) == "[::1]") continue;  // no IPv6 loopback here
    ASSERT_TRUE(client) << host;
    EXPECT_TRUE(server->Readable(1000));
    auto accepted = server->Accept();
    ASSERT_TRUE(accepted);
    // The bracketed IPv6 host is reported as the bare address on both ends.
    const std::string want = std::string(host) == "[::1]" ? "::1" : "127.0.0.1";
    EXPECT_EQ(accepted->RemoteAddress(), want);
    EXPECT_EQ(client->LocalAddress(), want);
    ASSERT_TRUE(client->SendAll("ola\r\n"));
    NetReader r(*accepted);
    std::string line;
    ASSERT_EQ(r.ReadLine(line, 5000), NetReader::Result::Ok);
    EXPECT_EQ(line, "ola");
  }
  // The port is taken while the server listens.
  EXPECT_FALSE(NetSocket::Listen(port));
}

TEST(NetSocket, RefusedConnectionsAndWritesToAClosedPeerAreFailuresNotSignals) {
  uint16_t closedPort = 0;
  {
    Peer gone([](int) {});
    closedPort = gone.port();
    auto c = NetSocket::Connect("127.0.0.1", closedPort);
  }
  // Nothing listens on the freed port any more, so Connect is refused.
  EXPECT_FALSE(NetSocket::Connect("127.0.0.1", closedPort));
  Peer peer([](int) {});  // closes at once
  auto s = NetSocket::Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(s);
  const std::string block(1 << 16, 'x');
  bool failed = false;
  // Up to 200 writes of 64 KiB give the peer's close time to take effect; the loop must end in a
  // failed SendAll, with the process still alive.
  for (int i = 0; i < 200 && !failed; ++i) failed = !s->SendAll(block);
  EXPECT_TRUE(failed);
  NetReader r(*s);
  std::string line;
  EXPECT_NE(r.ReadLine(line, 1000), NetReader::Result::Ok);
}

}  // namespace
}  // namespace zentril
