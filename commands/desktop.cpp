// The desktop commands. The keys, clicks and window requests go to the X11
// desktop through DesktopControl (the macros of inputmacros.cpp); the
// clipboard is the console's, which is the desktop's when there is one.
// Without a desktop (no $DISPLAY, or a Wayland session without XWayland)
// a command that needs one says so in a line of its own, leaves status 1
// and lets the script go on: a script can test for it with CHECA, and a
// user is never left wondering why nothing happened.
#include "commands/desktop.h"

#include <string_view>
#include <utility>

#include "commands/inputmacros.h"
#include "console/crt.h"
#include "console/echo.h"
#include "engine/eval.h"
#include "platform/keystatus.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/values.h"
#include "engine/varref.h"
#include "platform/text.h"
#include "platform/x11_control.h"
#include "services/access.h"
#include "speech/speech.h"

namespace zentril {
namespace {

constexpr int kTypingDelayMs = 100;
constexpr int kClickSettleMs = 50;
constexpr size_t kClipboardLimit = 1048576;
constexpr size_t kTitleLimit = 143;
constexpr size_t kActiveTitleLimit = 254;
constexpr size_t kFieldLimit = 255;

constexpr int kVkEnter = 13;
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkInsert = 45;

// The focused field is read over the accessibility bus where the program
// offers it; the keys-and-clipboard way is the fall-back.
FocusedTextReader& FocusReader() {
  static FocusedTextReader reader = [] { return focusedFieldText(); };
  return reader;
}

void setStatus(int32_t status) { script(curScript).status = status; }

void skipComma() {
  if (tok.kind == TokenKind::Comma) nextToken();
}

// An expression turned into a string; false when there is none.
bool stringItem(std::string& out) {
  if (tok.kind == TokenKind::End || tok.kind == TokenKind::Amp) return false;
  const int32_t before = tok.index;
  Operand v;
  evalExpr(v);
  if (tok.index == before || v.isInvalid()) return false;
  if (!v.isStr() && toStrExpr(v) != ExprType::String) return false;
  out = v.str();
  return true;
}

bool intItem(int32_t& out) {
  if (tok.kind == TokenKind::End) return false;
  const int32_t before = tok.index;
  Operand v;
  evalExpr(v);
  if (tok.index == before || !v.isInt()) return false;
  out = v.num;
  return true;
}

bool failWith(std::string_view message) {
  scriptError(message);
  skipLine();
  return false;
}

// The session's desktop, or a said line and status 1 when there is none.
DesktopControl* desktopFor(std::string_view command) {
  std::string why;
  DesktopControl* d = SessionControl(&why);
  if (!d) {
    setStatus(1);
    EchoWriteLn(std::string(command) + W(" sem efeito: ") + why);
  }
  return d;
}

enum class ClickKind { Left, Double, Right, None };

// DUPLO, DIREITA (and NULO where allowed) after CLICA.
ClickKind clickKind(bool allowNone) {
  if (isWord("DUPLO")) {
    nextToken();
    return ClickKind::Double;
  }
  if (isWord("DIREITA")) {
    nextToken();
    return ClickKind::Right;
  }
  if (allowNone && isWord("NULO")) {
    nextToken();
    return ClickKind::None;
  }
  return ClickKind::Left;
}

bool takeWord(std::string_view word) {
  if (!isWord(word)) return false;
  nextToken();
  return true;
}

void clickAt(DesktopControl& d, ClickKind kind, ScreenPoint p) {
  switch (kind) {
    case ClickKind::Left: d.Click(p, 1, 1); break;
    case ClickKind::Double: d.Click(p, 1, 2); break;
    case ClickKind::Right: d.Click(p, 3, 1); break;
    case ClickKind::None: d.MovePointer(p); break;
  }
  // A window manager holds a click on a window back until it has raised
  // and focused it; a pointer moved on meanwhile would carry the click
  // along. A human hand is slower than this too.
  d.Sync();
  Delay(kClickSettleMs);
}

ScreenPoint toScreen(DesktopControl& d, bool screen, int32_t x, int32_t y) {
  if (screen) return {x, y};
  const ScreenPoint origin = d.ActiveWindowOrigin();
  return {origin.x + x, origin.y + y};
}

bool assignString(const VarRef& ref, std::string text) { return assignVarRef(ref, makeStr(std::move(text))); }

// Home, Shift+End, Ctrl+Insert: the field's text selected and copied.
std::string fieldTextByKeys(DesktopControl& d) {
  KeyCombo(d, kVkHome, false, false, 100, false);
  KeyCombo(d, kVkEnd, false, true, 100, false);
  KeyCombo(d, kVkInsert, true, false, 100, false);
  std::string text = PasteFromClipboard();
  if (text.size() > kFieldLimit) text.resize(kFieldLimit);
  return text;
}

}  // namespace

void SetFocusedTextReader(FocusedTextReader reader) { FocusReader() = std::move(reader); }

bool WindowTitleMatches(std::string_view title, std::string_view pattern) {
  bool begins = false, ends = false;
  if (!pattern.empty() && pattern.front() == '*') {
    begins = true;
    pattern.remove_prefix(1);
  }
  if (!pattern.empty() && pattern.back() == '*') {
    ends = true;
    pattern.remove_suffix(1);
  }
  const size_t at = title.find(pattern);
  if (at == std::string_view::npos) return false;
  if (begins && at != 0) return false;
  if (ends && at + pattern.size() != title.size()) return false;
  return true;
}

namespace cmd {

bool digita() {
  DesktopControl* d = nullptr;
  bool asked = false;
  bool enter = true;
  while (tok.kind != TokenKind::End) {
    if (tok.kind == TokenKind::Amp) {
      nextToken();
      if (tok.kind == TokenKind::End) {
        enter = false;
        break;
      }
    }
    std::string text;
    if (!stringItem(text)) return failWith(W("Esperava uma cadeia"));
    if (!asked) {
      asked = true;
      if (!(d = desktopFor("DIGITA"))) {
        skipLine();
        return true;
      }
    }
    KeyTypeText(*d, text, kTypingDelayMs);
    nextToken();  // the separator, whatever it is
  }
  if (!asked && !(d = desktopFor("DIGITA"))) return true;
  if (enter) KeyCombo(*d, kVkEnter, false, false, kTypingDelayMs, false);
  return true;
}

bool aciona() {
  std::string key;
  if (!stringItem(key) || key.empty()) return failWith(W("Esperava o nome de uma tecla"));
  int vk = 0;
  bool ctrl = false, shift = false, alt = false;
  if (key.size() > 1 && !ParseKeyName(UpCaseAccented(key), vk, ctrl, shift, alt)) return false;
  DesktopControl* d = desktopFor("ACIONA");
  if (!d) return true;
  if (key.size() == 1)
    KeyType(*d, static_cast<unsigned char>(key[0]));
  else
    KeyCombo(*d, vk, ctrl, shift, kTypingDelayMs, alt);
  return true;
}

bool clica() {
  const ClickKind kind = clickKind(true);
  const bool screen = takeWord("TELA");
  int32_t x = 0, y = 0;
  bool ok = intItem(x);
  if (ok) {
    skipComma();
    ok = intItem(y);
  }
  if (!ok) return failWith(W("Esperava expressões numéricas para as coordenadas X e Y"));
  DesktopControl* d = desktopFor("CLICA");
  if (d) clickAt(*d, kind, toScreen(*d, screen, x, y));
  return true;
}

bool mouse() {
  const bool capture = takeWord("CAPTURA");
  const bool click = takeWord("CLICA");
  const ClickKind kind = click ? clickKind(false) : ClickKind::None;
  const bool screen = takeWord("TELA");
  if (capture) {
    VarRef vx, vy;
    if (!parseVarRef(vx, false)) return false;
    skipComma();
    if (!parseVarRef(vy, false)) return false;
    DesktopControl* d = desktopFor("MOUSE");
    if (!d) return true;
    const ScreenPoint at = d->PointerPosition().value_or(ScreenPoint{});
    const ScreenPoint origin = screen ? ScreenPoint{} : d->ActiveWindowOrigin();
    return assignVarRef(vx, makeInt(at.x - origin.x)) && assignVarRef(vy, makeInt(at.y - origin.y));
  }
  int32_t x = 0, y = 0;
  bool ok = intItem(x);
  if (ok) {
    skipComma();
    ok = intItem(y);
  }
  if (!ok) return failWith(W("Esperava um valor inteiro"));
  DesktopControl* d = desktopFor("MOUSE");
  if (d) clickAt(*d, kind, toScreen(*d, screen, x, y));
  return true;
}

bool transfere() {
  if (takeWord("DE")) {
    std::string text;
    if (!stringItem(text)) return failWith(W("Esperava uma cadeia como texto a TRANSFERIR"));
    if (text.empty()) text = " ";
    if (text.size() > kClipboardLimit) {
      scriptError(W("Tamanho excessivo: ") + std::to_string(text.size()) + " bytes");
    } else if (!CopyBytesToClipboard(text)) {
      scriptError(W("Não pude copiar para a área de transferência do Windows"));
    }
    return true;
  }
  if (takeWord("PARA")) {
    VarRef ref;
    if (!parseVarRef(ref, false)) return false;
    std::string text = PasteFromClipboard();
    // The buffer holds the text and its final zero.
    if (text.size() >= kClipboardLimit) text.resize(kClipboardLimit - 1);
    return assignString(ref, std::move(text));
  }
  return failWith(W("Esperava DE ou PARA como opção para o comando TRANSFERE"));
}

bool janela() {
  setStatus(0);
  if (tok.kind != TokenKind::Ident) return failWith(W("Esperava a opção para o comando JANELA"));
  const std::string option(tok.text);
  nextToken();
  std::string title;
  if (!stringItem(title)) return failWith(W("Esperava uma cadeia com o título da janela"));
  DesktopControl* d = desktopFor("JANELA");
  if (!d) return true;
  const std::string pattern = UpCaseAccented(title);
  for (const DesktopWindow& w : d->Windows()) {
    if (!WindowTitleMatches(UpCaseAccented(std::string_view(w.title).substr(0, kTitleLimit)), pattern)) continue;
    WindowAction action;
    if (option == "FECHA")
      action = WindowAction::Close;
    else if (option == "NORMAL")
      action = WindowAction::Normal;
    else if (option == "MAXIMIZA")
      action = WindowAction::Maximize;
    else if (option == "MINIMIZA")
      action = WindowAction::Minimize;
    else
      return failWith(W("Opção inválida para o comando JANELA: ") + option);
    d->Act(w.id, action);
    return true;
  }
  setStatus(1);
  return true;
}

bool captura() {
  if (tok.kind != TokenKind::Ident) return failWith(W("Esperava uma opção para o comando CAPTURA"));
  const std::string option(tok.text);
  nextToken();
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  if (option == "TITULO" || option == "ATIVA") {
    DesktopControl* d = desktopFor("CAPTURA");
    std::string title = d ? d->TitleOf(d->ActiveWindow()) : std::string();
    if (title.size() > kActiveTitleLimit) title.resize(kActiveTitleLimit);
    return assignString(ref, std::move(title));
  }
  if (option == "FOCO" || option == "CAMPO") {
    if (const FocusedTextReader& reader = FocusReader()) {
      if (std::optional<std::string> text = reader()) {
        if (option == "CAMPO" && text->size() > kFieldLimit) text->resize(kFieldLimit);
        return assignString(ref, std::move(*text));
      }
    }
    DesktopControl* d = desktopFor("CAPTURA");
    return assignString(ref, d ? fieldTextByKeys(*d) : std::string());
  }
  return failWith(W("Opção inválida para o comando CAPTURA: ") + option);
}

bool executa() {
  std::string command;
  if (!stringItem(command) || command.empty()) return failWith(W("Esperava um comando"));
  const bool noWait = tok.kind == TokenKind::Amp;
  skipLine();
  std::string program, parameters;
  if (command[0] == '"') {
    const size_t close = command.find('"', 1);
    program = command.substr(0, close == std::string::npos ? std::string::npos : close + 1);
    if (close != std::string::npos) {
      const std::string_view rest = std::string_view(command).substr(close + 1);
      const size_t b = rest.find_first_not_of(' ');
      if (b != std::string_view::npos) parameters = std::string(rest.substr(b, rest.find_last_not_of(' ') - b + 1));
    }
  } else {
    const size_t blank = command.find(' ');
    program = command.substr(0, blank);
    if (blank != std::string::npos) parameters = command.substr(blank + 1);
  }
  WaitSpeech();
  // A program can start without a desktop; only the wait for its window
  // needs one.
  DesktopControl* d = SessionControl();
  const uint32_t console = d ? ConsoleWindow(*d) : 0;
  if (!RunProgram(program, "", parameters)) return false;
  if (!noWait) WaitProgramReturn(d, console);
  return true;
}

}  // namespace cmd
}  // namespace zentril
