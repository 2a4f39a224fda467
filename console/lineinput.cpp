// The talking line editor. The field's text is kept padded with blanks to
// its maximum length while editing; positions are 1-based. Every key is
// answered by speech (through the speech seam) and the visible part of the
// field is redrawn before the next key is read.
//
// The magnifier band follows the caret on every redraw (only a window back
// end paints it). The review keys (Alt+Ctrl+F9, Ctrl+R) review the screen
// and go on editing; Ctrl+F9 alone ends editing with its code. Moves that
// only show (Home, End) and the clipboard say what they did.
#include "console/lineinput.h"

#include <algorithm>
#include <string_view>

#include "console/crt.h"
#include "console/echo.h"
#include "console/magnifier.h"
#include "console/review.h"
#include "console/screen.h"
#include "platform/keycodes.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

// Global and not per field, so the F4 toggle also holds for later fields; when true, each typed
// character is spoken.
bool EchoTyping = true;
// When true, the first key of a session that types or pastes blanks the offered text first; see
// Type and Paste for when it applies.
bool ReplaceOnFirstKey = true;
// The 1-based caret position at which the last edit ended, set by Finish; it can be maxLength+1.
int EditPos = 0;

namespace {

constexpr int kMaxField = 2048;
constexpr uint8_t kSelectionBackground = 8;

// Every byte from 128 up counts as a letter, so word moves and ReadNextWord keep non-ASCII
// characters inside a word.
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

constexpr const char* kEmptyLine = "linha vazia";
// What copy and paste say of their text: its start, cut at a blank.
constexpr size_t kBriefLength = 40;

// Uses only the first line, without trailing blanks. Text longer than 40 is cut at the last blank
// at or before index 40. With no such blank, or one only at index 0, it is cut hard at 40.
std::string Brief(std::string_view text) {
  text = text.substr(0, text.find_first_of("\r\n"));
  const size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  if (text.size() > kBriefLength) {
    const size_t blank = text.rfind(' ', kBriefLength);
    text = text.substr(0, blank == std::string_view::npos || blank == 0 ? kBriefLength : blank);
  }
  return std::string(text);
}

// Upper-cases ASCII letters and checks each one against the list. Any vowel, W, Y, digit or other
// byte gives false, and an empty word gives true. ReadNextWord spells such words instead of
// speaking them.
bool AllConsonants(std::string_view word) {
  constexpr std::string_view kConsonants = "BCDFGHJKLMNPQRSTVXZ";
  for (char c : word) {
    const auto u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    if (kConsonants.find(u) == std::string_view::npos) return false;
  }
  return true;
}

// One editing session. It keeps a working copy padded to max_, the caret pos_, the first visible
// position first_, and a selection whose ends are 0 when unset. Run loops through Draw, reading a
// key and dispatching to Extended or Character until one of them reports an end key. Finish then
// writes the trimmed text back into the caller's string.
class Editor {
 public:
  Editor(std::string& text, int x, int y, int maxLength, int width, bool editable, EndKeyFilter ends = nullptr);
  uint8_t Run();

 private:
  // Valid only for positions 1 to max_; callers check pos > max_ before calling.
  uint8_t At(int pos) const { return static_cast<uint8_t>(text_[static_cast<size_t>(pos - 1)]); }
  // Gives 0 when the field is all blanks.
  int LastNonBlank() const {
    const size_t e = text_.find_last_not_of(' ');
    return e == std::string::npos ? 0 : static_cast<int>(e) + 1;
  }
  std::string Trimmed() const { return text_.substr(0, static_cast<size_t>(LastNonBlank())); }
  void Pad() { text_.resize(static_cast<size_t>(max_), ' '); }
  // The selected range is [SelLo, SelHi): the higher end is excluded.
  bool HasSelection() const { return selStart_ != 0 && selEnd_ != 0 && selStart_ != selEnd_; }
  int SelLo() const { return std::min(selStart_, selEnd_); }
  int SelHi() const { return std::max(selStart_, selEnd_); }
  void ClearSelection() { selStart_ = selEnd_ = 0; }

