// The descriptor commands: ABRE and FECHA open and close text files on
// descriptors, ESCREVE and LE write and read text on the console (shown,
// spoken and recorded) or on a descriptor, CHECA and OBSERVA report the
// status word and waiting input.
#include <string>
#include <vector>

#include "commands/descriptors.h"
#include "commands/table.h"
#include "commands/textfile.h"
#include "console/crt.h"
#include "console/echo.h"
#include "console/lineinput.h"
#include "engine/eval.h"
#include "engine/json.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

namespace {

// The status word that CHECA reports; commands here set 0 on success and 1 or the descriptor's own
// result on failure.
void setStatus(int32_t status) { script(curScript).status = status; }

// Where ESCREVE sends its text: a descriptor number, or -1 for the console, where MUDO keeps the
// text from being spoken.
struct Destination {
  int32_t descriptor = -1;  // -1: the console
  bool mudo = false;
};

// A descriptor write puts the descriptor's result in the status word, while a console write always
// leaves 0. Writing to a closed descriptor reports an error and leaves the status as it was.
void writeTo(const Destination& d, const std::string& text, bool lineEnd) {
  if (d.descriptor >= 0) {
    if (!descriptorInUse(d.descriptor)) {
      scriptError("Erro no processamento do arquivo #" + std::to_string(d.descriptor));
      return;
    }
    setStatus(descriptorWrite(d.descriptor, text, lineEnd));
    return;
  }
  WriteBuf(text);
  // A full line goes to the recording as a line; without a line end the text is recorded as a
  // fragment, so a later write continues it.
  if (lineEnd) {
    WriteBuf("\r\n");
    RecordLine(text);
  } else {
    RecordText(text);
  }
  if (!d.mudo) Speak(text);
  setStatus(0);
}

// The text of a key read from the console: the character itself, "#" and
// the code of a control key, "#0#" and the code of an extended key.
std::string keyText(bool mudo) {
  // MUDO reads the key without echo. An extended key sends 0 and then its code, so a second read
  // is needed: 13 gives "#13", while 0 followed by 59 gives "#0#59".
  auto read = [mudo]() { return mudo ? ReadKey() : ReadKeyEcho(); };
  const uint8_t k = read();
  if (k >= 32) return std::string(1, static_cast<char>(k));
  if (k != 0) return "#" + std::to_string(k);
  return "#0#" + std::to_string(read());
}

// A password line: the typed characters never reach the screen's cells,
// the recording or the speech; each shows as an invisible blank.
std::string readSecretLine() {
  std::string text;
  const uint8_t savedAttr = TextAttr;
  // Attribute 0 is in force while typing, so the blanks written for each character carry it; the
  // saved attribute comes back before the line end.
  TextAttr = 0;
  for (;;) {
    const uint8_t k = ReadKey();
    if (k == key::Enter) break;
    if (k == 0) {
      // The second byte of an extended key is consumed so it is not taken as a typed character.
      ReadKey();  // extended keys are ignored
    } else if (k == key::Backspace) {
      if (!text.empty()) {
        text.pop_back();
        WriteBuf("\b");
      }
    } else if (k == key::Esc) {
      // Esc erases the whole line typed so far, one backspace per character.
      while (!text.empty()) {
        text.pop_back();
        WriteBuf("\b");
      }
    } else if (k >= 32 && text.size() < 255) {
      text.push_back(static_cast<char>(k));
      WriteBuf(" ");
    }
  }
  TextAttr = savedAttr;
  WriteBuf("\r\n");
  return text;
}

}  // namespace

namespace cmd {

bool abre() {
  bool mudo = false;
  if (isWord("MUDO")) {
    mudo = true;
    nextToken();
  }
  int32_t n = 0;
  if (!parseDescriptor(n)) {
    skipLine();
    return false;
  }
  Operand name;
  evalExpr(name);
  if (!name.isStr() || name.str().empty()) {
    scriptError("Esperava um nome de arquivo");
    skipLine();
    return false;
  }
  bool append = false;
  // A trailing "&" opens the file for appending, passing both the mode 'A' and the append flag;
  // without it the file is opened with mode 'L'.
  if (tok.kind == TokenKind::Amp) {
    append = true;
    nextToken();
  }
  if (descriptorInUse(n)) {
    scriptError(W("O descritor #") + std::to_string(n) + W(" já está aberto"));
    skipLine();
    return false;
  }
  if (descriptorOpen(n, TextFileDescriptor::Open(MapPath(name.str()), append ? 'A' : 'L', append))) {
    setStatus(0);
    return true;
  }
  setStatus(1);
  // With MUDO, a failed open only sets the status to 1, which the script can test with CHECA; the
  // line goes on without an error.
  if (mudo) return true;
  scriptError("Erro na abertura do arquivo " + name.str());
  skipLine();
  return false;
}

bool fecha() {
  int32_t n = 0;
  if (!parseDescriptor(n)) {
    skipLine();
    return false;
  }
  // Failing to close is a script error, not a status; the status word is left alone.
  if (!descriptorClose(n)) {
    scriptError("Erro no fechamento do arquivo #" + std::to_string(n));
    skipLine();
    return false;
  }
  return true;
}

bool checa() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  assignVarRef(ref, makeInt(script(curScript).status));
  return true;
}

