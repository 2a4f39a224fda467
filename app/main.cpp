// zentril: the talking script interpreter.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "commands/table.h"
#include "console/crt.h"
#include "engine/script.h"
#include "engine/symtab.h"
#include "platform/files.h"
#include "platform/stack.h"

namespace {

// Printed to stdout for --help (exit 0), and to stderr after an unknown option (exit 2).
constexpr const char* kUsage =
    "uso: zentril [opções] [script[@rótulo]]\n"
    "\n"
    "Executa um script .PRO falando tudo o que mostra. Sem script, pergunta o nome;\n"
    "uma resposta vazia abre o modo interativo.\n"
    "\n"
    "opções:\n"
    "  --console=terminal|plain|window\n"
    "                             console no terminal, em texto simples ou numa janela\n"
    "  --audio=auto|null|wav:ARQ  saída de som\n"
    "  --speech-log=ARQ           registra cada pedido de fala em ARQ\n"
    "  --screen-dump=ARQ          grava a tela ao terminar\n"
    "  --help, --version\n"
    "\n"
    "situação ao terminar: 0 o script chegou ao fim ou a TERMINA; 1 falhou (erro,\n"
    "script ilegível, rótulo ausente, estrutura errada, fala que não iniciou,\n"
    "arquivo deixado aberto que perdeu linhas);\n"
    "2 a entrada acabou enquanto uma tecla era esperada; 3 interrompido (Ctrl+F12);\n"
    "4 memória insuficiente.\n";

// Carries the script arguments from main to the interpreter thread through the void pointer that
// RunWithStack hands on.
struct Launch {
  std::vector<std::string> args;
};

// Runs on the large stack: the symbol table is cleared and the commands registered before the
// runtime is reset and the driver starts, and runDriver is declared [[noreturn]], so nothing after
// it in this thread runs.
void interpreterThread(void* p) {
  auto* launch = static_cast<Launch*>(p);
  zentril::symClear();
  zentril::registerCommands();
  zentril::resetRuntime();
  zentril::runDriver(launch->args);
}

}  // namespace

// Options are read only until the first plain argument. From then on every argument, even one
// starting with "--", is kept for the driver: "zentril a.pro --help" runs a.pro with args
// {"a.pro", "--help"}.
int main(int argc, char** argv) {
  Launch launch;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Matches only "name=" at the start: "--audio=null" sets ZENTRIL_AUDIO to "null", while a bare
    // "--audio" falls through to the unknown-option error.
    auto option = [&a](const char* name, const char* env) {
      const std::string prefix = std::string(name) + "=";
      if (a.compare(0, prefix.size(), prefix) != 0) return false;
      setenv(env, a.c_str() + prefix.size(), 1);
      return true;
    };
    if (!launch.args.empty()) {
      launch.args.push_back(a);  // only the first argument is read; the rest are kept as given
    } else if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("zentril %s\n", zentril::versionText().c_str());
      return 0;
    } else if (option("--console", "ZENTRIL_CONSOLE") || option("--audio", "ZENTRIL_AUDIO") ||
               option("--speech-log", "ZENTRIL_SPEECH_LOG") || option("--screen-dump", "ZENTRIL_SCREEN_DUMP")) {
      continue;
    } else if (a.compare(0, 2, "--") == 0) {
      std::fprintf(stderr, "zentril: opção desconhecida: %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      launch.args.push_back(a);
    }
  }
  // A closed output pipe is a write error to report, not the end of the run.
  zentril::IgnoreBrokenPipes();
  // A large stack for the interpreter; only this one thread runs it.
  zentril::UseConsoleKeys();
  // 512 << 20 bytes is a 512 MiB stack.
  zentril::RunWithStack(static_cast<size_t>(512) << 20, interpreterThread, &launch);
  return 0;
}
