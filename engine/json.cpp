#include "engine/json.h"

#include <new>
#include <string>

#include "console/echo.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"

namespace zentril {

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
  char quote = ' ';
  std::string closers;
  for (;;) {
    uint8_t ch = next();
    if (ch == 0) break;
    if (ch == 10) ch = ' ';
    if (quote == ' ') {
      if (ch == '"' || ch == '\'') {
        quote = static_cast<char>(ch);
      } else if (ch == '[') {
        closers.push_back(']');
      } else if (ch == '{') {
        closers.push_back('}');
      } else if (ch == ']' || ch == '}') {
        if (!closers.empty() && closers.back() == static_cast<char>(ch)) {
          closers.pop_back();
        } else {
          if (!closers.empty())
            EchoWriteLn("Esperava " + std::string(1, closers.back()) + " em vez de " +
                        std::string(1, static_cast<char>(ch)));
          else
            EchoWriteLn("Caractere " + std::string(1, static_cast<char>(ch)) + " inesperado");
          break;
        }
      }
    } else if (static_cast<char>(ch) == quote) {
      quote = ' ';
    }
    try {
      buffer.push_back(static_cast<char>(ch));
    } catch (const std::bad_alloc&) {
      EchoWriteLn(W("Memória insuficiente"));
      return;
    }
  }
  if (console) EchoWriteLn("Fim da leitura de JSON.");
  if (buffer.empty()) return;
  // Errors inside the text carry no script line: they are not the script's.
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

}  // namespace zentril
