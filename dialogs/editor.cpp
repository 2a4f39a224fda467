// The paragraph editor's loop. Each turn draws the box, speaks the current
// row (when no key waits) and looks at the next key: the keys the line
// editor handles (typing, Left, Right, Home, End, Delete, the speech keys)
// go to it on the current row; the other extended keys are commands taken
// straight away. When the line editor ends, the row is stored, its
// paragraph wrapped again from there, and the key that ended it becomes a
// command too.
//
// Nothing typed is lost: the text goes back to the caller also when a
// read throws, a line holding text is removed only after a yes, and a
// file is replaced only after a yes when the name was just typed.
#include "dialogs/editor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/crt.h"
#include "console/echo.h"
#include "console/lineinput.h"
#include "dialogs/chooser.h"
#include "dialogs/editor_files.h"
#include "dialogs/editor_region.h"
#include "dialogs/editor_text.h"
#include "platform/keycodes.h"
#include "platform/paths.h"
#include "platform/readfile.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

namespace {

std::string T(std::string_view utf8) { return Utf8ToCp1252(utf8); }

constexpr int kCurrentColour = 14;
constexpr int kBlockColour = 2;
constexpr int kNormalColour = 15;
constexpr int kBackground = 0;
constexpr int kQuestionBackground = 4;
constexpr int kFrameBackground = 7;
constexpr int kMaxLine = 4096;
constexpr size_t kFieldLimit = 2048;  // the most the line editor holds
constexpr int kMaxAnswer = 200;
constexpr size_t kMaxClipboard = 65000;
constexpr int kEdgeDelayMs = 200;

// The pause after an edge's beep lets it be heard before the line is
// spoken; keys typed ahead skip it, as they skip the line's speech.
void EdgePause() {
  if (!KeyPressed()) Delay(kEdgeDelayMs);
}

// Extended keys that the line editor handles when they come first.
bool ForLineEditor(uint8_t code) {
  switch (code) {
    case key::F1: case key::F4: case key::F8: case key::F12: case key::Home: case key::Left:
    case key::Right: case key::End: case key::Delete: case key::CtrlF1: case key::CtrlF4:
    case key::CtrlF8: case key::CtrlF9: case key::CtrlLeft: case key::CtrlRight:
    case key::ShiftInsert: case key::CtrlInsert:
      return true;
    default:
      return false;
  }
}

// The character keys the line editor ends with; every other code it
// returns is an extended key's.
bool EndsAsCharacter(uint8_t code) {
  return code == key::Ctrl('B') || code == key::Tab || code == key::CtrlEnter || code == key::Enter ||
         code == key::Esc;
}

std::string Trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(" \t") - a + 1));
}

