// Descriptors: the text-file kind on real files, and a fake kind put in the
// table to show that LE, ESCREVE, OBSERVA, FECHA, CHECA, FIMARQ and the
// JSON reader reach a descriptor only through its interface.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/descriptors.h"
#include "commands/textfile.h"
#include "platform/settings.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/engine/engine_fixture.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder. file writes the exact bytes in binary mode and returns
// the path, and contents reads a file's raw bytes back.
class TextFileTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // folder_ is declared before dir_ because members are built in declaration order and dir_ is
  // initialised from folder_.path().
  testing::TempFolder folder_{"textfile"};
  fs::path dir_{folder_.path()};
};

// A line ends at LF, and one CR right before the LF is dropped. A CR alone also ends a line, a
// last line without a line end still counts, and an empty file gives no lines.
TEST_F(TextFileTest, LinesEndAtLfWithOneCrBeforeItDropped) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"um\r\ndois\r\n", {"um", "dois"}},
      {"um\ndois\n", {"um", "dois"}},
      {"um\r\ndois", {"um", "dois"}},  // a last line without a line end still counts
      {"\r\n\n", {"", ""}},
      {"um\rdois\r", {"um", "dois"}},  // a CR alone ends a line too (old editors)
      {"a\rb\r\r\n", {"a", "b", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    auto f = TextFileDescriptor::Open(file("linhas.txt", c.bytes), 'L');
    ASSERT_TRUE(f);
    std::vector<std::string> got;
    std::string line;
    while (!f->AtEnd()) {
      EXPECT_EQ(f->ReadLine(line), 0);
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines) << c.bytes;
    // line is preset so the check proves that a read past the end returns 1 and clears it.
    line = "resto";
    EXPECT_EQ(f->ReadLine(line), 1) << "reading past the end";
    EXPECT_EQ(line, "");
  }
}

// ReadChar gives control characters as '#' plus their decimal code (tab "#9", CR "#13", LF "#10")
// and other bytes as themselves. ReadByte gives every raw byte. At the end ReadChar returns
// non-zero with empty text and ReadByte returns no value.
TEST_F(TextFileTest, KeyModeAndBytesGiveEveryCharacterOfTheFile) {
  const std::string path = file("teclas.txt", "A\t\xe7\r\n");
  auto f = TextFileDescriptor::Open(path, 'L');
  std::vector<std::string> chars;
  std::string text;
  while (f->ReadChar(text) == 0) chars.push_back(text);
  EXPECT_EQ(chars, (std::vector<std::string>{"A", "#9", "\xe7", "#13", "#10"}));
  EXPECT_EQ(text, "");

  auto g = TextFileDescriptor::Open(path, 'L');
  std::string bytes;
  while (auto b = g->ReadByte()) bytes.push_back(static_cast<char>(*b));
  EXPECT_EQ(bytes, "A\t\xe7\r\n");
  EXPECT_TRUE(g->AtEnd());
}

