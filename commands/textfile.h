// A descriptor open on a text file (ABRE, ABREARQ). The file is read or
// written, never both: one opened with 'E' or 'A' is always at its end and
// gives nothing to read, one opened with 'L' takes no writes. Lines are
// written with CR LF and read up to LF, a CR before it dropped, so files
// from either system read the same.
//
// Encodings: a file read is decoded whole when opened (DecodeTextFile:
// UTF-8 from Linux programs, else Windows-1252 as the family's Windows
// programs write it); what cannot be taken whole (a pipe, a device) is read
// byte by byte as Windows-1252. A file written is in the encoding of
// [ZENTRIL] CODIFICACAO (UTF-8 unless it says Windows-1252); appending to
// a file that already holds text keeps that file's encoding.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "commands/descriptor.h"

namespace zentril {

enum class TextEncoding : uint8_t { Utf8, Windows1252 };

// The encoding of new text files, from [ZENTRIL] CODIFICACAO: "WINDOWS-1252"
// (or "1252", "CP1252", "ANSI") for Windows-1252, anything else UTF-8.
TextEncoding NewTextFileEncoding();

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

  TextFileDescriptor(std::FILE* f, bool writable, TextEncoding encoding)
      : file_(f), writable_(writable), encoding_(encoding) {}
  // The next byte of the text read (decoded), or EOF.
  int NextByte();

  std::unique_ptr<std::FILE, FileCloser> file_;
  bool writable_;           // opened with 'E' or 'A'
  TextEncoding encoding_;   // of the bytes written
  std::optional<std::string> text_;  // a file read whole, decoded
  size_t at_ = 0;                    // read position in text_
};

}  // namespace zentril
