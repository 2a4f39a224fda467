// The parts of the desktop commands that need no desktop: key names, title
// patterns, the words of a program's command text, and what every command
// does where no X11 desktop can be reached.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/desktop.h"
#include "commands/inputmacros.h"
#include "platform/argv_words.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/engine/engine_fixture.h"

namespace zentril {
namespace {

using Words = std::vector<std::string>;

// Words are separated by blanks or tabs. Either quote kind groups text and is then removed, and
// quoted parts join their neighbours, so a"b c"d gives "ab cd". Empty quotes give an empty word,
// and an unclosed quote runs to the end. Semicolons, $, backquotes, pipes and redirections stay
// literal characters.
TEST(ArgumentWords, QuotesGroupAndNothingElseIsSpecial) {
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"meu arquivo.txt\" -x", {"meu arquivo.txt", "-x"}},
      {"'com \"aspas\" dentro'", {"com \"aspas\" dentro"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\" ''", {"", ""}},
      {"\"aberta até o fim", {"aberta até o fim"}},
      {"x; rm -rf y", {"x;", "rm", "-rf", "y"}},
      {"$(touch m) `touch n` $HOME a|b a>b", {"$(touch", "m)", "`touch", "n`", "$HOME", "a|b", "a>b"}},
      {"c:\\orvane\\x.txt", {"c:\\orvane\\x.txt"}},
  };
  // The input text labels a failing case.
  for (const auto& c : cases) EXPECT_EQ(SplitArgumentWords(c.text), c.words) << c.text;
}

// The prefixes CTRL, SHIFT and ALT may appear only in that order. They are followed by a key name,
// a single character, or # with a decimal code. Wrong order, a missing key, trailing junk after a
// code, or an unknown name makes the parse fail.
TEST(KeyNames, PrefixesInOrderThenANameACharacterOrACode) {
  const struct {
    const char* text;
    bool ok;
    int vk;
    bool ctrl, shift, alt;
  } cases[] = {
      {"ENTER", true, 13, false, false, false},
      {"CTRL+C", true, 'C', true, false, false},
      {"CTRL+SHIFT+ALT+F12", true, 123, true, true, true},
      {"ALT+F4", true, 115, false, false, true},
      {"SHIFT+TAB", true, 9, false, true, false},
      {"PAGEDN", true, 34, false, false, false},
      {"#65", true, 65, false, false, false},
      {"CTRL+7", true, '7', true, false, false},
      {"SHIFT+CTRL+C", false, 0, false, false, false},  // prefixes out of order
      {"CTRL+", false, 0, false, false, false},
      {"F13", false, 0, false, false, false},
      {"#A", false, 0, false, false, false},
      {"#6x", false, 0, false, false, false},
      {"ENTRA", false, 0, false, false, false},
  };
  // When parsing fails, the output values are not checked, because the loop moves on.
  for (const auto& c : cases) {
    int vk = 0;
    bool ctrl = false, shift = false, alt = false;
    ASSERT_EQ(ParseKeyName(c.text, vk, ctrl, shift, alt), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(vk, c.vk) << c.text;
    EXPECT_EQ(ctrl, c.ctrl) << c.text;
    EXPECT_EQ(shift, c.shift) << c.text;
    EXPECT_EQ(alt, c.alt) << c.text;
  }
  // Every named key and letter reaches a keysym; an unknown code none.
  for (int vk : {8, 9, 13, 27, 33, 34, 35, 36, 37, 38, 39, 40, 44, 45, 46, 112, 123, 65, 90, 48, 57})
    EXPECT_NE(VirtualKeyToKeysym(vk), 0u) << vk;
  // A letter's code maps to the lowercase keysym.
  EXPECT_EQ(VirtualKeyToKeysym('A'), static_cast<uint32_t>('a'));
  EXPECT_EQ(VirtualKeyToKeysym(7), 0u);
}

// A leading * ties the pattern to the start of the title and a trailing * ties it to the end,
// while no * means the pattern may appear anywhere. Only the first occurrence is checked: in
// "BLOCO BLOCO", the first BLOCO does not end the title, so "BLOCO*" fails. An empty pattern
// matches any title.
TEST(WindowTitles, StarsAnchorTheFirstOccurrence) {
  const struct {
    const char* title;
    const char* pattern;
    bool match;
  } cases[] = {
      {"BLOCO DE NOTAS", "*BLOCO", true},
      {"MEU BLOCO", "*BLOCO", false},
      {"SEM TÍTULO - BLOCO DE NOTAS", "NOTAS*", true},
      {"NOTAS ANTIGAS", "NOTAS*", false},
      {"SEM TÍTULO - BLOCO DE NOTAS", "DE NO", true},
      {"BLOCO BLOCO", "BLOCO*", false},  // the first occurrence decides
      {"BLOCO", "*BLOCO*", true},
      {"BLOCO DE NOTAS", "*BLOCO*", false},
      {"QUALQUER", "", true},
      {"QUALQUER", "OUTRA", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowTitleMatches(c.title, c.pattern), c.match) << c.title << " / " << c.pattern;
}

// Moves into a fresh temporary folder so that relative names such as roda.sh resolve there.
// TearDown moves back.
class ProgramArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  testing::TempFolder folder_{"desktop-args"};
  std::filesystem::path old_;
};

// A file whose name looks like a shell command is created so that it is treated as a document, not
// run.
TEST_F(ProgramArgumentsTest, ProgramsRunWithSplitWordsAndDocumentsOpenThroughXdgOpen) {
  std::ofstream("notas; touch MARCA.txt") << "x";
  // Made executable, so it is run as ./roda.sh with its parameters kept verbatim.
  std::ofstream("roda.sh") << "#!/bin/sh\n";
  ::chmod("roda.sh", 0755);
  // The parameters' words go right after the program's first word, before its other words. For
  // example, "/usr/bin/env -u X" with "-i" gives env, -i, -u, X. A link ignores its parameters, an
  // existing non-executable file opens through xdg-open as ./name, and an empty program gives no
  // arguments.
  const struct {
    const char* program;
    const char* parameters;
    Words argv;
  } cases[] = {
      {"printf", "'%s\\n' a b", {"printf", "%s\\n", "a", "b"}},
      {"\"/usr/bin/env\" -i", "", {"/usr/bin/env", "-i"}},
      {"  \"/usr/bin/env\"  -u X ", "-i", {"/usr/bin/env", "-i", "-u", "X"}},
      {"https://exemplo.com.br/a?b=1", "ignorado", {"xdg-open", "https://exemplo.com.br/a?b=1"}},
      {"notas; touch MARCA.txt", "", {"xdg-open", "./notas; touch MARCA.txt"}},
      {".", "", {"xdg-open", "./."}},
      {"roda.sh", "$(x)", {"./roda.sh", "$(x)"}},
      {"", "x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramArguments(c.program, c.parameters), c.argv) << c.program;
}

// DISPLAY is unset and WAYLAND_DISPLAY is set, so the desktop commands see a Wayland session with
// no X display.
class NoDesktopTest : public EngineTest {
 protected:
  std::string runCapturing(const std::vector<std::string>& lines, bool& ok) {
    ::testing::internal::CaptureStdout();
    ok = run(lines);
    return ::testing::internal::GetCapturedStdout();
  }
  // A test may install a focused-text reader. It is removed here so that it cannot reach later
  // tests.
  void TearDown() override { SetFocusedTextReader(nullptr); }
  const testing::ScopedEnv display_{"DISPLAY", std::nullopt};
  const testing::ScopedEnv wayland_{"WAYLAND_DISPLAY", "wayland-0"};
};

// Each command runs between a line that sets $T and a CHECA. It must print why it had no effect,
// the script must go on to print "fim", and CHECA must give 1.
TEST_F(NoDesktopTest, CommandsSayWhyTheyDidNothingAndTheScriptGoesOn) {
  const char* lines[] = {"DIGITA 'olá'",          "ACIONA 'CTRL+C'", "CLICA 10 20",          "MOUSE CLICA 1 2",
                         "RATO CAPTURA $X $Y",    "JANELA FECHA 'x'", "CAPTURA TITULO $T",    "CAPTURA CAMPO $T"};
  for (const char* line : lines) {
    bool ok = false;
    const std::string out = runCapturing({"SEJA $T 'antes'", line, "CHECA $S", "ESCREVE 'fim'"}, ok);
    EXPECT_TRUE(ok) << line;
    std::string command = std::string(line).substr(0, std::string(line).find(' '));
    if (command == "RATO") command = "MOUSE";  // one command, two names
    EXPECT_NE(out.find(command + " sem efeito: sessão Wayland sem XWayland"), std::string::npos) << out;
    EXPECT_NE(out.find("fim"), std::string::npos) << line;
    EXPECT_EQ(var("$S"), "1") << line;
  }
  // The last line, CAPTURA CAMPO, ran after $T was set to 'antes' and left it empty.
  EXPECT_EQ(var("$T"), "");
}

// A malformed argument stops the script with failure and prints the command's own message.
TEST_F(NoDesktopTest, BadArgumentsReportTheirMessage) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"DIGITA ,", "Esperava uma cadeia"},
      {"ACIONA ''", "Esperava o nome de uma tecla"},
      {"CLICA 'a' 1", "Esperava expressões numéricas para as coordenadas X e Y"},
      {"CLICA DUPLO 1", "Esperava expressões numéricas para as coordenadas X e Y"},
      {"MOUSE TELA 1", "Esperava um valor inteiro"},
      {"TRANSFERE X", "Esperava DE ou PARA como opção para o comando TRANSFERE"},
      {"TRANSFERE DE", "Esperava uma cadeia como texto a TRANSFERIR"},
      {"JANELA 1 'x'", "Esperava a opção para o comando JANELA"},
      {"JANELA NORMAL", "Esperava uma cadeia com o título da janela"},
      {"CAPTURA 1 T", "Esperava uma opção para o comando CAPTURA"},
      {"CAPTURA TEXTO T", "Opção inválida para o comando CAPTURA: TEXTO"},
      {"EXECUTA ''", "Esperava um comando"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    const std::string out = runCapturing({c.line}, ok);
    EXPECT_FALSE(ok) << c.line;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << "\n" << out;
  }
  // Failures the language leaves unexplained.
  for (const char* line : {"ACIONA 'SHIFT+CTRL+C'", "ACIONA '#A'", "EXECUTA 'zentril-programa-que-nao-existe'"}) {
    bool ok = true;
    const std::string out = runCapturing({line}, ok);
    EXPECT_FALSE(ok) << line;
    EXPECT_EQ(out.find("Erro"), std::string::npos) << line << "\n" << out;
  }
}

// With a focused-text reader installed, CAPTURA CAMPO and CAPTURA FOCO both take its text even
// without a desktop, and CHECA reports 0.
TEST_F(NoDesktopTest, FieldsAreReadThroughTheAccessibilityReaderFirst) {
  bool ok = false;
  SetFocusedTextReader([] { return std::optional<std::string>(Utf8ToCp1252("campo em foco: ação")); });
  runCapturing({"CAPTURA CAMPO $C", "CAPTURA FOCO $F", "CHECA $S"}, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(var("$C"), "campo em foco: ação");
  EXPECT_EQ(var("$F"), "campo em foco: ação");
  EXPECT_EQ(var("$S"), "0");
}

// EXECUTA gets one string with shell syntax. Each word must reach touch literally, so files named
// exactly as those words appear, and none of the MARCA files is made.
TEST_F(NoDesktopTest, ExecutaRunsOnlyTheProgramNamedWhateverTheWordsHold) {
  testing::TempFolder folder("desktop-exec");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  bool ok = false;
  runCapturing({"EXECUTA \"touch 'nome; touch MARCA1' $(touch MARCA2) `touch MARCA3` a;touch${IFS}MARCA4\" &"}, ok);
  EXPECT_TRUE(ok);
  const Words made = {"nome; touch MARCA1", "$(touch", "MARCA2)", "`touch", "MARCA3`", "a;touch${IFS}MARCA4"};
  // The files are polled for up to 10 seconds, because the test does not wait on the started
  // program itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto allMade = [&] {
    for (const auto& name : made)
      if (!std::filesystem::exists(name)) return false;
    return true;
  };
  while (!allMade() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(allMade());
  // If any MARCA file existed, some word would have been interpreted by a shell.
  for (const char* marker : {"MARCA1", "MARCA2", "MARCA3", "MARCA4"}) EXPECT_FALSE(std::filesystem::exists(marker));
  // The working directory is restored by hand, because no fixture does it here.
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace zentril