// What the screen may show of a text: control bytes would move the cursor.
std::string Printable(std::string_view s, int width) {
  std::string out(s.substr(0, static_cast<size_t>(std::max(width, 0))));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

void SetColour(int colour, int background = kBackground) {
  TextColor(colour);
  TextBackground(background);
}

struct HelpPage {
  const char* title;  // may be empty
  const char* body;
  int colour;
};

constexpr std::array<HelpPage, 4> kHelp{{
    {"Orientações sobre o REDIGIL",
     "Esta é a função mais básica de edição do Navore, para processar textos compostos por parágrafos. "
     "Ele mostra cada parágrafo como diversas linhas na tela. Digite, e use as setas normalmente para "
     "posicionar. Para ler o texto de forma corrida, aperte control-baixo.",
     14},
    {"",
     "Para apagar uma linha aperte F7. Para juntar um parágrafo com o anterior use control-F7. Para "
     "inserir um parágrafo abaixo, aperte enter. Para quebrar um parágrafo em dois, aperte control-enter.",
     15},
    {"",
     "As linhas de continuação do parágrafo possuem um pontinho visual ao início que soa como clek quando "
     "se chega nelas. Linhas em branco também soam como clek.",
     14},
    {"",
     "Para processar blocos de linhas use control-B seguido de uma letra, indicando Início, Fim, Copiar, "
     "Mover, Desmarcar, Gravar e Ler.",
     15},
}};

class ParagraphEditor {
 public:
  // The box the text is edited in, screen coordinates.
  ParagraphEditor(int left, int top, int width, int height)
      : left_(left), top_(top), w_(width), h_(height), text_(width) {}

  void Run(std::vector<std::string>& list, bool joinLines);

 private:
  int Last() const { return text_.Last(); }
  bool InBlock(int i) const { return block_.Valid(text_) && i >= block_.first && i <= block_.last; }
  void UseBox() const { Window(left_, top_, left_ + w_ - 1, top_ + h_ - 1); }

  void Draw();
  uint8_t EditCurrent();
  bool Command(uint8_t code, bool extended);
  void Up();
  void NextLine();
  void KeepInView();
  void Break();
  void RemoveLine();
  void Join();
  void ReadOn();
  void Search();
  void Save();
  void InsertClipboard();
  void BlockCommand();
  void Help();
  void Invalid();

  void AskRow(std::string_view prompt);
  void EndQuestion(uint8_t attr);
  bool AskYes(std::string_view prompt);
  std::optional<std::string> AskText(std::string_view prompt);
  // A file name, typed or picked from the chooser the cursor keys open on
  // the question row; trimmed. Esc on the question lets it go.
  std::optional<std::string> AskFile(std::string_view prompt);
  // A name typed for writing; when that file exists, only after a yes.
  std::optional<std::string> AskNewFile();

  int left_, top_, w_, h_;
  ParagraphText text_;
  int cur_ = 0;
  int first_ = 0;
  Block block_;
  std::string fileName_;
  std::string search_;
};

void ParagraphEditor::Run(std::vector<std::string>& list, bool joinLines) {
  Speak(T("Editando, F9 ajuda"));
  std::vector<std::string> paragraphs;
  paragraphs.reserve(list.size());
  for (const std::string& line : list) paragraphs.push_back(ExpandLeadingTabs(line));
  if (joinLines) paragraphs = JoinIntoParagraphs(paragraphs);
  text_.Load(paragraphs);
  ReplaceOnFirstKey = false;
  UseBox();
  SetColour(kNormalColour);
  const bool wasEmpty = list.empty();
  const auto giveBack = [&] {
    list = text_.Paragraphs();
    // Opening and leaving an empty text adds nothing to it.
    if (wasEmpty && list.size() == 1 && list[0].empty()) list.clear();
  };
  try {
    for (;;) {
      KeepInView();
      Draw();
      GotoXY(1, cur_ - first_ + 1);
      const EditorLine& line = text_.at(cur_);
      if (line.text.empty() || line.continuation) Click();
      if (!KeyPressed() && !line.text.empty()) Speak(line.text);
      WaitForKey();
      const auto [lead, code] = PeekKeys();
      bool done;
      if (lead == 0 && !ForLineEditor(code)) {
        ReadKey();
        ReadKey();
        StopSpeech();
        done = Command(code, true);
      } else {
        const uint8_t ended = EditCurrent();
        done = Command(ended, !EndsAsCharacter(ended));
      }
      if (done) break;
    }
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
}

void ParagraphEditor::KeepInView() {
  cur_ = std::clamp(cur_, 0, Last());
  first_ = std::min(first_, cur_);
  first_ = std::max({first_, cur_ - h_ + 1, 0});
}

void ParagraphEditor::Draw() {
  TranscriptPause pause;
  for (int r = 0; r < h_; ++r) {
    const int i = first_ + r;
    GotoXY(1, r + 1);
    if (i <= Last()) {
      SetColour(i == cur_ ? kCurrentColour : InBlock(i) ? kBlockColour : kNormalColour);
      WriteBuf(Printable(text_.Shown(i), w_));
    } else {
      SetColour(kNormalColour);
    }
    ClrEol();
  }
}

uint8_t ParagraphEditor::EditCurrent() {
  // A line read from a file may be longer than the line editor holds: it
  // is wrapped before it is edited, so no character falls off.
  if (text_.at(cur_).text.size() > kFieldLimit) text_.Rewrap(cur_);
  const std::string before = text_.at(cur_).text;
  const bool continuation = text_.at(cur_).continuation;
  std::string edited = before;
  SetColour(kCurrentColour);
  const uint8_t code = EditField(edited, continuation ? 2 : 1, cur_ - first_ + 1, kMaxLine,
                                 continuation ? w_ - 1 : w_, true);
  // The plain console's transcript shows each line as it was left (the
  // line editor leaves out a line ended with Esc, which here keeps it).
  TranscriptWrite(code == key::Esc ? edited + "\n" : "\n");
  // The line editor drops trailing blanks; a line only passed through
  // keeps its own (they may part two words of its paragraph).
  const size_t end = before.find_last_not_of(' ');
  if (edited == before.substr(0, end == std::string::npos ? 0 : end + 1)) edited = before;
  text_.at(cur_).text = edited;
  const int made = text_.Rewrap(cur_);
  const auto [line, offset] = text_.Locate(cur_, made, EditPos - 1);
  cur_ = line;
  EditPos = offset + 1;
  return code;
}

bool ParagraphEditor::Command(uint8_t code, bool extended) {
  if (!extended) {
    switch (code) {
      case key::Enter:
        text_.NewLineAt(cur_ + 1);
        Speak("Nova linha");
        NextLine();
        return false;
      case key::CtrlEnter: Break(); return false;
      case key::Ctrl('B'): BlockCommand(); return false;
      case key::Esc: {
        const bool end = AskYes(T("Confirma fim da edição? "));
        if (end) DiscardTypeAhead();
        return end;
      }
      default: Invalid(); return false;
    }
  }
  switch (code) {
    case key::Up: Up(); break;
    case key::PageUp:
      cur_ = cur_ - h_ + 1;
      first_ -= h_;
      Up();
      break;
    case key::CtrlPageUp:
      cur_ = 0;
      first_ = 0;
      Up();
      break;
    case key::Down: NextLine(); break;
    case key::PageDown:
      cur_ = cur_ + h_ - 1;
      first_ += h_;
      NextLine();
      break;
    case key::CtrlPageDown:
      cur_ = Last();
      first_ = Last();
      NextLine();
      break;
    case key::F7: case key::AltP: RemoveLine(); break;
    case key::CtrlF7: Join(); break;
    case key::CtrlDown: ReadOn(); break;
    case key::F5:
      if (const auto answer = AskText(T("Qual o texto a buscar: "))) search_ = UpCaseAccented(*answer);
      Search();
      break;
    case key::CtrlF5: Search(); break;
    case key::F2: Save(); break;
    case key::CtrlF2:
      fileName_.clear();
      Save();
      break;
    case key::AltU: InsertClipboard(); break;
    case key::F9: Help(); break;
    default: Invalid(); break;
  }
  return false;
}

void ParagraphEditor::Up() {
  if (--cur_ < 0) {
    Beep();
    EdgePause();
    cur_ = 0;
  }
  if (first_ < 0)
    first_ = 0;
  else if (cur_ < first_)
    first_ = cur_;
  EditPos = 1;
}

void ParagraphEditor::NextLine() {
  if (++cur_ > Last()) {
    Beep();
    EdgePause();
    cur_ = Last();
  }
  if (first_ <= Last()) {
    if (cur_ >= first_ + h_) first_ = cur_ - h_ + 1;
  } else {
    first_ = Last();
  }
  EditPos = 1;
}

void ParagraphEditor::Break() {
  if (EditPos <= 1) {
    text_.NewLineAt(cur_);
    Speak("Nova linha");
  } else {
    text_.Split(cur_, EditPos - 1);
    Speak("Linha quebrada");
  }
}

void ParagraphEditor::RemoveLine() {
  if (!text_.at(cur_).text.empty() && !AskYes(T("Confirma remoção da linha? "))) {
    Speak("Linha mantida");
    return;
  }
  if (text_.RemoveLine(cur_))
    Speak("Linha removida");
  else
    Click();
  cur_ = std::min(cur_, Last());
}

void ParagraphEditor::Join() {
  if (const std::optional<int> to = text_.JoinWithPrevious(cur_)) {
    cur_ = *to;
    Speak(T("Parágrafos juntados"));
  } else {
    Beep();
    Speak(T("Não posso juntar dois parágrafos aqui"));
  }
}

void ParagraphEditor::ReadOn() {
  SetColour(kNormalColour);
  ClrScr();
  const auto show = [](const std::string& s) {
    TranscriptPause pause;
    WriteBuf(Printable(s, static_cast<int>(s.size())));
    WriteBuf("\r\n");
  };
  const auto say = [](const std::string& s) {
    if (!s.empty()) Speak(s);
  };
  std::string paragraph = text_.at(cur_).text;
  show(paragraph);
  int i = cur_ + 1;
  for (; i <= Last() && !KeyPressed(); ++i) {
    const EditorLine& l = text_.at(i);
    if (l.continuation) {
      paragraph += l.text;
      show(l.text);
      continue;
    }
    say(paragraph);
    WaitSpeech();
    paragraph = l.text;
    show(paragraph);
    if (paragraph.empty()) Delay(kEdgeDelayMs);
  }
  if (KeyPressed()) {
    StopSpeech();
    cur_ = i - 1;  // the last line shown
    return;
  }
  say(paragraph);
  WaitSpeech();
  if (i > Last()) {
    Beep();
    Beep();
    Beep();
    DiscardTypeAhead();
    Speak("Fim de leitura");
    cur_ = Last();
  } else {
    cur_ = i;
  }
}

void ParagraphEditor::Search() {
  if (search_.empty()) return;
  const int found = text_.Search(cur_, search_);
  if (found >= 0) {
    cur_ = found - 1;
  } else {
    Beep();
    Beep();
  }
  NextLine();
}

void ParagraphEditor::Save() {
  if (fileName_.empty()) {
    const std::optional<std::string> name = AskNewFile();
    if (!name) return;
    fileName_ = name->empty() ? "rascunho.$$$" : *name;
  }
  Speak(SaveTextLines(fileName_, text_.Paragraphs()) ? "Rascunho gravado." : "Erro ao gravar o rascunho.");
}

void ParagraphEditor::InsertClipboard() {
  std::string clip = PasteFromClipboard();
  if (clip.size() > kMaxClipboard) clip.resize(kMaxClipboard);
  const std::vector<std::string> lines = SplitLines(clip);
  if (lines.empty()) {
    Beep();
    Speak(T("Área de transferência vazia"));
    return;
  }
  for (const std::string& line : lines) {
    text_.Insert(cur_, std::vector<std::string>{line});
    cur_ += text_.Rewrap(cur_);
  }
  Speak("Colado");
}

void ParagraphEditor::BlockCommand() {
  Speak("Bloco");
  uint8_t k = ReadKey();
  if (k == 0) ReadKey();  // an extended key is no letter
  StopSpeech();
  switch (k >= 'a' && k <= 'z' ? k - 0x20 : k) {
    case 'I':
      Speak(T("Início"));
      block_.first = cur_;
      break;
    case 'F':
      Speak("Fim");
      block_.last = cur_;
      break;
    case 'D':
      Speak("Desmarcar");
      block_ = {};
      break;
    case 'C':
    case 'M': {
      const bool move = k == 'M' || k == 'm';
      Speak(move ? "Mover" : "Copiar");
      if (!block_.Valid(text_) || (cur_ >= block_.first && cur_ <= block_.last)) {
        Beep();
        break;
      }
      cur_ = CopyBlock(text_, block_, cur_, move);
      break;
    }
    case 'G': {
      if (!block_.Valid(text_)) {
        Beep();
        break;
      }
      const std::optional<std::string> name = AskNewFile();
      if (!name) break;
      if (name->empty()) {
        Beep();
        break;
      }
      Speak(SaveTextLines(*name, text_.Paragraphs(block_.first, block_.last)) ? "Bloco gravado."
                                                                             : "Erro ao gravar o bloco.");
      break;
    }
    case 'L': {
      const std::optional<std::string> answer = AskFile("Arquivo a ler: ");
      const std::string name = answer ? *answer : std::string();
      if (name.empty()) {
        Beep();
        break;
      }
      const std::optional<std::vector<std::string>> lines = ReadTextLines(name);
      if (!lines) {
        AskYes("Erro de leitura, aperte enter");
        break;
      }
      text_.Insert(cur_, *lines);
      block_ = {cur_, cur_ + static_cast<int>(lines->size()) - 1};
      Speak("Bloco lido.");
      break;
    }
    default:
      for (const char* s : {"Erro: operações válidas:", "i-Início", "f-Fim", "d-Desmarcar", "c-Copiar", "m-Mover",
                            "g-Gravar", "l-Ler"})
        Speak(T(s));
  }
}

void ParagraphEditor::Help() {
  Beep();
  Beep();
  SetColour(kNormalColour);
  ClrScr();
  DiscardTypeAhead();
  for (const HelpPage& page : kHelp) {
    SetColour(page.colour);
    ClrScr();
    {
      TranscriptPause pause;
      for (const char* part : {page.title, page.body}) {
        const std::string text = T(part);
        if (text.empty()) continue;
        for (const EditorLine& l : WrapParagraph(text, w_)) {
          WriteBuf(Printable(l.continuation ? kContinuationMark + l.text : l.text, w_));
          WriteBuf("\r\n");
        }
        Speak(text);
      }
    }
    uint8_t k = ReadKey();
    if (k == 0) ReadKey();
    StopSpeech();
    if (k == key::Esc) break;
  }
  Beep();
  Beep();
  SetColour(kNormalColour);
  ClrScr();
}

void ParagraphEditor::Invalid() {
  Beep();
  Speak(T("Operação inválida"));
}

void ParagraphEditor::AskRow(std::string_view prompt) {
  GotoXY(1, h_);
  SetColour(kCurrentColour, kQuestionBackground);
  ClrEol();
  WriteBuf(prompt);
  Speak(prompt);
}

void ParagraphEditor::EndQuestion(uint8_t attr) {
  TextAttr = attr;
  DiscardTypeAhead();
}

bool ParagraphEditor::AskYes(std::string_view prompt) {
  const uint8_t attr = TextAttr;
  AskRow(prompt);
  uint8_t k = ReadKeyEcho();
  if (k == 0) {
    ReadKey();  // an extended key answers no
  } else if (k >= 32) {
    WriteChar(k);
  }
  TranscriptWrite("\n");
  EndQuestion(attr);
  return UpCaseAccented(std::string(1, static_cast<char>(k))) == "S";
}

std::optional<std::string> ParagraphEditor::AskText(std::string_view prompt) {
  const uint8_t attr = TextAttr;
  AskRow(prompt);
  std::string answer;
  const int x = WhereX();
  const uint8_t code = EditField(answer, x, h_, kMaxAnswer, std::max(1, w_ - x + 1), true);
  EndQuestion(attr);
  if (code == key::Esc) return std::nullopt;  // the question is let go
  TranscriptWrite("\n");
  return answer;
}

std::optional<std::string> ParagraphEditor::AskFile(std::string_view prompt) {
  const uint8_t attr = TextAttr;
  AskRow(prompt);
  // The list is one row, on the question's row, inside the box; a cursor
  // key with nothing to list never answers the question.
  const std::string answer = AskFileName(1, left_ + w_ - 1, true);
  const bool letGo = LastChooserKey == key::Esc;
  EndQuestion(attr);
  if (letGo) return std::nullopt;
  TranscriptWrite("\n");
  return Trimmed(answer);
}

std::optional<std::string> ParagraphEditor::AskNewFile() {
  std::optional<std::string> name = AskFile("Arquivo a gravar: ");
  if (!name) return name;
  if (!name->empty() && FileExists(MapPath(*name)) && !AskYes(T("Arquivo já existe. Substitui? "))) {
    Speak(T("Não gravado"));
    return std::nullopt;
  }
  return name;
}

// What the editor changes of the console goes back however it ends.
class ConsoleKeeper {
 public:
  ConsoleKeeper(int left, int top, int width, int height)
      : region_(left, top, width, height), left_(left), top_(top), attr_(TextAttr), replace_(ReplaceOnFirstKey) {}
  ~ConsoleKeeper() {
    Window(1, 1, ScreenCols, ScreenRows);
    region_.Restore();
    GotoXY(left_, top_);
    TextAttr = attr_;
    ReplaceOnFirstKey = replace_;
  }
  ConsoleKeeper(const ConsoleKeeper&) = delete;
  ConsoleKeeper& operator=(const ConsoleKeeper&) = delete;

 private:
  ScreenRegion region_;
  int left_, top_;
  uint8_t attr_;
  bool replace_;
};

}  // namespace

void EditParagraphs(std::vector<std::string>& text, bool joinLines, bool framed, int left, int top, int width,
                    int height) {
  InitConsole();
  // A box partly off the screen is clipped to it.
  left = std::clamp(left, 1, ScreenCols);
  top = std::clamp(top, 1, ScreenRows);
  width = std::min(width, ScreenCols - left + 1);
  height = std::min(height, ScreenRows - top + 1);
  const int band = framed ? 1 : 0;
  const int w = width - 2 * band;
  const int h = height - 2 * band;
  // Two columns hold a continuation's mark and one character; two rows a
  // line and a question.
  if (w < 2 || h < 2) {
    Beep();
    Speak(T("Não há espaço na tela para o editor"));
    return;
  }
  ConsoleKeeper keeper(left, top, width, height);
  Window(1, 1, ScreenCols, ScreenRows);
  GotoXY(left, top);
  if (framed) {
    Window(left, top, left + width - 1, top + height - 1);
    TextBackground(kFrameBackground);
    ClrScr();
  }
  Window(left + band, top + band, left + band + w - 1, top + band + h - 1);
  SetColour(kNormalColour);
  ClrScr();
  ParagraphEditor editor(left + band, top + band, w, h);
  editor.Run(text, joinLines);
  SetColour(kNormalColour);
  ClrScr();  // the box, before its old cells come back
}

}  // namespace zentril
