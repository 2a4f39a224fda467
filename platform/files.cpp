// Thin POSIX calls; the one with a decision in it is the copy, whose
// temporary file is removed on every way out but success.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace zentril {

namespace {

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

EntryKind KindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  return EntryKind::Other;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir.get())) names.emplace_back(e->d_name);
  return names;
}

std::string CurrentFolder() {
  std::string buf(4096, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return buf.c_str();
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

bool ChangeFolder(const std::string& path) { return ::chdir(path.c_str()) == 0; }
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }
bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: link and unlink keep the same promise.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Copies in pieces of 30000 bytes.
CopyResult CopyFileSafely(const std::string& from, const std::string& to) {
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
    if (!WriteAll(out.fd, buffer.data(), static_cast<size_t>(got))) return CopyResult::WriteFailed;
  }
  if (::fsync(out.fd) != 0) return CopyResult::WriteFailed;
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return CopyResult::WriteFailed;
  if (::rename(tmpl.c_str(), to.c_str()) != 0) return CopyResult::WriteFailed;
  tmpFile.keep = true;
  return CopyResult::Done;
}

}  // namespace zentril