// Lines are decoded to Windows-1252. UTF-8 sequences become their single Windows-1252 byte and a
// leading byte-order mark is dropped. A character with no Windows-1252 form becomes "?", and bytes
// already in Windows-1252 pass through.
TEST_F(TextFileTest, FilesFromLinuxAndFromWindowsBothReadAsWindows1252) {
  const struct {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\xC3\xA7\xC3\xA3o\nol\xC3\xA1\n", {"a\xE7\xE3o", "ol\xE1"}},  // UTF-8
      {"a\xE7\xE3o\r\nol\xE1\r\n", {"a\xE7\xE3o", "ol\xE1"}},              // Windows-1252
      {"\xEF\xBB\xBFum\ndois", {"um", "dois"}},                            // the mark is no text
      {"\xE2\x82\xAC\n\xF0\x9F\x98\x80\n", {"\x80", "?"}},                // no Windows-1252 form: "?"
  };
  for (const auto& c : cases) {
    auto f = TextFileDescriptor::Open(file("texto.txt", c.bytes), 'L');
    ASSERT_TRUE(f);
    std::vector<std::string> got;
    std::string line;
    while (!f->AtEnd() && f->ReadLine(line) == 0) got.push_back(line);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
  // Key mode and bytes see the decoded text too.
  auto f = TextFileDescriptor::Open(file("texto.txt", "\xEF\xBB\xBF\xC3\xA7!"), 'L');
  std::string text;
  // After the mark, ReadChar returns one decoded character and ReadByte continues with the byte
  // after it.
  ASSERT_EQ(f->ReadChar(text), 0);
  EXPECT_EQ(text, "\xE7");
  EXPECT_EQ(f->ReadByte(), '!');
  EXPECT_TRUE(f->AtEnd());
}

// The encoding for new files comes from CODIFICACAO in the [ZENTRIL] section of the file named by
// NAVORE_INI. Appending follows the encoding the existing file shows, and the setting decides only
// for new files or plain ASCII ones.
TEST_F(TextFileTest, WrittenFilesUseTheSettingAndAppendingKeepsTheFilesEncoding) {
  const std::string ini = (dir_ / "Navore.ini").string();
  // Points the settings at this test's own ini for the test's lifetime.
  const testing::ScopedEnv iniEnv("NAVORE_INI", ini);
  // Set to an empty string for this test and back to std::nullopt at the end.
  SetShippedSettingsFile("");
  const struct {
    const char* setting;    // [ZENTRIL] CODIFICACAO
    const char* existing;   // the file before 'A'; nullptr: written with 'E'
    const char* expected;
  } cases[] = {
      {"", nullptr, "a\xC3\xA7\xC3\xA3o\r\n"},                  // UTF-8 unless told otherwise
      {"UTF-8", nullptr, "a\xC3\xA7\xC3\xA3o\r\n"},
      {"windows-1252", nullptr, "a\xE7\xE3o\r\n"},
      {"ANSI", nullptr, "a\xE7\xE3o\r\n"},
      {"UTF-8", "p\xE9\r\n", "p\xE9\r\na\xE7\xE3o\r\n"},        // a Windows file stays Windows-1252
      {"WINDOWS-1252", "p\xC3\xA9\n", "p\xC3\xA9\na\xC3\xA7\xC3\xA3o\r\n"},  // a UTF-8 file stays UTF-8
      {"WINDOWS-1252", "ascii\n", "ascii\na\xE7\xE3o\r\n"},       // nothing tells: the setting
  };
  for (const auto& c : cases) {
    // The ini is rewritten and reloaded for every case so the Open below sees that case's setting.
    std::ofstream(ini, std::ios::trunc) << "[ZENTRIL]\nCODIFICACAO=" << c.setting << "\n";
    ReloadSettings();
    const std::string path = c.existing ? file("saida.txt", c.existing) : (dir_ / "nova.txt").string();
    // 'A' appends to the prepared file and 'E' writes a new one.
    auto f = TextFileDescriptor::Open(path, c.existing ? 'A' : 'E');
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Write("a\xE7\xE3o", true), 0);
    EXPECT_TRUE(f->Close());
    EXPECT_EQ(contents(path), c.expected) << c.setting << " " << (c.existing ? c.existing : "");
  }
  // Restores the shipped settings file and reloads, so later tests do not see this test's ini.
  SetShippedSettingsFile(std::nullopt);
  ReloadSettings();
}

TEST_F(TextFileTest, EveryAccentedLetterOfALongLineIsWrittenInUtf8) {
  // The accented letter at every place of lines of 1 to 20 characters, then
  // read back: plain lines are written as they are, the others converted.
  const std::string path = (dir_ / "longas.txt").string();
  auto f = TextFileDescriptor::Open(path, 'E');
  ASSERT_TRUE(f);
  std::vector<std::string> lines;
  std::string expected;
  // For each length from 1 to 20 there is one plain line plus one line per position of the
  // accented letter: 20 plain and 210 accented, 230 lines in all.
  for (size_t len = 1; len <= 20; ++len) {
    lines.push_back(std::string(len, 'x'));
    expected += lines.back() + "\r\n";
    for (size_t at = 0; at < len; ++at) {
      std::string line(len, 'x');
      line[at] = '\xE7';
      lines.push_back(line);
      std::string utf8 = line;
      // The expected bytes hold the two-byte UTF-8 form in place of the single byte, so each
      // accented line grows by one byte.
      utf8.replace(at, 1, "\xC3\xA7");
      expected += utf8 + "\r\n";
    }
  }
  for (const std::string& line : lines) EXPECT_EQ(f->Write(line, true), 0);
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(contents(path), expected);
  // Reading back decodes the UTF-8, so every line must match the Windows-1252 line that was
  // written.
  auto r = TextFileDescriptor::Open(path, 'L');
  std::string line;
  for (const std::string& want : lines) {
    ASSERT_EQ(r->ReadLine(line), 0);
    EXPECT_EQ(line, want);
  }
  EXPECT_TRUE(r->AtEnd());
}

