// The paragraph editor driven by keys through the plain console: each case
// gives the keys typed and what the box shows, what was said and what the
// caller's list holds afterwards. A case whose keys run out while the
// editor waits is caught there: the box's rows are taken at that moment,
// and the list still holds the text as edited.
#include "dialogs/editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/crt.h"
#include "console/lineinput.h"
#include "dialogs/editor_text.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

using Lines = std::vector<std::string>;

struct InputEnded {};

Lines g_rows;
std::vector<uint8_t> g_attrs;

// The rows of the text window (the editor's box) as UTF-8, trailing blanks
// trimmed, and the attribute of each row's first cell.
void CaptureBoxAndEnd() {
  g_rows.clear();
  g_attrs.clear();
  const int width = WindMax.x - WindMin.x + 1;
  for (int y = 1; y <= WindMax.y - WindMin.y + 1; ++y) {
    std::string row;
    for (int x = 1; x <= width; ++x) row += static_cast<char>(ScreenChar(x, y));
    row.erase(row.find_last_not_of(' ') + 1);
    g_rows.push_back(Cp1252ToUtf8(row));
    g_attrs.push_back(ScreenAttr(1, y));
  }
  throw InputEnded{};
}

// Key names the console helpers lack, as xterm sends them.
std::string Keys(std::string keys) {
  static const std::pair<const char*, const char*> more[] = {
      {"<F7>", "\x1b[18~"},         {"<C-F7>", "\x1b[18;5~"},   {"<F9>", "\x1b[20~"},
      {"<C-Down>", "\x1b[1;5B"},    {"<C-F2>", "\x1b[1;5Q"},    {"<C-Enter>", "\x1b[13;5u"},
      {"<A-p>", "\x1b[112;3u"},     {"<A-u>", "\x1b[117;3u"},   {"<^B>", "\x02"},
  };
  for (const auto& [name, bytes] : more)
    for (size_t at; (at = keys.find(name)) != std::string::npos;) keys.replace(at, std::string_view(name).size(), bytes);
  return testing::KeyBytes(keys);
}

class EditorKeysTest : public testing::PlainConsoleTest {
 protected:
  void SetUp() override {
    PlainConsoleTest::SetUp();
    ReplaceOnFirstKey = true;
    EchoTyping = true;
    g_rows.clear();
    g_attrs.clear();
  }
  void TearDown() override {
    SetInputEndHandler(nullptr);
    PlainConsoleTest::TearDown();
  }

  // Edits `text` in a framed box of `width` x `height` at column 1, row 3
  // (inside: width - 2 columns). True when the editor ended by itself.
  bool Edit(Lines& text, std::string_view keys, int width = 22, int height = 8, int left = 1, int top = 3,
            void (*prepare)() = nullptr) {
    Input(Keys(std::string(keys)));
    if (prepare) prepare();
    SetInputEndHandler(CaptureBoxAndEnd);
    try {
      EditParagraphs(text, false, true, left, top, width, height);
      return true;
    } catch (const InputEnded&) {
      return false;
    }
  }
  // The speech log from after the editor's greeting, joined with "|".
  std::string Said() const {
    std::string joined;
    bool started = false;
    for (const std::string& line : SpeechLog()) {
      if (!started) {
        started = line == "speak Editando, F9 ajuda";
        continue;
      }
      joined += (joined.empty() ? "" : "|") + line;
    }
    return joined;
  }
};

struct KeyCase {
  const char* name;
  Lines start;
  const char* keys;
  Lines rows;       // the box's rows when the keys ran out (trailing empty rows left out)
  const char* said;  // the speech log after the greeting
  Lines result;     // the caller's list afterwards
};

