/*
 * Checks the line editor: EditLine, EditLineEndingOn, EditField and ReadLine. Each case feeds keys
 * through KeyBytes and edits a string in place. It then compares the final text, the code of the
 * key that ended editing and the speech log joined with "|". Most cases are table rows that rerun
 * SetUp and TearDown, so every row starts with fresh input, screen and log. The remaining tests
 * cover drawing: where the cursor is left, scrolling of long text, the last row, the
 * 2048-character cap, the grey selection and ReadLine moving to the next row.
 */
#include "console/lineinput.h"

#include <gtest/gtest.h>

#include "console/crt.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

using testing::KeyBytes;
using testing::PlainConsoleTest;

class LineEditTest : public PlainConsoleTest {
 protected:
  // Both switches are set after the base SetUp, so they hold again each time a table row calls
  // SetUp.
  void SetUp() override {
    PlainConsoleTest::SetUp();
    EchoTyping = true;
    ReplaceOnFirstKey = true;
  }
  // Joining gives each case one expected string. No spoken entries give "", as in the rows that
  // only press Enter or Esc.
  std::string Log() const {
    std::string joined;
    for (const std::string& line : SpeechLog()) joined += (joined.empty() ? "" : "|") + line;
    return joined;
  }
};

// result is the key that ended editing: 13 for Enter, 27 for Esc, a control code such as 9 for Tab
// or 2 for ^B, or the second code of an extended key (72 for Up). A false editable makes the field
// read-only.
struct EditCase {
  const char* start;
  const char* keys;
  const char* text;
  int result;
  const char* log;
  int maxLength = 40;
  bool editable = true;
};

// Example: with "abc", <Right> moves past 'a' and says "char a". Because a move came first, x is
// inserted, giving "axbc". With "abc   ", Enter alone returns "abc", so trailing blanks are
// dropped. With maxLength 3, typing "abcd" keeps "abc" and beeps on the d.
TEST_F(LineEditTest, Keys) {
  const EditCase cases[] = {
      // Typing first replaces an offered text; moving first inserts into it.
      {"abcdefghij", "x<Enter>", "x", 13, "click|click|char x"},
      {"abc", "<Right>x<Enter>", "axbc", 13, "char a|char x"},
      {"   ", "x<Enter>", "x", 13, "char x"},
      {"abc", "<End>x<Enter>", "abcx", 13, "char c|char x"},
      {"abc   ", "<Enter>", "abc", 13, ""},
      {"abc", "<Esc>", "abc", 27, ""},
      // Movement.
      {"ab", "<Left><Right><Right><Left><Enter>", "ab", 13, "beep|char a|char b|char b"},
      {"abc", "<Right><Right><Right><Right><Enter>", "abc", 13, "char a|char b|char c|beep", 3},
      // Home and End say the character they reach (End: the last one).
      {"ab", "<End><Home>x<Enter>", "xab", 13, "char b|char a|char x"},
      {" ab", "<Home><Enter>", " ab", 13, "char  "},
      {"", "<Home><End><Enter>", "", 13, "speak linha vazia|speak linha vazia"},
      {"ab", "<A-Right><Enter>", "ab", 13, "recorded _FON97"},
      {"um dois 33", "<C-Right><C-Right><C-Right><C-Left>X<Enter>", "um dois X33", 13,
       "click|click|beep|click|char X"},
      {"um dois", "<C-Left><End><C-Left><C-Left><C-Left>X<Enter>", "Xum dois", 13, "beep|char s|click|click|beep|char X"},
      {"  bcd casa 42 -7 ?", "<F1><F1><F1><F1><F1><F1><Enter>", "  bcd casa 42 -7 ?", 13,
       "spell bcd|speak casa|speak 42|speak -7|spell ?|beep"},
      // Deleting.
      {"abc", "<BS><Enter>", "abc", 13, "beep"},
      {"abc", "<Right><BS><Enter>", "bc", 13, "char a|recorded _DEL|char a"},
      {"abc", "<Del><Enter>", "bc", 13, "recorded _DEL|char a"},
      {"abcdef", "<Right><Right><S-End><Del><Enter>", "ab", 13, "char a|char b|char f|recorded _DEL"},
      {"abcdef", "<End><S-Home><Del><Enter>", "", 13, "char f|char a|recorded _DEL"},
      {"abcdef", "<Right><S-Right><S-Right><Left><Del><Enter>", "abdef", 13,
       "char a|char b|char c|char c|recorded _DEL|char c"},
      {"um dois tres", "<End><C-Left><C-BS><Enter>", "um dois", 13,
       "char s|click|recorded _DEL|char t|char r|char e|char s"},
      {"um dois tres", "<C-Right><Right><C-BS><Enter>", "um tres", 13,
       "click|char d|recorded _DEL|char d|char o|char i|char s|char  "},
      {"abcdef", "<Right><Right><^D><Enter>", "ab", 13, "char a|char b|recorded _APFCPO"},
      {"abcdef", "<Right><Right><^S><Enter>", "cdef", 13, "char a|char b|recorded _APICPO"},
      {"abc", "<^Y>z<Enter>", "z", 13, "recorded _CPOAPA|char z"},
      {"abc", "<End>xy<^U><Enter>", "abc", 13, "char c|char x|char y|beep|beep|beep"},
      // Saying things.
      {"abc  ", "<C-F1><End><^K><Enter>", "abc", 13, "speak abc|char c|speak 4"},
      {"", "<F4>a<F4>b<Enter>", "ab", 13, "recorded _FALDLG|recorded _FALACI|char b"},
      {"ab", "<A-1><Enter>", "ab", 13, ""},
      // Clipboard: copy and paste say briefly what they moved.
      {"abc def", "<C-Ins><End> <S-Ins><Enter>", "abc def abc def", 13,
       "speak Copiado abc def|char f|char  |speak Colado abc def"},
      {"hello world", "<S-Right><S-Right><C-Ins><End><^V><Enter>", "hello worldhe", 13,
       "char h|char e|speak Copiado he|char d|speak Colado he"},
      {"old", "<^V><Enter>", "he", 13, "click|click|speak Colado he"},
      {"", "<C-Ins><Enter>", "", 13, "speak Copiado linha vazia"},
      {"um dois tres quatro cinco seis sete oito nove dez", "<^C><Enter>",
       "um dois tres quatro cinco seis sete oito nove dez", 13,
       "speak Copiado um dois tres quatro cinco seis sete oito", 60},
      // Keys that end editing.
      {"a", "<Tab>", "a", 9, ""},
      {"a", "<Up>", "a", 72, ""},
      {"a", "<PgDn>", "a", 81, ""},
      {"a", "<F2>", "a", 60, ""},
      {"a", "<C-F9>", "a", 102, ""},
      {"a", "<A-F1>", "a", 104, ""},
      {"a", "<^B>", "a", 2, ""},
      // Limits and read-only fields.
      {"", "abcd<Enter>", "abc", 13, "char a|char b|char c|beep", 3},
      {"abc", "x<Del><BS><^Y><Enter>", "abc", 13, "click|click|beep", 40, false},
  };
  // SetUp and TearDown are called by hand for each row, so the key input and speech log of one row
  // never reach the next.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " / " + c.keys);
    SetUp();
    Input(KeyBytes(c.keys));
    std::string text = c.start;
    // The two 1s are the field's column and row. EditLine changes text in place and returns the
    // ending key.
    const uint8_t result = EditLine(text, 1, 1, c.maxLength, c.editable);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Log(), c.log);
    TearDown();
  }
}

