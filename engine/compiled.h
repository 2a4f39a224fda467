// Expressions turned into trees, once per line. The token-walking
// evaluator (engine/eval.cpp) is the definition of the language; a tree is
// made only for expressions whose extent and meaning are fixed by their
// tokens alone — numbers, strings, plain variable names, parentheses,
// unary minus and the binary operators other than E and OU — and gives the
// same values and messages in the same order, leaving the lexer where the
// walk would have left it. Anything else (calls, selectors, literals of
// lists and dictionaries, E and OU, names that turn out to be functions or
// modules, lines with lexer messages) is evaluated from its tokens.
#pragma once

#include "engine/values.h"

namespace zentril {

// Developer's aid: with ZENTRIL_TOKEN_PATH=1 in the environment every line
// runs through the token walk alone (no trees, no compiled statements, no
// direct parameter binding), so that both ways can be compared on the same
// scripts; the test suite runs every script test both ways.
bool tokenPathOnly();

struct CodeRec;

// Runs a stored line (1 ..) of the current script from its compiled form:
// assignment of an expression tree to a variable, SE and ENQUANTO with a
// tree as condition, RETORNA of a tree from a function, FIM ENQUANTO, FIM
// SE and SENAO. The form is worked out at the line's second run (the first
// goes through the tokens and finds what the first word is). Returns -1,
// having done nothing, when the line must go through its tokens; otherwise
// the handler's result (0 or 1) with the script's next line set.
int runCompiledLine(CodeRec& code, int32_t line);

// Evaluates the expression at the current token from its tree when it has
// one and returns true; returns false, having changed nothing, otherwise.
bool evalCompiled(Operand& e);

}  // namespace zentril
