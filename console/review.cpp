// Screen review. Coordinates here are whole-screen cells (row 1-25, column
// 1-80), not text-window ones: the review shows the whole screen whatever
// window a script set, so the window is widened for the session and put
// back on Esc. Column 81 (just after a row) is a legal place for the
// review cursor; every other place off the screen is pulled back with a
// beep and the keys typed ahead are dropped, so a held arrow key stops at
// the edge.
//
// With the built-in voice rows are read word by word (a lone sign is
// repeated up to three times, a word without vowels is spelled); a
// synthesizer gets each row's cells as one text, so that it reads them as
// a phrase. A key typed meanwhile ends the reading and is handled next.
// Word characters are letters, digits and every byte from 128 up, so that
// accented Portuguese words are never cut.
#include "console/review.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/console_state.h"
#include "console/crt.h"
#include "console/magnifier.h"
#include "console/screen.h"
#include "platform/keycodes.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {
namespace {

constexpr int kLastCol = ScreenCols;
constexpr int kLastRow = ScreenRows;

std::string& SearchText() {
  static std::string text;
  return text;
}

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

Cell CellAt(int row, int col) {
  if (row < 1 || row > kLastRow || col < 1 || col > kLastCol) return {' ', 0};
  const Screen& s = TheScreen();
  const int i = (row - 1) * ScreenCols + (col - 1);
  return {s.chars[i], s.attrs[i]};
}

uint8_t CharAt(int row, int col) { return CellAt(row, col).ch; }
bool Blank(int row, int col) { return CharAt(row, col) == ' ' || CharAt(row, col) == 0; }

std::string RowText(int row) {
  std::string text;
  for (int c = 1; c <= kLastCol; ++c) {
    const uint8_t ch = CharAt(row, c);
    text += static_cast<char>(ch == 0 ? ' ' : ch);
  }
  return text;
}

// Just after the row's last non-blank cell (1 for a blank row).
int RowEnd(int row) {
  for (int c = kLastCol; c >= 1; --c)
    if (!Blank(row, c)) return c + 1;
  return 1;
}

bool IsWordChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 128;
}

bool RowBlank(int row) { return RowEnd(row) == 1; }

constexpr const char* kEmptyRow = "linha vazia";

bool IsFieldDelimiter(uint8_t c) { return c == '!' || c == ':' || c == '?' || c == '|' || (c >= 176 && c <= 223); }

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters only, none of them a vowel, W or Y: such a word is spelled.
bool OnlyConsonants(std::string_view word) {
  for (char ch : word) {
    const auto c = static_cast<uint8_t>(ch);
    if (!IsAsciiLetter(c)) return false;
    const char u = static_cast<char>(c & ~0x20);
    if (std::string_view("AEIOUWY").find(u) != std::string_view::npos) return false;
  }
  return true;
}

void BeepClickBeep() {
  Beep();
  Click();
  Beep();
}

class Review {
 public:
  void Run();

 private:
  void HoldOnScreen();
  void ShowCursor();
  bool Key(uint8_t k);
  void Extended(uint8_t code);
  void ReadRowAt(int row);
  void SayCharAt(int row, int col);
  // Speaks cells c1..c2 of a row word by word; returns the column reached
  // (past c2 when it was read to its end).
  int ReadCells(int row, int c1, int c2);
  // Reads the word at (row, col) not beyond column `limit`; returns the
  // column after what was read.
  int ReadWord(int row, int col, int limit);
  void ReadRange(int r1, int c1, int r2, int c2);
  int FieldStart() const;
  int FieldEnd() const;
  void ReadingCommand(uint8_t first);
  void PrevWord();
  void NextWord();
  void GoToTyped();
  void AskSearch();
  void Search();
  void FirstLetter(bool last);
  void CopyScreen();

  int row_ = 1;
  int col_ = 1;
};

void Review::HoldOnScreen() {
  if (col_ >= 1 && col_ <= kLastCol + 1 && row_ >= 1 && row_ <= kLastRow) return;
  Beep();
  FlushKeys();
  col_ = col_ < 1 ? 1 : (col_ > kLastCol + 1 ? kLastCol : col_);
  row_ = row_ < 1 ? 1 : (row_ > kLastRow ? kLastRow : row_);
}

void Review::ShowCursor() {
  Screen& s = TheScreen();
  s.curX = std::min(col_, kLastCol) - 1;
  s.curY = row_ - 1;
  const std::string text = RowText(row_);
  const size_t lead = text.find_first_not_of(' ');
  const int skipped = lead == std::string::npos ? 0 : static_cast<int>(lead);
  MagnifierShow(lead == std::string::npos ? std::string_view() : std::string_view(text).substr(lead),
                col_ - skipped);
}

