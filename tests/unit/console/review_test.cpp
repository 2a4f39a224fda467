// Screen review driven by scripted keys on the plain console: what is
// spoken, where the review cursor ends (asked with Ctrl+K, which speaks
// "row column"), and that the console is left as it was found.
#include <gtest/gtest.h>

#include <functional>

#include "console/crt.h"
#include "console/lineinput.h"
#include "console/magnifier.h"
#include "console/review.h"
#include "console_test_util.h"
#include "speech/speech.h"
#include "speech/voice.h"
#include "speech/voice_kinds.h"

namespace zentril::testing {
namespace {

// Fixture whose helpers draw rows on the plain console and run one review session per call. Each
// case draws its own screen before review starts, so the cases in one table can run one after
// another.
class ReviewTest : public PlainConsoleTest {
 protected:
  // Writes `text` at column x, row y with attribute `attr`.
  static void Put(int x, int y, std::string_view text, uint8_t attr = 0x1E) {
    // The previous TextAttr is put back after the write, so the attribute given here never leaks
    // into later writes or other cases.
    const uint8_t saved = TextAttr;
    TextAttr = attr;
    GotoXY(x, y);
    WriteBuf(text);
    TextAttr = saved;
  }
  // Runs review from (x, y) with `keys` (Esc is added) and returns what
  // was said after entering, joined by "|", without the entry and exit beeps.
  std::string Review(int x, int y, std::string_view keys, const std::function<void()>& screen = {}) {
    // The Esc appended after the scripted keys is what ends the session, so every script, even an
    // empty one, leaves review.
    Input(KeyBytes(keys) + "\x1b");
    // The order matters: review state is reset first, then the screen is drawn, then the console
    // cursor is placed where review must start.
    ResetReview();
    if (screen) screen();
    GotoXY(x, y);
    // The speech log grows across calls within one test, so only the entries after this mark
    // belong to this session.
    const size_t before = SpeechLog().size();
    ReviewScreen();
    std::vector<std::string> log = SpeechLog();
    // There must be at least the entry beep and the two exit beeps. This check guards the indexing
    // of the first and last two entries below.
    EXPECT_GE(log.size(), before + 3);
    EXPECT_EQ(log[before], "beep");
    EXPECT_EQ(log[log.size() - 1], "beep");
    EXPECT_EQ(log[log.size() - 2], "beep");
    std::string joined;
    // Joins entries from just after the entry beep up to, but not including, the two exit beeps.
    // For example, a log of [beep, speak abc, beep, beep] gives "speak abc", and a log of only
    // three beeps gives "".
    for (size_t i = before + 1; i + 2 < log.size(); ++i) joined += (joined.empty() ? "" : "|") + log[i];
    return joined;
  }
  // Rows 3, 4 and 6 hold text. Rows 1, 2, 5 and 7 to 25 stay empty for the empty-row cases. Row 3
  // has a colon-ended field, and row 6 has a dash run, a vowel-less word and a lone letter.
  static void Sample() {
    Put(1, 3, "Nome: Maria");
    Put(1, 4, "abc def ghi");
    Put(1, 6, "----- BCD a");
  }
};

// One scripted session: a label that is printed on failure, the 1-based start column and row, the
// key script, and the expected joined speech.
struct ReviewCase {
  const char* name;
  int x, y;
  const char* keys;
  const char* said;
};

TEST_F(ReviewTest, KeysAndReadingCommands) {
  // Worked example for "end": the cursor starts at (1,4) on "abc def ghi", whose 11 characters
  // fill columns 1 to 11. End says the last character, 'i', and Ctrl+K then reports column 12, one
  // past it.
  const ReviewCase cases[] = {
      {"down reads the next row", 1, 3, "<Down>", "click|speak abc|speak def|speak ghi"},
      {"up reads the row above", 5, 4, "<Up>", "speak Nome|speak :|speak Maria"},
      {"space reads the row", 9, 4, " ", "speak abc|speak def|speak ghi"},
      {"left and right speak characters", 2, 4, "<Left><Right><Right>", "char a|char a|char b"},
      {"left at column 1 beeps", 1, 4, "<Left><^K>", "beep|beep|speak 4 1"},
      {"backspace is left", 3, 4, "<BS><^L>", "char b|speak 4 2"},
      {"end goes after the last character and says it", 1, 4, "<End><^K>", "char i|speak 4 12"},
      {"home goes to column 1 and says its character", 7, 4, "<Home><^K>", "char a|speak 4 1"},
      {"home on an empty row", 7, 5, "<Home>", "speak linha vazia"},
      {"end on an empty row", 7, 5, "<End><^K>", "speak linha vazia|speak 5 1"},
      {"down to an empty row", 1, 4, "<Down>", "click|speak linha vazia"},
      {"space on an empty row", 1, 2, " ", "speak linha vazia"},
      {"TL on an empty row", 1, 2, "TL", "speak linha vazia"},
      {"IL reads up to the cursor", 5, 4, "il<^K>", "speak abc|speak 4 5"},
      {"FL reads from the cursor", 5, 4, "fl<^K>", "speak def|speak ghi|speak 4 5"},
      {"TL reads the whole row", 5, 4, "TL", "speak abc|speak def|speak ghi"},
      {"LL reads like TL", 5, 4, "LL", "speak abc|speak def|speak ghi"},
      {"IL at column 1 beeps", 1, 4, "IL", "beep"},
      {"a wrong pair", 5, 4, "IX", "beep|click|beep"},
      {"a blank after the first letter is no command", 5, 4, "I <^K>", "beep|click|beep|speak 4 5"},
      {"an extended key after the first letter", 5, 4, "T<Up><^K>", "beep|click|beep|speak 4 5"},
      {"a key that does nothing", 5, 4, "q", "beep|click|beep"},
      {"the colon ends the field", 8, 3, "TC", "speak Maria"},
      {"IC reads from the field start", 10, 3, "IC", "speak Mari"},
      {"FC reads to the field end", 2, 3, "FC", "speak ome"},
      {"ctrl+F1 reads the field", 2, 3, "<C-F1><^K>", "speak Nome|speak 3 2"},
      {"repeated dashes are said three times", 1, 6, "<F1><^K>", "speak ---|speak 6 4"},
      {"a word without vowels is spelled", 7, 6, "<F1>", "spell BCD"},
      {"a lone letter", 10, 6, "<F1>", "speak a"},
      {"F1 past the last word goes to the row end", 12, 6, "<F1><^K>", "click|speak 6 12"},
      {"ctrl+right goes to the next word", 1, 4, "<C-Right><^K>", "click|speak 4 5"},
      {"ctrl+right after the last word", 9, 4, "<C-Right><^K>", "beep|speak 4 12"},
      {"ctrl+left goes to the word start", 7, 4, "<C-Left><^K>", "click|speak 4 5"},
      {"ctrl+left at the row start", 1, 4, "<C-Left><^K>", "beep|speak 4 1"},
      {"tab skips the field", 1, 3, "<Tab><^K>", "click|speak 3 6"},
      {"shift+tab goes back a field", 8, 3, "<S-Tab><^K>", "click|speak 3 4"},
      {"enter goes down silently", 5, 4, "<Enter><^K>", "click|speak 5 1"},
      {"down on the last row stays", 1, 25, "<Down><^K>", "click|beep|speak 25 1"},
      {"up on the first row stays", 5, 1, "<Up><^K>", "beep|speak 1 1"},
      {"page up reads row 1", 5, 4, "<PgUp><^K>", "speak linha vazia|speak 1 1"},
      {"ctrl+page up finds the first letter", 5, 10, "<C-PgUp><^K>", "speak Nome|speak :|speak Maria|speak 3 1"},
      {"ctrl+page down finds the last letter", 5, 1, "<C-PgDn><^K>", "speak ---|speak --|spell BCD|speak a|speak 6 11"},
      {"F6 moves to a typed place", 1, 1, "<F6>0510<^K>",
       "speak Entre linha e coluna|char 0|char 5|char 1|char 0|speak 5 10"},
      {"F6 with a letter keeps the cursor", 3, 4, "<F6>0x<^K>",
       "speak Entre linha e coluna|char 0|beep|beep|speak 4 3"},
      {"F5 finds a text below and reads its row", 1, 1, "<F5>de<Enter><^K>",
       "speak Qual texto|char d|char e|click|speak abc|speak def|speak ghi|speak 4 5"},
      {"F5 backspace removes a character", 1, 1, "<F5>dx<BS>e<Enter><^K>",
       "speak Qual texto|char d|char x|recorded _DEL|char x|char e|click|speak abc|speak def|speak ghi|speak 4 5"},
      {"a text only left of the cursor", 9, 4, "<F5>abc<Enter><^K>",
       "speak Qual texto|char a|char b|char c|beep|beep|speak 4 9"},
      {"Esc leaves the search text unasked", 1, 1, "<F5>ab<Esc><C-F5><^K>",
       "speak Qual texto|char a|char b|beep|beep|speak 1 1"},
      {"F5 then ctrl+F5 finds the next one", 1, 1, "<F5>a<Enter><C-F5><^K>",
       "speak Qual texto|char a|click|speak Nome|speak :|speak Maria|click|speak Nome|speak :|speak Maria|"
       "speak 3 11"},
      {"IT leaves the cursor where reading stopped", 5, 4, "IT<^K>",
       "click|click|speak Nome|speak :|speak Maria|click|speak abc|speak 4 5"},
  };
  // Every case draws Sample, and each failure names its case.
  for (const ReviewCase& c : cases) {
    EXPECT_EQ(Review(c.x, c.y, c.keys, Sample), c.said) << c.name;
  }
}

// Three fields sit side by side on row 2: columns 1 to 6, 7 to 12 and 13 to 14. Only the middle
// field has a different attribute, and there is no blank or colon between them.
TEST_F(ReviewTest, FieldsEndWhereTheColourChanges) {
  const auto screen = [] {
    Put(1, 2, "Cidade", 0x1E);
    Put(7, 2, "Recife", 0x70);
    Put(13, 2, "PE", 0x1E);
  };
  // Starting inside the middle field at column 9, TC reads only "Recife": the attribute change
  // bounds the field on both sides.
  EXPECT_EQ(Review(9, 2, "TC", screen), "speak Recife");
  EXPECT_EQ(Review(9, 2, "<Tab><^K>", screen), "click|speak 2 14");
  // Ctrl+F1 from column 3 stops at column 6, where the colour changes.
  EXPECT_EQ(Review(3, 2, "<C-F1>", screen), "speak Cidade");
}

// Review starts inside a window and must report screen positions, then restore the window and the
// window-relative cursor even after it has moved the review cursor down two rows.
TEST_F(ReviewTest, WindowAndCursorComeBack) {
  Input(KeyBytes("<^K><Down><Down>") + "\x1b");
  Window(10, 5, 40, 20);
  GotoXY(3, 2);
  ReviewScreen();
  // Index 0 is the entry beep. Window (10,5) plus window cursor (3,2) gives screen column
  // 10+3-1=12 and row 5+2-1=6.
  EXPECT_EQ(SpeechLog()[1], "speak 6 12");
  // WindMin and WindMax hold zero-based corners, so Window(10,5,40,20) is kept as (9,4) to
  // (39,19).
  EXPECT_EQ(WindMin.x, 9);
  EXPECT_EQ(WindMin.y, 4);
  EXPECT_EQ(WindMax.x, 39);
  EXPECT_EQ(WindMax.y, 19);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);
}

// Letters outside plain ASCII must not split words: the row holds four words, and each is read
// whole.
TEST_F(ReviewTest, AccentedLettersBelongToTheirWords) {
  const auto screen = [] { Put(1, 2, "a\xE7\xE3o vari\xE1vel \xC9 n\xE3o"); };
  EXPECT_EQ(Review(1, 2, "TL", screen), "speak a\xC3\xA7\xC3\xA3o|speak vari\xC3\xA1vel|speak \xC3\x89|speak n\xC3\xA3o");
  EXPECT_EQ(Review(1, 2, "<F1><F1><^K>", screen), "speak a\xC3\xA7\xC3\xA3o|speak vari\xC3\xA1vel|speak 2 14");
}

// Byte 3 is Ctrl+C. The Esc after it leaves review, and the screen is drawn without Review() so
// the copy sees Sample directly.
TEST_F(ReviewTest, CtrlCCopiesTheWholeScreen) {
  Input("\x03\x1b");
  Sample();
  GotoXY(1, 1);
  ReviewScreen();
  // Index 1 is the first entry after the entry beep.
  EXPECT_EQ(SpeechLog()[1], "speak Tela copiada");
  const std::string copied = PasteFromClipboard();
  // Each of the 25 rows is copied as 80 columns plus CR LF, which gives 82 bytes per row.
  ASSERT_EQ(copied.size(), 25u * 82u);
  // Row 3 starts at byte 2*82. Its 11 characters are padded with 69 spaces to fill all 80 columns.
  EXPECT_EQ(copied.substr(2 * 82, 82), "Nome: Maria" + std::string(69, ' ') + "\r\n");
  // The last row also ends with CR LF, at offset 24*82+80.
  EXPECT_EQ(copied.substr(24 * 82 + 80), "\r\n");
}

// FT reads from the cursor to the end of the screen. Each row entered gives one click, an empty
// row adds nothing else, and the cursor ends at row 25, column 1.
TEST_F(ReviewTest, ScreenWideReadingSpansRowsAndEndsAtTheRowEnd) {
  EXPECT_EQ(Review(5, 4, "FT<^K>", Sample),
            "speak def|speak ghi|click|click|speak ---|speak --|spell BCD|speak a|click|" + [] {
              std::string clicks;
              // Rows 7 to 24 give 18 clicks. Together with the click before the lambda, that makes
              // one click for each of rows 7 to 25.
              for (int r = 7; r < 25; ++r) clicks += "click|";
              return clicks;
            }() + "speak 25 1");
}

TEST_F(ReviewTest, RightStopsJustAfterTheRow) {
  // Column 81 is a place; past it the cursor is pulled back to column 80
  // with a beep (scripted keys are not typed ahead, so the next one stays).
  EXPECT_EQ(Review(80, 4, "<Right><Right><Right><^K>"), "char  |char  |beep|char  |speak 4 81");
}

// The editor is running with "ab" typed. Alt+Ctrl+F9 enters review at the editor cursor, Ctrl+K
// speaks it, Esc returns to editing, and "c" with Enter finish the line.
TEST_F(ReviewTest, EditorReviewsWithAltCtrlF9AndGoesOnEditing) {
  Input(KeyBytes("ab<C-A-F9><^K><Esc>c<Enter>"));
  GotoXY(1, 7);
  std::string text;
  // EditLine returns 13, the Enter that ended editing. The review session changed nothing in the
  // edited text.
  EXPECT_EQ(EditLine(text, 1, 7, 20, true), 13);
  EXPECT_EQ(text, "abc");
  bool spokeRowAndColumn = false;
  // The editor's own speech comes before review, so the whole log is searched. Column 3 is just
  // after "ab" on row 7.
  for (const std::string& line : SpeechLog()) spokeRowAndColumn |= line == "speak 7 3";
  EXPECT_TRUE(spokeRowAndColumn);
}

TEST_F(ReviewTest, MagnifierFollowsTheReviewCursor) {
  MagnifierOn(1, 4);
  // Ctrl+Right from (1,4) moves to the next word and only clicks. The assertions below then read
  // the magnifier band as review left it.
  const std::string said = Review(1, 4, "<C-Right>", Sample);
  EXPECT_EQ(said, "click");
  const MagnifierBand& band = Magnifier();
  EXPECT_FALSE(band.visible);  // cleared on leaving
  EXPECT_EQ(band.shown.substr(0, 11), "abc def ghi");
  EXPECT_EQ(band.cursorAt, 3);
  MagnifierOn(1, 0);
}

// A synthesizer that is never busy: it only takes the texts.
class SilentSynth final : public Voice {
 public:
  // Opening always succeeds and Speak keeps nothing, so speech can be routed to a synthesizer
  // without any sound or delay.
  bool Open(int, int) override { return true; }
  void Speak(std::string_view) override {}
};

// Runs the same reviews with a synthesizer kind in use, so that SynthInUse() holds.
class ReviewWithSynthTest : public ReviewTest {
 protected:
  static constexpr int kKind = 78;  // a TIPOSAPI kind nothing else uses
  void SetUp() override {
    ReviewTest::SetUp();
    // The maker that was registered for this kind is kept so TearDown can put it back for other
    // tests.
    previous_ = SetSynthVoiceMaker(kKind, [] { return std::make_unique<SilentSynth>(); });
    // The settings are written before InitSpeech so that it reads them when it starts.
    WriteSettings("[TRADUTOR]\nSAPI=S\nDIRDIFONES=" + dir_ + "/nenhuma\n[SERVFALA]\nTIPOSAPI=" +
                  std::to_string(kKind) + "\n");
    InitSpeech(0, dir_);
  }
  void TearDown() override {
    // Speech is shut down before the maker is restored, while the voice it created still belongs
    // to this fixture.
    DoneSpeech();
    SetSynthVoiceMaker(kKind, std::move(previous_));
    ReviewTest::TearDown();
  }

