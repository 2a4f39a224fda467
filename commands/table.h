// The command table and the built-in function table: the language's words,
// each with its kind and handler, registered in the symbol table at start.
// The tables in table.cpp read like the manual: one line per word.
#pragma once

#include "engine/symtab.h"

namespace zentril {

// Registers the 83 commands and 28 built-in functions, and hands the
// unnamed entries and the RETORNA entry to the engine.
void registerCommands();

// Handlers live in one file per group; these are the groups' entry points.
namespace cmd {
// control flow
bool se();
bool oneLineIf();
bool senao();
bool enquanto();
bool para();
bool repete();
bool fim();
bool quebra();
bool continua();
bool funcao();
bool local();
bool retorna();
bool chama();
bool desvia();
bool termina();
bool importa();
bool cmdLine();
// data
bool statement();
bool expression();
bool seja();
// console input and output
bool escreve();
bool le();
// a command whose group is not part of this build yet
bool notBuilt();
}  // namespace cmd

namespace native {
bool chaves();
bool chr();
bool data();
bool dia();
bool duplica();
bool falso();
bool hora();
bool indefinido();
bool insere();
bool inteiro();
bool maiusc();
bool map();
bool nao();
bool ord();
bool palavra();
bool pos();
bool rand();
bool retira();
bool tamanho();
bool tempo();
bool tipo();
bool trim();
bool verdadeiro();
bool notBuilt();
}  // namespace native

}  // namespace zentril
