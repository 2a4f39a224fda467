// The built-in functions that touch files: ABREARQ opens a descriptor,
// FIMARQ and FDA test its end, CONTEUDO reads a whole file as lines or as
// JSON, DIRETORIO lists a folder. CONTEUDO reads through its own buffer,
// never through a descriptor, so a script's open files are left alone.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/descriptors.h"
#include "commands/folders.h"
#include "commands/table.h"
#include "commands/textcodec.h"
#include "commands/textfile.h"
#include "engine/calls.h"
#include "engine/json.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "platform/paths.h"
#include "platform/readfile.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

namespace {

bool give(Operand v) {
  nativeResult() = std::move(v);
  return true;
}

bool fail() {
  nativeResult() = makeUndefined();
  return false;
}

void setStatus(int32_t status) { script(curScript).status = status; }

bool descriptorArg(int32_t& n) {
  Operand v = nativeArg(1);
  if (toIntExpr(v) != ExprType::Integer || v.num < 0 || v.num >= DescriptorCount) return false;
  n = v.num;
  return true;
}

// The whole of a regular file; false when it cannot be read, is too large
// to hold, or is not a regular file (a pipe would wait for a writer, a
// device such as /dev/zero would never end).
bool readWholeFile(const std::string& mappedPath, std::string& bytes) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(mappedPath, error);
  if (error || size > kMaxCommandText) return false;
  std::optional<std::string> read = ReadFileBytes(mappedPath);
  if (!read) return false;
  bytes = std::move(*read);
  return true;
}

}  // namespace

namespace native {

bool abrearq() {
  int32_t n = 0;
  const Operand& name = nativeArg(2);
  const Operand& mode = nativeArg(3);
  if (!descriptorArg(n) || !name.isStr() || !mode.isStr()) return fail();
  const std::string m = UpCaseAccented(mode.str());
  if (m != "L" && m != "E" && m != "A") return fail();
  setStatus(0);
  if (descriptorInUse(n) || name.str().empty() ||
      !descriptorOpen(n, TextFileDescriptor::Open(MapPath(name.str()), m[0]))) {
    setStatus(1);
    return give(makeInt(0));
  }
  return give(makeInt(1));
}

bool fimarq() {
  int32_t n = 0;
  if (!descriptorArg(n)) return fail();
  return give(makeInt(descriptorKind(n) == DescKind::TextFile && descriptorAtEnd(n) ? 1 : 0));
}

bool conteudo() {
  const Operand& name = nativeArg(1);
  const Operand& kind = nativeArg(2);
  if (!name.isStr()) return fail();
  bool json = false;
  if (kind.isStr()) {
    const std::string k = UpCaseAccented(kind.str());
    if (k == "JSON") json = true;
    else if (k != "LISTA") return fail();
  }
  std::string bytes;
  if (name.str().empty() || !readWholeFile(MapPath(name.str()), bytes)) {
    setStatus(1);
    return fail();
  }
  bytes = DecodeTextFile(bytes);  // UTF-8 or Windows-1252, as LE # reads files
  setStatus(0);
  Operand out;
  if (json) {
    readJsonText(bytes, out);
    if (out.isInvalid()) return fail();
  } else {
    stringsToListExpr(out, SplitLines(bytes));
  }
  return give(std::move(out));
}

bool diretorio() {
  const Operand& folder = nativeArg(1);
  const Operand& kind = nativeArg(2);
  if (!folder.isStr()) return fail();
  uint8_t mask = attr::All;
  if (kind.isStr()) {
    const std::string k = UpCaseAccented(kind.str());
    if (k == "DIR") mask = attr::Folder;
    else if (k == "ARQ") mask = attr::Archive;
    else if (k != "TUDO") scriptError(W("Argumento inválido para a função DIRETÓRIO: ") + kind.str());
  }
  std::string mapped, wildcard;
  SplitSearchPattern(folder.str() + "\\*.*", mapped, wildcard);
  std::vector<std::string> names;
  for (const FolderEntry& e : ListFolder(mapped))
    if (e.name != "." && e.name != ".." && (e.attributes & mask)) names.push_back(e.name);
  Operand out;
  stringsToListExpr(out, std::move(names));
  return give(std::move(out));
}

}  // namespace native

}  // namespace zentril
