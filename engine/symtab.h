// The symbol table: every name the interpreter knows, in 4001 hash buckets
// with doubly linked chains. Commands and built-in functions come from
// constant tables and are linked in at start; everything created at run time
// (labels, functions, module references, variables) is owned here and also
// kept in creation order, which the symbol dump walks and which removes the
// symbols of one script.
//
// Scope lives in two fields: `script` (a slot, or -1 for every script) and
// `owner` (the user function a name is local to, or none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/values.h"

namespace zentril {

enum class SymKind : uint8_t {
  Undefined = 0,
  Command = 1,
  If = 2,
  OneLineIf = 3,
  Else = 4,
  ElseIf = 5,  // used only on the structure checker's stack
  Function = 6,
  Loop = 7,
  Break = 8,
  Continue = 9,
  End = 10,
  Label = 11,
  Variable = 12,
  Module = 13,
  Native = 14,
  UserFunction = 15,
};

inline bool isCommandKind(SymKind k) {
  return k >= SymKind::Command && k <= SymKind::End;
}

// "indefinido", "comando", "rótulo", "variável", "referência a módulo",
// "função nativa", "função" (Windows-1252).
const std::string& kindName(SymKind k);

// The storage of one variable.
struct VarCell {
  int32_t iter = -1;  // >= 0 while the variable controls a PARA loop
  Operand value;
};

using CommandHandler = bool (*)();

struct SymtbEntry {
  std::string name;
  int32_t script = -1;
  SymtbEntry* owner = nullptr;
  SymtbEntry* nextInBucket = nullptr;
  SymtbEntry* prevInBucket = nullptr;
  SymKind kind = SymKind::Undefined;
  // By kind: the handler of a command or built-in function; the cell of a
  // script-level or superglobal variable; the line of a label or FUNCAO.
  CommandHandler handler = nullptr;
  std::unique_ptr<VarCell> cell;
  int32_t line = 0;
  // By kind: frame offset of a parameter or local; slot of a module; line of
  // FIM FUNCAO; maximum argument count of a built-in function.
  int32_t aux = 0;
  // User function: parameter count. Built-in: bit 0 "#" may precede the
  // first argument, bit 1 parentheses required.
  int32_t argInfo = 0;
  int32_t localCount = 0;
  bool onList = false;  // created at run time (owned by the table)
};

constexpr int32_t SymBuckets = 4001;

int32_t symHash(std::string_view name);
void symInsertCommand(SymtbEntry& entry);
SymtbEntry* symLookup(int32_t script, const SymtbEntry* owner, std::string_view name, bool create);
SymtbEntry* symResolve(int32_t script, const SymtbEntry* owner, std::string_view name);
SymtbEntry* symFindCommand(std::string_view name);
SymtbEntry* symDeclareLocal(int32_t script, SymtbEntry* owner, std::string_view name, int32_t offset);
bool symDefineLabel(int32_t script, SymtbEntry* owner, std::string_view name, int32_t line);
int32_t symLabelLine(int32_t script, const SymtbEntry* owner, std::string_view label);
void symRemoveScript(int32_t script);
// Walk of the entries created at run time, in creation order.
SymtbEntry* symFirst();
SymtbEntry* symNext(const SymtbEntry* entry);
int32_t symLongestChain();
void symClear();

// Bumped whenever an entry is added or removed: name caches compare it.
extern uint64_t symGeneration;

}  // namespace zentril
