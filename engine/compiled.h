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

// Evaluates the expression at the current token from its tree when it has
// one and returns true; returns false, having changed nothing, otherwise.
bool evalCompiled(Operand& e);

}  // namespace zentril
