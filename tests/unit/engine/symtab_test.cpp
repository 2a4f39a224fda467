/*
 * Exercises the symbol table: fixed hash values, commands and natives seen from any scope, dollar
 * names shared by all scripts, locals shadowing script variables, per-function labels and removal
 * of one script's names. A true last argument to symLookup creates a missing entry, while false
 * only finds existing ones.
 */
#include <gtest/gtest.h>

#include "engine/symtab.h"
#include "engine_fixture.h"

namespace zentril {
namespace {

TEST(SymHash, KnownBuckets) {
  EXPECT_EQ(symHash("A"), 65);
  EXPECT_EQ(symHash("AB"), 192);
  EXPECT_EQ(symHash("ESCREVE"), 3292);
}

using SymtabTest = EngineTest;

TEST_F(SymtabTest, CommandsAreFoundInEveryScope) {
  SymtbEntry fn;
  fn.name = "F";
  EXPECT_NE(symLookup(1, nullptr, "ESCREVE", false), nullptr);
  EXPECT_NE(symLookup(7, &fn, "ESCREVE", false), nullptr);
  EXPECT_EQ(symLookup(7, &fn, "ESCREVE", true)->kind, SymKind::Command);
  // A local may not take a command's name, so the declaration is refused with null.
  EXPECT_EQ(symDeclareLocal(7, &fn, "ESCREVE", 1), nullptr);
  EXPECT_EQ(symLookup(7, nullptr, "TAMANHO", false)->kind, SymKind::Native);
}

TEST_F(SymtabTest, SuperglobalsAreSharedAndOthersArePerScript) {
  SymtbEntry* a = symLookup(1, nullptr, "$TOTAL", true);
  // A script of -1 marks the entry as shared by every script.
  EXPECT_EQ(a->script, -1);
  EXPECT_EQ(symLookup(2, nullptr, "$TOTAL", true), a);
  SymtbEntry* t1 = symLookup(1, nullptr, "TOTAL", true);
  SymtbEntry* t2 = symLookup(2, nullptr, "TOTAL", true);
  EXPECT_NE(t1, t2);
}

TEST_F(SymtabTest, LocalShadowsScriptVariableInsideItsFunction) {
  SymtbEntry fn;
  fn.name = "F";
  SymtbEntry* global = symLookup(1, nullptr, "X", true);
  global->kind = SymKind::Variable;
  SymtbEntry* local = symDeclareLocal(1, &fn, "X", 1);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(symResolve(1, &fn, "X"), local);
  EXPECT_EQ(symResolve(1, nullptr, "X"), global);
}

TEST_F(SymtabTest, LabelsInsideFunctionsAreNotScriptLabels) {
  SymtbEntry fn;
  fn.name = "F";
  EXPECT_TRUE(symDefineLabel(1, &fn, "@FIM", 4));
  // The label is stored without its at sign and matched case-insensitively, but only in the
  // function's own scope.
  EXPECT_EQ(symLabelLine(1, nullptr, "FIM"), -1);
  EXPECT_EQ(symLabelLine(1, &fn, "fim"), 4);
  EXPECT_FALSE(symDefineLabel(1, &fn, "@FIM", 9));  // defined twice
}

TEST_F(SymtabTest, RemovingAScriptFreesItsNames) {
  symLookup(3, nullptr, "ONLY3", true)->kind = SymKind::Variable;
  symLookup(4, nullptr, "ONLY4", true)->kind = SymKind::Variable;
  symLookup(3, nullptr, "$SHARED", true)->kind = SymKind::Variable;
  symRemoveScript(3);
  EXPECT_EQ(symLookup(3, nullptr, "ONLY3", false), nullptr);
  EXPECT_NE(symLookup(4, nullptr, "ONLY4", false), nullptr);
  EXPECT_NE(symLookup(3, nullptr, "$SHARED", false), nullptr);
  // Creating the removed name again gives a fresh entry.
  EXPECT_NE(symLookup(3, nullptr, "ONLY3", true), nullptr);
}

}  // namespace
}  // namespace zentril
