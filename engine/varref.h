// Variable references: a name followed by "." member and "[...]" selectors,
// parsed once by a command and then read or stored through. Stores change
// containers in place, so every holder of a shared container sees them.
#pragma once

#include <string>

#include "engine/symtab.h"
#include "engine/values.h"

namespace zentril {

struct VarRef {
  SymtbEntry* sym = nullptr;
  std::vector<Operand> keys;  // one List of keys per selector group
};

bool parseVarRef(VarRef& ref, bool allowFunction);
bool isSimpleVarRef(const VarRef& ref);
void readVarRef(const VarRef& ref, Operand& e);
bool assignVarRef(const VarRef& ref, const Operand& v);
void freeVarRef(VarRef& ref);
// The name followed by the printed selector groups before group upTo
// (all groups when upTo is negative).
std::string varRefText(const VarRef& ref, int upTo = -1);

}  // namespace zentril
