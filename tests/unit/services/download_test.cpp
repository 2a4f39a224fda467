// Downloads from HTTP and HTTPS peers of the tests' own on 127.0.0.1
// (download_server.py): lengths and chunked bodies, redirects, answers
// that must fail, certificates, time-outs, and the old file surviving.
#include "services/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/child_process.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"

namespace zentril {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// Reads the whole file as raw bytes; a file that cannot be opened reads as empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's whole content; the tests use it to plant an old file that a failed download
// must leave alone.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The server's body for N bytes: 0, 1, ... 255, 0, 1, ...
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // Byte i is i mod 256, so a dropped or shifted byte shows as a mismatch.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 256);
  return s;
}

// One fixture server for the whole binary: making its certificates takes a while.
class Peers {
 public:
  // A function-local static, built on the first call and shared by every test, so the server and
  // its certificates are made once.
  static Peers& Get() {
    static Peers peers;
    return peers;
  }
  bool ok = false;
  int plain = 0, tls = 0, untrusted = 0;
  std::string caFile;

 private:
  Peers() : certs_("download-certs") {
    std::string error;
    // The server gets the certificate folder as its argument; if it cannot start, ok stays false
    // and SetUp stops each test.
    if (!server_.Start({"python3", ZENTRIL_SOURCE_DIR "/tests/unit/services/download_server.py", certs_.path()}, error))
      return;
    std::string out;
    char buf[256];
    // Gathers output until the first line is complete, for at most 300 rounds, stopping early at
    // end of output or a failed read.
    for (int i = 0; i < 300 && out.find('\n') == std::string::npos; ++i) {
      server_.Wait(100, false);
      const long n = server_.ReadOutput(buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
      if (n == 0 || n == ChildProcess::kFailed) break;
    }
    // The first line must carry all three ports, plain, trusted TLS and untrusted, or ok stays
    // false.
    ok = std::sscanf(out.c_str(), "PORTS %d %d %d", &plain, &tls, &untrusted) == 3;
    // Set even when the ports could not be read; tests copy it into the fixture's caFile only when
    // they need it.
    caFile = certs_ / "ca.pem";
  }
  TempFolder certs_;
  ChildProcess server_;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Peers::Get().ok) << "the fixture server did not start";
  }

  // A port of 0 picks the plain HTTP peer; the target, stall time-out, CA file and hooks go in as
  // the test last set them, and caFile is empty unless a test sets it.
  DownloadResult Fetch(const std::string& path, int port = 0, const std::string& scheme = "http") {
    DownloadRequest r;
    r.url = scheme + "://127.0.0.1:" + std::to_string(port ? port : Peers::Get().plain) + path;
    r.target = target;
    r.connectTimeoutMs = 5000;
    r.stallTimeoutMs = stallMs;
    r.extraCaFile = caFile;
    return DownloadToFile(r, hooks);
  }

  // What the folder holds besides the target: no temporary file may stay.
  size_t Leftovers() const {
    size_t n = 0;
    // Every entry but the target counts, so a temporary file left by any download makes the count
    // non-zero.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename() != "alvo.bin") ++n;
    return n;
  }

  // Proxies from the environment would send loopback requests elsewhere.
  ScopedEnv noProxy1{"http_proxy", std::nullopt}, noProxy2{"https_proxy", std::nullopt},
      noProxy3{"HTTPS_PROXY", std::nullopt}, noProxy4{"ALL_PROXY", std::nullopt}, noProxy5{"all_proxy", std::nullopt};
  TempFolder dir{"download"};
  std::string target = dir / "alvo.bin";
  std::string caFile;
  // Milliseconds; the failure test lowers it so a stalled body ends in about a second and a half.
  int stallMs = 10000;
  DownloadHooks hooks;
};

TEST_F(DownloadTest, SavesBodiesWithAndWithoutLength) {
  struct Case {
    std::string path;
    size_t size;
    int64_t length;
  };
  for (const Case& c : {Case{"/len/70000", 70000, 70000}, Case{"/chunked/70000", 70000, -1},
                        Case{"/close/5000", 5000, -1}, Case{"/len/0", 0, 0}}) {
    SCOPED_TRACE(c.path);
    int heard = 0;
    hooks.headers = [&](const DownloadResult& r) {
      ++heard;
      // A length of -1 stands for a body sent without one, as with the chunked and close-delimited
      // cases.
      EXPECT_EQ(r.contentLength, c.length);
      EXPECT_FALSE(std::filesystem::exists(target)) << "the file is made after the headers are told";
    };
    // Clears the previous case's file so the hook's check that no file exists yet means something.
    std::filesystem::remove(target);
    const DownloadResult r = Fetch(c.path);
    EXPECT_EQ(r.error, DownloadError::None);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(ReadAll(target), Pattern(c.size));
    EXPECT_EQ(r.saved, static_cast<int64_t>(c.size));
    EXPECT_EQ(Leftovers(), 0u);
  }
}

