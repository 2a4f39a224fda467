// Calls of user and built-in functions over the execution stack: arguments
// are pushed last first, then a return record; the frame base moves to the
// return record; the function runs; its result is taken from the record and
// the caller's script, line, function and lexer state are restored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/symtab.h"
#include "engine/values.h"

namespace zentril {

constexpr int32_t MaxCallArgs = 32;

// False when the call is refused (parentheses required but missing).
bool parseCallArgs(const std::string& name, SymtbEntry* sym, std::vector<Operand>& args);
bool callFunction(const std::string& name, SymtbEntry* sym, Operand& result, std::vector<Operand>& args);

// For built-in function handlers: argument k (1-based) of the running call,
// and the place of the result.
Operand& nativeArg(int32_t k);
Operand& nativeResult();

}  // namespace zentril
