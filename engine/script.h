// The script store and the line executor.
//
// A script lives in one of 128 slots as a numbered list of lines (slot 0 is
// the interactive slot). Every slot also has a line 0 that callers fill with
// a text to execute it once (the interactive line, CMD). The executor points
// the lexer at a line, dispatches its first word to a command handler, and
// follows the line links that the structure check computed. Function calls,
// their arguments and locals, and subroutine returns live on one execution
// stack that grows on demand up to ExecStackSize entries.
//
// Layer: engine/ knows the language and nothing of commands/ or app/ above
// it; it echoes and speaks through console/ and speech/ (errors, traces)
// and reaches the machine only through platform/.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer.h"
#include "engine/symtab.h"
#include "engine/values.h"

namespace zentril {

// What a FUNCAO line binds on a call: its parameters (symbol and frame
// offset) and its locals without a starting value. Kept by the line's first
// plain run, so that later calls bind them directly instead of running the
// line again; valid while the symbol table is unchanged.
struct FunctionHeader {
  uint64_t generation = 0;
  std::vector<std::pair<SymtbEntry*, int32_t>> params;
  std::vector<SymtbEntry*> locals;
};

// One stored line.
struct CodeRec {
  std::string text;  // without the line end
  LinePtr lexed;  // scanned on first use
  int32_t nlines = 1;
  SymtbEntry* func = nullptr;
  SymtbEntry* cmd = nullptr;
  std::unique_ptr<FunctionHeader> header;  // FUNCAO lines, once known
  NameCache loopVar;  // FIM PARA lines: the loop's variable, once read
  uint8_t form = 0;   // how the line runs compiled (engine/compiled.cpp); 0: not known yet
  const CompiledExpr* tree = nullptr;  // its expression, owned by `lexed`
  // One-line SE: the statement's tree, and the token its statement starts at.
  const CompiledExpr* inner = nullptr;
  int32_t at = 0;
  int32_t jump = 0;
  int32_t next = 0;
};

using RemoteRoutine = std::function<std::string(const std::string&)>;

struct ScriptRec {
  bool free = true;
  std::string path;  // full path in upper case; empty for a script made of texts
  std::string name;  // file-name part of path
  bool structureOk = false;
  std::vector<CodeRec> lines;  // [0] is line 0
  int32_t lastLine = 0;
  RemoteRoutine remoteRoutine;
  int32_t curLine = 1;
  int32_t nextLine = 0;
  int32_t status = 0;
  bool failed = false;
  bool returning = false;
  bool trace = false;
  bool stop = false;
  bool endedByTermina = false;
};

constexpr int32_t ScriptSlots = 128;
// Room for 10 000 levels of recursion of a function with a dozen parameters
// and locals (65 000 levels with one); a runaway recursion reaches it in a
// second or two. The machine stack is checked on every call as well.
constexpr int32_t ExecStackSize = 1 << 17;

enum class ExecKind : uint8_t { Return = 0, Argument = 1, Local = 2 };

struct ExecEntry {
  ExecKind kind = ExecKind::Return;
  int32_t script = 0;
  SymtbEntry* func = nullptr;
  VarCell cell;
  int32_t savedBase = 0;
  int32_t returnLine = 0;
};

// The interpreter's one exception: interruption by the user, TERMINA inside
// a function, memory exhaustion, an execution stack overflow. Only the
// runner catches it. A failure has been reported where it happened (with
// its script and line) and ends the run as a failed one.
class ScriptException : public std::exception {
 public:
  explicit ScriptException(std::string message, bool failure = false)
      : message_(std::move(message)), failure_(failure) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  bool failure() const { return failure_; }