  void Draw();
  bool Extended(uint8_t code, uint8_t mods, uint8_t& result);
  bool Character(uint8_t c, uint8_t& result);
  void Type(uint8_t c);
  void DeleteAt(bool sayDel);
  void DeleteKey();
  void DeleteWord();
  int NextWordStart(int pos) const;
  int PrevWordStart(int pos) const;
  void NextWord();
  void PrevWord();
  void ReadNextWord();
  void HelpForWord();
  void ChangeSpeed();
  void SayCharAt(int pos);
  void Copy();
  void Paste();
  uint8_t Finish(uint8_t result);

  std::string& out_;
  std::string text_;
  // The padded text as first offered; Ctrl+U restores it.
  std::string offered_;
  int x_, y_, max_, width_;
  bool editable_;
  EndKeyFilter ends_;
  int pos_ = 1;
  // The text position shown at column x_; Draw moves it so the caret stays in view.
  int first_ = 1;
  int selStart_ = 0;
  int selEnd_ = 0;
  // Stays true only until the first key has been handled; Run clears it after each key.
  bool firstKey_ = true;
};

Editor::Editor(std::string& text, int x, int y, int maxLength, int width, bool editable, EndKeyFilter ends)
    : out_(text), editable_(editable), ends_(ends) {
  const WindowRect w = CurrentWindow();
  // These clamps keep the field inside the current window. Example: in an 80-column window with x
  // 75 and width 20, the width becomes 80-75+1 = 6.
  max_ = std::clamp(maxLength, 1, kMaxField);
  x_ = std::clamp(x, 1, w.Width());
  y_ = std::clamp(y, 1, w.Height());
  width_ = std::clamp(width, 1, max_);
  width_ = std::min(width_, w.Width() - x_ + 1);
  // On the window's last row the field stops short of the last column, so
  // that writing it never scrolls the window.
  if (y_ == w.Height() && x_ + width_ - 1 >= w.Width()) width_ = std::max(1, width_ - 1);
  // Longer text is cut at max_ and shorter text is padded, so text_ holds exactly max_ bytes
  // throughout editing.
  text_ = text.substr(0, static_cast<size_t>(max_));
  Pad();
  offered_ = text_;
}

void Editor::Draw() {
  // Keeps pos_ within [first_, first_+width_]. Example: with width 10, first 1 and caret 15, first
  // becomes 5.
  if (pos_ < first_) first_ = pos_;
  if (pos_ - first_ > width_) first_ = pos_ - width_;
  TranscriptPause pause;
  GotoXY(x_, y_);
  const int from = first_;
  const int to = std::min(first_ + width_, max_ + 1);  // one past the last visible position
  // Only what differs from a cleared row needs writing.
  int end = std::min(to, LastNonBlank() + 1);
  // A selection that runs past the last character still gets its blanks highlighted.
  if (HasSelection()) end = std::max(end, std::min(to, SelHi()));
  const uint8_t attr = TextAttr;
  // Keeps the foreground nibble of the current attribute and replaces only the background nibble.
  const uint8_t selectedAttr = static_cast<uint8_t>((attr & 0x0F) | (kSelectionBackground << 4));
  int p = from;
  while (p < end) {
    const bool selected = HasSelection() && p >= SelLo() && p < SelHi();
    int q = p;
    while (q < end && (HasSelection() && q >= SelLo() && q < SelHi()) == selected) ++q;
    TextAttr = selected ? selectedAttr : attr;
    WriteBuf(std::string_view(text_).substr(static_cast<size_t>(p - 1), static_cast<size_t>(q - p)));
    p = q;
  }
  // Restores the attribute before ClrEol, so the rest of the row is cleared in the normal colours.
  TextAttr = attr;
  ClrEol();
  GotoXY(x_ + pos_ - first_, y_);
  MagnifierShow(text_, pos_);
}

uint8_t Editor::Run() {
  uint8_t result = 0;
  while (true) {
    Draw();
    uint8_t k = ReadKey();
    // Any new key cuts off the speech still running.
    StopSpeech();
    uint8_t mods = LastKeyModifiers();
    bool done;
    bool shift = false;
    // A 0 byte starts an extended key, whose code and modifiers come with the second byte.
    if (k == 0) {
      k = ReadKey();
      mods = LastKeyModifiers();
      // AltGr with Q, W or E sends these ahead of its character.
      if (k == key::AltQ || k == key::AltW || k == key::AltE) continue;
      shift = (mods & kModShift) != 0;
      done = Extended(k, mods, result);
      // While Shift is held, the moving end of the selection follows the caret after the move;
      // Extended set the anchor before the move.
      if (shift) selEnd_ = pos_;
    } else {
      done = Character(k, result);
    }
    firstKey_ = false;
    // An end key that the filter rejects only beeps and editing goes on, so the caller gets only
    // accepted codes.
    if (done && ends_ && !ends_(result)) {
      Beep();  // the caller has no use for it: keep editing
      done = false;
    }
    if (done) break;
  }
  return Finish(result);
}

bool Editor::Extended(uint8_t code, uint8_t mods, uint8_t& result) {
  const bool shift = (mods & kModShift) != 0;
  const bool alt = (mods & kModAlt) != 0;
  // Delete acts on the selection, copy and paste use it.
  if (!shift) {
    if (code != key::Delete && code != key::ShiftInsert && code != key::CtrlInsert) ClearSelection();
  } else if (selStart_ == 0) {
    selStart_ = pos_;
  }
  switch (code) {
    case key::F1:
      if (alt) {
        result = key::CtrlF11;  // Alt+F1 ends with the code Ctrl+F11 has
        return true;
      }
      ReadNextWord();
      break;
    case key::F4:
      EchoTyping = !EchoTyping;
      PlayRecorded(EchoTyping ? "_FALACI" : "_FALDLG");
      break;
    case key::F8: SpeakTime(); break;
    case key::F12: HelpForWord(); break;
    case key::Home:
      pos_ = 1;
      SayCharAt(pos_);
      break;
    case key::Left:
      if (pos_ == 1) {
        Beep();
      } else {
        --pos_;
        SpeakChar(At(pos_));
      }
      break;
    case key::Right:
      // pos_ can reach max_+1, one past the last character; Right from there beeps.
      if (pos_ > max_) {
        Beep();
      } else {
        const uint8_t c = At(pos_);
        if (alt && IsLetter(c))
          PlayRecorded("_FON" + std::to_string(c));  // the letter's phonetic sound
        else
          SpeakChar(c);
        ++pos_;
      }
      break;
    case key::End:  // the last character is the one reached
      // The caret goes one past the last non-blank, and the character spoken is the one before it.
      // An all-blank field says the empty-line text instead.
      pos_ = LastNonBlank() + 1;
      SayCharAt(pos_ - 1);
      break;
    case key::Delete:
      DeleteKey();
      if (!shift) ClearSelection();
      break;
    case key::CtrlF1: Speak(Trimmed()); break;
    case key::CtrlF4: ChangeSpeed(); break;
    case key::CtrlF8: SpeakDate(); break;
    case key::CtrlF9:
      // When IsReviewKey accepts Ctrl+F9 with these modifiers, the screen is reviewed and editing
      // goes on; otherwise editing ends with this code.
      if (IsReviewKey(code, true, mods)) {
        ReviewScreen();
        break;
      }
      result = code;
      return true;
    case key::CtrlF11: SpeakBattery(); break;
    case key::CtrlLeft: PrevWord(); break;
    case key::CtrlRight: NextWord(); break;
    case key::CtrlInsert: Copy(); break;
    case key::ShiftInsert: Paste(); break;
    default:
      // Alt+digit codes are ignored; any other extended code not handled above ends editing and is
      // returned.
      if (code >= key::Alt1 && code <= key::Alt0) break;
      result = code;
      return true;
  }
  return false;
}

bool Editor::Character(uint8_t c, uint8_t& result) {
  // Ctrl+C, Ctrl+V and the codes 222 and 223 keep the selection; every other plain key drops it.
  if (c != key::Ctrl('C') && c != key::Ctrl('V') && c != 222 && c != 223) ClearSelection();
  switch (c) {
    case key::Ctrl('B'): case key::Tab: case key::CtrlEnter: case key::Enter: case key::Esc:
      result = c;
      return true;
    case key::Ctrl('C'): Copy(); break;
    case key::Ctrl('D'):  // blank to the end
      if (editable_) {
        // Blanks from the caret to the field's end, so the length stays max_.
        std::fill(text_.begin() + pos_ - 1, text_.end(), ' ');
        PlayRecorded("_APFCPO");
      }
      break;
    case key::Backspace:
      if (pos_ == 1) {
        Beep();
      } else {
        // Steps left and deletes there, so the character before the caret goes and the rest shifts
        // left.
        --pos_;
        DeleteAt(true);
      }
      break;
    case key::Ctrl('K'): Speak(std::to_string(pos_)); break;
    case key::Ctrl('S'):  // delete what stands before the cursor
      if (editable_) {
        // Example: with 'abcdef' and the caret at 4, 'abc' is removed, leaving 'def' padded and
        // the caret at 1.
        text_.erase(0, static_cast<size_t>(pos_ - 1));
        Pad();
        pos_ = 1;
        PlayRecorded("_APICPO");
      }
      break;
    case key::Ctrl('U'):  // back to the text as offered
      if (editable_) {
        text_ = offered_;
        pos_ = 1;
        Beep();
        Beep();
        Beep();
      }
      break;
    case key::Ctrl('V'): Paste(); break;
    case key::Ctrl('Y'):  // blank the field
      if (editable_) {
        text_.assign(static_cast<size_t>(max_), ' ');
        PlayRecorded("_CPOAPA");
        pos_ = 1;
      }
      break;
    case key::Ctrl('\\'): PlayDtmf(text_); break;
    case key::CtrlBackspace: DeleteWord(); break;
    case 222:
      WaitSpeech();
      Speak(Trimmed());
      break;
    case 223: break;
    default:
      if (IsReviewKey(c, false, LastKeyModifiers()))
        ReviewScreen();
      else
        Type(c);
  }
  return false;
}

void Editor::Type(uint8_t c) {
  // Typing over an offered value replaces it.
  if (firstKey_ && ReplaceOnFirstKey && LastNonBlank() >= pos_) {
    Click();
    Click();
    if (c >= 32 && editable_) text_.assign(static_cast<size_t>(max_), ' ');
  }
  if (c < 32) return;
  if (pos_ > max_) {
    Beep();
    return;
  }
  if (!editable_) return;
  // Inserting shifts the rest right, and pop_back drops the last byte, which is the final
  // character if the field is full, so the length stays max_.
  text_.insert(static_cast<size_t>(pos_ - 1), 1, static_cast<char>(c));
  text_.pop_back();
  if (EchoTyping) SpeakChar(c);
  ++pos_;
}

void Editor::DeleteAt(bool sayDel) {
  // Removes the character at the caret and pads back to max_. The field is redrawn before the
  // removed character is spoken.
  if (!editable_ || pos_ > max_) return;
  const uint8_t removed = At(pos_);
  text_.erase(static_cast<size_t>(pos_ - 1), 1);
  Pad();
  Draw();
  if (sayDel) PlayRecorded("_DEL");
  SpeakChar(removed);
}

void Editor::DeleteKey() {
  if (!editable_) return;
  if (!HasSelection()) {
    DeleteAt(true);
    return;
  }
  const int lo = SelLo();
  // hi is capped at max_+1, so the erase never reaches past the text.
  const int hi = std::min(SelHi(), max_ + 1);
  pos_ = lo;
  PlayRecorded("_DEL");
  text_.erase(static_cast<size_t>(lo - 1), static_cast<size_t>(hi - lo));
  Pad();
  // With both ends at lo, HasSelection is false, but a further shifted key keeps lo as its anchor.
  selStart_ = lo;
  selEnd_ = selStart_;
}

// Skips the letter or digit run the caret is in (any other byte is a run of one), then the blanks
// after it; gives -1 past max_. Example: 'ab 12' from 1 gives 4.
int Editor::NextWordStart(int pos) const {
  if (pos > max_) return -1;
  const uint8_t c = At(pos++);
  if (IsLetter(c))
    while (pos <= max_ && IsLetter(At(pos))) ++pos;
  else if (IsDigit(c))
    while (pos <= max_ && IsDigit(At(pos))) ++pos;
  while (pos <= max_ && At(pos) == ' ') ++pos;
  return pos > max_ ? -1 : pos;
}

// Steps back over blanks, then to the start of the letter or digit run found there; gives -1 when
// only blanks precede. Example: 'ab 12' from 6 gives 4.
int Editor::PrevWordStart(int pos) const {
  int q = pos - 1;
  while (q >= 1 && At(q) == ' ') --q;
  if (q < 1) return -1;
  const uint8_t c = At(q);
  if (IsLetter(c))
    while (q > 1 && IsLetter(At(q - 1))) --q;
  else if (IsDigit(c))
    while (q > 1 && IsDigit(At(q - 1))) --q;
  return q;
}

void Editor::NextWord() {
  const int q = NextWordStart(pos_);
  if (q < 0) {
    // With no next word, the caret goes just past the text and beeps.
    pos_ = LastNonBlank() + 1;
    Beep();
  } else {
    pos_ = q;
    Click();
  }
}

void Editor::PrevWord() {
  const int q = PrevWordStart(pos_);
  if (q < 0) {
    pos_ = 1;
    Beep();
  } else {
    pos_ = q;
    Click();
  }
}

void Editor::DeleteWord() {
  if (!editable_) return;
  // Inside or just after a word, the caret first moves to that word's start. Characters up to the
  // next word's start, or up to the text's end, are then deleted one at a time, and only the first
  // plays the _DEL recording.
  if (pos_ > 1 && At(pos_ - 1) != ' ') {
    const int q = PrevWordStart(pos_);
    if (q > 0) pos_ = q;
  }
  int end = NextWordStart(pos_);
  if (end < 0) end = LastNonBlank() + 1;
  for (int i = 0; i < end - pos_; ++i) DeleteAt(i == 0);
}

void Editor::ReadNextWord() {
  int p = pos_;
  while (p <= max_ && At(p) == ' ') ++p;
  if (p > max_) {
    Beep();
    return;
  }
  const uint8_t c = At(p);
  int q = p + 1;
  // A leading '-' reads as part of a number, so '-12' is spoken as one token. The caret ends after
  // the token, so F1 again reads the next one.
  if (IsDigit(c) || c == '-') {
    while (q <= max_ && IsDigit(At(q))) ++q;
    Speak(text_.substr(static_cast<size_t>(p - 1), static_cast<size_t>(q - p)));
  } else if (IsLetter(c)) {
    while (q <= max_ && IsLetter(At(q))) ++q;
    const std::string word = text_.substr(static_cast<size_t>(p - 1), static_cast<size_t>(q - p));
    if (AllConsonants(word))
      Spell(word);
    else
      Speak(word);
  } else {
    Spell(std::string(1, static_cast<char>(c)));
  }
  pos_ = q;
}

void Editor::HelpForWord() {
  // The word is the run without blanks around the caret, with the listed punctuation stripped from
  // both ends. Example: '(foo.' gives 'foo'; if only such punctuation is there, it beeps.
  int s = pos_;
  while (s > 1 && At(s - 1) != ' ') --s;
  int e = pos_;
  while (e <= max_ && At(e) != ' ') ++e;
  std::string word = text_.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s));
  constexpr std::string_view kStrip = "\"(*-.<=>[_{";
  const size_t b = word.find_first_not_of(kStrip);
  if (b == std::string::npos) {
    Beep();
    return;
  }
  word = word.substr(b, word.find_last_not_of(kStrip) - b + 1);
  OpenHelp(word);
}

