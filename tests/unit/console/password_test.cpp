// A password typed with LE SENHA leaves blank cells: neither screen review
// (reading nor copying) nor the cells TELA reads give it back.
#include <gtest/gtest.h>

#include "commands/table.h"
#include "console/crt.h"
#include "console/review.h"
#include "console_test_util.h"
#include "engine/script.h"
#include "engine/symtab.h"

namespace zentril::testing {
namespace {

class PasswordTest : public PlainConsoleTest {
 protected:
  void SetUp() override {
    PlainConsoleTest::SetUp();
    symClear();
    registerCommands();
    resetRuntime();
  }
};

TEST_F(PasswordTest, ReviewCopyAndCellsShowOnlyBlanks) {
  // The password, then review: copy the screen, read all of it, leave.
  Input("segredo\r\x03TT\x1b");
  ASSERT_EQ(runScriptLines({"ESCREVE 'Senha: ' &", "LE SENHA S"}).outcome, 0);
  ReviewScreen();

  std::string said;
  for (const std::string& line : SpeechLog()) said += line + "|";
  EXPECT_NE(said.find("speak Senha|speak :|"), std::string::npos) << said;
  for (const char* secret : {"segredo", "char s", "speak s", "spell s", "speak e"})
    EXPECT_EQ(said.find(secret), std::string::npos) << secret << " in " << said;

  const std::string copied = PasteFromClipboard();
  ASSERT_EQ(copied.size(), 25u * 82u);
  EXPECT_EQ(copied.substr(0, 82), "Senha:" + std::string(74, ' ') + "\r\n");
  EXPECT_EQ(copied.find_first_not_of(" \r\n", 6), std::string::npos);

  for (int x = 8; x <= 14; ++x) {
    EXPECT_EQ(ScreenChar(x, 1), ' ');
    EXPECT_EQ(ScreenAttr(x, 1), 0);
  }
}

// The prompt of LE SENHA is shown and said like any other; only what is
// typed stays secret (a line, or a single key with "&").
TEST_F(PasswordTest, ThePromptIsShownAndSaidTheTypingIsNot) {
  for (const char* line : {"LE 'Senha: ' SENHA S", "LE 'Senha: ' SENHA S &"}) {
    SCOPED_TRACE(line);
    SetUp();
    Input("xy\r");
    ASSERT_EQ(runScriptLines({line}).outcome, 0);
    EXPECT_EQ(Row(1), "Senha:");
    const std::vector<std::string> said = SpeechLog();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0].substr(0, 12), "speak Senha:");
    for (const std::string& s : said) EXPECT_EQ(s.find('x'), std::string::npos) << s;
    TearDown();
  }
}

}  // namespace
}  // namespace zentril::testing