 private:
  std::string message_;
  bool failure_ = false;
};

// Lines a run may still execute before it is stopped; -1: no limit. Set
// by fuzzing harnesses so that endless loops end.
extern int64_t stepBudget;

// Run-time state.
extern int32_t curScript;
extern SymtbEntry* curFunc;
extern int32_t execTop;
extern int32_t frameBase;
extern bool reportErrors;
extern bool skipMode;
extern int32_t runStartDayOfWeek;
extern int32_t runStartHundredths;

ScriptRec& script(int32_t slot);
bool validSlot(int32_t slot);
// The execution stack's entries, in blocks that never move: an entry stays
// where it is while the stack grows under a reference to one.
class ExecStack {
 public:
  ExecStack() { grow(); }
  ExecEntry& operator[](size_t n) { return blocks_[n >> kShift][n & kMask]; }
  size_t size() const { return size_; }
  void grow() {
    if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique<ExecEntry[]>(kBlock));
    ++size_;
  }
  // Back to entry 0 alone; a deep recursion's blocks are given back.
  void reset() {
    blocks_.resize(1);
    blocks_.shrink_to_fit();
    blocks_[0][0] = ExecEntry{};
    size_ = 1;
  }

 private:
  static constexpr size_t kShift = 10, kBlock = size_t{1} << kShift, kMask = kBlock - 1;
  std::vector<std::unique_ptr<ExecEntry[]>> blocks_;
  size_t size_ = 0;
};

// Entry n (1 .. ExecStackSize) of the execution stack.
extern ExecStack execStack;
inline ExecEntry& execEntry(int32_t n) { return execStack[static_cast<size_t>(n)]; }

// The unnamed entries and the RETORNA entry, handed over by the command table.
struct EngineEntries {
  SymtbEntry* statement = nullptr;
  SymtbEntry* expression = nullptr;
  SymtbEntry* oneLineIf = nullptr;
  SymtbEntry* retorna = nullptr;
};
extern EngineEntries engineEntries;

// Called by resetRuntime (the descriptor table closes its files).
void addResetHook(void (*hook)());

// Loading and slots.
int32_t loadScriptFile(std::string_view fileName);
int32_t loadScriptLines(const std::vector<std::string>& texts);
void freeScript(int32_t slot);
void storeLine0(int32_t slot, std::string_view text);
void pointLexerAt(int32_t slot, int32_t line);
// The text of a line, empty when out of range.
std::string lineText(int32_t slot, int32_t line);
CodeRec* codeAt(int32_t slot, int32_t line);  // nullptr outside 1 .. lastLine
int32_t lineNext(int32_t slot, int32_t line);  // -1 outside 1 .. lastLine
int32_t lineJump(int32_t slot, int32_t line);  // 0 outside 1 .. lastLine

// Execution.
bool execLine(int32_t slot, int32_t line);
bool runScript(int32_t slot, int32_t startLine);
bool runFunctionBody(SymtbEntry* function);
bool execInteractive(std::string_view text);
// Makes room for one more entry. On overflow the message is given once and
// the whole run ends as a failure (a ScriptException): the calls still open
// would otherwise go on with undefined results and more messages.
bool pushExec();
// The same overflow, met on the machine stack by a call.
[[noreturn]] void execStackOverflow();
// Pops the top entry of the execution stack, releasing the values it holds.
void popExec();
// Pops entries until the stack is `height` high.
void popExecTo(int32_t height);

// Error reporting. Messages about one run of one line share one header
// naming the script and the line, so the place is said once.
void reportError(int32_t line, std::string_view message);
void scriptError(std::string_view message);
// Reports a message about `line` of the current script whatever the
// error-report switch says (the lexer's messages are always shown).
void reportAlways(int32_t line, std::string_view message);
// A new run of a line begins: its first message gets the header again.
void beginLineReports();
// How many messages have been shown so far.
uint64_t errorReportCount();

// Runner interface for the driver.
struct RunResult {
  int outcome = 0;  // 0 finished, 1 run-time failure, 2 unreadable, 3 no label, 4 structure error
  int32_t errorLine = 0;
  std::string errorText;
  bool reported = false;  // the failure was already told, with its script and line
  // Outcome 0 also covers a run that was stopped: by Ctrl+F12 (or another
  // exception that is not TERMINA), or by running out of memory.
  bool interrupted = false;
  bool outOfMemory = false;
};
RunResult runScriptFile(std::string_view name, std::string_view label);
RunResult runScriptLines(const std::vector<std::string>& lines);
bool execInteractiveSafe(std::string_view text);
void resetRuntime();

// A script file's bytes as lines: UTF-8 files are converted to Windows-1252.
bool readScriptFile(std::string_view mappedPath, std::vector<std::string>& lines);

}  // namespace zentril