// Shows 'E' replacing the file only on Close, 'A' adding after the last byte, and 'A' failing on a
// missing file unless creation is asked for.
TEST_F(TextFileTest, WritingCreatesEmptiesOrAppends) {
  const std::string path = file("saida.txt", "velho\r\n");
  auto e = TextFileDescriptor::Open(path, 'E');
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Write("um", true), 0);
  EXPECT_EQ(e->Write("dois", false), 0);
  EXPECT_EQ(contents(path), "velho\r\n") << "the old file stays until the new one is whole";
  EXPECT_TRUE(e->Close());
  EXPECT_EQ(contents(path), "um\r\ndois");

  auto a = TextFileDescriptor::Open(path, 'A');
  EXPECT_EQ(a->Write("!", true), 0);
  EXPECT_TRUE(a->Close());
  // "dois" had no line end, so "!" lands directly after it on the same line.
  EXPECT_EQ(contents(path), "um\r\ndois!\r\n");

  // Appending needs the file, unless a missing one is to be created.
  const std::string fresh = (dir_ / "novo.txt").string();
  // With only two arguments, opening a missing file to append fails and creates nothing; the third
  // argument true allows creating it.
  EXPECT_FALSE(TextFileDescriptor::Open(fresh, 'A'));
  EXPECT_FALSE(fs::exists(fresh));
  auto created = TextFileDescriptor::Open(fresh, 'A', true);
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->Close());
  EXPECT_TRUE(fs::exists(fresh));
}

// A file opened to read refuses Write with status 1 and is left unchanged. A file opened to append
// fails every read, clears the text and always reports AtEnd.
TEST_F(TextFileTest, AFileIsEitherReadOrWritten) {
  const std::string path = file("um.txt", "conteudo\r\n");
  auto r = TextFileDescriptor::Open(path, 'L');
  EXPECT_EQ(r->Write("x", true), 1);
  EXPECT_FALSE(r->AtEnd());
  EXPECT_TRUE(r->Close());
  EXPECT_EQ(contents(path), "conteudo\r\n");

  auto w = TextFileDescriptor::Open(path, 'A');
  std::string text = "x";
  EXPECT_TRUE(w->AtEnd()) << "a file being written is always at its end";
  EXPECT_EQ(w->ReadLine(text), 1);
  EXPECT_EQ(w->ReadChar(text), 1);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(w->ReadByte());
}

// Open fails for a directory in every mode, for a missing file to read, and for a path whose
// parent folder is missing; nothing is created by these attempts.
TEST_F(TextFileTest, OpeningRefusesFoldersAndMissingFilesToRead) {
  EXPECT_FALSE(TextFileDescriptor::Open(dir_.string(), 'L'));
  EXPECT_FALSE(TextFileDescriptor::Open(dir_.string(), 'E'));
  EXPECT_FALSE(TextFileDescriptor::Open(dir_.string(), 'A'));
  EXPECT_FALSE(TextFileDescriptor::Open((dir_ / "falta.txt").string(), 'L'));
  EXPECT_FALSE(TextFileDescriptor::Open((dir_ / "falta" / "x.txt").string(), 'E'));
  EXPECT_FALSE(fs::exists(dir_ / "falta.txt"));
}

// A text file reports no waiting input whether opened to read or to write, and its Kind is
// TextFile.
TEST_F(TextFileTest, NeverHasInputWaiting) {
  auto r = TextFileDescriptor::Open(file("tem.txt", "linha\n"), 'L');
  auto w = TextFileDescriptor::Open((dir_ / "vazio.txt").string(), 'E');
  EXPECT_FALSE(r->HasInput());
  EXPECT_FALSE(w->HasInput());
  EXPECT_EQ(r->Kind(), DescKind::TextFile);
}

// A second Close still returns true. After closing, reads and writes fail and AtEnd is false.
TEST_F(TextFileTest, ClosingTwiceIsHarmlessAndAClosedFileDoesNothing) {
  auto f = TextFileDescriptor::Open(file("duas.txt", "a\n"), 'L');
  EXPECT_TRUE(f->Close());
  EXPECT_TRUE(f->Close());
  std::string text;
  EXPECT_EQ(f->ReadLine(text), 1);
  EXPECT_EQ(f->Write("x", false), 1);
  EXPECT_FALSE(f->ReadByte());
  EXPECT_FALSE(f->AtEnd());
}

// Every write to /dev/full fails for lack of space, so each Write returns 1 and Close returns
// false; the test is skipped where the device is missing.
TEST_F(TextFileTest, EveryLineThatNeverReachedTheDiskIsTold) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto f = TextFileDescriptor::Open("/dev/full", 'A');
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("primeira linha", true), 1);
  EXPECT_EQ(f->Write("segunda", false), 1);
  EXPECT_FALSE(f->Close());
}