void Editor::ChangeSpeed() {
  PlayRecorded("_VELOC");
  uint8_t k;
  // Reads keys until none is left queued, so only the last of a burst counts. Esc or Enter leaves
  // the speed as it is.
  do {
    k = ReadKeyEcho();
  } while (KeyQueued());
  if (k == key::Esc || k == key::Enter) return;
  // The folder is read before DoneSpeech, and speech is then started again at the new speed with
  // that folder.
  const std::string folder = SpeechProgramFolder();
  DoneSpeech();
  StartSpeech(k - '0', folder);
}

void Editor::SayCharAt(int pos) {
  if (LastNonBlank() == 0)
    Speak(kEmptyLine);
  else
    SpeakChar(At(std::clamp(pos, 1, max_)));
}

void Editor::Copy() {
  // A selection is copied as it stands; with no selection, the trimmed text is copied with a CRLF
  // line end.
  const std::string copied = HasSelection()
                                 ? text_.substr(static_cast<size_t>(SelLo() - 1), static_cast<size_t>(SelHi() - SelLo()))
                                 : Trimmed() + "\r\n";
  if (!CopyBytesToClipboard(copied)) {
    Speak(Utf8ToCp1252("Não foi possível copiar"));
    return;
  }
  const std::string brief = Brief(copied);
  Speak(std::string("Copiado ") + (brief.empty() ? kEmptyLine : brief));
}

