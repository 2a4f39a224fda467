// Thin POSIX calls; the ones with decisions in them are OutputFile's (how
// a replacement takes its target's place) and the copy built on it.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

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

namespace {

mode_t CurrentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with symbolic links followed (the file a replacement must land
// in); the path itself when it is not a link; empty for a link that leads
// nowhere.
std::string RealTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), ::free);
  return real ? std::string(real.get()) : std::string();
}

// An unnamed file in the folder, gone with its descriptor whatever ends
// the process; a named one where the file system has none.
int OpenTemporary(const std::string& folder, std::string& name) {
  name.clear();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string tmpl = folder + "/.zentril-XXXXXX";
  fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd >= 0) name = tmpl;
  return fd;
}

// A name in the folder for an unnamed file, so that it can be renamed.
bool GiveName(int fd, const std::string& folder, std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < 64; ++tries) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    name = folder + "/.zentril-" + suffix;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

// Extended attributes other than the security label the folder gives
// anyway (ACLs, user attributes) would be lost by a rename.
bool HasOwnAttributes(const std::string& path) {
  const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return false;
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
  if (got < 0) return true;
  for (size_t at = 0; at < static_cast<size_t>(got);) {
    const std::string name(names.c_str() + at);
    if (name != "security.selinux") return true;
    at += name.size() + 1;
  }
  return false;
}

bool PwriteAll(int fd, const char* data, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, data, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    at += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Append(const std::string& path, bool create, Refusal* why) {
  Refusal ignored;
  Refusal& refusal = why ? *why : ignored;
  refusal = Refusal::None;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    refusal = Refusal::NotRegular;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    refusal = Refusal::Failed;
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(new OutputFile(fd, S_ISREG(st.st_mode) ? Kind::Append : Kind::Direct));
}

std::unique_ptr<OutputFile> OutputFile::Replace(const std::string& path, unsigned newFileMode, bool devices,
                                                Refusal* why) {
  Refusal ignored;
  Refusal& refusal = why ? *why : ignored;
  refusal = Refusal::Failed;
  const std::string real = RealTarget(path);
  if (real.empty()) return nullptr;
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !devices)) {
      refusal = Refusal::NotRegular;
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      const int fd = ::open(real.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return nullptr;
      refusal = Refusal::None;
      return std::unique_ptr<OutputFile>(new OutputFile(fd, Kind::Direct));
    }
  } else if (errno != ENOENT) {
    return nullptr;
  }
  std::string name;
  const int fd = OpenTemporary(FolderOf(real), name);
  if (fd < 0) return nullptr;
  std::unique_ptr<OutputFile> f(new OutputFile(fd, Kind::Replacement));
  f->target_ = real;
  f->namedTemp_ = std::move(name);
  f->newFileMode_ = newFileMode & 0777;
  refusal = Refusal::None;
  return f;
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  if (kind_ == Kind::Replacement)
    Discard();
  else
    ::close(fd_);
}

bool OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0 || lost_) return false;
  const off_t before = kind_ == Kind::Append ? ::lseek(fd_, 0, SEEK_END) : -1;
  if (WriteAll(fd_, bytes.data(), bytes.size())) {
    written_ += bytes.size();
    return true;
  }
  lost_ = true;
  // A failed append is cut back, so that the file ends with the last whole
  // piece (if even that fails, the file is marked incomplete all the same).
  if (before >= 0) (void)!::ftruncate(fd_, before);
  return false;
}

bool OutputFile::Reserve(uint64_t bytes) {
  if (fd_ < 0 || lost_ || kind_ != Kind::Replacement || bytes == 0) return !lost_ && fd_ >= 0;
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return true;  // then a full disk shows at a write
  lost_ = true;
  return false;
}

bool OutputFile::Close() {
  if (fd_ < 0) return !lost_;
  bool ok = !lost_;
  if (kind_ == Kind::Replacement) {
    ok = ok && Commit();
    Discard();
    return ok;
  }
  ok = ::close(fd_) == 0 && ok;  // some file systems report lost writes only here
  fd_ = -1;
  return ok;
}

void OutputFile::Discard() {
  if (!namedTemp_.empty()) ::unlink(namedTemp_.c_str());
  namedTemp_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool OutputFile::Commit() {
  // The size cut drops blocks reserved beyond what was written.
  if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0 || ::fsync(fd_) != 0) return false;
  auto takePlace = [this] {
    if (namedTemp_.empty() && !GiveName(fd_, FolderOf(target_), namedTemp_)) return false;
    if (::rename(namedTemp_.c_str(), target_.c_str()) != 0) return false;
    namedTemp_.clear();
    return true;
  };
  struct stat target {};
  if (::stat(target_.c_str(), &target) != 0) {
    ::fchmod(fd_, newFileMode_ & ~CurrentUmask());
    return takePlace();
  }
  if (!S_ISREG(target.st_mode)) return false;
  struct stat mine {};
  const bool renameKeepsIdentity =
      target.st_nlink == 1 && !HasOwnAttributes(target_) && ::fstat(fd_, &mine) == 0 &&
      ((mine.st_uid == target.st_uid && mine.st_gid == target.st_gid) ||
       ::fchown(fd_, target.st_uid, target.st_gid) == 0) &&
      ::fchmod(fd_, target.st_mode & 01777) == 0;
  if (renameKeepsIdentity && takePlace()) return true;

  // Copied back into the target itself, after making sure the disk holds
  // it: the old content is never given up for a copy that cannot finish.
  FdCloser out{::open(target_.c_str(), O_WRONLY | O_CLOEXEC)};
  if (out.fd < 0) return false;
  const auto size = static_cast<off_t>(written_);
  if (size > 0 && ::fallocate(out.fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    struct statvfs fs {};
    const uint64_t more = size > target.st_size ? static_cast<uint64_t>(size - target.st_size) : 0;
    if (::fstatvfs(out.fd, &fs) != 0 || static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < more) return false;
  }
  std::vector<char> buffer(65536);
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(fd_, buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(size - at)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !PwriteAll(out.fd, buffer.data(), static_cast<size_t>(got), at)) return false;
    at += got;
  }
  if (::ftruncate(out.fd, size) != 0 || ::fsync(out.fd) != 0) return false;
  if (target.st_mode & (S_ISUID | S_ISGID)) ::fchmod(out.fd, target.st_mode & 01777);
  return true;
}

CopyResult CopyFileSafely(const std::string& from, const std::string& to) {
  // Not blocking, so that a FIFO without a writer is refused, not waited on.
  FdCloser in{::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0) return CopyResult::OpenFailed;
  if (!S_ISREG(st.st_mode)) return CopyResult::NotRegularSource;
  OutputFile::Refusal why;
  const std::unique_ptr<OutputFile> out = OutputFile::Replace(to, st.st_mode & 0777, false, &why);
  if (!out) return why == OutputFile::Refusal::NotRegular ? CopyResult::NotRegularTarget : CopyResult::OpenFailed;
  if (!out->Reserve(static_cast<uint64_t>(st.st_size))) return CopyResult::WriteFailed;
  std::vector<char> buffer(30000);
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyResult::ReadFailed;
    if (got == 0) break;
    if (!out->Write(std::string_view(buffer.data(), static_cast<size_t>(got)))) return CopyResult::WriteFailed;
  }
  return out->Close() ? CopyResult::Done : CopyResult::WriteFailed;
}

void IgnoreBrokenPipes() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace zentril
