#include "commands/descriptors.h"

#include <array>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "engine/json.h"

namespace zentril {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

struct FileDescRec {
  bool inUse = false;
  DescKind kind = DescKind::Console;
  std::unique_ptr<std::FILE, FileCloser> file;
  bool writable = false;  // opened with E or A; otherwise for reading only
};

std::array<FileDescRec, DescriptorCount> table;

FileDescRec* fileDesc(int32_t n) {
  if (n < 0 || n >= DescriptorCount) return nullptr;
  FileDescRec& d = table[static_cast<size_t>(n)];
  return (d.inUse && d.kind == DescKind::TextFile && d.file) ? &d : nullptr;
}

// The key-mode text of one character: itself, or "#" and its code.
std::string charText(uint8_t c) {
  return c >= 32 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
}

}  // namespace

bool descriptorInUse(int32_t n) { return n >= 0 && n < DescriptorCount && table[static_cast<size_t>(n)].inUse; }

DescKind descriptorKind(int32_t n) {
  return descriptorInUse(n) ? table[static_cast<size_t>(n)].kind : DescKind::Console;
}

bool descriptorOpenFile(int32_t n, const std::string& mappedPath, char mode) {
  if (n < 0 || n >= DescriptorCount || table[static_cast<size_t>(n)].inUse) return false;
  const char* how = mode == 'L' ? "rb" : (mode == 'E' ? "wb" : "ab");
  struct stat st {};
  if (::stat(mappedPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  std::FILE* f = std::fopen(mappedPath.c_str(), how);
  if (!f) return false;
  FileDescRec& d = table[static_cast<size_t>(n)];
  d.file.reset(f);
  d.writable = mode != 'L';
  d.kind = DescKind::TextFile;
  d.inUse = true;
  return true;
}

bool descriptorClose(int32_t n) {
  if (!descriptorInUse(n)) return true;
  FileDescRec& d = table[static_cast<size_t>(n)];
  bool ok = true;
  if (d.file) {
    // A write error that stdio kept to itself shows here: the script learns
    // that its file is not complete.
    std::FILE* f = d.file.release();
    ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
  }
  d.inUse = false;
  d.kind = DescKind::Console;
  return ok;
}

void closeAllDescriptors() {
  for (int32_t n = 0; n < DescriptorCount; ++n) descriptorClose(n);
}

int32_t descriptorWrite(int32_t n, const std::string& text, bool lineEnd) {
  FileDescRec* d = fileDesc(n);
  if (!d || !d->writable) return 1;
  std::FILE* f = d->file.get();
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (lineEnd) ok = ok && std::fwrite("\r\n", 1, 2, f) == 2;
  return ok ? 0 : 1;
}

uint8_t descriptorReadByte(int32_t n) {
  FileDescRec* d = fileDesc(n);
  if (!d || d->writable) return 0;
  const int c = std::fgetc(d->file.get());
  return c == EOF ? 0 : static_cast<uint8_t>(c);
}

bool descriptorAtEnd(int32_t n) {
  FileDescRec* d = fileDesc(n);
  if (!d) return false;
  if (d->writable) return true;  // a file being written is always at its end
  const int c = std::fgetc(d->file.get());
  if (c == EOF) return true;
  std::ungetc(c, d->file.get());
  return false;
}

bool descriptorHasInput(int32_t) { return false; }

int32_t descriptorReadText(int32_t n, bool keyMode, std::string& text) {
  text.clear();
  FileDescRec* d = fileDesc(n);
  if (!d || descriptorAtEnd(n)) return 1;
  std::FILE* f = d->file.get();
  if (keyMode) {
    const int c = std::fgetc(f);
    text = charText(static_cast<uint8_t>(c));
    return std::ferror(f) ? 1 : 0;
  }
  for (;;) {
    const int c = std::fgetc(f);
    if (c == EOF || c == '\n') break;
    text.push_back(static_cast<char>(c));
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return std::ferror(f) ? 1 : 0;
}

int32_t descriptorReadList(int32_t n, const std::string& terminator, std::vector<std::string>& lines) {
  int32_t status = 0;
  while (!descriptorAtEnd(n) && fileDesc(n)) {
    std::string line;
    status = descriptorReadText(n, false, line);
    if (status != 0 || line == terminator) break;
    lines.push_back(std::move(line));
  }
  return status;
}

void descriptorReadJson(int32_t n, Operand& e) {
  readJsonFrom([n]() { return descriptorReadByte(n); }, false, e);
}

}  // namespace zentril