// What the fake was asked to do; it outlives the fake, which the table
// destroys on FECHA.
struct FakeLog {
  // Each read method consumes from the front of its own input.
  std::deque<std::string> lines;  // ReadLine's input
  std::string chars;              // ReadChar's input
  std::string bytes;              // ReadByte's input
  // HasInput's answer.
  bool hasInput = false;
  // The status every Write returns.
  int32_t writeStatus = 0;
  // Close's return value.
  bool closeOk = true;
  // Each Write's text and line-end flag, in call order.
  std::vector<std::pair<std::string, bool>> writes;
  // Counts Close calls, so a test can see whether the table closed the descriptor once or not at
  // all.
  int closes = 0;
};

// Reports the Socket kind, so commands cannot treat it as a text file. Every call reads its input
// from the shared log or records itself there.
class FakeDescriptor final : public Descriptor {
 public:
  explicit FakeDescriptor(std::shared_ptr<FakeLog> log) : log_(std::move(log)) {}
  DescKind Kind() const override { return DescKind::Socket; }
  std::optional<uint8_t> ReadByte() override {
    if (log_->bytes.empty()) return std::nullopt;
    const auto b = static_cast<uint8_t>(log_->bytes.front());
    log_->bytes.erase(0, 1);
    return b;
  }
  int32_t ReadLine(std::string& line) override {
    if (log_->lines.empty()) return 1;
    line = log_->lines.front();
    log_->lines.pop_front();
    return 0;
  }
  int32_t ReadChar(std::string& text) override {
    if (log_->chars.empty()) return 1;
    // KeyModeText turns the byte into the same form text files give in key mode; for example, CR
    // becomes "#13".
    text = KeyModeText(static_cast<uint8_t>(log_->chars.front()));
    log_->chars.erase(0, 1);
    return 0;
  }
  int32_t Write(std::string_view text, bool lineEnd) override {
    log_->writes.emplace_back(text, lineEnd);
    return log_->writeStatus;
  }
  bool HasInput() override { return log_->hasInput; }
  // At its end once the lines run out, whatever chars or bytes remain.
  bool AtEnd() override { return log_->lines.empty(); }
  bool Close() override {
    ++log_->closes;
    return log_->closeOk;
  }

 private:
  std::shared_ptr<FakeLog> log_;
};

// Places a fake at descriptor 4 before each test. TearDown closes every descriptor so no fake
// stays open into the next test.
class DescriptorCommandsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    log = std::make_shared<FakeLog>();
    // descriptorOpen takes ownership of the fake and fails if the number is already in use.
    ASSERT_TRUE(descriptorOpen(4, std::make_unique<FakeDescriptor>(log)));
  }
  void TearDown() override { closeAllDescriptors(); }

  std::string runCapturing(const std::vector<std::string>& lines, bool& ok) {
    ::testing::internal::CaptureStdout();
    ok = run(lines);
    return ::testing::internal::GetCapturedStdout();
  }

  std::shared_ptr<FakeLog> log;
};

// Plain LE reads a line and INTEIRO reads a number ("42" + 1 = 43). With "&", LE reads one
// character ("x", then CR as "#13"). LISTA reads lines until 'fim', leaving it out, JSON reads
// from ReadByte, and MAIUSC upper-cases "depois".
TEST_F(DescriptorCommandsTest, LeReadsEveryModeThroughTheDescriptor) {
  log->lines = {"primeira", "42", "a", "b", "fim", "depois"};
  log->chars = "x\r";
  log->bytes = "{'a': [1, 2],\n 'b': 'y'}";
  ASSERT_TRUE(run({"LE #4 $L", "LE #4 INTEIRO $N", "LE #4 $C &", "LE #4 $E &", "LE #4 LISTA $M 'fim'",
                   "LE #4 JSON $J", "LE #4 MAIUSC $U", "CHECA $S"}));
  EXPECT_EQ(var("[$L, $N + 1, $C, $E, $M, $J.a[1], $J.b, $U, $S]"),
            "[primeira, 43, x, #13, [a, b], 2, y, DEPOIS, 0]");
  // All six lines were consumed, including 'fim', which ended the LISTA read.
  EXPECT_TRUE(log->lines.empty());
}

// With no input, a line read and a character read give empty text and status 1, while LISTA gives
// an empty list and status 0.
TEST_F(DescriptorCommandsTest, ReadsPastTheEndLeaveTheKindsStatus) {
  ASSERT_TRUE(run({"LE #4 $L", "CHECA $S1", "LE #4 $C &", "CHECA $S2", "LE #4 LISTA $M", "CHECA $S3"}));
  EXPECT_EQ(var("[$L, $S1, $C, $S2, $M, $S3]"), "[, 1, , 1, [], 0]");
}

