// The language's words. Commands are registered in this order (the order of
// the manual); two names share a handler: AJUDA and HELP, MOUSE and RATO.
#include "commands/table.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "commands/descriptors.h"
#include "commands/desktop.h"
#include "commands/download.h"
#include "commands/screencmds.h"
#include "commands/speechcmds.h"
#include "engine/script.h"

namespace zentril {

namespace {

struct CommandDef {
  std::string_view name;
  SymKind kind;
  CommandHandler handler;
};

using K = SymKind;

constexpr std::array<CommandDef, 83> kCommands{{
    {"ABRE", K::Command, cmd::abre},            // opens a text file on a descriptor
    {"ACEITA", K::Command, cmd::aceita},        // accepts a connection on a listening descriptor
    {"ACIONA", K::Command, cmd::aciona},        // presses a named key in the foreground window
    {"AJUDA", K::Command, cmd::ajuda},          // shows the manual's entry for a command
    {"ANEXA", K::Command, cmd::anexa},          // appends a list to a list variable
    {"BAIXA", K::Command, cmd::baixa},          // downloads a URL into a file
    {"BIPA", K::Command, cmd::bipa},            // plays the click or the beep
    {"BUSCA", K::Command, cmd::busca},          // searches files and folders
    {"CAPTURA", K::Command, cmd::captura},      // reads the text of the active window
    {"CHAMA", K::Command, cmd::chama},          // calls a label or script as a subroutine
    {"CHECA", K::Command, cmd::checa},          // stores the status of the last I/O operation
    {"CLICA", K::Command, cmd::clica},          // clicks the mouse at a point
    {"CMD", K::Command, cmd::cmdLine},          // runs a command given as a string
    {"CONCATENA", K::Command, cmd::concatena},   // joins strings or a list into a variable
    {"CONECTA", K::Command, cmd::conecta},      // opens a TCP (optionally SSL) connection
    {"CONTINUA", K::Continue, cmd::continua},   // goes to the next pass of the enclosing loop
    {"CONVERTE", K::Command, cmd::converte},    // converts a variable between text encodings
    {"COPIA", K::Command, cmd::copia},          // stores a substring
    {"COR", K::Command, cmd::cor},              // sets the text colour
    {"CURSOR", K::Command, cmd::cursor},        // moves the cursor or reads its position
    {"DEBUG", K::Command, cmd::debug},          // turns line tracing on or off
    {"DESTROI", K::Command, cmd::destroi},      // makes a variable undefined
    {"DESVIA", K::Command, cmd::desvia},        // jumps to a label or to another script
    {"DIGITA", K::Command, cmd::digita},        // types text into the foreground window
    {"DIR", K::Command, cmd::dir},              // creates, removes or changes a folder
    {"DIVIDE", K::Command, cmd::divide},        // divides a variable in place
    {"ENQUANTO", K::Loop, cmd::enquanto},       // opens a while loop
    {"ESCREVE", K::Command, cmd::escreve},      // writes to the console, a file, a socket
    {"ESPERA", K::Command, cmd::espera},        // waits seconds, milliseconds, or for a window
    {"EXECUTA", K::Command, cmd::executa},      // starts a program
    {"FALA", K::Command, cmd::fala},            // speaks text
    {"FECHA", K::Command, cmd::fecha},          // closes a descriptor
    {"FIM", K::End, cmd::fim},                  // closes a block
    {"FORM", K::Command, cmd::form},            // builds and runs a console form
    {"FUNCAO", K::Function, cmd::funcao},       // defines a function
    {"FUNDO", K::Command, cmd::fundo},          // sets the background colour
    {"HELP", K::Command, cmd::ajuda},           // same as AJUDA
    {"IMAGEM", K::Command, cmd::imagem},        // shows a picture behind the console text
    {"IMPORTA", K::Command, cmd::importa},      // imports another script as a module
    {"INTERNET", K::Command, cmd::internet},    // starts or stops the network layer
    {"IP", K::Command, cmd::ip},                // stores the address of a connection
    {"JANELA", K::Command, cmd::janela},        // closes, restores, maximises a window
    {"LE", K::Command, cmd::le},                // reads from the keyboard, a file, a socket
    {"LOCAL", K::Command, cmd::local},          // declares local variables of a function
    {"MCI", K::Command, cmd::mci},              // sends a multimedia command string
    {"MENU", K::Command, cmd::menu},            // builds and runs a console menu
    {"MIDI", K::Command, cmd::midi},            // plays notes on a MIDI output
    {"MOUSE", K::Command, cmd::mouse},          // moves or clicks the mouse
    {"MSAA", K::Command, cmd::msaa},            // accessibility events and objects
    {"MULTIPLICA", K::Command, cmd::multiplica},  // multiplies a variable in place
    {"OBSERVA", K::Command, cmd::observa},      // tells whether input is waiting
    {"ORDENA", K::Command, cmd::ordena},        // sorts a list
    {"PARA", K::Loop, cmd::para},               // opens a loop over a range, string, list
    {"POPUPMENU", K::Command, cmd::popupmenu},  // builds and runs a pop-up menu
    {"PROCURA", K::Command, cmd::procura},      // finds a value in a list
    {"QUEBRA", K::Break, cmd::quebra},          // leaves the enclosing loop
    {"RANDOMIZA", K::Command, cmd::randomiza},   // seeds the random generator from the clock
    {"RATO", K::Command, cmd::mouse},           // same as MOUSE
    {"REMOVE", K::Command, cmd::removeFile},      // deletes a file
    {"RENOMEIA", K::Command, cmd::renomeia},    // renames a file
    {"REPETE", K::Loop, cmd::repete},           // opens a counted loop
    {"REPLICA", K::Command, cmd::replica},      // copies a file
    {"RETORNA", K::Command, cmd::retorna},      // returns from a function or subroutine
    {"SE", K::If, cmd::se},                     // opens a conditional
    {"SEJA", K::Command, cmd::seja},            // assigns a value to a variable
    {"SENAO", K::Else, cmd::senao},             // opens the alternative branch
    {"SENSOR", K::Command, cmd::sensor},        // reads the parallel-port sensor matrix
    {"SEPARA", K::Command, cmd::separa},        // splits a string into a list
    {"SERIAL", K::Command, cmd::serial},        // opens a serial port on a descriptor
    {"SERVE", K::Command, cmd::serve},          // listens on a TCP port
    {"SIMBOLOS", K::Command, cmd::simbolos},    // lists the symbol table and counters
    {"SINTSOM", K::Command, cmd::sintsom},      // plays a recorded sound of the family
    {"SOLETRA", K::Command, cmd::soletra},      // spells text letter by letter
    {"SOMA", K::Command, cmd::soma},            // adds to a variable in place
    {"SUBSTITUI", K::Command, cmd::substitui},   // replaces every occurrence of a substring
    {"SUBTRAI", K::Command, cmd::subtrai},      // subtracts from a variable in place
    {"TELA", K::Command, cmd::tela},            // console screen operations
    {"TERMINA", K::Command, cmd::termina},      // ends the script
    {"TITULO", K::Command, cmd::titulo},        // sets the console window title
    {"TOCA", K::Command, cmd::toca},            // plays a media file
    {"TRANSFERE", K::Command, cmd::transfere},   // copies text to or from the clipboard
    {"TROCA", K::Command, cmd::troca},          // replaces a range of characters
    {"VERSAO", K::Command, cmd::versao},        // warns when a script needs a newer interpreter
}};

struct NativeDef {
  std::string_view name;
  CommandHandler handler;
  int32_t params;
  int32_t flags;  // 1: "#" may precede the first argument; 2: parentheses required
};

constexpr std::array<NativeDef, 28> kNatives{{
    {"ABREARQ", native::abrearq, 3, 1},    // opens a text file on a descriptor
    {"CHAVES", native::chaves, 1, 0},      // list of a dictionary's keys
    {"CHR", native::chr, 1, 0},            // one-character string with a given code
    {"CONTEUDO", native::conteudo, 2, 2},  // a whole file as lines or as a JSON value
    {"DATA", native::data, 0, 0},          // today's date as day/month/year
    {"DIA", native::dia, 0, 0},            // name of today's day of the week
    {"DIRETORIO", native::diretorio, 2, 2}, // list of names in a folder
    {"DUPLICA", native::duplica, 1, 0},    // deep copy of a string, dictionary or list
    {"FALSO", native::falso, 0, 0},        // the integer 0
    {"FIMARQ", native::fimarq, 1, 1},      // 1 when a file descriptor is at its end
    {"FDA", native::fimarq, 1, 1},         // same as FIMARQ
    {"HORA", native::hora, 0, 0},          // the time as hour:minute:second
    {"INDEFINIDO", native::indefinido, 0, 0},  // the undefined value
    {"INSERE", native::insere, 3, 0},      // inserts into a list or sets a dictionary entry
    {"INTEIRO", native::inteiro, 1, 0},    // conversion to integer
    {"MAIUSC", native::maiusc, 1, 0},      // upper-case text
    {"MAP", native::map, 2, 0},            // applies a function to each element of a list
    {"NAO", native::nao, 1, 0},            // logical not of an integer
    {"ORD", native::ord, 1, 0},            // code of the first character of a string
    {"PALAVRA", native::palavra, 2, 0},    // the n-th word of a text
    {"POS", native::pos, 2, 0},            // position of a value in a list or a text
    {"RAND", native::rand, 1, 0},          // random integer
    {"RETIRA", native::retira, 2, 0},      // removes and returns an element or entry
    {"TAMANHO", native::tamanho, 1, 0},    // size of a value
    {"TEMPO", native::tempo, 0, 0},        // hundredths of a second since the start
    {"TIPO", native::tipo, 1, 0},          // name of a value's type
    {"TRIM", native::trim, 1, 0},          // text without leading and trailing blanks
    {"VERDADEIRO", native::verdadeiro, 0, 0},  // the integer 1
}};

std::array<SymtbEntry, kCommands.size()> commandEntries;
std::array<SymtbEntry, kNatives.size()> nativeEntries;
SymtbEntry statementEntry, expressionEntry, oneLineIfEntry;

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearestCommand(std::string_view word) {
  // Two slips in a long word, one in a short one, none in a word of two
  // letters: closer than that, almost any short name would match.
  const size_t maxEdits = std::min<size_t>(2, word.empty() ? 0 : (word.size() - 1) / 2);
  if (maxEdits == 0 || word.size() > 12) return {};
  std::string_view best;
  size_t bestEdits = maxEdits + 1;
  for (const CommandDef& c : kCommands) {
    const size_t gap = c.name.size() > word.size() ? c.name.size() - word.size() : word.size() - c.name.size();
    if (gap >= bestEdits) continue;
    const size_t edits = editDistance(word, c.name);
    if (edits < bestEdits) {
      best = c.name;
      bestEdits = edits;
    }
  }
  if (bestEdits > maxEdits || bestEdits == 0) return {};
  return std::string(best);
}

void registerCommands() {
  for (size_t i = 0; i < kCommands.size(); ++i) {
    SymtbEntry& e = commandEntries[i];
    e = SymtbEntry{};
    e.name = std::string(kCommands[i].name);
    e.kind = kCommands[i].kind;
    e.handler = kCommands[i].handler;
    symInsertCommand(e);
  }
  for (size_t i = 0; i < kNatives.size(); ++i) {
    SymtbEntry& e = nativeEntries[i];
    e = SymtbEntry{};
    e.name = std::string(kNatives[i].name);
    e.kind = SymKind::Native;
    e.handler = kNatives[i].handler;
    e.aux = kNatives[i].params;
    e.argInfo = kNatives[i].flags;
    symInsertCommand(e);
  }
  statementEntry = SymtbEntry{};
  statementEntry.kind = SymKind::Command;
  statementEntry.handler = cmd::statement;
  expressionEntry = SymtbEntry{};
  expressionEntry.kind = SymKind::Command;
  expressionEntry.handler = cmd::expression;
  oneLineIfEntry = SymtbEntry{};
  oneLineIfEntry.name = "SE";
  oneLineIfEntry.kind = SymKind::OneLineIf;
  oneLineIfEntry.handler = cmd::oneLineIf;
  engineEntries.statement = &statementEntry;
  engineEntries.expression = &expressionEntry;
  engineEntries.oneLineIf = &oneLineIfEntry;
  engineEntries.retorna = symFindCommand("RETORNA");
  static const bool hooked = (addResetHook(closeAllDescriptors), addResetHook(resetFileSearch), true);
  (void)hooked;
}

}  // namespace zentril
