// A fresh interpreter for each test: empty symbol table, the command table
// registered, run-time state reset. Console output goes to the plain back
// end (stdout of the test).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commands/table.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/script.h"
#include "engine/symtab.h"
#include "engine/values.h"
#include "platform/text.h"
#include "tests/common/scoped_env.h"

namespace zentril {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    symClear();
    registerCommands();
    resetRuntime();
  }

  // Evaluates a whole line as one expression in the interactive slot and
  // returns the printed value.
  std::string eval(const std::string& utf8) {
    curScript = 0;
    storeLine0(0, Utf8ToCp1252(utf8));
    pointLexerAt(0, 0);
    nextToken();
    Operand e;
    evalExprAs(e, ExprType::Range);
    return Cp1252ToUtf8(exprToText(e));
  }

  // Runs lines as a script; returns whether the run finished cleanly.
  bool run(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const auto& l : lines) texts.push_back(Utf8ToCp1252(l));
    return runScriptLines(texts).outcome == 0;
  }

  // The value of a variable after a run in the interactive slot.
  std::string var(const std::string& name) { return eval(name); }

 private:
  const testing::ScopedEnv console_{"ZENTRIL_CONSOLE", "plain"};
};

}  // namespace zentril
