// The file-system commands: BUSCA (one search kept open between commands),
// RENOMEIA, REPLICA, REMOVE and DIR. Every path a script gives is mapped
// (MapPath) and handed to the system calls directly, never to a shell.
//
// Nothing is lost on failure: RENOMEIA never replaces an existing file, and
// REPLICA writes into a temporary file beside the target that takes the
// target's place only once the whole copy is on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/folders.h"
#include "commands/table.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"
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

std::string currentFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return NameForScript(buf.data());
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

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

// rename() that refuses to replace an existing target.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: link and unlink keep the same promise.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

enum class CopyResult { Done, OpenFailed, ReadFailed, WriteFailed };

bool writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies in pieces of 30000 bytes into a temporary file in the target's
// folder, then renames it over the target.
CopyResult copyFile(const std::string& from, const std::string& to) {
  FdCloser in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || S_ISDIR(st.st_mode)) return CopyResult::OpenFailed;
  struct stat target {};
  if (::stat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return CopyResult::OpenFailed;
  const size_t slash = to.find_last_of('/');
  std::string tmpl = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) + ".zentril-copia-XXXXXX";
  FdCloser out{::mkostemp(tmpl.data(), O_CLOEXEC)};
  if (out.fd < 0) return CopyResult::OpenFailed;
  struct Unlinker {
    std::string path;
    bool keep = false;
    ~Unlinker() {
      if (!keep) ::unlink(path.c_str());
    }
  } tmpFile{tmpl};
  ::fchmod(out.fd, st.st_mode & 07777);
  std::vector<char> buffer(30000);
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyResult::ReadFailed;
    if (got == 0) break;
    if (!writeAll(out.fd, buffer.data(), static_cast<size_t>(got))) return CopyResult::WriteFailed;
  }
  if (::fsync(out.fd) != 0) return CopyResult::WriteFailed;
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return CopyResult::WriteFailed;
  if (::rename(tmpl.c_str(), to.c_str()) != 0) return CopyResult::WriteFailed;
  tmpFile.keep = true;
  return CopyResult::Done;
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
  return renameNoReplace(MapPath(from.str()), MapPath(to.str())) || ignore;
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
  switch (copyFile(MapPath(from.str()), MapPath(to.str()))) {
    case CopyResult::Done: return true;
    case CopyResult::OpenFailed: return ignore;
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
  if (::unlink(MapPath(name.str()).c_str()) == 0 || ignore) return true;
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
  int r = -1;
  switch (what) {
    case Create: r = ::mkdir(path.c_str(), 0777); break;
    case Remove: r = ::rmdir(path.c_str()); break;
    case Change: r = ::chdir(path.c_str()); break;
  }
  if (r == 0 || ignore) return true;
  scriptError(W("Erro no processamento do diretório ") + folder.str());
  skipLine();
  return false;
}

}  // namespace cmd

}  // namespace zentril