TEST_F(EditorKeysTest, Keys) {
  const Lines twenty = [] {
    Lines l;
    for (int i = 0; i < 20; ++i) l.push_back("l" + std::to_string(i));
    return l;
  }();
  const KeyCase cases[] = {
      {"a long paragraph wraps with marks and comes back whole", {"um dois tres quatro cinco seis sete oito"}, "",
       {"um dois tres quatro", "· cinco seis sete", "· oito"}, "speak um dois tres quatro",
       {"um dois tres quatro cinco seis sete oito"}},
      // Typing, Enter and the clicks of empty rows.
      {"typing into an empty text", {}, "oi<Enter>", {"oi"}, "click|char o|char i|speak Nova linha|click",
       {"oi", ""}},
      {"typing past the width wraps; Enter opens a paragraph after the cursor's row", {},
       "<F4>aaaa bbbb cccc dddd eeee<Enter>", {"aaaa bbbb cccc dddd", "· eeee"},
       "click|recorded _FALDLG|speak Nova linha|click", {"aaaa bbbb cccc dddd eeee", ""}},
      {"Ctrl+Enter in the middle splits the line", {"abcdef"}, "<Right><Right><Right><C-Enter>", {"abc", "def"},
       "char a|char b|char c|speak Linha quebrada|speak abc", {"abc", "def"}},
      {"Ctrl+Enter at the start opens an empty line", {"abc"}, "<C-Enter>", {"", "abc"},
       "speak Nova linha|click", {"", "abc"}},
      // Moving.
      {"Up at the top beeps and stays", {"a", "b"}, "<Up>", {"a", "b"}, "beep|speak a", {"a", "b"}},
      {"Down past the end beeps and stays", {"a", "b"}, "<Down><Down>", {"a", "b"}, "beep|speak b", {"a", "b"}},
      {"Page Down moves a box down", twenty, "<PgDn>", {"l6", "l7", "l8", "l9", "l10", "l11"}, "speak l6", twenty},
      {"Ctrl+Page Down shows the last line at the top", twenty, "<C-PgDn>", {"l19"}, "beep|speak l19", twenty},
      {"Ctrl+Page Up goes back to the first line with a beep", twenty, "<PgDn><C-PgUp>",
       {"l0", "l1", "l2", "l3", "l4", "l5"}, "beep|speak l0", twenty},
      // Removing and joining: a line holding text goes only after a yes.
      {"F7 on a wrapped paragraph's first line, confirmed", {"um dois tres quatro cinco seis sete oito"}, "<F7>s",
       {"cinco seis sete", "· oito"},
       "speak Confirma remoção da linha? |char s|speak Linha removida|speak cinco seis sete",
       {"cinco seis sete oito"}},
      {"F7 answered no keeps the line", {"a", "b"}, "<F7>n", {"a", "b"},
       "speak Confirma remoção da linha? |char n|speak Linha mantida|speak a", {"a", "b"}},
      {"Alt+P on an empty line removes it without asking", {"a", "", "b"}, "<Down><A-p>", {"a", "b"},
       "click|speak Linha removida|speak b", {"a", "b"}},
      {"F7 on the last, empty line only clicks", {"a", ""}, "<Down><F7>", {"a"}, "click|click|click", {"a", ""}},
      {"Ctrl+F7 joins with the paragraph before", {"a", "b"}, "<Down><C-F7>", {"a b"},
       "speak Parágrafos juntados|speak a b", {"a b"}},
      {"Ctrl+F7 on the first paragraph", {"a", "b"}, "<C-F7>", {"a", "b"},
       "beep|speak Não posso juntar dois parágrafos aqui|speak a", {"a", "b"}},
      // Search: F5 asks, Ctrl+F5 goes on, two beeps when nothing is found.
      {"search", {"a", "oi", "b", "OI"}, "<F5>oi<Enter><C-F5><C-F5>", {"a", "oi", "b", "OI"},
       "speak Qual o texto a buscar: |char o|char i|beep|beep|beep|speak OI", {"a", "oi", "b", "OI"}},
      // Blocks.
      {"a block moved down keeps its marks", {"a", "b", "c", "d"}, "<^B>i<Down><^B>f<Down><Down><^B>m",
       {"c", "a", "b", "d"},
       "speak Bloco|speak Início|speak Bloco|speak Fim|speak Bloco|speak Mover|speak a", {"c", "a", "b", "d"}},
      {"a block copied above", {"a", "b", "c"}, "<Down><Down><^B>I<^B>F<Up><Up><^B>c", {"c", "a", "b", "c"},
       "speak Bloco|speak Início|speak Bloco|speak Fim|speak Bloco|speak Copiar|speak c", {"c", "a", "b", "c"}},
      {"copying into the block itself beeps", {"a", "b"}, "<^B>i<^B>f<^B>c", {"a", "b"},
       "speak Bloco|speak Início|speak Bloco|speak Fim|speak Bloco|speak Copiar|beep|speak a", {"a", "b"}},
      {"an unknown block letter lists the valid ones", {"a"}, "<^B>x", {"a"},
       "speak Bloco|speak Erro: operações válidas:|speak i-Início|speak f-Fim|speak d-Desmarcar|speak c-Copiar|"
       "speak m-Mover|speak g-Gravar|speak l-Ler|speak a",
       {"a"}},
      // Keys without a command.
      {"Tab", {"a"}, "<Tab>", {"a"}, "beep|speak Operação inválida|speak a", {"a"}},
      {"F6", {"a"}, "<F6>", {"a"}, "beep|speak Operação inválida|speak a", {"a"}},
      // Reading on.
      {"Ctrl+Down reads to the end", {"um dois tres quatro cinco seis sete oito", "", "fim"}, "<C-Down>",
       {"um dois tres quatro", "· cinco seis sete", "· oito", "", "fim"},
       "speak um dois tres quatro cinco seis sete oito|speak fim|beep|beep|beep|speak Fim de leitura|speak fim",
       {"um dois tres quatro cinco seis sete oito", "", "fim"}},
      // Leaving.
      {"Alt+U inserts the clipboard's lines before the current one", {"a"}, "<A-u>", {"x", "y", "a"},
       "speak Colado|speak a", {"x", "y", "a"}},
      {"Esc answered no goes on", {"abc"}, "<Esc>n", {"abc"},
       "speak Confirma fim da edição? |char n|speak abc", {"abc"}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Lines text = c.start;
    CopyBytesToClipboard("x\r\ny");
    Edit(text, c.keys);
    Lines rows = g_rows;
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(Said(), c.said);
    EXPECT_EQ(text, c.result);
  }
}


TEST_F(EditorKeysTest, RowsAreColouredByRoleAndInsideABand) {
  Lines text{"a", "b", "c", "d"};
  Edit(text, "<^B>i<Down><^B>f<Down>");
  // Block 2, current line 14, others 15, all on black.
  EXPECT_EQ(g_attrs, (std::vector<uint8_t>{0x02, 0x02, 0x0E, 0x0F, 0x0F, 0x0F}));
}

// A screen of many characters and colours.
void PaintScreen() {
  for (int y = 1; y <= ScreenRows; ++y)
    for (int x = 1; x <= ScreenCols; ++x) {
      GotoXY(x, y);
      TextAttr = static_cast<uint8_t>(x * 7 + y * 3);
      WriteChar(static_cast<uint8_t>('!' + (x * y) % 90));
    }
  TextAttr = 0x1E;
  GotoXY(5, 9);
}

std::vector<uint8_t> Cells() {
  std::vector<uint8_t> cells;
  for (int y = 1; y <= ScreenRows; ++y)
    for (int x = 1; x <= ScreenCols; ++x) {
      cells.push_back(ScreenChar(x, y));
      cells.push_back(ScreenAttr(x, y));
    }
  return cells;
}

TEST_F(EditorKeysTest, LeavesTheScreenAsItFoundIt) {
  static std::vector<uint8_t> before;
  Lines text{"a", "b"};
  ASSERT_TRUE(Edit(text, "<Down>x<Esc>s", 30, 10, 4, 2, [] {
    PaintScreen();
    before = Cells();
  }));
  EXPECT_EQ(text, (Lines{"a", "xb"}));
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(TextAttr, 0x1E);
  EXPECT_EQ(WhereX(), 4);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(WindMin.x, 0);
  EXPECT_EQ(WindMax.y, ScreenRows - 1);
  EXPECT_TRUE(ReplaceOnFirstKey);
}

TEST_F(EditorKeysTest, NothingTypedIsLostOnTheWayInAndOut) {
  std::string big;
  for (int i = 0; big.size() < 10000; ++i) big += i % 9 == 0 ? "palavra-longa-demais-para-uma-linha  " : "ab  cd ";
  Lines text(5000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = i % 40 == 0 ? "" : "  linha " + std::to_string(i) + "  fim  ";
  text[1] = big;
  text[2] = std::string(1, kContinuationMark) + " comeca com o ponto";
  const Lines start = text;
  // Passing through lines with the line editor wraps them again, which
  // must give back the same text.
  std::string keys;
  for (int i = 0; i < 12; ++i) keys += "<Right><Down>";
  keys += "<C-PgDn><Right><Up><Right><Esc>s";
  ASSERT_TRUE(Edit(text, keys, 80, 16));
  EXPECT_EQ(text, start);
}

TEST_F(EditorKeysTest, ABoxPartlyOffTheScreenIsClippedOrRefused) {
  Lines text{"abc def ghi jkl"};
  Edit(text, "", 80, 16, 70, 20);  // clipped to 11 x 6: 9 x 4 inside
  EXPECT_EQ(g_rows, (Lines{"abc def", "· ghi jkl", "", ""}));
  EXPECT_EQ(text, Lines{"abc def ghi jkl"});

  TearDown();
  SetUp();
  EXPECT_TRUE(Edit(text, "", 80, 16, 79, 24));
  EXPECT_EQ(text, Lines{"abc def ghi jkl"});
  EXPECT_EQ(SpeechLog(), (Lines{"beep", "speak Não há espaço na tela para o editor"}));
}

TEST_F(EditorKeysTest, HelpPagesAndEscapeFromThem) {
  Lines text{"a"};
  Edit(text, "<F9>", 80, 16);
  EXPECT_EQ(g_rows[0], "Orientações sobre o REDIGIL");
  EXPECT_TRUE(g_rows[1].starts_with("Esta é a função mais básica")) << g_rows[1];
  EXPECT_EQ(g_rows[2].substr(0, 3), "· ");
  EXPECT_TRUE(Said().starts_with("beep|beep|speak Orientações sobre o REDIGIL|speak Esta é")) << Said();

  TearDown();
  SetUp();
  Edit(text, "<F9>x<Esc>");  // the second page, then Esc
  const std::string said = Said();
  EXPECT_NE(said.find("speak Para apagar uma linha aperte F7."), std::string::npos);
  EXPECT_EQ(said.find("pontinho"), std::string::npos);
  EXPECT_TRUE(said.ends_with("control-enter.|beep|beep|speak a")) << said;
}

// Files are written in a folder of the test's own.
class EditorFilesTest : public EditorKeysTest {
 protected:
  void SetUp() override {
    EditorKeysTest::SetUp();
    home_ = CurrentFolder();
    ChangeFolder(dir_);
  }
  void TearDown() override {
    ChangeFolder(home_);
    EditorKeysTest::TearDown();
  }
  std::string home_;
};

TEST_F(EditorFilesTest, DraftsAndBlocks) {
  struct Case {
    const char* keys;
    const char* said;
    Lines result;
    const char* file = nullptr;  // written or left by the keys
    const char* content = nullptr;
  };
  const Case cases[] = {
      // F2 asks once; an empty answer writes the draft file.
      {"<F2><Enter><F2>", "speak Arquivo a gravar: |speak Rascunho gravado.|speak Rascunho gravado.|speak um",
       {"um", "dois"}, "rascunho.$$$", "um\r\ndois\r\n"},
      // A file that exists is replaced only after a yes.
      {"<C-F2><F4>velho.txt<Enter>n",
       "speak Arquivo a gravar: |recorded _FALDLG|speak Arquivo já existe. Substitui? |char n|speak Não gravado|"
       "speak um",
       {"um", "dois"}, "velho.txt", "velho\n"},
      {"<C-F2><F4>velho.txt<Enter>s",
       "speak Arquivo a gravar: |recorded _FALDLG|speak Arquivo já existe. Substitui? |char s|"
       "speak Rascunho gravado.|speak um",
       {"um", "dois"}, "velho.txt", "um\r\ndois\r\n"},
      {"<C-F2><F4>sem/pasta.txt<Enter>",
       "speak Arquivo a gravar: |recorded _FALDLG|speak Erro ao gravar o rascunho.|speak um", {"um", "dois"}},
      {"<^B>i<^B>f<^B>g<F4>bloco.txt<Enter>",
       "speak Bloco|speak Início|speak Bloco|speak Fim|speak Bloco|speak Arquivo a gravar: |recorded _FALDLG|"
       "speak Bloco gravado.|speak um",
       {"um", "dois"}, "bloco.txt", "um\r\n"},
      {"<^B>g", "speak Bloco|beep|speak um", {"um", "dois"}},
      // A block read comes in before the current line, tabs expanded.
      {"<Down><^B>l<F4>entra.txt<Enter>",
       "speak Bloco|speak Arquivo a ler: |recorded _FALDLG|speak Bloco lido.|speak         x",
       {"um", "        x", "y", "dois"}},
      // The file questions open the chooser on their row with the cursor
      // keys: a file picked by ear is read or written like a typed name.
      {"<Down><^B>l<Down><Enter>",
       "speak Bloco|speak Arquivo a ler: |speak entra.txt|speak Bloco lido.|speak         x",
       {"um", "        x", "y", "dois"}},
      {"<C-F2><Down><End><Enter>s",
       "speak Arquivo a gravar: |speak entra.txt|speak velho.txt|"
       "speak Arquivo já existe. Substitui? |char s|speak Rascunho gravado.|speak um",
       {"um", "dois"}, "velho.txt", "um\r\ndois\r\n"},
      // Nothing to list: said, and the name typed stays on the question.
      {"<^B>l<F4>nada<Down><Enter><Enter>",
       "speak Bloco|speak Arquivo a ler: |recorded _FALDLG|beep|speak Nenhum arquivo para escolher|"
       "speak Erro de leitura, aperte enter|char #13|speak um",
       {"um", "dois"}},
      // Esc in the list goes back to the question; Esc there lets it go.
      {"<^B>l<Down><Esc><Esc>", "speak Bloco|speak Arquivo a ler: |speak entra.txt|speak Lista fechada|beep|speak um",
       {"um", "dois"}},
      {"<^B>l<F4>falta.txt<Enter><Enter>",
       "speak Bloco|speak Arquivo a ler: |recorded _FALDLG|speak Erro de leitura, aperte enter|char #13|speak um",
       {"um", "dois"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    std::ofstream(dir_ + "/velho.txt") << "velho\n";
    std::ofstream(dir_ + "/entra.txt") << "\tx\r\ny\n";
    Lines text{"um", "dois"};
    Edit(text, c.keys);
    EXPECT_EQ(Said(), c.said);
    EXPECT_EQ(text, c.result);
    if (c.file) {
      EXPECT_EQ(testing::ReadFile(dir_ + "/" + c.file), c.content);
    }
  }
}

}  // namespace
}  // namespace zentril