int Review::ReadWord(int row, int col, int limit) {
  while (col <= limit && col <= kLastCol && Blank(row, col)) ++col;
  if (col > limit || col > kLastCol) return col;
  std::string word(1, static_cast<char>(CharAt(row, col)));
  int c = col + 1;
  while (c <= limit && IsWordChar(CharAt(row, c))) word += static_cast<char>(CharAt(row, c++));
  if (word.size() == 1) {
    while (c <= limit && word.size() < 3 && CharAt(row, c) == static_cast<uint8_t>(word[0])) {
      word += word[0];
      ++c;
    }
    Speak(word);
  } else if (OnlyConsonants(word)) {
    Spell(word);
  } else {
    Speak(word);
  }
  return c;
}

void Review::ReadRowAt(int row) {
  if (RowBlank(row))
    Speak(kEmptyRow);
  else
    ReadCells(row, 1, kLastCol);
}

void Review::SayCharAt(int row, int col) {
  if (RowBlank(row))
    Speak(kEmptyRow);
  else
    SpeakChar(CharAt(row, col));
}

int Review::ReadCells(int row, int c1, int c2) {
  if (SynthInUse()) {
    const int end = std::min(c2, kLastCol);
    if (end >= c1 && !KeyQueued()) {
      std::string cells = RowText(row).substr(static_cast<size_t>(c1 - 1), static_cast<size_t>(end - c1 + 1));
      cells.erase(cells.find_last_not_of(' ') + 1);
      Speak(cells);
    }
    TheScreen().curX = std::min(end + 1, kLastCol) - 1;
    TheScreen().curY = row - 1;
    return end + 1;
  }
  int c = c1;
  while (c <= c2 && !KeyQueued()) {
    c = ReadWord(row, c, c2);
    TheScreen().curX = std::min(c, kLastCol) - 1;  // the caret follows the reading
    TheScreen().curY = row - 1;
  }
  return c;
}

void Review::ReadRange(int r1, int c1, int r2, int c2) {
  if (r1 == r2 && c2 < c1) {
    Beep();
    return;
  }
  int col = c1;
  for (int r = r1; r <= r2; ++r) {
    row_ = r;
    const int end = r == r2 ? c2 : kLastCol;
    ShowCursor();
    col_ = ReadCells(r, col, end);
    if (KeyQueued()) return;
    if (r < r2) Click();
    col = 1;
  }
  if (c2 >= kLastCol) col_ = RowEnd(row_);
}

int Review::FieldStart() const {
  const uint8_t attr = CellAt(row_, col_).attr;
  int c = col_;
  while (c > 1 && CellAt(row_, c - 1).attr == attr && !IsFieldDelimiter(CharAt(row_, c - 1))) --c;
  return c;
}

int Review::FieldEnd() const {
  const uint8_t attr = CellAt(row_, col_).attr;
  int c = col_;
  while (c < kLastCol && CellAt(row_, c + 1).attr == attr && !IsFieldDelimiter(CharAt(row_, c + 1))) ++c;
  return c;
}

void Review::ReadingCommand(uint8_t first) {
  const uint8_t typed = ReadKey();
  if (typed == 0) {  // an extended key is no reading command
    ReadKey();
    BeepClickBeep();
    return;
  }
  const auto second = static_cast<uint8_t>(typed >= 'a' && typed <= 'z' ? typed - 0x20 : typed);
  if (second != 'T' && second != 'L' && second != 'C') {
    BeepClickBeep();
    return;
  }
  if (first == 'L') first = 'T';
  const int row = row_, col = col_;
  if (second == 'T') {  // screen-wide: the cursor stays where reading stopped
    if (first == 'I') {
      if (col > 1)
        ReadRange(1, 1, row, col - 1);
      else if (row > 1)
        ReadRange(1, 1, row - 1, kLastCol);
      else
        Beep();
    } else if (first == 'T') {
      ReadRange(1, 1, kLastRow, kLastCol);
    } else {
      ReadRange(row, col, kLastRow, kLastCol);
    }
    return;
  }
  if (second == 'L') {
    if (first == 'I') ReadRange(row, 1, row, col - 1);
    else if (first == 'T' && RowBlank(row)) Speak(kEmptyRow);
    else if (first == 'T') ReadRange(row, 1, row, kLastCol);
    else ReadRange(row, col, row, kLastCol);
  } else {
    const int start = FieldStart(), end = FieldEnd();
    if (first == 'I') ReadRange(row, start, row, col);
    else if (first == 'T') ReadRange(row, start, row, end);
    else ReadRange(row, col, row, end);
  }
  row_ = row;
  col_ = col;
}

