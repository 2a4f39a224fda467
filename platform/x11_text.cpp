#include "platform/x11_text.h"

#include "platform/text.h"

namespace zentril {

std::string ToLinuxLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string ToWindowsLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string Cp1252ToLatin1(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (Cp1252ToUnicode(static_cast<unsigned char>(c)) > 0xFF) c = '?';
  }
  return out;
}

std::string Latin1ToCp1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 || b >= 0xA0) continue;
    const int mapped = UnicodeToCp1252(b);
    c = mapped < 0 ? '?' : static_cast<char>(mapped);
  }
  return out;
}

}  // namespace zentril