// Both paste keys speak the empty-clipboard message. A ^V as the first key does not wipe the
// offered text either.
TEST_F(LineEditTest, PastingAnEmptyClipboardKeepsTheText) {
  CopyBytesToClipboard("");
  Input(KeyBytes("<^V><Right><S-Right><S-Ins><Enter>"));
  std::string text = "abc";
  EXPECT_EQ(EditLine(text, 1, 1, 40, true), 13);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(Log(), "speak \xC3\x81rea de transfer\xC3\xAAncia vazia|char a|char b|"
                   "speak \xC3\x81rea de transfer\xC3\xAAncia vazia");
}

// A caller that acts only on some of the keys that end editing (the
// interactive command line): the others beep, and the text, the cursor and
// the first-key state stay, so the next letter is inserted, never a wipe.
TEST_F(LineEditTest, KeysTheCallerDoesNotUseKeepTheLine) {
  // Only Enter and Esc end editing here. Every other key that would end EditLine beeps instead, as
  // the rows show.
  const auto enterOrEsc = [](uint8_t code) { return code == key::Enter || code == key::Esc; };
  const struct {
    const char* start;
    const char* keys;
    const char* text;
    int result;
    const char* log;
  } cases[] = {
      {"abc", "<Tab>x<Enter>", "xabc", 13, "beep|char x"},
      {"abc", "<Right><Up><Down><PgUp><PgDn><F2><A-F1><^B><C-F9>x<Enter>", "axbc", 13,
       "char a|beep|beep|beep|beep|beep|beep|beep|beep|char x"},
      {"abc", "<End><S-Left><Tab><Del><Enter>", "ab", 13, "char c|char c|beep|recorded _DEL|char c"},
      {"abc", "<Tab><Esc>", "abc", 27, "beep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " / " + c.keys);
    SetUp();
    Input(KeyBytes(c.keys));
    std::string text = c.start;
    EXPECT_EQ(EditLineEndingOn(text, 1, 1, 40, true, enterOrEsc), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(Log(), c.log);
    // The cursor stays on row 1, because a key the caller refuses does not end the field.
    EXPECT_EQ(WhereY(), 1);
    TearDown();
  }
}

// The field begins at column 7, after the six-character prompt.
TEST_F(LineEditTest, TheFieldIsLeftOnTheScreenAndInTheTranscript) {
  Input(KeyBytes("Maria<Enter>"));
  WriteBuf("Nome: ");
  std::string text;
  EXPECT_EQ(EditLine(text, 7, 1, 40, true), 13);
  EXPECT_EQ(text, "Maria");
  EXPECT_EQ(Row(1), "Nome: Maria");
  // The cursor is back at the field's start, while EditPos 6 is one past the five letters,
  // counting from 1.
  EXPECT_EQ(WhereX(), 7);
  EXPECT_EQ(EditPos, 6);
  // The transcript holds the prompt and the field's final text once, with no line break, because
  // EditLine does not leave the row.
  EXPECT_EQ(Stdout(), "Nome: Maria");
}

// With the field at column 1, 78 cells are visible. After Enter the view returns to the start: "y"
// plus 77 of the 90 x's.
TEST_F(LineEditTest, LongTextScrollsAndTheStartIsShownAtTheEnd) {
  const std::string typed(90, 'x');
  Input(typed + KeyBytes("<Home>y<Enter>"));
  std::string text;
  EditLine(text, 1, 1, 100, true);
  EXPECT_EQ(text, "y" + typed);
  EXPECT_EQ(Row(1), "y" + std::string(77, 'x'));  // the width is 80 - 1 - 1
}

// The 85 characters of the field on row 25 end up as 79 visible cells there, and row 1 still reads
// "first row", so the window was not scrolled.
TEST_F(LineEditTest, FieldOnTheLastRowNeverScrollsTheWindow) {
  Input(std::string(85, 'z') + KeyBytes("<Enter>"));
  GotoXY(1, 25);
  WriteBuf("top");
  GotoXY(1, 1);
  WriteBuf("first row");
  std::string text;
  EditField(text, 1, 25, 100, 100, true);
  EXPECT_EQ(Row(1), "first row");
  EXPECT_EQ(Row(25), std::string(79, 'z'));
}

// The limit of 5000 is overruled by the cap: the 2049th 'a' is refused with a beep.
TEST_F(LineEditTest, AtMost2048Characters) {
  Input(std::string(2049, 'a') + KeyBytes("<Enter>"));
  std::string text;
  EditLine(text, 1, 1, 5000, true);
  EXPECT_EQ(text.size(), 2048u);
  EXPECT_EQ(SpeechLog().back(), "beep");
}

// EXPECT_EXIT runs the block in a child process. The input ends after the two keys, so the console
// exits the process, and the atexit handler inspects the cells before that.
TEST_F(LineEditTest, SelectionIsShownOnGreyWhileEditing) {
  Input(KeyBytes("<S-Right><S-Right>"));
  std::string text = "abcd";
  EXPECT_EXIT(
      {
        // The editor asks for a third key after drawing the selection; the
        // input has ended, so the console closes and the cells are checked
        // on the way out.
        std::atexit([] {
          // The high four bits of an attribute are the background, so 8 marks the two selected
          // cells; the third cell is unselected.
          const bool ok = (ScreenAttr(1, 1) >> 4) == 8 && (ScreenAttr(2, 1) >> 4) == 8 &&
                          (ScreenAttr(3, 1) >> 4) != 8 && ScreenChar(2, 1) == 'b';
          // std::_Exit ends at once with 3 or 4 without running further exit handlers, so the
          // console's own exit status cannot replace the verdict.
          std::_Exit(ok ? 3 : 4);
        });
        EditLine(text, 1, 1, 40, true);
      },
      ::testing::ExitedWithCode(3), "");
}

// ReadLine edits at the current cursor, then moves to column 1 of the next row and ends the
// transcript line with "\n".
TEST_F(LineEditTest, ReadLine) {
  Input(KeyBytes("ola<Enter>"));
  WriteBuf("> ");
  std::string text;
  EXPECT_EQ(ReadLine(text), 13);
  EXPECT_EQ(text, "ola");
  EXPECT_EQ(Row(1), "> ola");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(Stdout(), "> ola\n");
}

// Esc returns 27 and empties the text, even the text passed in, and clears the typed part of the
// row. Row(1) shows ">" without the blank, while the transcript keeps "> ".
TEST_F(LineEditTest, ReadLineEndedWithEscLeavesTheRowBlank) {
  Input(KeyBytes("abc<Esc>"));
  WriteBuf("> ");
  std::string text = "ignored";
  EXPECT_EQ(ReadLine(text), 27);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Row(1), ">");
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(Stdout(), "> \n");
}

}  // namespace
}  // namespace zentril
