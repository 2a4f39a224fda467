// Windows-1252 <-> UTF-8. The five bytes Windows-1252 leaves unassigned map
// to the C1 code points of the same value, so every byte survives a round
// trip through UTF-8.
#include "platform/text.h"

#include <array>

namespace zentril {
namespace {

// The table is indexed by the byte minus 0x80 and covers only 0x80 to 0x9F; bytes from 0xA0 up
// equal their code point and need no entry.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Uses the standard UTF-8 layout for each size of code point. For U+00E9, the two-byte branch
// gives 0xC0|(0xE9>>6)=0xC3 and then 0x80|(0xE9&0x3F)=0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at text[i]. Returns its length, or 0 when the
// bytes there are not a well-formed character (overlong forms, surrogates
// and values past U+10FFFF included).
size_t DecodeOne(std::string_view text, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence with fewer bytes left than its lead byte announces is treated as malformed, so
  // nothing is read past the end.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Each lead byte fixes the smallest value its length may hold. C0 80 decodes to 0, which is
  // below min 0x80, so this overlong form is rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kHighTable[c - 0x80];
  return c;
}

int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // Scans all 32 entries in order; the index where the code point is found is the byte's offset
  // from 0x80.
  for (size_t i = 0; i < kHighTable.size(); ++i)
    if (kHighTable[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // ASCII bytes stay one byte while high bytes grow to two or three, so the extra quarter is only
  // a first guess.
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else
      AppendUtf8(out, Cp1252ToUnicode(c));
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t len = DecodeOne(text, i, cp);
    // A bad byte costs one '?' and one byte of progress. E2 82 followed by 'a' yields two '?' and
    // then 'a', because 0x82 is tried again on its own and fails as a lead byte.
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    const int b = UnicodeToCp1252(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
    i += len;
  }
  return out;
}

unsigned char Cp1252Upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  // 0xF7 is left unchanged here, while 0xFF and the three lower-case letters below 0xA0 are
  // handled by the switch.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Cp1252Upper(static_cast<unsigned char>(a[i])) != Cp1252Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string UpCaseAccented(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 to 0x9F are untouched here, unlike in Cp1252Upper, so 0x9A stays 0x9A.
    if (c >= 'a' && c <= 'z')
      ch = static_cast<char>(c - 0x20);
    else if (c >= 0xE0)
      ch = static_cast<char>(c - 0x20);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t len = DecodeOne(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool LooksLikeUtf8(std::string_view text) {
  bool high = false;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      high = true;
      break;
    }
  // Pure ASCII gives false, so DecodeTextFile passes such text through with no conversion pass.
  return high && IsValidUtf8(text);
}

std::string DecodeTextFile(std::string_view bytes) {
  // The mark is dropped before the test, so a file holding only the mark and ASCII comes back as
  // just the ASCII.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return LooksLikeUtf8(bytes) ? Utf8ToCp1252(bytes) : std::string(bytes);
}

}  // namespace zentril