bool observa() {
  bool waiting = false;
  if (isWord("TECLADO")) {
    nextToken();
    // TECLADO tests for a waiting key; otherwise the named descriptor is tested. The result
    // variable follows either form.
    waiting = KeyPressed();
  } else {
    int32_t n = 0;
    if (!parseDescriptor(n)) {
      skipLine();
      return false;
    }
    waiting = descriptorHasInput(n);
  }
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  assignVarRef(ref, makeInt(waiting ? 1 : 0));
  return true;
}

bool escreve() {
  // Cleared first so that a form ending early does not leave an earlier command's status; writeTo
  // sets it again for each write.
  setStatus(0);
  Destination dest;
  if (tok.kind == TokenKind::Hash) {
    if (!parseDescriptor(dest.descriptor)) return false;
  } else if (isWord("MUDO")) {
    dest.mudo = true;
    nextToken();
  }
  if (isWord("LISTA")) {
    nextToken();
    Operand list;
    evalExpr(list);
    if (!list.isList()) {
      scriptError("Esperava uma lista para ser escrita");
      return false;
    }
    std::string separator;
    if (tok.kind != TokenKind::End) {
      Operand sep;
      evalExpr(sep);
      if (!sep.isStr()) {
        scriptError("Esperava uma cadeia como separador");
        return false;
      }
      separator = sep.str();
    }
    std::vector<std::string> texts;
    // Empty slots in the list are written as "?". Without a separator each item goes on its own
    // line; with one, all items form a single line.
    for (const ListSlot& s : list.pobj->list) texts.push_back(s.isHole() ? "?" : exprToText(*s.node));
    if (separator.empty()) {
      for (const std::string& t : texts) writeTo(dest, t, true);
    } else {
      std::string line;
      for (size_t i = 0; i < texts.size(); ++i) {
        line += texts[i];
        if (i + 1 < texts.size()) line += separator;
      }
      writeTo(dest, line, true);
    }
  } else {
    std::string text;
    bool lineEnd = true;
    while (tok.kind != TokenKind::End && tok.kind != TokenKind::Amp) {
      // If evalExpr consumed no token, the text is not an expression and the loop stops, leaving
      // the token for the executor.
      const int32_t before = tok.index;
      Operand v;
      evalExpr(v);
      if (tok.index == before) break;  // not an expression: the executor reports it
      // "value:width" pads the value's text to the width; a width that is not an integer leaves
      // the text unpadded.
      if (tok.kind == TokenKind::Colon) {
        std::string item = exprToText(v);
        nextToken();
        Operand w;
        evalExpr(w);
        if (toIntExpr(w) == ExprType::Integer) item = padText(item, w.num);
        text += item;
      } else {
        appendExprText(text, v);
      }
      // A comma between items adds one blank; items without a comma are joined directly.
      if (tok.kind == TokenKind::Comma) {
        text += ' ';
        nextToken();
      }
    }
    if (tok.kind == TokenKind::Amp) {
      lineEnd = false;
      nextToken();
    }
    writeTo(dest, text, lineEnd);
  }
  // Waits for any speech started here to finish before the next command runs.
  WaitSpeech();
  return true;
}