void Review::PrevWord() {
  int c = std::min(col_, kLastCol + 1) - 1;
  while (c >= 1 && Blank(row_, c)) --c;
  if (c < 1) {
    Beep();
    col_ = 1;
    return;
  }
  while (c >= 1 && !Blank(row_, c)) --c;
  col_ = c + 1;
  Click();
}

void Review::NextWord() {
  int c = col_;
  while (c <= kLastCol && !Blank(row_, c)) ++c;
  while (c <= kLastCol && Blank(row_, c)) ++c;
  if (c > kLastCol) {
    Beep();
    col_ = RowEnd(row_);
    return;
  }
  col_ = c;
  Click();
}

void Review::GoToTyped() {
  Speak("Entre linha e coluna");
  int digits[4];
  for (int& d : digits) {
    const uint8_t k = ReadKey();
    if (k == 0) ReadKey();
    if (k < '0' || k > '9') {
      Beep();
      Beep();
      return;
    }
    SpeakChar(k);
    d = k - '0';
  }
  row_ = digits[0] * 10 + digits[1];
  col_ = digits[2] * 10 + digits[3];
}

void Review::AskSearch() {
  Speak("Qual texto");
  std::string text;
  for (;;) {
    const uint8_t k = ReadKey();
    if (k == 0) {
      ReadKey();
    } else if (k == key::Esc) {
      return;
    } else if (k == key::Enter) {
      break;
    } else if (k == key::Backspace) {
      if (!text.empty()) {
        PlayRecorded("_DEL");
        SpeakChar(static_cast<uint8_t>(text.back()));
        text.pop_back();
      }
    } else if (k >= 32) {
      text += static_cast<char>(k);
      SpeakChar(k);
    }
  }
  SearchText() = text;
  Search();
}

void Review::Search() {
  const std::string& wanted = SearchText();
  if (!wanted.empty()) {
    for (int r = row_; r <= kLastRow; ++r) {
      const std::string text = RowText(r);
      // On the cursor's row only matches right of the cursor count.
      const size_t from = r == row_ ? static_cast<size_t>(std::min(col_, kLastCol)) : 0;
      const size_t at = text.find(wanted, from);
      if (at != std::string::npos) {
        row_ = r;
        col_ = static_cast<int>(at) + 1;
        Click();
        ShowCursor();
        ReadRowAt(r);
        return;
      }
    }
  }
  Beep();
  Beep();
}

void Review::FirstLetter(bool last) {
  for (int i = 0; i < ScreenCols * ScreenRows; ++i) {
    const int cell = last ? ScreenCols * ScreenRows - 1 - i : i;
    const int r = cell / ScreenCols + 1, c = cell % ScreenCols + 1;
    if (IsAsciiLetter(CharAt(r, c))) {
      row_ = r;
      col_ = c;
      ReadRowAt(r);
      return;
    }
  }
  Beep();
}

void Review::CopyScreen() {
  std::string text;
  for (int r = 1; r <= kLastRow; ++r) text += RowText(r) + "\r\n";
  Speak(CopyBytesToClipboard(text) ? "Tela copiada" : Utf8ToCp1252("Não foi possível copiar"));
}

void Review::Extended(uint8_t code) {
  switch (code) {
    case key::Left:
      if (col_ > 1) SpeakChar(CharAt(row_, col_ - 1)); else Beep();
      --col_;
      break;
    case key::Right:
      if (col_ > kLastCol + 1) Beep(); else SpeakChar(CharAt(row_, col_));
      ++col_;
      break;
    case key::Home:
      col_ = 1;
      SayCharAt(row_, col_);
      break;
    case key::End:  // the last character is the one reached
      col_ = RowEnd(row_);
      SayCharAt(row_, col_ - 1);
      break;
    case key::Up:
      col_ = 1;
      if (row_ <= 1) {
        Beep();
        row_ = 1;
      } else {
        ReadRowAt(--row_);
      }
      break;
    case key::Down:
      col_ = 1;
      Click();
      if (row_ >= kLastRow) {
        Beep();
        row_ = kLastRow;
      } else {
        ReadRowAt(++row_);
      }
      break;
    case key::PageUp:
      row_ = col_ = 1;
      ReadRowAt(row_);
      break;
    case key::PageDown:
      row_ = kLastRow;
      col_ = 1;
      ReadRowAt(row_);
      break;
    case key::F1:
      col_ = ReadWord(row_, col_, kLastCol);
      if (col_ > kLastCol - 1) {
        Click();
        col_ = RowEnd(row_);
      }
      break;
    case key::CtrlLeft: PrevWord(); break;
    case key::CtrlRight: NextWord(); break;
    case key::ShiftTab: col_ = FieldStart() - 2; Click(); break;
    case key::CtrlF1: {
      const int col = col_;
      ReadRange(row_, FieldStart(), row_, FieldEnd());
      col_ = col;
      break;
    }
    case key::F6: GoToTyped(); break;
    case key::F5: AskSearch(); break;
    case key::CtrlF5: Search(); break;
    case key::CtrlPageUp: FirstLetter(false); break;
    case key::CtrlPageDown: FirstLetter(true); break;
    default: BeepClickBeep(); break;
  }
}

