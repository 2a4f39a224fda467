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
//
// Writing goes through OutputFile: each ESCREVE reaches the system at once,
// so CHECA tells every line lost to a full disk or a closed pipe, and after
// one is lost nothing more is written. 'E' writes beside the file and
// replaces it on Close, and only when every line got there, so a full disk
// or a run killed half-way leaves the user's old file whole.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "commands/descriptor.h"
#include "platform/files.h"

namespace zentril {

enum class TextEncoding : uint8_t { Utf8, Windows1252 };

// The encoding of new text files, from [ZENTRIL] CODIFICACAO: "WINDOWS-1252"
// (or "1252", "CP1252", "ANSI") for Windows-1252, anything else UTF-8.
TextEncoding NewTextFileEncoding();

class TextFileDescriptor final : public Descriptor {
 public:
  // mode 'L' reads an existing file, 'E' creates or empties one (its new
  // content takes the file's place on Close), 'A' appends to an existing
  // one, also creating it when createMissing (ABRE's "&"). Null when the
  // file cannot be opened or names a folder.
  static std::unique_ptr<TextFileDescriptor> Open(const std::string& mappedPath, char mode,
                                                  bool createMissing = false);

  DescKind Kind() const override { return DescKind::TextFile; }
  std::optional<uint8_t> ReadByte() override;
  int32_t ReadLine(std::string& line) override;
  int32_t ReadChar(std::string& text) override;
  int32_t Write(std::string_view text, bool lineEnd) override;
  bool HasInput() override { return false; }  // a file never has input waiting
  bool AtEnd() override;
  // False when a line was lost or the file could not take its place.
  bool Close() override;

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };

  TextFileDescriptor(std::FILE* f, std::unique_ptr<OutputFile> out, TextEncoding encoding)
      : file_(f), out_(std::move(out)), writable_(out_ != nullptr), encoding_(encoding) {}
  // The next byte of the text read (decoded), or EOF.
  int NextByte();

  std::unique_ptr<std::FILE, FileCloser> file_;  // read
  std::unique_ptr<OutputFile> out_;              // written
  bool writable_;           // opened with 'E' or 'A'
  TextEncoding encoding_;   // of the bytes written
  std::optional<std::string> text_;  // a file read whole, decoded
  size_t at_ = 0;                    // read position in text_
  std::string line_;                 // the piece being written (its room is kept)
};

}  // namespace zentril
