// Any bytes through the data commands that parse text. The first byte picks
// a command; the rest (up to the first line end) is the argument text of a
// script line run after a few variables are set, so both the argument
// parsing and the text work behind CONVERTE, SEPARA, SUBSTITUI, PROCURA and
// their neighbours are exercised. The same bytes also go straight through
// the encoders, whose round trips must give the bytes back.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/table.h"
#include "commands/textcodec.h"
#include "engine/lexer.h"
#include "engine/script.h"
#include "engine/symtab.h"
#include "platform/text.h"

namespace {

using namespace zentril;

constexpr const char* kCommands[] = {"CONVERTE T DE ", "CONVERTE T PARA ", "SEPARA L ", "SUBSTITUI T ",
                                     "PROCURA P ",     "CONCATENA T ",     "TROCA T ",  "COPIA T ",
                                     "ORDENA L ",      "SOMA T ",          "ANEXA L ",  "SEPARA L T "};

void check(bool ok) {
  if (!ok) std::abort();
}

void roundTrips(std::string_view text) {
  check(UrlDecode(UrlEncode(text)) == text);
  check(QpDecode(QpEncode(text)) == text);
  check(Base64Decode(Base64Encode(text)) == text);
  check(Utf8ToCp1252(Cp1252ToUtf8(text)) == text);
  UrlDecode(text);
  QpDecode(text);
  Base64Decode(text);
  const size_t half = text.size() / 2;
  const std::string_view rest = text.substr(half);
  SubstituteFromRight(text.substr(0, half), rest.substr(0, 3), rest.substr(std::min<size_t>(3, rest.size()), 5));
  CounterAdd(std::string(text), static_cast<int32_t>(text.size() * 7919), text.size() % 2 ? 1 : -1);
}

// Built-ins that open, create or list files are never called from here.
bool touchesFiles(const std::string& line) {
  const LinePtr lexed = lexLine(line);
  for (const LexToken& t : lexed->toks)
    if (t.kind == TokenKind::Ident &&
        (t.text == "ABREARQ" || t.text == "CONTEUDO" || t.text == "DIRETORIO" || t.text == "FIMARQ" || t.text == "FDA"))
      return true;
  return false;
}

void silence() {
  setenv("ZENTRIL_CONSOLE", "plain", 1);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (silence(), true);
  (void)ready;
  if (size == 0 || size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  roundTrips(text);

  std::string args(text.substr(0, text.find_first_of("\r\n")));
  std::string line = std::string(kCommands[data[0] % std::size(kCommands)]) + args;
  if (touchesFiles(line)) return 0;
  symClear();
  registerCommands();
  resetRuntime();
  const std::vector<std::string> lines{
      "SEJA T 'a%41=3D b,c'", "SEJA L ['x', 7, 'Y', [1], INDEFINIDO, '07']", "SEJA P 0", line, "ESCREVE T L P"};
  runScriptLines(lines);
  return 0;
}
