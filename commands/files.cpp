// The file-system commands: BUSCA (one search kept open between commands),
// RENOMEIA, REPLICA, REMOVE and DIR. Every path a script gives is mapped
// (MapPath) and handed to the system calls directly, never to a shell.
//
// Nothing is lost on failure: RENOMEIA never replaces an existing file, and
// REPLICA writes into a temporary file beside the target that takes the
// target's place only once the whole copy is on disk, the target keeping
// its mode, owner and links (CopyFileSafely). It copies regular files only:
// a device would never end and a pipe or device target would be lost.
#include <string>
#include <vector>

#include "commands/folders.h"
#include "commands/table.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zentril {

namespace {

// The open BUSCA search: the matching entries of the folder, read when it
// started, and the next one to look at.
struct Search {
  bool open = false;
  uint8_t mask = 0;
  std::vector<FolderEntry> entries;
  size_t next = 0;
};

Search search;

void closeSearch() { search = Search{}; }

// The next entry whose attributes share a bit with the mask; a file search
// leaves hidden and system files and folders out.
std::string nextMatch() {
  while (search.next < search.entries.size()) {
    const FolderEntry& e = search.entries[search.next++];
    if (search.mask == attr::Archive && (e.attributes & (attr::Hidden | attr::System | attr::Folder))) continue;
    if (e.attributes & search.mask) return e.name;
  }
  return {};
}

std::string currentFolder() { return NameForScript(CurrentFolder()); }

bool stringArgs(Operand& a, Operand& b) {
  evalExpr(a);
  evalExpr(b);
  return a.isStr() && !a.str().empty() && b.isStr() && !b.str().empty();
}

bool ampersand() {
  if (tok.kind != TokenKind::Amp) return false;
  nextToken();
  return true;
}

}  // namespace

void resetFileSearch() { closeSearch(); }

namespace cmd {

bool busca() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  if (tok.kind == TokenKind::End) return assignVarRef(ref, makeStr(currentFolder()));
  if (isWord("PROXIMO")) {
    nextToken();
    if (!search.open) {
      scriptError(W("Uso indevido do modificador PRÓXIMO"));
      skipLine();
      return false;
    }
    std::string name = nextMatch();
    if (name.empty()) closeSearch();
    assignVarRef(ref, makeStr(std::move(name)));
    return true;
  }
  closeSearch();
  uint8_t mask = attr::Archive;
  if (isWord("DIR")) {
    mask = attr::Folder;
    nextToken();
  }
  Operand pattern;
  evalExpr(pattern);
  if (!pattern.isStr()) {
    scriptError(W("Esperava cadeia com padrão de busca"));
    skipLine();
    return false;
  }
  std::string folder, wildcard;
  SplitSearchPattern(pattern.str(), folder, wildcard);
  search.open = true;
  search.mask = mask;
  for (FolderEntry& e : ListFolder(folder))
    if (WildcardMatch(wildcard, e.name)) search.entries.push_back(std::move(e));
  assignVarRef(ref, makeStr(nextMatch()));
  return true;
}

bool renomeia() {
  Operand from, to;
  const bool ok = stringArgs(from, to);
  const bool ignore = ampersand();
  if (!ok) {
    scriptError("Esperava dois nomes de arquivos para o comando RENOMEIA");
    skipLine();
    return false;
  }
  return RenameNoReplace(MapPath(from.str()), MapPath(to.str())) || ignore;
}

bool replica() {
  Operand from, to;
  const bool ok = stringArgs(from, to);
  const bool ignore = ampersand();
  if (!ok) {
    scriptError("Esperava nomes de arquivos para o comando REPLICA");
    skipLine();
    return false;
  }
  const CopyResult result = CopyFileSafely(MapPath(from.str()), MapPath(to.str()));
  switch (result) {
    case CopyResult::Done: return true;
    case CopyResult::OpenFailed: return ignore;
    case CopyResult::NotRegularSource:
    case CopyResult::NotRegularTarget:
      if (ignore) return true;
      scriptError(W("Não é um arquivo comum: ") +
                  (result == CopyResult::NotRegularSource ? from.str() : to.str()));
      skipLine();
      return false;
    case CopyResult::ReadFailed:
      if (ignore) return true;
      scriptError("Erro na leitura do arquivo " + from.str());
      skipLine();
      return false;
    case CopyResult::WriteFailed:
      if (ignore) return true;
      scriptError("Erro na escrita do arquivo " + to.str());
      skipLine();
      return false;
  }
  return false;
}

bool removeFile() {
  Operand name;
  evalExpr(name);
  const bool ignore = ampersand();
  if (!name.isStr()) {
    scriptError("Esperava um nome de arquivo");
    skipLine();
    return false;
  }
  if (RemoveFile(MapPath(name.str())) || ignore) return true;
  scriptError("Erro no apagamento do arquivo " + name.str());
  skipLine();
  return false;
}

bool dir() {
  enum { Create, Remove, Change } what;
  if (isWord("CRIA")) what = Create;
  else if (isWord("REMOVE")) what = Remove;
  else if (isWord("TROCA")) what = Change;
  else {
    scriptError("Esperava CRIA, REMOVE ou TROCA");
    skipLine();
    return false;
  }
  nextToken();
  Operand folder;
  evalExpr(folder);
  const bool ignore = ampersand();
  if (!folder.isStr() || folder.str().empty()) {
    scriptError("Esperava um nome");
    skipLine();
    return false;
  }
  const std::string path = MapPath(folder.str());
  bool done = false;
  switch (what) {
    case Create: done = MakeFolder(path); break;
    case Remove: done = RemoveFolder(path); break;
    case Change: done = ChangeFolder(path); break;
  }
  if (done || ignore) return true;
  scriptError(W("Erro no processamento do diretório ") + folder.str());
  skipLine();
  return false;
}

}  // namespace cmd

}  // namespace zentril