// ESCREVE joins comma-separated values with a space and ends the line. With "&" it adds no line
// end, and LISTA joins items with the given separator. CHECA passes status 7 through unchanged.
TEST_F(DescriptorCommandsTest, EscreveHandsTheWholeTextAndLineEndToTheDescriptor) {
  log->writeStatus = 7;  // a status only this kind gives
  ASSERT_TRUE(run({"ESCREVE #4 'a', 1", "ESCREVE #4 'b' &", "ESCREVE #4 LISTA [1, 2] '; '", "CHECA $S"}));
  const std::vector<std::pair<std::string, bool>> want = {{"a 1", true}, {"b", false}, {"1; 2", true}};
  EXPECT_EQ(log->writes, want);
  EXPECT_EQ(var("$S"), "7");
}

TEST_F(DescriptorCommandsTest, ObservaAndFimarqAskTheDescriptor) {
  // Taken while hasInput is still false, so $W0 is 0.
  ASSERT_TRUE(run({"OBSERVA #4 $W0", "SEJA $F FIMARQ(#4)"}));
  log->hasInput = true;
  // #5 holds no descriptor, so OBSERVA gives 0 there.
  ASSERT_TRUE(run({"OBSERVA #4 $W1", "OBSERVA #5 $W5"}));
  // Only a text file has an end FIMARQ reports, though this one is at its end.
  EXPECT_EQ(var("[$W0, $W1, $W5, $F]"), "[0, 1, 0, 0]");
}

// The second FECHA on a freed number neither stops the script nor calls Close again. The ESCREVE
// to #4 prints an error, reaches no descriptor, and the script still finishes.
TEST_F(DescriptorCommandsTest, FechaClosesOnceAndFreesTheNumber) {
  bool ok = false;
  const std::string out = runCapturing({"FECHA #4", "FECHA #4", "ESCREVE #4 'x'", "ESCREVE 'segue'"}, ok);
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(log->closes, 1);
  EXPECT_FALSE(descriptorInUse(4));
  EXPECT_TRUE(log->writes.empty());
  EXPECT_NE(out.find("Erro no processamento do arquivo #4"), std::string::npos) << out;
}

// A failed Close stops the script, yet the number is released, so a later ABRE could reuse it.
TEST_F(DescriptorCommandsTest, AFailedCloseStopsTheScriptButFreesTheNumber) {
  log->closeOk = false;
  bool ok = true;
  const std::string out = runCapturing({"FECHA #4", "ESCREVE 'nunca'"}, ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("Erro no fechamento do arquivo #4"), std::string::npos) << out;
  EXPECT_EQ(out.find("nunca"), std::string::npos) << out;
  EXPECT_FALSE(descriptorInUse(4));
}

// ABRE on a number in use stops the script with a message, while ABREARQ returns 0 with status 1;
// the fake stays in place. descriptorOpen rejects a number in use, DescriptorCount, -1 and a null
// descriptor, and a rejected descriptor is never closed.
TEST_F(DescriptorCommandsTest, ANumberInUseIsNeverOpenedAgain) {
  bool ok = true;
  const std::string out = runCapturing({"ABRE #4 'scripts/Navore.ini'"}, ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("O descritor #4 já está aberto"), std::string::npos) << out;
  ASSERT_TRUE(run({"SEJA $R ABREARQ(#4, 'scripts/Navore.ini', 'L')", "CHECA $S"}));
  EXPECT_EQ(var("[$R, $S]"), "[0, 1]");
  EXPECT_EQ(descriptorKind(4), DescKind::Socket);

  auto other = std::make_shared<FakeLog>();
  EXPECT_FALSE(descriptorOpen(4, std::make_unique<FakeDescriptor>(other)));
  EXPECT_FALSE(descriptorOpen(DescriptorCount, std::make_unique<FakeDescriptor>(other)));
  EXPECT_FALSE(descriptorOpen(-1, std::make_unique<FakeDescriptor>(other)));
  EXPECT_FALSE(descriptorOpen(5, nullptr));
  EXPECT_FALSE(descriptorInUse(5));
  EXPECT_EQ(other->closes, 0);
  // An out-of-range number reports the Console kind.
  EXPECT_EQ(descriptorKind(-1), DescKind::Console);
}

// resetRuntime closes the open fake exactly once and frees its number.
TEST_F(DescriptorCommandsTest, TheResetAtProgramStartClosesEveryDescriptor) {
  resetRuntime();
  EXPECT_EQ(log->closes, 1);
  EXPECT_FALSE(descriptorInUse(4));
}

}  // namespace
}  // namespace zentril
