/*
 * Byte-level helpers for single-byte text: case mapping, trimming, letter tests, integer parsing
 * and conversion to UTF-8. The string forms of BeloraUpper and BeloraLower apply the one-byte
 * forms to each byte of a copy. The two mappings are kept in step, so each byte one of them
 * changes is mapped back by the other.
 */
#include "tts/belora_text.h"

#include <charconv>

namespace zentril {

namespace {

unsigned char U(char c) { return static_cast<unsigned char>(c); }

}  // namespace

char BeloraUpper(char c) {
  unsigned char b = U(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // Bytes in this upper range sit 32 above their capitals, as a to z do.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // š
    case 0x9C: return static_cast<char>(0x8C);  // œ
    case 0x9E: return static_cast<char>(0x8E);  // ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ
    default: return c;
  }
}

char BeloraLower(char c) {
  unsigned char b = U(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

std::string BeloraUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = BeloraUpper(c);
  return out;
}

std::string BeloraLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = BeloraLower(c);
  return out;
}

char BeloraAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Every byte up to 32 counts as blank, control bytes included; text that is all blank gives an
// empty string.
std::string BeloraTrim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && U(text[b]) <= 32) ++b;
  while (e > b && U(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

bool BeloraIsLetter(char c) {
  unsigned char b = U(c);
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  // For example, 0xC7 | 0x20 is 0xE7, so a capital and its small form fall on the same case.
  switch (b | 0x20) {  // the accented capitals are their small forms less 0x20
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE7: case 0xE9: case 0xEA: case 0xEC:
    case 0xED: case 0xF1: case 0xF3: case 0xF4: case 0xF5: case 0xF9: case 0xFA: case 0xFC:
      return b >= 0xC0;
    default:
      return false;
  }
}

bool BeloraIsConsonantLetter(char c) {
  unsigned char b = U(c);
  if (b == 0xC7 || b == 0xD1 || b == 0xE7 || b == 0xF1) return true;
  char u = BeloraAsciiUpper(c);
  if (u < 'A' || u > 'Z') return false;
  return u != 'A' && u != 'E' && u != 'I' && u != 'O' && u != 'U';
}

bool BeloraIsDigit(char c) { return c >= '0' && c <= '9'; }

// from_chars takes no '+', so one is skipped here. "12 " fails because ptr stops before the space,
// and a value outside int fails with a non-zero ec.
bool BeloraParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  if (first == last) return false;
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

// Each byte from 0x80 up is taken as the code point of the same value and written as two bytes.
// For example, 0xE9 becomes 0xC3 0xA9.
std::string BeloraToUtf8(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = U(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace zentril