 private:
  VoiceMaker previous_;
};

// With a synthesizer, a row or range is spoken as one phrase. Compare the plain cases, where
// "abc", "def" and "ghi" are separate entries.
TEST_F(ReviewWithSynthTest, RowsAndRangesGoToTheSynthesizerAsOnePhrase) {
  ASSERT_TRUE(SynthInUse());
  EXPECT_EQ(Review(1, 3, "<Down>", Sample), "click|speak abc def ghi");
  EXPECT_EQ(Review(5, 4, "FL<^K>", Sample), "speak def ghi|speak 4 5");
  EXPECT_EQ(Review(5, 4, "IL", Sample), "speak abc");
  EXPECT_EQ(Review(1, 1, "<Down>", Sample), "click|speak linha vazia");
  EXPECT_EQ(Review(5, 4, "IT<^K>", Sample), "click|click|speak Nome: Maria|click|speak abc|speak 4 5");
}

// Alt+Ctrl+F9 seldom reaches a terminal program; Ctrl+R (or the key of
// [TECLADO] REVISAO) enters review from the line editor too.
TEST_F(ReviewTest, TheSecondReviewKeyFollowsTheSettings) {
  // Each setting goes with the control code expected to enter review (0 for none) and the name
  // reported for it.
  const struct {
    const char* setting;
    uint8_t key;
    const char* name;
  } cases[] = {
      {"", 18, "Ctrl+R"},
      {"REVISAO=CTRL+R\n", 18, "Ctrl+R"},
      {"REVISAO= ctrl+t \n", 20, "Ctrl+T"},
      {"REVISAO=NENHUMA\n", 0, ""},
      {"REVISAO=nenhuma\n", 0, ""},
      {"REVISAO=CTRL+C\n", 18, "Ctrl+R"},  // copy keeps its key
      {"REVISAO=CTRL+M\n", 18, "Ctrl+R"},  // that is Enter
      {"REVISAO=F9\n", 18, "Ctrl+R"},
      {"REVISAO=CTRL+\n", 18, "Ctrl+R"},
      {"REVISAO=CTRL+RR\n", 18, "Ctrl+R"},
  };
  // Each case replaces the whole [TECLADO] section, so a setting from one case never carries into
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    WriteSettings(std::string("[TECLADO]\n") + c.setting);
    EXPECT_EQ(ReviewKeyName(), c.name);
    // Among Ctrl+A to Ctrl+Z (codes 1 to 26), only the configured code is a review key. When the
    // key is 0, none is. A rejected value, such as the copy key, Enter, a function key or a
    // malformed name, falls back to Ctrl+R.
    for (uint8_t k = 1; k <= 26; ++k) EXPECT_EQ(IsReviewKey(k, false, 0), k == c.key) << int(k);
    EXPECT_TRUE(IsReviewKey(102, true, kModCtrl | kModAlt));  // Alt+Ctrl+F9 always
    EXPECT_FALSE(IsReviewKey(102, true, kModCtrl));           // Ctrl+F9 alone runs the edited script
    EXPECT_FALSE(IsReviewKey(18, true, 0));                   // AltGr's extended 18 is no Ctrl+R
  }
}

// The editor is offered "ab" with its cursor at column 1. Ctrl+R enters review there, Ctrl+K
// speaks "7 1", and Esc returns to the editor.
TEST_F(ReviewTest, EditorReviewsWithTheSecondKeyAndKeepsTheOfferedText) {
  Input(KeyBytes("<^R><^K><Esc>c<Enter>"));
  std::string text = "ab";
  EXPECT_EQ(EditLine(text, 1, 7, 20, true), 13);
  EXPECT_EQ(text, "cab");  // the review key counts as the first key: typing inserts
  bool spokeRowAndColumn = false;
  for (const std::string& line : SpeechLog()) spokeRowAndColumn |= line == "speak 7 1";
  EXPECT_TRUE(spokeRowAndColumn);
}

}  // namespace
}  // namespace zentril::testing