void Editor::Paste() {
  if (!editable_) return;
  std::string clip = PasteFromClipboard();
  // Takes only the clipboard's first line, cut to max_ characters.
  clip = clip.substr(0, std::min(clip.find_first_of("\r\n"), static_cast<size_t>(max_)));
  if (clip.empty()) {  // nothing to paste: the text and the selection stay
    Speak(Utf8ToCp1252("Área de transferência vazia"));
    return;
  }
  if (firstKey_ && ReplaceOnFirstKey) {
    Click();
    Click();
    text_.assign(static_cast<size_t>(max_), ' ');
  }
  int lo = pos_;
  int hi = pos_;
  if (HasSelection()) {
    lo = SelLo();
    hi = std::min(SelHi(), max_ + 1);
    pos_ = lo;
  }
  // Replaces [lo, hi) with the clip, and resize trims the tail back to max_. Example: max 10,
  // 'abcdef' with the caret at 3 and clip 'XY' gives 'abXYcdef  '. The pasted text becomes the
  // selection, and the caret stays at lo.
  text_ = text_.substr(0, static_cast<size_t>(lo - 1)) + clip + text_.substr(static_cast<size_t>(hi - 1));
  text_.resize(static_cast<size_t>(max_), ' ');
  selStart_ = lo;
  selEnd_ = lo + static_cast<int>(clip.size());
  Speak("Colado " + Brief(clip));
}