TEST_F(DownloadTest, FollowsRedirectsUpToTen) {
  struct Case {
    std::string path;
    size_t size;
  };
  // Each case ends on a body of the given size, and only the final response's headers reach the
  // hook.
  for (const Case& c : {Case{"/abs301", 10}, Case{"/a/rel302", 7}, Case{"/redirs/10", 5}}) {
    SCOPED_TRACE(c.path);
    int heard = 0;
    hooks.headers = [&](const DownloadResult&) { ++heard; };
    const DownloadResult r = Fetch(c.path);
    EXPECT_EQ(r.error, DownloadError::None);
    EXPECT_EQ(heard, 1) << "a redirect's own headers are not told";
    EXPECT_EQ(ReadAll(target), Pattern(c.size));
  }
  // The eleventh redirect is a connection error, and so is an endless loop.
  for (const std::string path : {"/redirs/11", "/redirs/100000"}) {
    // The old content is planted first so the check after shows that a failed redirect chain did
    // not replace it.
    WriteAll(target, "antigo");
    EXPECT_EQ(Fetch(path).error, DownloadError::Connect) << path;
    EXPECT_EQ(ReadAll(target), "antigo");
  }
}

TEST_F(DownloadTest, FailuresKeepTheOldFileAndLeaveNothingBehind) {
  struct Case {
    std::string path;
    DownloadError error;
    bool bodyStarted;
  };
  stallMs = 1500;
  for (const Case& c : {Case{"/short", DownloadError::Length, true},
                        Case{"/stall", DownloadError::Length, true},
                        Case{"/silent", DownloadError::Connect, false},
                        Case{"/badlen", DownloadError::BadReply, false},
                        Case{"/longheader", DownloadError::BadReply, false}}) {
    SCOPED_TRACE(c.path);
    WriteAll(target, "antigo");
    const DownloadResult r = Fetch(c.path);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.bodyStarted, c.bodyStarted);
    EXPECT_EQ(ReadAll(target), "antigo");
    EXPECT_EQ(Leftovers(), 0u);
  }
  // The sizes a length mismatch reports.
  const DownloadResult r = Fetch("/short");
  EXPECT_EQ(r.contentLength, 100);
  EXPECT_EQ(r.saved, 40);
}

TEST_F(DownloadTest, NotFoundStillSavesTheBody) {
  // A 404 is no download error: the status is reported and its body saved like any other.
  const DownloadResult r = Fetch("/status/404");
  EXPECT_EQ(r.error, DownloadError::None);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(ReadAll(target), "nada aqui\n");
}

TEST_F(DownloadTest, ContentTypeCannotCarryControlCharacters) {
  const DownloadResult r = Fetch("/type");
  // A control byte in the server's header comes back as '?', the rest kept.
  EXPECT_EQ(r.contentType, "text/html?[2J");
}

TEST_F(DownloadTest, NoFileOrFolderToWriteIsACreateError) {
  // A missing parent folder and a target that is itself a folder both fail as Create, and the
  // folder stays.
  target = dir / "falta/alvo.bin";
  EXPECT_EQ(Fetch("/len/3").error, DownloadError::Create);
  std::filesystem::create_directory(dir / "pasta");
  target = dir / "pasta";
  EXPECT_EQ(Fetch("/len/3").error, DownloadError::Create);
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST_F(DownloadTest, CancelledByTheHookKeepsTheOldFile) {
  WriteAll(target, "antigo");
  int asked = 0;
  // The hook answers true twice and false on its third call, so the download stops there as
  // Cancelled.
  hooks.keepGoing = [&] { return ++asked < 3; };
  EXPECT_EQ(Fetch("/stall").error, DownloadError::Cancelled);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(ReadAll(target), "antigo");
  EXPECT_EQ(Leftovers(), 0u);
}

TEST_F(DownloadTest, HttpsTrustsTheCaFileOfTheSettings) {
  const Peers& p = Peers::Get();
  caFile = p.caFile;
  EXPECT_EQ(Fetch("/len/3000", p.tls, "https").error, DownloadError::None);
  EXPECT_EQ(ReadAll(target), Pattern(3000));
  // Refused: a self-signed certificate, and the good one without its CA.
  WriteAll(target, "antigo");
  EXPECT_EQ(Fetch("/len/3", p.untrusted, "https").error, DownloadError::Connect);
  // With no extra CA the good certificate is no longer trusted either.
  caFile.clear();
  EXPECT_EQ(Fetch("/len/3", p.tls, "https").error, DownloadError::Connect);
  // A CA file that cannot be read refuses rather than trusting less or more.
  caFile = dir / "nenhum.pem";
  EXPECT_EQ(Fetch("/len/3", p.tls, "https").error, DownloadError::Connect);
  EXPECT_EQ(ReadAll(target), "antigo");
}

TEST_F(DownloadTest, OnlyHttpAndHttpsAreSpoken) {
  DownloadRequest r;
  r.url = "file:///etc/passwd";
  r.target = target;
  // Called without hooks; a file URL is refused as Connect before any target is made.
  EXPECT_EQ(DownloadToFile(r).error, DownloadError::Connect);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace zentril
