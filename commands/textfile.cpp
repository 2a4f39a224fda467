#include "commands/textfile.h"

#include "platform/paths.h"

namespace zentril {

std::unique_ptr<TextFileDescriptor> TextFileDescriptor::Open(const std::string& mappedPath, char mode) {
  const char* how = mode == 'L' ? "rb" : (mode == 'E' ? "wb" : "ab");
  if (DirectoryExists(mappedPath)) return nullptr;
  std::FILE* f = std::fopen(mappedPath.c_str(), how);
  if (!f) return nullptr;
  return std::unique_ptr<TextFileDescriptor>(new TextFileDescriptor(f, mode != 'L'));
}

std::optional<uint8_t> TextFileDescriptor::ReadByte() {
  if (!file_ || writable_) return std::nullopt;
  const int c = std::fgetc(file_.get());
  if (c == EOF) return std::nullopt;
  return static_cast<uint8_t>(c);
}

bool TextFileDescriptor::AtEnd() {
  if (!file_) return false;
  if (writable_) return true;
  const int c = std::fgetc(file_.get());
  if (c == EOF) return true;
  std::ungetc(c, file_.get());
  return false;
}

int32_t TextFileDescriptor::ReadLine(std::string& line) {
  line.clear();
  if (!file_ || AtEnd()) return 1;
  std::FILE* f = file_.get();
  for (;;) {
    const int c = std::fgetc(f);
    if (c == EOF || c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::ferror(f) ? 1 : 0;
}

int32_t TextFileDescriptor::ReadChar(std::string& text) {
  text.clear();
  if (!file_ || AtEnd()) return 1;
  const int c = std::fgetc(file_.get());
  text = KeyModeText(static_cast<uint8_t>(c));
  return std::ferror(file_.get()) ? 1 : 0;
}

int32_t TextFileDescriptor::Write(std::string_view text, bool lineEnd) {
  if (!file_ || !writable_) return 1;
  std::FILE* f = file_.get();
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (lineEnd) ok = ok && std::fwrite("\r\n", 1, 2, f) == 2;
  return ok ? 0 : 1;
}

bool TextFileDescriptor::Close() {
  if (!file_) return true;
  // A write error that stdio kept to itself shows here: the script learns
  // that its file is not complete.
  std::FILE* f = file_.release();
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace zentril
