// The command table and the built-in function table: the language's words,
// each with its kind and handler, registered in the symbol table at start.
// The tables in table.cpp read like the manual: one line per word.
//
// Layer: commands/ sits on engine/ (the language's machinery), console/
// (showing and reading), speech/ and platform/; only app/ includes it. A
// command group that needs the operating system asks platform/ (or a
// service) through a small function, never a system header.
#pragma once

#include <string>
#include <string_view>

#include "engine/symtab.h"

namespace zentril {

// Registers the 83 commands and 28 built-in functions, and hands the
// unnamed entries and the RETORNA entry to the engine.
void registerCommands();

// Closes the open BUSCA search (the reset at program start).
void resetFileSearch();

// The command name closest to a word (folded, as the lexer gives names),
// for "did you mean": empty unless it is close, at most two edits away and
// at most one for every two letters beyond the first (a swap of two
// neighbours is one edit). Ties go to the first in the table.
std::string nearestCommand(std::string_view word);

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
// more data commands
bool destroi();
bool soma();
bool subtrai();
bool multiplica();
bool divide();
bool concatena();
bool copia();
bool substitui();
bool troca();
bool separa();
bool anexa();
bool procura();
bool ordena();
bool randomiza();
bool converte();
// descriptors, console input and output
bool abre();
bool fecha();
bool checa();
bool observa();
bool escreve();
bool le();
// network
bool conecta();
bool serve();
bool aceita();
bool ip();
bool internet();
// devices
bool midi();
bool serial();
bool sensor();
// files and folders
bool busca();
bool renomeia();
bool replica();
bool removeFile();
bool dir();
// diagnostics
bool versao();
bool debug();
bool simbolos();
bool ajuda();
// accessibility events and objects
bool msaa();
// menus and forms
bool menu();
bool popupmenu();
bool form();
}  // namespace cmd

namespace native {
bool abrearq();
bool conteudo();
bool diretorio();
bool fimarq();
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
}  // namespace native

}  // namespace zentril