uint8_t Editor::Finish(uint8_t result) {
  // Redraws the field from position 1 and leaves the cursor at the field's start. The caller's
  // string gets the text without trailing blanks.
  EditPos = pos_;
  {
    TranscriptPause pause;
    GotoXY(x_, y_);
    WriteBuf(std::string_view(text_).substr(0, static_cast<size_t>(width_)));
    GotoXY(x_, y_);
  }
  out_ = Trimmed();
  // The plain console's transcript shows the text once, as it was left.
  if (result != key::Esc) TranscriptWrite(out_);
  return result;
}

}  // namespace

uint8_t EditField(std::string& text, int x, int y, int maxLength, int width, bool editable) {
  InitConsole();
  return Editor(text, x, y, maxLength, width, editable).Run();
}

uint8_t EditLine(std::string& text, int x, int y, int maxLength, bool editable) {
  InitConsole();
  const WindowRect w = CurrentWindow();
  // The field runs from x to two columns before the window's right edge. Example: in 80 columns at
  // x 10, the width is 69.
  return EditField(text, x, y, maxLength, std::max(1, w.Width() - x - 1), editable);
}

uint8_t EditLineEndingOn(std::string& text, int x, int y, int maxLength, bool editable, EndKeyFilter ends) {
  InitConsole();
  const WindowRect w = CurrentWindow();
  // Builds the Editor directly, since EditField cannot pass the end-key filter.
  return Editor(text, x, y, maxLength, std::max(1, w.Width() - x - 1), editable, ends).Run();
}

// Edits an empty line of up to 255 characters at the cursor. On Esc the typed text is blanked from
// the screen and an empty string is returned; either way output moves to the next line.
uint8_t ReadLine(std::string& text) {
  text.clear();
  const int x = WhereX();
  const int y = WhereY();
  const uint8_t code = EditLine(text, x, y, 255, true);
  if (code == key::Esc) {
    TranscriptPause pause;
    GotoXY(x, y);
    WriteBuf(std::string(text.size(), ' '));
    GotoXY(x, y);
    text.clear();
  }
  WriteBuf("\r\n");
  return code;
}

}  // namespace zentril
