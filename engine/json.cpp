#include "engine/json.h"

#include <new>
#include <string>

#include "console/echo.h"
#include "engine/eval.h"
#include "engine/jsonparse.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"

namespace zentril {

namespace {

// The quote state and the closers still expected while a text is collected.
class Watch {
 public:
  // False when ch is a closer that does not match: the reading ends before
  // it, with a message.
  bool take(char ch) {
    if (quote_ != ' ') {
      if (ch == quote_) quote_ = ' ';
      return true;
    }
    if (ch == '"' || ch == '\'') {
      quote_ = ch;
    } else if (ch == '[') {
      closers_.push_back(']');
    } else if (ch == '{') {
      closers_.push_back('}');
    } else if (ch == ']' || ch == '}') {
      if (!closers_.empty() && closers_.back() == ch) {
        closers_.pop_back();
      } else {
        if (!closers_.empty())
          EchoWriteLn("Esperava " + std::string(1, closers_.back()) + " em vez de " + std::string(1, ch));
        else
          EchoWriteLn("Caractere " + std::string(1, ch) + " inesperado");
        return false;
      }
    }
    return true;
  }

 private:
  char quote_ = ' ';
  std::string closers_;
};

// The collected text (line feeds already blanks) evaluated as one line.
// Errors inside the text carry no script line: they are not the script's.
void evaluate(const std::string& buffer, Operand& e) {
  ScriptRec& s = script(curScript);
  const int32_t savedLine = s.curLine;
  s.curLine = 0;
  struct Restore {
    ScriptRec& s;
    int32_t line;
    ~Restore() { s.curLine = line; }
  } restore{s, savedLine};
  LexerSave lexerSave;
  setLineText(0, buffer);
  nextToken();
  evalExpr(e);
}

}  // namespace

void readJsonFrom(const std::function<uint8_t()>& next, bool console, Operand& e) {
  clearExpr(e);
  std::string buffer;
  try {
    buffer.reserve(1024);
  } catch (const std::bad_alloc&) {
    EchoWriteLn(W("Memória insuficiente"));
    return;
  }
  if (console) EchoWriteLn(W("Leitura de JSON. Termine com uma linha em branco."));
  Watch watch;
  for (;;) {
    uint8_t ch = next();
    if (ch == 0) break;
    if (ch == 10) ch = ' ';
    if (!watch.take(static_cast<char>(ch))) break;
    try {
      buffer.push_back(static_cast<char>(ch));
    } catch (const std::bad_alloc&) {
      EchoWriteLn(W("Memória insuficiente"));
      return;
    }
  }
  if (console) EchoWriteLn("Fim da leitura de JSON.");
  if (buffer.empty()) return;
  if (parsePlainJson(buffer, e)) return;
  evaluate(buffer, e);
}

void readJsonText(std::string_view text, Operand& e) {
  clearExpr(e);
  Watch watch;
  size_t end = 0;
  while (end < text.size() && text[end] != '\0' && watch.take(text[end])) ++end;
  if (end == 0) return;
  text = text.substr(0, end);
  // The plain forms are read straight from the text, without a copy.
  if (parsePlainJson(text, e)) return;
  std::string buffer;
  try {
    buffer.assign(text);
  } catch (const std::bad_alloc&) {
    EchoWriteLn(W("Memória insuficiente"));
    return;
  }
  for (char& c : buffer)
    if (c == '\n') c = ' ';
  evaluate(buffer, e);
}

}  // namespace zentril
