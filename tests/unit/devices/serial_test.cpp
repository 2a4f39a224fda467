// The serial port on pseudo-terminal pairs made by socat: bytes both ways,
// line reads with their time-out, a peer that goes away, the settings and
// the exclusive hold, and the SERIAL command as scripts use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/descriptors.h"
#include "commands/serialdescriptor.h"
#include "platform/settings.h"
#include "services/serial.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/engine/engine_fixture.h"
#include "tests/unit/platform/fake_clock.h"

// Passed to posix_spawnp so that socat inherits the test's environment.
extern char** environ;

namespace zentril {
namespace {

// Two linked pseudo-terminals, `a` and `b`, for as long as socat runs.
class PtyPair {
 public:
  // The two ends are symlinks inside the folder that socat creates; the loop polls up to 500 times
  // at 10 ms, about five seconds, for both to appear.
  explicit PtyPair(const testing::TempFolder& folder) : a(folder / "a"), b(folder / "b") {
    const std::string ends[] = {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b};
    const char* argv[] = {"socat", ends[0].c_str(), ends[1].c_str(), nullptr};
    // A failed spawn leaves pid_ at -1, so Ready reports false and the tests stop at their ASSERT
    // instead of waiting on absent devices.
    if (posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    for (int i = 0; i < 500 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~PtyPair() { Stop(); }
  // Needs both the process and both links, since socat may run before its links exist.
  bool Ready() const { return pid_ > 0 && std::filesystem::exists(a) && std::filesystem::exists(b); }
  // SIGTERM then waitpid, so the child is reaped; resetting pid_ makes a second call, such as the
  // destructor's after an early Stop, do nothing.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string a, b;

 private:
  pid_t pid_ = -1;
};

// Opens at 8 data bits, parity 0 and 1 stop bit; a failure is only an EXPECT, so the caller gets
// nullptr and decides whether to stop.
std::unique_ptr<SerialPort> Open(const std::string& device, int speed = 9600) {
  std::unique_ptr<SerialPort> port;
  EXPECT_EQ(SerialPort::OpenDevice(device, speed, 8, 0, 1, port), SerialPort::kOpened) << device;
  return port;
}

// What reaches `port` within a second, up to `count` bytes.
std::string Received(SerialPort& port, size_t count) {
  // Each ReadByte waits up to 1000 ms, so a missing byte ends the loop after a second and the
  // shorter string shows what arrived.
  std::string got;
  uint8_t b = 0;
  while (got.size() < count && port.ReadByte(b, 1000) == SerialPort::Read::Byte) got += static_cast<char>(b);
  return got;
}

class SerialTest : public EngineTest {
 protected:
  // Declared before pair_, so the folder exists when socat makes its links there and outlives the
  // pair, whose destructor stops socat first.
  testing::TempFolder folder_{"serial"};
  PtyPair pair_{folder_};
};

TEST_F(SerialTest, BytesGoBothWaysThroughTheDescriptor) {
  ASSERT_TRUE(pair_.Ready());
  SerialDescriptor d(Open(pair_.a));
  auto peer = Open(pair_.b);
  ASSERT_TRUE(peer);
  EXPECT_FALSE(d.HasInput());

  // With true the descriptor adds "\r\n", which makes six bytes with the "x" written without it; 0
  // is success.
  EXPECT_EQ(d.Write("ol\xe1", true), 0);
  EXPECT_EQ(d.Write("x", false), 0);
  EXPECT_EQ(Received(*peer, 6), "ol\xe1\r\nx");

  // The input mixes a CRLF line, a bare LF line and an empty CRLF line, then two single bytes for
  // ReadChar.
  ASSERT_TRUE(peer->Write(std::string("linha 1\r\nlinha 2\n\r\nA\x01", 21), 1000));
  bool waiting = false;
  for (int i = 0; i < 250 && !waiting; ++i) waiting = d.HasInput();  // socat passes the bytes on
  EXPECT_TRUE(waiting);
  std::string text;
  EXPECT_EQ(d.ReadLine(text), 0);
  EXPECT_EQ(text, "linha 1");
  EXPECT_EQ(d.ReadLine(text), 0);
  EXPECT_EQ(text, "linha 2");
  EXPECT_EQ(d.ReadLine(text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(d.ReadChar(text), 0);
  EXPECT_EQ(text, "A");
  EXPECT_EQ(d.ReadChar(text), 0);
  // A control byte is returned by ReadChar as '#' followed by its code, so 0x01 reads as "#1".
  EXPECT_EQ(text, "#1");
  EXPECT_FALSE(d.AtEnd());
}

TEST_F(SerialTest, ALineCutByItsTimeOutIsKeptForTheNextRead) {
  ASSERT_TRUE(pair_.Ready());
  SerialDescriptor d(Open(pair_.a));
  auto peer = Open(pair_.b);
  ASSERT_TRUE(peer->Write("parte", 1000));
  for (int i = 0; i < 250 && !d.HasInput(); ++i) {  // socat passes the bytes on
  }
  std::string text;
  {
    FakeClock clock;  // the 30 seconds pass at once
    // With no line ending the read gives up after its 30-second time-out, returning 1 and an empty
    // text, while "parte" stays buffered.
    EXPECT_EQ(d.ReadLine(text), 1);
    EXPECT_EQ(text, "");
    EXPECT_GE(clock.Now(), 30000);
    EXPECT_EQ(d.ReadChar(text), 0);  // a character read takes from the piece kept
    EXPECT_EQ(text, "p");
    EXPECT_EQ(d.ReadChar(text), 0);
    EXPECT_EQ(text, "a");
  }
  // Outside the fake clock's scope, so this read waits in real time for the rest of the line.
  ASSERT_TRUE(peer->Write(" final\r\n", 1000));
  EXPECT_EQ(d.ReadLine(text), 0);
  // The buffered "rte", left after the two ReadChar calls, is joined with the new bytes into one
  // line.
  EXPECT_EQ(text, "rte final");
}

TEST_F(SerialTest, APeerThatClosesEndsReadsAndWrites) {
  ASSERT_TRUE(pair_.Ready());
  SerialDescriptor d(Open(pair_.a));
  auto peer = Open(pair_.b);
  ASSERT_TRUE(peer->Write("antes\n", 1000));
  std::string text;
  EXPECT_EQ(d.ReadLine(text), 0);
  EXPECT_EQ(text, "antes");
  EXPECT_FALSE(d.AtEnd());
  pair_.Stop();
  // Once socat is gone the read fails with 1 and AtEnd turns true; later reads and writes also
  // give 1, yet Close still succeeds.
  EXPECT_EQ(d.ReadLine(text), 1);
  EXPECT_TRUE(d.AtEnd());
  EXPECT_EQ(d.ReadChar(text), 1);
  EXPECT_EQ(d.Write("x", true), 1);
  EXPECT_FALSE(d.HasInput());
  EXPECT_TRUE(d.Close());
}

TEST_F(SerialTest, TheSettingsReachTheDeviceOrAreRefused) {
  ASSERT_TRUE(pair_.Ready());
  {
    // Opened first: the port's exclusive hold keeps later openings out.
    const int fd = ::open(pair_.a.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::unique_ptr<SerialPort> port;
    ASSERT_EQ(SerialPort::OpenDevice(pair_.a, 19200, 8, 0, 2, port), SerialPort::kOpened);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is
    // told (asked for others, it refuses: status 3); speed, stop bits and
    // the raw mode it takes.
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    // Two stop bits were asked for at 641.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (IXON | ICRNL));
  }
  const std::string plainFile = folder_ / "arquivo";
  std::ofstream(plainFile) << "x";
  struct Case {
    std::string device;
    int32_t speed, bits, parity, stop;
    int result;
  };
  // 14400 is not a speed Linux offers, 9 and 4 data bits and 3 stop bits are refused, parity 3
  // opens, and a missing path or a plain file is not opened.
  const Case cases[] = {
      {pair_.a, 14400, 8, 0, 1, SerialPort::kBadSettings},
      {pair_.a, 9600, 9, 0, 1, SerialPort::kBadSettings},
      {pair_.a, 9600, 4, 0, 1, SerialPort::kBadSettings},
      {pair_.a, 9600, 8, 0, 3, SerialPort::kBadSettings},
      {pair_.a, 9600, 8, 3, 1, SerialPort::kOpened},  // parity 3 is none
      {pair_.a, 4000000, 8, 0, 2, SerialPort::kOpened},
      {folder_ / "nao_existe", 9600, 8, 0, 1, SerialPort::kNotOpened},
      {plainFile, 9600, 8, 0, 1, SerialPort::kNotOpened},
  };
  for (const Case& c : cases) {
    std::unique_ptr<SerialPort> port;
    EXPECT_EQ(SerialPort::OpenDevice(c.device, c.speed, c.bits, c.parity, c.stop, port), c.result)
        << c.device << " " << c.speed << " " << c.bits << " " << c.parity << " " << c.stop;
    // A port object is handed back only when the opening succeeds.
    EXPECT_EQ(port != nullptr, c.result == SerialPort::kOpened);
  }
  std::unique_ptr<SerialPort> port;
  // Ports are numbered from 1: port 0 is refused outright, and port 1 maps to /dev/ttyS0.
  EXPECT_EQ(SerialPort::Open(0, 9600, 8, 0, 1, port), SerialPort::kRefused);
  EXPECT_EQ(SerialPort::DeviceName(1), "/dev/ttyS0");
}

TEST_F(SerialTest, APortIsHeldByOneOpeningAtATime) {
  ASSERT_TRUE(pair_.Ready());
  auto first = Open(pair_.a);
  std::unique_ptr<SerialPort> second;
  // While the first port is held a second opening of the same device fails; releasing it with
  // reset lets the next one through.
  EXPECT_EQ(SerialPort::OpenDevice(pair_.a, 9600, 8, 0, 1, second), SerialPort::kNotOpened);
  first.reset();
  EXPECT_EQ(SerialPort::OpenDevice(pair_.a, 9600, 8, 0, 1, second), SerialPort::kOpened);
}

TEST_F(SerialTest, SerialCommandOpensTheNamedDeviceAndSetsTheStatus) {
  ASSERT_TRUE(pair_.Ready());
  const std::string ini = folder_ / "Navore.ini";
  // SERIAL1 names pty a, and SERIAL9 names a path that does not exist, used for #3.
  std::ofstream(ini) << "[ZENTRIL]\nSERIAL1=" << pair_.a << "\nSERIAL9=" << folder_ / "nao_existe" << "\n";
  const testing::ScopedEnv iniEnv("NAVORE_INI", ini);
  ReloadSettings();
  struct Restore {
    ~Restore() { ReloadSettings(); }  // after NAVORE_INI is back
  } restore;
  auto peer = Open(pair_.b);
  // SERIAL's wait after opening runs on the fake clock, so it costs no real time.
  FakeClock clock;  // SERIAL's wait after opening passes at once
  auto runLines = [this](const std::vector<std::string>& lines) {
    ::testing::internal::CaptureStdout();
    const bool ok = run(lines);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << out;
  };
  // $A holds the status after SERIAL and $B the status after the write; both must be 0.
  runLines({"SERIAL #1 1", "CHECA $A", "ESCREVE #1 'pergunta'", "CHECA $B"});
  EXPECT_EQ(Received(*peer, 10), "pergunta\r\n");
  ASSERT_TRUE(peer->Write("resposta\r\n", 1000));
  // socat passes the bytes on in its own time (each look waits 20 ms).
  for (int i = 0; i < 250 && !descriptorHasInput(1); ++i) {
  }
  // The four numbers after the port are speed, data bits, stop bits and parity, separated by
  // spaces or commas; FECHA #1 comes before #4 and the last SERIAL so the port is free again.
  runLines({"LE #1 $L", "OBSERVA #1 $O", "SERIAL #2 1", "CHECA $C", "SERIAL #3 9 9600 8 1 0", "CHECA $D",
            "FECHA #1", "SERIAL #4 1 14400 8 1 0", "CHECA $E", "SERIAL #1 1 115200, 8, 2, 0", "CHECA $F",
            "FECHA #1"});
  // Opened, written, read; #2 finds the port held by #1, #3 no device, #4
  // a speed Linux lacks; the port opens again once #1 let it go.
  EXPECT_EQ(var("[$A, $B, $L, $O, $C, $D, $E, $F]"), "[0, 0, resposta, 0, 2, 2, 1, 0]");
  // Failed openings leave no descriptor in use, and FECHA freed #1.
  EXPECT_FALSE(descriptorInUse(1) || descriptorInUse(2) || descriptorInUse(3) || descriptorInUse(4));
}

TEST_F(SerialTest, SerialCommandMessages) {
  // Port 0, a string and 65536 fail the port number check; three numbers or a string among them
  // fail the four-integer check; a missing # fails the descriptor check.
  const std::pair<const char*, const char*> cases[] = {
      {"SERIAL #1 0", "Esperava número da porta serial"},
      {"SERIAL #1 'x'", "Esperava número da porta serial"},
      {"SERIAL #1 65536", "Esperava número da porta serial"},
      {"SERIAL #1 1 9600 8", "Esperava quatro inteiros: velocidade, número de bits, número de bits de parada e paridade"},
      {"SERIAL #1 1 9600 8 1 'N'", "Esperava quatro inteiros"},
      {"SERIAL 1 1", "Esperava um descritor de arquivo"},
  };
  for (const auto& [line, message] : cases) {
    // Each case starts from a fresh engine, so a descriptor left by an earlier line cannot change
    // the message.
    SetUp();
    ::testing::internal::CaptureStdout();
    const bool ok = run({line});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok) << line;
    EXPECT_NE(out.find(message), std::string::npos) << line << "\n" << out;
  }
  SetUp();
  ::testing::internal::CaptureStdout();
  const std::string file = folder_ / "dados.txt";
  std::ofstream(file) << "x\n";
  // The descriptor is already in use by the opened file, so SERIAL fails and reports it.
  EXPECT_FALSE(run({"ABRE #1 '" + file + "'", "SERIAL #1 1"}));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("O descritor #1 já está aberto"), std::string::npos);
  // The file opened with ABRE is still held, so every descriptor is closed before the fixture
  // ends.
  closeAllDescriptors();
}

}  // namespace
}  // namespace zentril
