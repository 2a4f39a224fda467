// Script slots, loading, the line executor and the run loops.
#include "engine/script.h"

#include <array>
#include <new>
#include <optional>

#include "console/crt.h"
#include "console/echo.h"
#include "engine/checker.h"
#include "engine/compiled.h"
#include "engine/cycles.h"
#include "engine/msg.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/readfile.h"
#include "platform/stack.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

int64_t stepBudget = -1;
int32_t curScript = 0;
SymtbEntry* curFunc = nullptr;
int32_t execTop = 0;
int32_t frameBase = 0;
bool reportErrors = true;
bool skipMode = false;
int32_t runStartDayOfWeek = 0;
int32_t runStartHundredths = 0;
EngineEntries engineEntries;

namespace {

std::array<ScriptRec, ScriptSlots> scripts;
std::vector<void (*)()>& resetHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

void clearSlot(ScriptRec& s) {
  s.free = true;
  s.path.clear();
  s.name.clear();
  s.structureOk = false;
  s.lines.resize(1);
  s.lines[0] = CodeRec{};
  s.lastLine = 0;
  s.remoteRoutine = nullptr;
  s.curLine = 1;
  s.nextLine = 0;
  s.status = 0;
  s.failed = s.returning = s.trace = s.stop = s.endedByTermina = false;
}

bool initSlots() {
  for (auto& s : scripts) clearSlot(s);
  return true;
}
const bool slotsReady = initSlots();

int32_t firstFreeSlot() {
  for (int32_t i = 1; i < ScriptSlots; ++i)
    if (scripts[static_cast<size_t>(i)].free) return i;
  return -1;
}

bool startsWithFold(const std::string& folded, std::string_view prefix) {
  return folded.compare(0, prefix.size(), prefix) == 0;
}

// Fills slot s from texts: continuation lines ("&" first) are joined to the
// last line that did not start with "&"; every source line keeps its own
// stored line so that line numbers stay those of the source.
void fillSlot(ScriptRec& s, std::vector<std::string> texts, bool cmdMode) {
  if (cmdMode) {
    // In command files a SE directly after a SENAO line continues it.
    bool prevWasSenao = false;
    for (auto& t : texts) {
      size_t b = t.find_first_not_of(" \t");
      std::string folded = foldName(b == std::string::npos ? std::string() : t.substr(b));
      while (!folded.empty() && folded.back() == ' ') folded.pop_back();
      if (prevWasSenao && startsWithFold(folded, "SE ")) {
        t.insert(t.begin(), '&');
        prevWasSenao = false;
        continue;
      }
      prevWasSenao = startsWithFold(folded, "SENAO");
    }
  }
  s.lines.resize(1);
  s.lines.reserve(texts.size() + 1);
  int32_t joining = 0;
  for (auto& t : texts) {
    if (t.empty()) t = " ";
    if (t[0] == '&' && s.lines.size() > 1) {
      size_t b = t.find_first_not_of(" \t", 1);
      CodeRec& j = s.lines[static_cast<size_t>(joining)];
      if (b != std::string::npos) {
        j.text += ' ';
        j.text.append(t, b, std::string::npos);
      }
      j.nlines += 1;
    } else if (t[0] != '&') {
      joining = static_cast<int32_t>(s.lines.size());
    }
    CodeRec rec;
    rec.text = std::move(t);
    s.lines.push_back(std::move(rec));
  }
  s.free = false;
  s.structureOk = false;
  s.lastLine = static_cast<int32_t>(s.lines.size()) - 1;
  s.remoteRoutine = nullptr;
  s.curLine = 1;
  s.nextLine = 0;
  s.status = 0;
  s.failed = s.returning = s.trace = s.stop = s.endedByTermina = false;
}

std::string fileNamePart(const std::string& path) {
  const size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

ScriptRec& script(int32_t slot) { return scripts[static_cast<size_t>(slot)]; }
bool validSlot(int32_t slot) { return slot >= 0 && slot < ScriptSlots; }
ExecStack execStack;

void addResetHook(void (*hook)()) { resetHooks().push_back(hook); }

bool readScriptFile(std::string_view mappedPath, std::vector<std::string>& lines) {
  std::optional<std::string> read = ReadFileBytes(std::string(mappedPath));
  if (!read) return false;
  lines = SplitLines(DecodeTextFile(*read));
  return true;
}

int32_t loadScriptFile(std::string_view fileName) {
  const std::string mapped = MapPath(fileName);
  const std::string path = UpCaseAccented(Utf8ToCp1252(AbsolutePath(mapped)));
  for (int32_t i = 1; i < ScriptSlots; ++i) {
    const ScriptRec& s = scripts[static_cast<size_t>(i)];
    if (!s.free && s.path == path) return i;
  }
  const int32_t slot = firstFreeSlot();
  if (slot < 0) return -1;
  std::vector<std::string> texts;
  if (!DirectoryExists(mapped) && readScriptFile(mapped, texts)) {
    try {
      ScriptRec& s = scripts[static_cast<size_t>(slot)];
      const bool cmdMode = path.size() >= 4 && path.compare(path.size() - 4, 4, ".CMD") == 0;
      fillSlot(s, std::move(texts), cmdMode);
      s.path = path;
      s.name = fileNamePart(path);
      return slot;
    } catch (const std::bad_alloc&) {
      clearSlot(scripts[static_cast<size_t>(slot)]);
    }
  }
  return -1;
}

int32_t loadScriptLines(const std::vector<std::string>& texts) {
  const int32_t slot = firstFreeSlot();
  if (slot < 0) return -1;
  try {
    fillSlot(scripts[static_cast<size_t>(slot)], texts, false);
  } catch (const std::bad_alloc&) {
    clearSlot(scripts[static_cast<size_t>(slot)]);
    return -1;
  }
  return slot;
}

void freeScript(int32_t slot) {
  if (!validSlot(slot)) return;
  symRemoveScript(slot);
  ScriptRec& s = scripts[static_cast<size_t>(slot)];
  CodeRec line0 = std::move(s.lines[0]);
  clearSlot(s);
  s.lines[0] = std::move(line0);
}

void storeLine0(int32_t slot, std::string_view text) {
  if (!validSlot(slot)) return;
  try {
    CodeRec rec;
    rec.text = text.empty() ? std::string(" ") : std::string(text);
    scripts[static_cast<size_t>(slot)].lines[0] = std::move(rec);
  } catch (const std::bad_alloc&) {
    throw ScriptException(W("Memória insuficiente"));
  }
}

CodeRec* codeAt(int32_t slot, int32_t line) {
  if (!validSlot(slot)) return nullptr;
  ScriptRec& s = scripts[static_cast<size_t>(slot)];
  if (line < 1 || line > s.lastLine) return nullptr;
  return &s.lines[static_cast<size_t>(line)];
}

int32_t lineNext(int32_t slot, int32_t line) {
  const CodeRec* c = codeAt(slot, line);
  return c ? c->next : -1;
}

int32_t lineJump(int32_t slot, int32_t line) {
  const CodeRec* c = codeAt(slot, line);
  return c ? c->jump : 0;
}

std::string lineText(int32_t slot, int32_t line) {
  if (!validSlot(slot)) return {};
  ScriptRec& s = scripts[static_cast<size_t>(slot)];
  if (line < 0 || line > s.lastLine) return {};
  return s.lines[static_cast<size_t>(line)].text;
}

// (Inline: the executor makes a line current for every line it runs.)
inline void lexerAt(CodeRec& c, int32_t line) {
  if (!c.lexed) c.lexed = lexLine(c.text);
  setLine(line, c.lexed);
}

void pointLexerAt(int32_t slot, int32_t line) {
  lexerAt(scripts[static_cast<size_t>(slot)].lines[static_cast<size_t>(line)], line);
}

namespace {

// The header of the last message shown, and which run of a line it was for.
struct ReportHeader {
  int32_t script = -1;
  int32_t line = -1;
  uint64_t pass = 0;
};
ReportHeader lastHeader;
std::string lastMessage;  // the last one said under lastHeader
uint64_t linePass = 0;
uint64_t reportCount = 0;
// Whether the last line that failed said why (the driver's review then
// does not announce the failure a second time).
bool lastFailureReported = false;

void writeReport(int32_t line, std::string_view message) {
  ++reportCount;
  const ReportHeader here{curScript, line, linePass};
  const bool sameRun = here.script == lastHeader.script && here.line == lastHeader.line && here.pass == lastHeader.pass;
  // One fault seen again by every level still open (a thousand unclosed
  // parentheses) is said once, not once a level; in a typed line too.
  if (sameRun && message == lastMessage) return;
  lastHeader = here;
  lastMessage = message;
  if (curScript <= 0 || line <= 0 || sameRun) {
    EchoWriteLn(message);
    return;
  }
  const std::string& name = scripts[static_cast<size_t>(curScript)].name;
  if (!name.empty()) {
    EchoWriteLn("Erro no script " + name + ", linha " + std::to_string(line) + ":");
    EchoWriteLn(message);
  } else {
    EchoWrite("Erro na linha " + std::to_string(line) + ": ");
    EchoWriteLn(message);
  }
}

}  // namespace

void beginLineReports() { ++linePass; }
uint64_t errorReportCount() { return reportCount; }

void reportError(int32_t line, std::string_view message) {
  if (reportErrors) writeReport(line, message);
}

void reportAlways(int32_t line, std::string_view message) { writeReport(line, message); }

void scriptError(std::string_view message) {
  if (reportErrors) reportError(scripts[static_cast<size_t>(curScript)].curLine, message);
}

void execStackOverflow() {
  reportAlways(scripts[static_cast<size_t>(curScript)].curLine, W("Estouro na pilha de execução"));
  ForgetUnwoundFrames();
  throw ScriptException(std::string(), true);
}

bool pushExec() {
  if (execTop >= ExecStackSize) execStackOverflow();
  ++execTop;
  if (static_cast<size_t>(execTop) >= execStack.size()) execStack.grow();
  return true;
}

void popExec() {
  if (execTop <= 0) return;
  execStack[static_cast<size_t>(execTop)] = ExecEntry{};
  --execTop;
}

void popExecTo(int32_t height) {
  while (execTop > height) popExec();
}

bool execLine(int32_t slot, int32_t line) {
  ScriptRec& s = scripts[static_cast<size_t>(slot)];
  if (line < 0 || line > s.lastLine) {
    s.failed = true;
    return false;
  }
  CodeRec& code = s.lines[static_cast<size_t>(line)];
  beginLineReports();
  const uint64_t reportsBefore = reportCount;
  if (line > 0 && !s.trace) {
    const int compiled = runCompiledLine(code, line);
    if (compiled >= 0) {
      scripts[static_cast<size_t>(slot)].failed = compiled == 0;
      if (compiled == 0) lastFailureReported = reportCount != reportsBefore;
      return compiled != 0;
    }
  }
  lexerAt(code, line);
  if (line > 0) s.nextLine = code.next;
  if (s.trace) EchoWriteLn(code.text);
  nextToken();
  if (tok.kind == TokenKind::Label) {
    if (nextToken() == TokenKind::Colon) nextToken();
  }
  bool result = true;
  if (tok.kind != TokenKind::End) {
    SymtbEntry* entry = nullptr;
    if (tok.kind == TokenKind::Ident) {
      entry = (line > 0 && code.cmd) ? code.cmd : symLookup(slot, curFunc, tok.text, false);
    } else {
      entry = engineEntries.expression;
    }
    if (!entry || entry->kind >= SymKind::Variable) {
      entry = engineEntries.statement;
      if (line > 0) code.cmd = entry;
    }
    if (!isCommandKind(entry->kind)) {
      reportError(line, "Esperava um comando: \"" + std::string(tok.raw()) + "\"");
      result = false;
    } else if (slot == 0 && entry->kind > SymKind::OneLineIf) {
      scriptError(W("O comando \"") + entry->name + W("\" não é válido no modo interativo"));
      result = false;
    } else {
      markCommand();
      nextToken();
      result = entry->handler();
      if (tok.kind != TokenKind::End)
        scriptError("A linha deveria terminar onde aparece \"" + std::string(tok.raw()) + "\"");
    }
  }
  // CHAMA and RETORNA may have made another slot current; the flag belongs
  // to the slot that ran the line.
  scripts[static_cast<size_t>(slot)].failed = !result;
  if (!result) lastFailureReported = reportCount != reportsBefore;
  return result;
}

namespace {

// Ctrl+F12 is looked for every few lines: often enough to stop any loop at
// once for the user, rarely enough to cost nothing.
void checkInterrupt() {
  if (stepBudget >= 0 && --stepBudget < 0) throw ScriptException(W("Limite de passos atingido"));
  static uint32_t tick = 0;
  if ((++tick & 63) != 0) return;
  if (TakeInterruptKey())
    throw ScriptException(W("Execução interrompida na linha ") +
                          std::to_string(scripts[static_cast<size_t>(curScript)].curLine));
}

}  // namespace

namespace {

// How many runs (scripts and function bodies) are on the C++ stack: between
// the lines of the outermost one no command is half done, so nothing holds
// a value by a plain pointer and containers may be collected.
int32_t runNesting = 0;

struct RunLevel {
  const uint64_t born = containerBirthMark();  // what its lines may collect
  RunLevel() { ++runNesting; }
  ~RunLevel() { --runNesting; }
  RunLevel(const RunLevel&) = delete;
  RunLevel& operator=(const RunLevel&) = delete;
};

}  // namespace

bool runScript(int32_t slot, int32_t startLine) {
  const RunLevel level;
  if (validSlot(slot)) curScript = slot;
  ScriptRec* s = &scripts[static_cast<size_t>(curScript)];
  s->returning = false;
  s->curLine = startLine;
  s->stop = false;
  // The bound is that of the script now current: CHAMA and RETORNA move the
  // loop into other scripts, whose own last line ends them.
  for (;;) {
    s = &scripts[static_cast<size_t>(curScript)];
    if (s->stop || s->curLine > s->lastLine) break;
    checkInterrupt();
    if (runNesting == 1)
      collectCyclesWhenGrown();
    else
      collectNewCyclesWhenGrown(level.born);
    if (!execLine(curScript, s->curLine)) break;
    ScriptRec& now = scripts[static_cast<size_t>(curScript)];
    now.curLine = now.nextLine;
  }
  return !scripts[static_cast<size_t>(curScript)].failed;
}

namespace {

// Binds a call's parameters and locals as its FUNCAO line would, without
// running it, when that line's first run left what it binds (see
// FunctionHeader). The line is counted as run: its step and interrupt check.
bool enterDirectly(SymtbEntry* function, ScriptRec& s) {
  if (tokenPathOnly() || s.trace || function->line < 1 || function->line > s.lastLine) return false;
  CodeRec& code = s.lines[static_cast<size_t>(function->line)];
  const FunctionHeader* h = code.header.get();
  if (!h || h->generation != symGeneration || code.func != function) return false;
  checkInterrupt();
  beginLineReports();
  for (const auto& [sym, offset] : h->params) sym->aux = offset;
  function->localCount = 0;
  for (SymtbEntry* local : h->locals) {
    pushExec();
    ExecEntry& entry = execEntry(execTop);
    entry = ExecEntry{};
    entry.kind = ExecKind::Local;
    entry.script = curScript;
    entry.func = function;
    entry.cell.value = makeUndefined();
    local->aux = execTop - frameBase;
  }
  function->localCount = static_cast<int32_t>(h->locals.size());
  s.nextLine = code.next;
  s.curLine = code.next;
  return true;
}

}  // namespace

bool runFunctionBody(SymtbEntry* function) {
  const RunLevel level;
  ScriptRec* s = &scripts[static_cast<size_t>(curScript)];
  s->returning = false;
  s->curLine = function->line;
  enterDirectly(function, *s);
  for (;;) {
    s = &scripts[static_cast<size_t>(curScript)];
    if (s->stop || s->curLine > s->lastLine) break;
    checkInterrupt();
    collectNewCyclesWhenGrown(level.born);
    if (!execLine(curScript, s->curLine)) break;
    ScriptRec& now = scripts[static_cast<size_t>(curScript)];
    if (curFunc == function && now.returning) {
      now.returning = false;
      break;
    }
    now.curLine = now.nextLine;
  }
  return !scripts[static_cast<size_t>(curScript)].failed;
}

bool execInteractive(std::string_view text) {
  curScript = 0;
  storeLine0(0, text);
  return execLine(0, 0);
}

namespace {

// After an exception the pending calls are abandoned: release what they
// pushed so that the next run starts with an empty stack.
void unwindAll() {
  popExecTo(0);
  frameBase = 0;
  curFunc = nullptr;
}

RunResult runLoaded(int32_t slot, std::string_view label, bool freeAfter) {
  RunResult r;
  r.errorText = "Erro na leitura do script";
  if (slot < 0) {
    r.outcome = 2;
    return r;
  }
  ScriptRec& s = scripts[static_cast<size_t>(slot)];
  const uint64_t reportsBefore = reportCount;
  if (!checkScript(slot)) {
    r.errorLine = s.curLine;
    r.errorText = lineText(slot, s.curLine);
    r.reported = reportCount != reportsBefore;
    r.outcome = 4;
  } else {
    int32_t start = 1;
    if (!label.empty()) start = symLabelLine(slot, nullptr, label);
    if (start <= 0) {
      r.outcome = 3;
    } else {
      s.remoteRoutine = nullptr;
      try {
        lastFailureReported = false;
        r.outcome = runScript(slot, start) ? 0 : 1;
        r.reported = r.outcome == 1 && lastFailureReported;
      } catch (const ScriptException& e) {
        if (e.failure()) {
          r.outcome = 1;
          r.reported = true;
        } else {
          if (!s.endedByTermina) EchoWriteLn(e.message());
          r.interrupted = !s.endedByTermina;
          r.outcome = 0;
        }
        unwindAll();
      } catch (const std::bad_alloc&) {
        EchoWriteLn(W("Memória insuficiente"));
        unwindAll();
        r.outcome = 0;
        r.outOfMemory = true;
      }
      r.errorLine = s.curLine;
      r.errorText = lineText(slot, s.curLine);
    }
  }
  if (freeAfter) freeScript(slot);
  collectCycles();
  return r;
}

}  // namespace

RunResult runScriptFile(std::string_view name, std::string_view label) {
  return runLoaded(loadScriptFile(name), label, false);
}

RunResult runScriptLines(const std::vector<std::string>& lines) {
  return runLoaded(loadScriptLines(lines), {}, true);
}

bool execInteractiveSafe(std::string_view text) {
  // What the typed line left unreachable is given back before the next one.
  struct CollectAfter {
    ~CollectAfter() { collectCycles(); }
  } collectAfter;
  try {
    return execInteractive(text);
  } catch (const ScriptException& e) {
    if (!e.failure()) EchoWriteLn(e.message());
  } catch (const std::bad_alloc&) {
    EchoWriteLn(W("Memória insuficiente"));
  }
  unwindAll();
  curScript = 0;
  return true;
}

void resetRuntime() {
  unwindAll();
  execStack.reset();
  execTop = frameBase = curScript = 0;
  reportErrors = true;
  skipMode = false;
  resetNodeCounters();
  for (auto hook : resetHooks()) hook();
  for (int32_t i = 0; i < ScriptSlots; ++i)
    if (!scripts[static_cast<size_t>(i)].free) freeScript(i);
  const DateParts d = GetDate();
  const TimeParts t = GetTime();
  runStartDayOfWeek = d.dayOfWeek;
  runStartHundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

}  // namespace zentril