bool le() {
  setStatus(0);
  // A bare LE reads a console line and discards it.
  if (tok.kind == TokenKind::End) {
    ReadConsoleLine();
    return true;
  }
  std::string prompt;
  if (tok.kind == TokenKind::String) {
    prompt = std::string(tok.text);
    nextToken();
  }
  int32_t descriptor = -1;
  if (tok.kind == TokenKind::Hash) {
    if (!parseDescriptor(descriptor)) return false;
    if (!descriptorInUse(descriptor)) {
      scriptError(W("Não há arquivo aberto associado ao descritor #") + std::to_string(descriptor));
      return false;
    }
  }
  bool edita = false, mudo = false, senha = false, maiusc = false, inteiro = false, lista = false, json = false;
  for (;;) {
    if (isWord("EDITA")) edita = true;
    else if (isWord("MUDO")) mudo = true;
    else if (isWord("SENHA")) senha = mudo = true;
    else if (isWord("MAIUSC") || isWord("MAIUSCULA")) maiusc = true;
    else if (isWord("INTEIRO")) inteiro = true;
    else if (isWord("LISTA")) lista = true;
    else if (isWord("JSON")) json = true;
    else break;
    nextToken();
  }
  if (tok.kind != TokenKind::Ident) {
    scriptError(W("Faltou a variável para leitura"));
    return false;
  }
  if (inteiro && (lista || json)) {
    scriptError(std::string("Modificadores ") + (lista ? "INTEIRO e LISTA" : "INTEIRO e DICIONARIO") +
                W(" conflitantes para o comando Lê"));
    return false;
  }
  if (descriptor >= 0 && (mudo || edita)) {
    scriptError(W("Os modificadores MUDO, SENHA ou EDITA só se aplicam à leitura do teclado"));
    return false;
  }
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  // By default the terminator is a single NUL character. For keyboard lists it is cleared below,
  // so an empty line ends the list.
  std::string terminator(1, '\0');
  bool defaultTerminator = true;
  // Only LISTA takes a terminator expression. A value that is not a string keeps the default.
  if (lista && tok.kind != TokenKind::End && tok.kind != TokenKind::Amp) {
    Operand t;
    evalExprAs(t, ExprType::String);
    if (t.isStr()) {
      terminator = t.str();
      defaultTerminator = false;
    }
  }
  bool keyMode = false;
  if (tok.kind == TokenKind::Amp) {
    keyMode = true;
    nextToken();
  }

  Operand result;
  // Order matters: a descriptor read wins over a keyboard read, JSON over LISTA, and "&" (key
  // mode) falls through to the single-text branch.
  if (descriptor >= 0 && json && !keyMode) {
    descriptorReadJson(descriptor, result);
  } else if (descriptor >= 0 && lista && !keyMode) {
    std::vector<std::string> lines;
    setStatus(descriptorReadList(descriptor, terminator, lines));
    for (auto& l : lines)
      if (maiusc) l = UpCaseAccented(l);
    stringsToListExpr(result, lines);
  } else if (json && !keyMode) {
    std::string line;
    size_t at = 0;
    bool ended = false;
    // Feeds the JSON reader one byte at a time from successive console lines. An empty line, or
    // Esc which empties it, ends the input, after which only 0 is returned.
    readJsonFrom(
        [&]() -> uint8_t {
          while (!ended) {
            if (at < line.size()) return static_cast<uint8_t>(line[at++]);
            line.clear();
            at = 0;
            if (ReadLine(line) == key::Esc) line.clear();
            if (line.empty()) ended = true;
          }
          return 0;
        },
        true, result);
  } else if (lista && !keyMode) {
    if (!mudo) {
      EchoWrite("Leitura de lista pelo teclado. ");
      EchoWriteLn(defaultTerminator ? std::string("Termine com uma linha vazia.")
                                    : "Termine com uma linha contendo " + terminator);
    }
    if (defaultTerminator) terminator.clear();
    std::vector<std::string> lines;
    for (;;) {
      std::string line;
      EchoReadLn(line);
      if (line == terminator) break;
      lines.push_back(maiusc ? UpCaseAccented(line) : line);
    }
    if (!mudo) EchoWriteLn("Fim da leitura da lista");
    stringsToListExpr(result, lines);
  } else {
    std::string text;
    if (descriptor >= 0) {
      setStatus(descriptorReadText(descriptor, keyMode, text));
    } else if (keyMode) {
      // A password prompt is said; only the typing stays secret.
      if (!prompt.empty() && (!mudo || senha)) EchoWrite(prompt);
      text = keyText(mudo);
      // A key read for a password is not recorded; other keys are recorded as typed.
      if (!senha) RecordText(text);
    } else if (senha) {
      if (!prompt.empty()) EchoWrite(prompt);
      text = readSecretLine();
    } else if (mudo) {
      text = ReadConsoleLine();
      RecordText(text);
    } else if (edita) {
      Operand current;
      readVarRef(ref, current);
      // EDITA starts from the variable's current text. An invalid or undefined value starts from
      // an empty line.
      if (current.type != ExprType::Invalid && current.type != ExprType::Undefined) text = exprToText(current);
      // Esc discards the edit and yields an empty text, not the old value.
      if (EditLine(text, WhereX(), WhereY(), 255, true) == key::Esc) text.clear();
      WriteBuf("\r\n");
      RecordLine(text);
    } else {
      if (!prompt.empty()) EchoWrite(prompt);
      EchoReadLn(text);
    }
    if (maiusc) text = UpCaseAccented(text);
    int32_t n = 0;
    // When INTEIRO text is not a whole number, the variable gets the text as a string.
    if (inteiro && textToInt(text, n))
      intExpr(result, n);
    else
      strExpr(result, std::move(text));
  }
  // On a failed read the variable keeps its value; the error is reported and the command still
  // returns true.
  if (result.isInvalid()) {
    scriptError(W("Erro de leitura; a variável \"") + varRefText(ref) + W("\" não foi alterada"));
    return true;
  }
  assignVarRef(ref, result);
  return true;
}

}  // namespace cmd

}  // namespace zentril
