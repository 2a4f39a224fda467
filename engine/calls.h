// Calls of user and built-in functions over the execution stack: arguments
// are pushed last first, then a return record; the frame base moves to the
// return record; the function runs; its result is taken from the record and
// the caller's script, line, function and lexer state are restored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/symtab.h"
#include "engine/values.h"

namespace zentril {

constexpr int32_t MaxCallArgs = 32;

// False when the call is refused (parentheses required but missing).
bool parseCallArgs(const std::string& name, SymtbEntry* sym, std::vector<Operand>& args);
// After `count` arguments were read into args (those beyond MaxCallArgs
// dropped): reports too many for the function, or fills the missing ones
// with the undefined value.
void finishCallArgs(const std::string& name, const SymtbEntry* sym, int32_t count, std::vector<Operand>& args);
// keepLexer false: the caller (a compiled line) reads no token afterwards,
// so the lexer is not restored.
bool callFunction(const std::string& name, SymtbEntry* sym, Operand& result, std::vector<Operand>& args,
                  bool keepLexer = true);

// For built-in function handlers: argument k (1-based) of the running call,
// and the place of the result.
Operand& nativeArg(int32_t k);
Operand& nativeResult();

// Argument lists of the calls in progress, one per depth, kept between
// calls so that a call allocates nothing once the depth was reached.
class ArgBuffer {
 public:
  ArgBuffer() : args(acquire()) {}
  ~ArgBuffer() {
    args.clear();
    --depth_;
  }
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;
  std::vector<Operand>& args;

 private:
  static std::vector<Operand>& acquire() {
    // Each list on its own: the lists of the calls below stay where they are.
    static std::vector<std::unique_ptr<std::vector<Operand>>> pool;
    if (depth_ == pool.size()) pool.push_back(std::make_unique<std::vector<Operand>>());
    std::vector<Operand>& a = *pool[depth_++];
    a.clear();
    return a;
  }
  static inline size_t depth_ = 0;
};

}  // namespace zentril
