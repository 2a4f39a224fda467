#include "commands/textfile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commands/textcodec.h"
#include "platform/paths.h"
#include "platform/readfile.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace zentril {
namespace {

// Eight bytes at a time: this runs over every line written.
bool HasHighByte(std::string_view bytes) {
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & UINT64_C(0x8080808080808080)) return true;
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return true;
  return false;
}

// Where the line starting at `from` ends: its first CR or LF, or the end.
size_t LineEnd(std::string_view text, size_t from) {
  const std::string_view rest = text.substr(from);
  const auto* lf = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
  const size_t upTo = lf ? static_cast<size_t>(lf - rest.data()) : rest.size();
  const auto* cr = static_cast<const char*>(std::memchr(rest.data(), '\r', upTo));
  return from + (cr ? static_cast<size_t>(cr - rest.data()) : upTo);
}

// A regular file small enough to hold, read whole; nullopt for anything
// else (a pipe or a device must not be read to its end before its first
// line is wanted).
std::optional<std::string> ReadWholeRegularFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxCommandText) return std::nullopt;
  return ReadFileBytes(path);
}

// The encoding to append in: that of the text already in the file, or that
// of new files when it holds none that tells.
TextEncoding AppendEncoding(const std::string& path) {
  const std::optional<std::string> bytes = ReadWholeRegularFile(path);
  if (!bytes) return NewTextFileEncoding();
  if (bytes->compare(0, 3, "\xEF\xBB\xBF") == 0 || LooksLikeUtf8(*bytes)) return TextEncoding::Utf8;
  if (HasHighByte(*bytes)) return TextEncoding::Windows1252;
  return NewTextFileEncoding();
}

}  // namespace

TextEncoding NewTextFileEncoding() {
  const std::string v = UpCaseAccented(GetSetting("ZENTRIL", "CODIFICACAO"));
  for (const char* name : {"WINDOWS-1252", "WINDOWS1252", "1252", "CP1252", "ANSI"})
    if (v == name) return TextEncoding::Windows1252;
  return TextEncoding::Utf8;
}

std::unique_ptr<TextFileDescriptor> TextFileDescriptor::Open(const std::string& mappedPath, char mode,
                                                             bool createMissing) {
  if (DirectoryExists(mappedPath)) return nullptr;
  if (mode == 'E' || mode == 'A') {
    const TextEncoding encoding = mode == 'E' ? NewTextFileEncoding() : AppendEncoding(mappedPath);
    // A pipe or device named for 'E' is written as it is: it has no old
    // content to keep.
    std::unique_ptr<OutputFile> out = mode == 'E' ? OutputFile::Replace(mappedPath, 0666, true)
                                                  : OutputFile::Append(mappedPath, createMissing);
    if (!out) return nullptr;
    return std::unique_ptr<TextFileDescriptor>(new TextFileDescriptor(nullptr, std::move(out), encoding));
  }
  std::FILE* f = std::fopen(mappedPath.c_str(), "rb");
  if (!f) return nullptr;
  std::unique_ptr<TextFileDescriptor> d(new TextFileDescriptor(f, nullptr, TextEncoding::Windows1252));
  if (std::optional<std::string> bytes = ReadWholeRegularFile(mappedPath)) {
    d->text_ = DecodeTextFile(*bytes);
    d->file_.reset();  // the text is all here
  }
  return d;
}

int TextFileDescriptor::NextByte() {
  if (text_) return at_ < text_->size() ? static_cast<unsigned char>((*text_)[at_++]) : EOF;
  return std::fgetc(file_.get());
}

std::optional<uint8_t> TextFileDescriptor::ReadByte() {
  if ((!file_ && !text_) || writable_) return std::nullopt;
  const int c = NextByte();
  if (c == EOF) return std::nullopt;
  return static_cast<uint8_t>(c);
}

bool TextFileDescriptor::AtEnd() {
  if (writable_) return out_ != nullptr;
  if (text_) return at_ >= text_->size();
  if (!file_) return false;
  const int c = std::fgetc(file_.get());
  if (c == EOF) return true;
  std::ungetc(c, file_.get());
  return false;
}

int32_t TextFileDescriptor::ReadLine(std::string& line) {
  line.clear();
  if ((!file_ && !text_) || AtEnd()) return 1;
  if (text_) {
    // A file read whole: CR LF, LF and a CR alone all end a line. (A pipe or
    // device is read as it comes, and a CR alone there would wait for the
    // next byte to be told from CR LF, so it ends lines at LF only.)
    const size_t end = LineEnd(*text_, at_);
    line.assign(*text_, at_, end - at_);
    at_ = text_->compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
  } else {
    for (;;) {
      const int c = std::fgetc(file_.get());
      if (c == EOF || c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return file_ && std::ferror(file_.get()) ? 1 : 0;
}

int32_t TextFileDescriptor::ReadChar(std::string& text) {
  text.clear();
  if ((!file_ && !text_) || AtEnd()) return 1;
  const int c = NextByte();
  text = KeyModeText(static_cast<uint8_t>(c));
  return file_ && std::ferror(file_.get()) ? 1 : 0;
}

int32_t TextFileDescriptor::Write(std::string_view text, bool lineEnd) {
  if (!out_) return 1;
  // One piece, line end included: a line is written whole or not at all.
  // Plain ASCII is the same in both encodings and is not converted.
  if (encoding_ == TextEncoding::Utf8 && HasHighByte(text))
    line_ = Cp1252ToUtf8(text);
  else
    line_.assign(text);
  if (lineEnd) line_ += "\r\n";
  return out_->Write(line_) ? 0 : 1;
}

bool TextFileDescriptor::Close() {
  text_.reset();
  file_.reset();
  if (!out_) return true;
  const std::unique_ptr<OutputFile> out = std::move(out_);
  return out->Close();
}

}  // namespace zentril