// Returns false on Esc.
bool Review::Key(uint8_t k) {
  switch (k) {
    case key::Esc: return false;
    case 0: Extended(ReadKey()); break;
    case key::Backspace: Extended(key::Left); break;
    case key::Enter:
      ++row_;
      col_ = 1;
      Click();
      break;
    case ' ': ReadRowAt(row_); break;
    case key::Tab:
      if (LastKeyModifiers() & kModShift) {
        Extended(key::ShiftTab);
        break;
      }
      col_ = FieldEnd() + 2;
      if (col_ > kLastCol) col_ = RowEnd(row_);
      else Click();
      break;
    case key::Ctrl('K'): case key::Ctrl('L'): Speak(std::to_string(row_) + " " + std::to_string(col_)); break;
    case key::Ctrl('C'): CopyScreen(); break;
    default: {
      const auto first = static_cast<uint8_t>(k >= 'a' && k <= 'z' ? k - 0x20 : k);
      if (first == 'I' || first == 'T' || first == 'F' || first == 'L')
        ReadingCommand(first);
      else
        BeepClickBeep();
    }
  }
  return true;
}

// Puts the text window and the console cursor back however review ends
// (Esc, or a test harness throwing at the end of its input).
class WindowKeeper {
 public:
  WindowKeeper() : min_(WindMin), max_(WindMax), x_(TheScreen().curX), y_(TheScreen().curY) {}
  ~WindowKeeper() {
    WindMin = min_;
    WindMax = max_;
    TheScreen().curX = x_;
    TheScreen().curY = y_;
  }
  WindowKeeper(const WindowKeeper&) = delete;
  WindowKeeper& operator=(const WindowKeeper&) = delete;

 private:
  CellPoint min_, max_;
  int x_, y_;
};

void Review::Run() {
  Beep();
  const WindowKeeper keeper;
  const WindowRect w = CurrentWindow();
  col_ = w.x1 + TheScreen().curX + 1;
  row_ = w.y1 + TheScreen().curY + 1;
  WindMin = {0, 0};
  WindMax = {ScreenCols - 1, ScreenRows - 1};
  for (;;) {
    ShowCursor();
    if (!Key(ReadKey())) break;
    HoldOnScreen();
  }
  Beep();
  Beep();
  MagnifierClear();
}

}  // namespace

void ReviewScreen() {
  InitConsole();
  Review().Run();
}

void ResetReview() { SearchText().clear(); }

namespace {

// [TECLADO] REVISAO: CTRL+<letter>, or NENHUMA for none. A letter the line
// editor or review already gives a meaning (copy, paste, Enter, Tab...)
// would be taken from them, so such a value, like any other that cannot be
// read, keeps Ctrl+R.
constexpr char kDefaultReviewLetter = 'R';

char SecondReviewLetter() {
  std::string value = UpCaseAccented(GetSetting("TECLADO", "REVISAO"));
  const size_t a = value.find_first_not_of(" \t");
  value = a == std::string::npos ? std::string() : value.substr(a, value.find_last_not_of(" \t") - a + 1);
  if (value == "NENHUMA") return 0;
  constexpr std::string_view kTaken = "BCDHIJKLMSUVY";
  if (value.size() == 6 && value.compare(0, 5, "CTRL+") == 0 && value[5] >= 'A' && value[5] <= 'Z' &&
      kTaken.find(value[5]) == std::string_view::npos)
    return value[5];
  return kDefaultReviewLetter;
}

}  // namespace

bool IsReviewKey(uint8_t code, bool extended, uint8_t modifiers) {
  if (extended) return code == key::CtrlF9 && (modifiers & kModAlt);
  if (code < key::Ctrl('A') || code > key::Ctrl('Z')) return false;
  const char letter = SecondReviewLetter();
  return letter != 0 && code == key::Ctrl(letter);
}

std::string ReviewKeyName() {
  const char letter = SecondReviewLetter();
  return letter == 0 ? std::string() : std::string("Ctrl+") + letter;
}

}  // namespace zentril
