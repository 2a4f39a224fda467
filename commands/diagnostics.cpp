// The script writer's diagnostics: VERSAO, DEBUG, SIMBOLOS, and AJUDA (also
// HELP), which reads the manual: a text file whose entries each begin with
// a header line "== NAME description".
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands/table.h"
#include "console/crt.h"
#include "console/echo.h"
#include "dialogs/listmenu.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

namespace {

// VERSAO warns when a script asks for a version greater than this number.
constexpr double kInterpreterVersion = 6.3;

// Drops every byte of code 32 or below from both ends, so tabs and control characters go with the
// blanks; text that is all such bytes gives an empty string.
std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint8_t>(s[a]) <= 32) ++a;
  while (b > a && static_cast<uint8_t>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

// printf's "%-w.ws" and "%ws" on byte texts of any length.
std::string leftCut(const std::string& s, size_t w) {
  // Cuts to `w` bytes, then pads with blanks to exactly `w`: "AB" at width 4 gives "AB  ".
  std::string out = s.substr(0, w);
  out.resize(w, ' ');
  return out;
}
// Pads on the left and never cuts, so longer text overruns the column: "7" at width 4 gives "
// 7".
std::string right(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

std::string symbolRow(const std::string& name, const std::string& type, const std::string& scriptCol,
                      const std::string& scope, const std::string& value) {
  // Name in 16 columns, type right-aligned in 12, script right-aligned in 4, nine blanks, scope in
  // 12, four blanks, then the value uncut, lining up under the SIMBOLOS heading.
  return leftCut(name, 16) + right(type, 12) + right(scriptCol, 4) + "         " + leftCut(scope, 12) + "    " + value;
}

std::string upperAscii(std::string s) {
  // Each byte goes through Cp1252Upper, so accented letters are raised as well.
  for (char& c : s) c = static_cast<char>(Cp1252Upper(static_cast<unsigned char>(c)));
  return s;
}

// The manual's lines in Windows-1252; false when it cannot be read.
bool readManual(std::vector<std::string>& lines) {
  // The NAVORE section's PGMNAVORE setting names the base directory, with the fixed default when
  // it is empty.
  std::string base = GetSetting("NAVORE", "PGMNAVORE");
  if (base.empty()) base = "c:\\orvane";
  // The manual is read like a script file: UTF-8 converted, CR LF or LF.
  return readScriptFile(MapPath(base + "\\manual\\zt.txt"), lines);
}

// The blank after "==" is required: "==DIR" is not a header.
bool isHeader(const std::string& line) { return line.size() >= 3 && line.compare(0, 3, "== ") == 0; }

std::vector<std::string> manualTopics(const std::vector<std::string>& lines) {
  std::vector<std::string> topics;
  for (const std::string& l : lines) {
    if (!isHeader(l)) continue;
    const std::string rest = l.substr(3);
    // The topic is the first word after "== ": "== DIR lista arquivos" gives "DIR"; a header with
    // nothing after "== " adds no topic.
    const std::string topic = trimmed(rest.substr(0, rest.find(' ')));
    if (!topic.empty()) topics.push_back(topic);
  }
  return topics;
}

std::string expandTabs(const std::string& line) {
  std::string out;
  for (const char c : line) {
    if (c == '\t') {
      // Pads to the next multiple of 4 counted from the start of the output: a tab at the start
      // gives four blanks, a tab after "ab" gives two.
      do out.push_back(' ');
      while (out.size() % 4 != 0);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The entry of a topic: its header (the topic, a blank, the description)
// and the lines up to the next header. The topic must be the whole first
// word of the header, so that DIR does not show DIRETORIO.
std::vector<std::string> manualEntry(const std::vector<std::string>& lines, const std::string& topic) {
  std::vector<std::string> entry;
  const std::string want = "== " + upperAscii(topic);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // The comparison is case-insensitive because both sides are raised.
    if (!isHeader(l) || upperAscii(l.substr(0, want.size())) != want) continue;
    // A blank or the end of the line must follow the topic: with want "== DIR", "== DIRETORIO x"
    // is skipped because 'E' follows.
    if (l.size() > want.size() && l[want.size()] != ' ') continue;
    const std::string description = l.size() > want.size() + 1 ? l.substr(want.size() + 1) : std::string();
    // The first line carries the topic as the caller spelled it, not as the header does.
    entry.push_back(topic + " " + description);
    for (size_t j = i + 1; j < lines.size() && !isHeader(lines[j]); ++j) entry.push_back(expandTabs(lines[j]));
    // Only the first matching header is used.
    break;
  }
  return entry;
}

// The topics in the list menu, from column 1 of the cursor row down 16
// rows; a letter or digit goes on to the next topic beginning with it.
// Returns the chosen index, or -1 for Esc.
int chooseTopic(const std::vector<std::string>& topics) {
  const int background = TextAttr >> 4;  // given back when the list closes
  TextBackground(1);
  const int top = WhereY();
  // Columns 1 to 12, rows `top` to `top + 15`.
  MenuCreate(1, top, 12, top + 15);
  for (const std::string& t : topics) MenuAdd(t);
  const int count = static_cast<int>(topics.size());
  // Menu items are counted from 1, hence the `- 1` on return.
  MenuResult r = MenuRun(1, true);
  for (;;) {
    const auto letter = static_cast<uint8_t>(Cp1252Upper(r.key));
    // Bytes from 0xC0 up are Windows-1252's accented capitals and count as jump letters.
    const bool jump = (letter >= 'A' && letter <= 'Z') || (letter >= '0' && letter <= '9') || letter >= 0xC0;
    // Left, Right and Ctrl+function keys do nothing; the menu runs again on the same item.
    if (r.key == 0 && (r.code == key::Left || r.code == key::Right || r.code >= key::CtrlF1)) {
      r = MenuRun(r.item, true);
      continue;
    }
    if (!jump) break;
    int next = r.item;
    for (int step = 1; step <= count; ++step) {
      // The search starts just after the current item and wraps: with 5 topics and item 4 current
      // (index 3), indices 4, 0, 1, 2, 3 are tried; with no match the cursor stays. Topics are
      // never empty, so `[0]` exists.
      const int n = (std::max(r.item - 1, 0) + step) % count;
      if (Cp1252Upper(static_cast<uint8_t>(topics[static_cast<size_t>(n)][0])) == letter) {
        next = n + 1;
        break;
      }
    }
    r = MenuRun(next, true);
  }
  TextBackground(background);
  MenuErase();
  MenuFree();
  // Only Enter on a chosen item gives an index; anything else counts as Esc.
  return r.key == key::Enter && r.chosen ? r.item - 1 : -1;
}

}  // namespace

namespace cmd {

bool versao() {
  Operand v;
  evalExpr(v);
  toStrExpr(v);
  // The expression is first converted to text; an empty result is an error and the line is
  // skipped.
  if (!v.isStr() || v.str().empty()) {
    scriptError(W("Esperava uma cadeia com o número da versão"));
    skipLine();
    return false;
  }
  const std::string text = trimmed(v.str());
  double number = 0;
  // `fixed` accepts "6.3" or "6"; "6.3a" fails the end check and " 6 " passes only because it was
  // trimmed.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    scriptError(text + W(" não é um número válido de versão"));
  } else if (number > kInterpreterVersion) {
    scriptError(W("Cuidado: a versão corrente deste interpretador é 6.3"));
  }
  return true;
}

bool debug() {
  // A minus or N turns tracing off; anything else, including nothing, turns it on.
  const bool off = (tok.kind == TokenKind::Operator && tok.op == OpSub) || isWord("N");
  script(curScript).trace = !off;
  skipLine();
  EchoWriteLn(off ? W("Depuração desligada") : W("Depuração ligada"));
  return true;
}

bool simbolos() {
  const std::string rule(69, '-');
  // The heading and rules appear only when the symbol table has an entry.
  const bool any = symFirst() != nullptr;
  if (any) {
    EchoWriteLn(rule);
    EchoWriteLn("   IDENTIFICADOR      TIPO   SCRIPT      ESCOPO      VALOR");
    EchoWriteLn(rule);
  }
  // This variable keeps its value across rows, so an owned variable's row shows the script column
  // of the row before it (empty before any).
  std::string scriptCol;
  for (SymtbEntry* s = symFirst(); s; s = symNext(s)) {
    if (s->kind == SymKind::Variable && s->owner) {
      EchoWriteLn(symbolRow(s->name, "?", scriptCol, s->owner->name, "?"));
    } else if (s->kind == SymKind::Variable) {
      Operand v;
      readVariable(*s, v);
      // A negative script number marks a superglobal, shown as "*".
      const bool super = s->script < 0;
      scriptCol = super ? std::string("*") : std::to_string(s->script);
      const std::string text = v.isStr() ? "\"" + v.str() + "\"" : exprToText(v);
      EchoWriteLn(symbolRow(s->name, std::string(typeName(v.type)), scriptCol, super ? "SUPERGLOBAL" : "GLOBAL", text));
    } else if (s->kind == SymKind::Module) {
      scriptCol = std::to_string(s->script);
      // For a module row, the VALOR column shows its `aux` number.
      EchoWriteLn(symbolRow(s->name, "MOD", scriptCol, "GLOBAL", std::to_string(s->aux)));
    }
  }
  EchoLn();
  EchoWriteLn("Contadores:");
  EchoWriteLn(W("   Nós de dicionário:         ") + std::to_string(dictNodeCount));
  EchoWriteLn(W("   Nós de Listas:             ") + std::to_string(listNodeCount));
  EchoWriteLn(W("   Nós de Objetos:            ") + std::to_string(objNodeCount));
  EchoWriteLn("   Comandos Novos:            0");
  EchoWriteLn("   sizeof Operand, ObjRec:    12, 20");
  EchoWriteLn(W("   Maior Lista de Colisões:   ") + std::to_string(symLongestChain()));
  if (any) EchoWriteLn(rule);
  return true;
}

bool ajuda() {
  std::string topic;
  const bool given = tok.kind != TokenKind::End;
  if (given) {
    // The topic may be given as a bare name or as a string.
    if (tok.kind != TokenKind::Ident && tok.kind != TokenKind::String) {
      scriptError("Esperava o nome de um comando");
      skipLine();
      return false;
    }
    topic = std::string(tok.text);
    nextToken();
  }
  std::vector<std::string> lines;
  const bool found = readManual(lines);
  if (!found) {
    // A missing manual is reported, but the command still counts as done.
    scriptError(W("Manual não encontrado"));
    return true;
  }
  if (!given) {
    // With no topic given, the list is built from the headers; an empty list or Esc ends the
    // command quietly.
    const std::vector<std::string> topics = manualTopics(lines);
    if (topics.empty()) return true;
    ClrScr();
    EchoWriteLn("Escolha o item para obter ajuda:");
    const int chosen = chooseTopic(topics);
    if (chosen < 0) return true;
    topic = topics[static_cast<size_t>(chosen)];
  }
  const std::vector<std::string> entry = manualEntry(lines, topic);
  // An unknown topic is reported without stopping the script.
  if (entry.empty()) {
    scriptError(W("Ajuda não encontrada para o comando ") + topic);
    return true;
  }
  for (const std::string& l : entry) EchoWriteLn(l);
  return true;
}

}  // namespace cmd

}  // namespace zentril
