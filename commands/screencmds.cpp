// COR, FUNDO, CURSOR, TELA, TITULO and ESPERA: thin commands over the
// console's cell model. TELA reads cells through ScreenChar and
// ScreenAttr, so it sees exactly what review sees (a password typed with
// LE SENHA is blank cells there too).
#include "commands/screencmds.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/crt.h"
#include "console/screen.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/values.h"
#include "engine/varref.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/x11.h"
#include "speech/speech.h"

namespace zentril {

namespace {

// The desktop's window in front; none without a display.
std::string DesktopForegroundTitle() {
  X11Desktop* desktop = SessionDesktop();
  if (!desktop) return {};
  return desktop->ForegroundWindowTitle().value_or(std::string());
}

ForegroundTitleSource& TitleSource() {
  static ForegroundTitleSource source = DesktopForegroundTitle;
  return source;
}

void setStatus(int32_t status) { script(curScript).status = status; }

void skipComma() {
  if (tok.kind == TokenKind::Comma) nextToken();
}

// An integer expression; false (and nothing reported) when it is not one.
bool intArgument(int32_t& out) {
  if (tok.kind == TokenKind::End) return false;
  Operand v;
  evalExpr(v);
  if (!v.isInt()) return false;
  out = v.num;
  return true;
}

bool colourCommand(void (*apply)(int), const char* message) {
  int32_t colour = 0;
  if (!intArgument(colour)) {
    scriptError(W(message));
    return false;
  }
  apply(colour & 0xFF);
  return true;
}

bool invalidTela() {
  skipLine();
  scriptError(W("Modificadores inválidos para o comando TELA"));
  return false;
}

std::string_view trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// TELA @x [,] y: x and y are expressions written right after the "@",
// which the lexer took for a label; the line is scanned again from there.
bool telaAtTokens() {
  const std::string rest(tok.restOfLine().substr(1));
  int32_t x = 0, y = 0;
  bool okX = false, okY = false;
  {
    const LexerSave save;
    setLineText(tok.lineNo, rest);
    nextToken();
    okX = intArgument(x);
    if (okX) {
      skipComma();
      okY = intArgument(y);
    }
  }
  skipLine();
  if (!okX || !okY) {
    scriptError(W("Esperava um valor numérico para a coordenada ") + (okX ? "Y" : "X") + " no comando TELA");
    return false;
  }
  GotoXY(x, y);
  return true;
}

// A value "@x,y" (or "@x y"): both parts whole integers.
bool telaAtText(std::string_view text) {
  text.remove_prefix(1);
  size_t cut = text.find(',');
  if (cut == std::string_view::npos) cut = text.find(' ');
  int32_t x = 0, y = 0;
  if (cut == std::string_view::npos || !textToInt(trim(text.substr(0, cut)), x) ||
      !textToInt(trim(text.substr(cut + 1)), y))
    return invalidTela();
  skipLine();
  GotoXY(x, y);
  return true;
}

bool telaLimpa() {
  if (tok.kind == TokenKind::End) {
    ClrScr();
    return true;
  }
  int32_t a = 0, b = 0;
  if (!intArgument(a)) return invalidTela();
  skipComma();
  if (!intArgument(b)) return invalidTela();
  const int rows = ScreenSize.y;
  a = std::clamp(a, 1, rows);
  b = std::clamp(b, 1, rows);
  if (a > b) std::swap(a, b);
  const int x = WhereX(), y = WhereY();
  for (int row = a; row <= b; ++row) {
    GotoXY(1, row);
    ClrEol();
  }
  GotoXY(x, y);
  return true;
}

bool telaTamanho() {
  VarRef cols, rows;
  if (!parseVarRef(cols, false)) return false;
  skipComma();
  if (!parseVarRef(rows, false)) return false;
  return assignVarRef(cols, makeInt(ScreenSize.x)) && assignVarRef(rows, makeInt(ScreenSize.y));
}

// CARACTERE and ATRIBUTO: a cell of the text window, or the empty string
// (-1) outside it; coordinates that are not integers store nothing.
bool telaCell(bool attribute) {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  skipComma();
  int32_t x = 0, y = 0;
  const bool okX = intArgument(x);
  skipComma();
  const bool okY = okX && intArgument(y);
  skipLine();
  if (!okX || !okY) return true;
  const WindowRect w = CurrentWindow();
  const bool inside = x >= 1 && y >= 1 && x <= w.Width() && y <= w.Height();
  if (attribute) return assignVarRef(ref, makeInt(inside ? ScreenAttr(x, y) : -1));
  return assignVarRef(ref, makeStr(inside ? std::string(1, static_cast<char>(ScreenChar(x, y))) : std::string()));
}

bool telaWord(const std::string& word) {
  if (word == "LIMPA") return telaLimpa();
  if (word == "TAMANHO") return telaTamanho();
  if (word == "CARACTERE") return telaCell(false);
  if (word == "ATRIBUTO") return telaCell(true);
  if (word == "MINIMIZADA" || word == "NORMAL") {
    skipLine();
    ShowConsoleWindow(word == "NORMAL");
    return true;
  }
  return invalidTela();
}

}  // namespace

void SetForegroundTitleSource(ForegroundTitleSource source) { TitleSource() = source; }

namespace cmd {

bool cor() { return colourCommand(TextColor, "Esperava o número da COR"); }

bool fundo() { return colourCommand(TextBackground, "Esperava o número da COR DE FUNDO"); }

bool titulo() {
  Operand v;
  if (tok.kind != TokenKind::End) {
    evalExpr(v);
    toStrExpr(v);
  }
  if (!v.isStr()) {
    scriptError("Esperava uma cadeia");
    return false;
  }
  SetConsoleTitle(v.str());
  return true;
}

bool cursor() {
  if (isWord("CAPTURA")) {
    nextToken();
    VarRef xRef, yRef;
    if (!parseVarRef(xRef, false)) return false;
    skipComma();
    if (!parseVarRef(yRef, false)) return false;
    return assignVarRef(xRef, makeInt(WhereX())) && assignVarRef(yRef, makeInt(WhereY()));
  }
  int32_t x = 0, y = 0;
  const bool okX = intArgument(x);
  skipComma();
  if (!okX || !intArgument(y)) {
    skipLine();
    scriptError("Esperava valores inteiros para x e y");
    return false;
  }
  GotoXY(x, y);
  return true;
}

// IMAGEM [file [x [,] y] [&]]: the picture is decoded in memory, whatever
// its kind (JPEG or BMP), so no converted copy is ever written anywhere.
bool imagem() {
  if (tok.kind == TokenKind::End) {
    ClearBackgroundPicture();
    return true;
  }
  Operand name;
  evalExpr(name);
  if (!name.isStr() || name.str().empty()) {
    skipLine();
    scriptError(W("Esperava nome de arquivo"));
    return false;
  }
  int32_t x = 0, y = 0;
  if (tok.kind != TokenKind::End && tok.kind != TokenKind::Amp) {
    const bool okX = intArgument(x);
    skipComma();
    if (!okX || !intArgument(y)) {
      skipLine();
      scriptError(W("Esperava expressões numéricas para as coordenadas X e Y"));
      return false;
    }
  }
  const bool quiet = tok.kind == TokenKind::Amp;
  skipLine();
  ClearBackgroundPicture();
  if (!LoadBackgroundPicture(MapPath(name.str()))) {
    if (quiet) return true;
    scriptError(W("Imagem inválida ou não encontrada"));
    return false;
  }
  DrawBackgroundPicture(x, y);
  return true;
}

bool tela() {
  if (tok.kind == TokenKind::Label) return telaAtTokens();
  if (tok.kind == TokenKind::Ident) {
    for (const char* w : {"LIMPA", "TAMANHO", "CARACTERE", "ATRIBUTO", "MINIMIZADA", "NORMAL"}) {
      if (isWord(w)) {
        nextToken();
        return telaWord(w);
      }
    }
  }
  if (tok.kind == TokenKind::End) return invalidTela();
  // Quietly: an unknown word is an unset variable, and the one message
  // the user needs is that the modifier is wrong.
  Operand v;
  {
    const bool saved = reportErrors;
    reportErrors = false;
    evalExpr(v);
    reportErrors = saved;
  }
  if (!v.isStr()) return invalidTela();
  const std::string text(trim(v.str()));
  if (!text.empty() && text[0] == '@') return telaAtText(text);
  return telaWord(foldName(text));
}

bool espera() {
  setStatus(0);
  int32_t count = 0;
  if (!intArgument(count) || count <= 0) {
    skipLine();
    scriptError(W("Esperava o número de segundos"));
    return false;
  }
  if (isWord("MS")) {
    skipLine();
    Delay(count % 65536);
    return true;
  }
  if (tok.kind != TokenKind::End) {
    Operand title;
    evalExpr(title);
    skipLine();
    if (!title.isStr() || title.str().empty()) {
      scriptError(W("Esperava o nome da janela"));
      return false;
    }
    setStatus(1);
    if (count >= (1 << 30)) return true;
    const std::string wanted = UpCaseAccented(title.str());
    const ForegroundTitleSource source = TitleSource();
    for (int32_t i = 0; i < 2 * count; ++i) {
      if (i > 0) Delay(500);
      if (!source) continue;
      std::string current = source();
      if (current.size() > 249) current.resize(249);
      if (UpCaseAccented(current).find(wanted) != std::string::npos) {
        setStatus(0);
        break;
      }
    }
    return true;
  }
  for (int32_t i = 0; i < count; ++i) Delay(1000);
  return true;
}

}  // namespace cmd
}  // namespace zentril
