// A descriptor open on a text file (ABRE, ABREARQ). The file is read or
// written, never both: one opened with 'E' or 'A' is always at its end and
// gives nothing to read, one opened with 'L' takes no writes. Lines are
// written with CR LF and read up to LF, a CR before it dropped, so files
// from either system read the same.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "commands/descriptor.h"

namespace zentril {

class TextFileDescriptor final : public Descriptor {
 public:
  // mode 'L' reads an existing file, 'E' creates or empties one, 'A'
  // appends (creating it when missing). Null when the file cannot be
  // opened or names a folder.
  static std::unique_ptr<TextFileDescriptor> Open(const std::string& mappedPath, char mode);

  DescKind Kind() const override { return DescKind::TextFile; }
  std::optional<uint8_t> ReadByte() override;
  int32_t ReadLine(std::string& line) override;
  int32_t ReadChar(std::string& text) override;
  int32_t Write(std::string_view text, bool lineEnd) override;
  bool HasInput() override { return false; }  // a file never has input waiting
  bool AtEnd() override;
  bool Close() override;

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };

  TextFileDescriptor(std::FILE* f, bool writable) : file_(f), writable_(writable) {}

  std::unique_ptr<std::FILE, FileCloser> file_;
  bool writable_;  // opened with 'E' or 'A'
};

}  // namespace zentril
